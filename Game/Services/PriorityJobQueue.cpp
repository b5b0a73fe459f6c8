/*
 * Keeps items in a list of groups sorted by priority, each group holding its items in order of
 * arrival. Add finds or inserts the group, while Peek and Dequeue look only at the first item of
 * the first group. This works because Dequeue removes a group as soon as it is empty, so an empty
 * group list means an empty queue. The tables at the end describe both classes to the script
 * runtime.
 */
#include "Game/Services/PriorityJobQueue.h"

#include <string>

#include "Game/ScriptCalls.h"
#include "Platform/ScriptRuntime/StringFormat.h"
#include "ScriptAPI/core/Debug.h"

namespace
{
constexpr const char* kGroupListClass = "System.Collections.Generic.List`1<PriorityJobGroup>";
constexpr const char* kItemListClass = "System.Collections.Generic.List`1<System.Object>";

PriorityJobGroup* GroupAt(covane::ListObject* groups, int32_t index)
{
    // The list gives the address of the slot, and the slot holds the reference, hence the extra
    // dereference.
    return *static_cast<PriorityJobGroup**>(covane::ListElementAddress(groups, index));
}

covane::Object* ItemAt(covane::ListObject* items, int32_t index)
{
    return *static_cast<covane::Object**>(covane::ListElementAddress(items, index));
}

// The new group is empty, so the caller must add an item at once to keep the rule that no empty
// group stays in the queue.
PriorityJobGroup* NewGroup(int32_t priority)
{
    static covane::Class* klass = covane::ClassFromFullName(PriorityJobGroup::kScriptTypeName);
    auto* group = static_cast<PriorityJobGroup*>(covane::NewObject(klass));
    group->priority = priority;
    group->items = covane::ListNew(covane::ClassFromFullName(kItemListClass));
    return group;
}

// Peek and Dequeue both come through here, so both raise InvalidOperationException on an empty
// queue instead of reading a missing element.
PriorityJobGroup* FirstGroup(covane::ListObject* groups)
{
    if (groups->_size == 0)
        covane::RaiseNew("System", "InvalidOperationException", "The queue is empty.");
    return GroupAt(groups, 0);
}
}

PriorityJobQueue* PriorityJobQueue::New()
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* queue = static_cast<PriorityJobQueue*>(covane::NewObject(klass));
    queue->Construct();
    return queue;
}

void PriorityJobQueue::Construct()
{
    groups = covane::ListNew(covane::ClassFromFullName(kGroupListClass));
}

void PriorityJobQueue::Add(int32_t priority, covane::Object* item)
{
    // Stops at the first group whose number is not smaller. With groups 0 and 4, adding at 4 finds
    // index 1 and reuses that group, adding at 2 inserts a new group at index 1, and adding at 9
    // appends at index 2.
    int32_t at = 0;
    while (at < groups->_size && GroupAt(groups, at)->priority < priority)
        ++at;
    if (at == groups->_size || GroupAt(groups, at)->priority != priority)
    {
        PriorityJobGroup* group = NewGroup(priority);
        covane::ListInsert(groups, at, &group);
    }
    covane::ListObject* items = GroupAt(groups, at)->items;
    // Looks for duplicates only inside this group; the same item under another priority is added
    // there as well. A repeated item keeps its earlier place.
    if (covane::ListIndexOf(items, &item) < 0)
        covane::ListAdd(items, &item);
}

covane::Object* PriorityJobQueue::Dequeue()
{
    PriorityJobGroup* group = FirstGroup(groups);
    covane::Object* item = ItemAt(group->items, 0);
    covane::ListRemoveAt(group->items, 0);
    // Without this, IsEmpty would report false and the next Peek would read item 0 of an empty
    // list.
    if (group->items->_size == 0)
        covane::ListRemoveAt(groups, 0);
    return item;
}

covane::Object* PriorityJobQueue::Peek()
{
    return ItemAt(FirstGroup(groups)->items, 0);
}

bool PriorityJobQueue::IsEmpty()
{
    return groups->_size == 0;
}

void PriorityJobQueue::Dump()
{
    if (!KemraEngine::Debug::get_isDebugBuild())
        return;
    KemraEngine::Debug::Log(covane::StringNew(kDumpHeader));
    // Counts across all groups, so the number is the item's place in the whole queue; a line
    // begins like "0: priority 4 ".
    int32_t position = 0;
    for (int32_t g = 0; g < groups->_size; ++g)
    {
        PriorityJobGroup* group = GroupAt(groups, g);
        for (int32_t i = 0; i < group->items->_size; ++i)
        {
            const std::string line = std::to_string(position++) + kDumpPriority + std::to_string(group->priority) +
                kDumpItem + covane::ObjectToDisplayText(ItemAt(group->items, i));
            KemraEngine::Debug::Log(covane::StringNew(line.c_str()));
        }
    }
}

namespace
{
using namespace covane;

constexpr FieldDef kGroupFields[] = {
    COVANE_FIELD(PriorityJobGroup, priority, kFieldPublic),
    COVANE_FIELD_TYPED(PriorityJobGroup, items, kItemListClass, kFieldPublic),
};
KEMRA_GAME_CLASS(PriorityJobGroupClass, WithFields(Game::DeclareGameClass("PriorityJobGroup", "System.Object",
    kTypePublic, sizeof(PriorityJobGroup)), kGroupFields))

constexpr FieldDef kQueueFields[] = {COVANE_FIELD_TYPED(PriorityJobQueue, groups, kGroupListClass, kFieldPrivate)};
constexpr MethodDef kQueueMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &PriorityJobQueue::Construct, kMethodPublic),
    COVANE_METHOD(PriorityJobQueue, Add, kMethodPublic),
    COVANE_METHOD(PriorityJobQueue, Dequeue, kMethodPublic),
    COVANE_METHOD(PriorityJobQueue, Peek, kMethodPublic),
    COVANE_METHOD(PriorityJobQueue, IsEmpty, kMethodPublic),
    COVANE_METHOD(PriorityJobQueue, Dump, kMethodPublic),
};
KEMRA_GAME_CLASS(PriorityJobQueueClass, With(Game::DeclareGameClass("PriorityJobQueue", "System.Object", kTypePublic,
    sizeof(PriorityJobQueue)), kQueueFields, kQueueMethods))
}

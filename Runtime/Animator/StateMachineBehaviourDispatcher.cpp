/*
 * Turns a message code into calls of the script methods of the behaviours attached to one state or
 * nested state machine. SendStateMessage and SendStateMachineMessage fill the arguments and choose
 * a key, InvokeBehaviours finds that key's run in the sender's sorted range table, and
 * InvokeBehaviour calls one behaviour through the scripting hooks. A script may end the controller
 * or change its behaviours while a message is going out, so validity and the behaviour list are
 * asked for again before each call.
 */
#include "Runtime/Animator/StateMachineBehaviourDispatcher.h"

#include <algorithm>

#include "Runtime/Animator/Playable.h"
#include "Runtime/Animator/PlayableScriptingHooks.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/Object.h"

namespace kinetra
{
const char* const kBehaviourMessageNames[kBehaviourMessageCount] = {"OnStateEnter", "OnStateExit", "OnStateUpdate",
    "OnStateMove", "OnStateIK", "OnStateMachineEnter", "OnStateMachineExit"};

// Only a single set bit matches: code 4 is 1 << 2 and gives slot 21 + 2 = 23, while a combination
// such as 3 gives -1.
int32_t BehaviourMessageSlot(int32_t code)
{
    for (int32_t i = 0; i < kBehaviourMessageCount; ++i)
        if (code == (1 << i))
            return kFirstBehaviourMessageSlot + i;
    return -1;
}

void InitBehaviourDispatcher(StateMachineBehaviourDispatcher& dispatcher, const BehaviourSender* sender)
{
    dispatcher.sender = sender;
    dispatcher.animator = nullptr;
}

// Marked hot: run for every animated object every frame, it is kept with
// the rest of a frame's path, apart from cold code, so that the path stays
// in the instruction cache.
[[gnu::hot]]
bool IsDispatcherValid(const StateMachineBehaviourDispatcher& dispatcher)
{
    return dispatcher.sender != nullptr && dispatcher.sender->IsValid() == 1;
}

// The binary search relies on the table's order, which the lambda repeats: key0 as unsigned, then
// key1 as signed. A miss returns the asked key with a count of 0, so a caller's loop simply does
// not run.
BehaviourRange FindBehaviourRange(const BehaviourRangeTable& table, uint32_t key0, int32_t key1)
{
    const BehaviourRange* end = table.ranges + table.rangeCount;
    const BehaviourRange* found = std::lower_bound(table.ranges, end, BehaviourRange{key0, key1, 0, 0},
        [](const BehaviourRange& a, const BehaviourRange& b) { return a.key0 != b.key0 ? a.key0 < b.key0 : a.key1 < b.key1; });
    if (table.ranges == nullptr || found == end || found->key0 != key0 || found->key1 != key1)
        return BehaviourRange{key0, key1, 0, 0};
    return *found;
}

namespace
{
int32_t AnimatorInstanceID(const StateMachineBehaviourDispatcher& dispatcher)
{
    return dispatcher.animator != nullptr ? dispatcher.animator->GetInstanceID() : 0;
}

// Calls one behaviour's method for the message; true when it ran without
// an exception. A gone behaviour is skipped before the code is looked at.
bool InvokeBehaviour(const StateMachineBehaviourDispatcher& dispatcher, int32_t instanceID, int32_t code,
    const BehaviourMessageArguments& arguments)
{
    const PlayableScriptingHooks& hooks = GetPlayableScriptingHooks();
    const int32_t slot = BehaviourMessageSlot(code);
    ScriptingMethod method;
    ScriptingObjectPtr behaviour = hooks.findBehaviourMethod(instanceID, slot, &method);
    if (behaviour == nullptr)
        return false;
    if (slot < 0)
    {
        LogString(FormatString("Unknow Message ID: %x", (unsigned)code).c_str(), 0, __FILE__, __LINE__, kLogModeWarning,
            AnimatorInstanceID(dispatcher));
        return false;
    }
    if (method.IsNull())
        return false;
    // Scripts may declare the controller playable as a last parameter.
    const int parameters = hooks.methodParameterCount != nullptr ? hooks.methodParameterCount(method) : 0;
    // A state message has three arguments (animator, state info, layer index), so a fourth
    // parameter asks for the playable. A state-machine message has two, so there it is the third.
    const bool withPlayable = arguments.isStateMessage ? parameters == 4 : parameters == 3;
    ScriptingObjectPtr playable =
        withPlayable && dispatcher.playable != nullptr ? dispatcher.playable->GetManaged() : nullptr;
    return hooks.invokeBehaviourMessage(method, behaviour, arguments, playable, instanceID);
}
}

bool InvokeBehaviours(StateMachineBehaviourDispatcher& dispatcher, uint32_t key0, int32_t key1,
    const BehaviourMessageArguments& arguments, int32_t code)
{
    const PlayableScriptingHooks& hooks = GetPlayableScriptingHooks();
    if (dispatcher.sender == nullptr || hooks.findBehaviourMethod == nullptr || hooks.invokeBehaviourMessage == nullptr)
        return false;
    const BehaviourRangeTable table = dispatcher.sender->GetBehaviourRanges();
    const BehaviourRange range = FindBehaviourRange(table, key0, key1);
    bool ran = false;
    for (uint32_t i = 0; i < range.count; ++i)
    {
        // The behaviour called before may have run a script that ended the controller; the rest of
        // the run is then dropped.
        if (!IsDispatcherValid(dispatcher))
            break;
        // Added in 64 bits so that a large first cannot wrap: 0xFFFFFFFF + 1 stays above
        // indexCount instead of becoming entry 0.
        const uint64_t at = (uint64_t)range.first + i;
        if (at >= table.indexCount)
            break;
        // Asked again each time: a script may have changed the list.
        const BehaviourList behaviours = dispatcher.sender->GetBehaviours();
        if (table.indices[at] >= behaviours.count)
            continue;
        // The call stands on the right of |=, so later behaviours still run after one has
        // succeeded.
        ran |= InvokeBehaviour(dispatcher, behaviours.instanceIDs[table.indices[at]], code, arguments);
    }
    return ran;
}

namespace
{
ScriptingObjectPtr AnimatorScriptObject(const StateMachineBehaviourDispatcher& dispatcher)
{
    const PlayableScriptingHooks& hooks = GetPlayableScriptingHooks();
    return hooks.objectScriptWrapper != nullptr ? hooks.objectScriptWrapper(dispatcher.animator) : nullptr;
}
}

// The key is the full path taken as unsigned, which a negative m_FullPath needs to match the
// table's unsigned order. The arguments only point to info, so it must outlive the call.
bool SendStateMessage(StateMachineBehaviourDispatcher& dispatcher, const StateInfoRecord& info, int32_t layerIndex, int32_t code)
{
    BehaviourMessageArguments arguments;
    arguments.animator = AnimatorScriptObject(dispatcher);
    arguments.stateInfo = &info;
    arguments.layerIndex = layerIndex;
    arguments.isStateMessage = true;
    return InvokeBehaviours(dispatcher, (uint32_t)info.m_FullPath, layerIndex, arguments, code);
}

bool SendStateMachineMessage(StateMachineBehaviourDispatcher& dispatcher, uint32_t pathID, int32_t layerIndex, int32_t code)
{
    BehaviourMessageArguments arguments;
    arguments.animator = AnimatorScriptObject(dispatcher);
    arguments.layerIndex = layerIndex;
    arguments.pathID = pathID;
    return InvokeBehaviours(dispatcher, pathID, layerIndex, arguments, code);
}
}

/*
 * Keeps the listeners of each object in a singly linked list of pooled records and calls them.
 * InvokeEvent and SendWillBeDestroyedEvent raise s_InvokeDepth, and each raise is paired with a
 * LeaveInvocation. While the depth is above 0, a removal only clears the callback, and the record
 * is freed when the outermost invocation ends. The world-playing flag also lives here, independent
 * of the events.
 */
#include "Runtime/Objects/EventManager.h"

#include <algorithm>

#include "Runtime/Core/RuntimeStatic.h"
#include "Runtime/Core/dynamic_array.h"

namespace
{
RuntimeStatic<EventManager> s_EventManager(kMemManager, 16, "Objects", "EventManager");

// Nesting of InvokeEvent and destruction events. While above 0, removed
// entries are only marked: a loop further out may already hold them as next.
int s_InvokeDepth = 0;
// Objects whose lists hold marked entries, and entries of detached lists.
dynamic_array<Object*>* s_PendingObjects = nullptr;
dynamic_array<EventEntry*>* s_DetachedEntries = nullptr;

template<class T>
dynamic_array<T>& Lazily(dynamic_array<T>*& array)
{
    if (array == nullptr)
        array = KEMRA_NEW(dynamic_array<T>, kMemBaseObject)(kMemBaseObject);
    return *array;
}

// A dying object must leave the pending array, or the outermost LeaveInvocation would read its
// list after it is gone.
void ForgetPendingObject(Object* object)
{
    if (s_PendingObjects == nullptr)
        return;
    auto end = std::remove(s_PendingObjects->begin(), s_PendingObjects->end(), object);
    s_PendingObjects->resize_uninitialized((size_t)(end - s_PendingObjects->begin()));
}

// Relinks the surviving entries in their old order: A, marked B, C becomes A, C. `link` is the
// next field of the last survivor; if none survives, the object ends up with an empty list.
void FreeMarkedEntries(Object* object)
{
    EventEntry** link = nullptr;
    EventEntry* head = object->GetEventList();
    EventEntry* kept = nullptr;
    for (EventEntry* entry = head; entry != nullptr;)
    {
        // Read first, because the entry is then either freed or has its next field cleared.
        EventEntry* next = entry->next;
        if (entry->callback == nullptr)
        {
            GetEventManager().Free(entry);
        }
        else
        {
            if (link == nullptr)
                kept = entry;
            else
                *link = entry;
            link = &entry->next;
            entry->next = nullptr;
        }
        entry = next;
    }
    object->SetEventList(kept);
}

// After the outermost invocation nothing holds an entry any more.
void LeaveInvocation()
{
    // With one invocation inside another, the inner one takes the depth from 2 to 1 and returns
    // here; the outer one reaches 0 and frees.
    if (--s_InvokeDepth != 0)
        return;
    if (s_PendingObjects != nullptr)
    {
        for (Object* object : *s_PendingObjects)
            FreeMarkedEntries(object);
        s_PendingObjects->clear();
    }
    if (s_DetachedEntries != nullptr)
    {
        for (EventEntry* entry : *s_DetachedEntries)
            GetEventManager().Free(entry);
        s_DetachedEntries->clear();
    }
}
}

EventManager::EventManager() : m_Pool(sizeof(EventEntry), kBubbleSize, kMemPoolAlloc, 16, "EventManager"), m_LiveEntries(0)
{
}

// The arrays are file statics but end with the manager. Resetting them to null lets Lazily build
// new ones if they are needed again.
EventManager::~EventManager()
{
    KEMRA_DELETE(s_PendingObjects, kMemBaseObject);
    KEMRA_DELETE(s_DetachedEntries, kMemBaseObject);
    s_PendingObjects = nullptr;
    s_DetachedEntries = nullptr;
}

// The block comes back uninitialised, so the caller must set all three fields, as AddEvent does.
EventEntry* EventManager::Allocate()
{
    ++m_LiveEntries;
    return static_cast<EventEntry*>(m_Pool.AllocateBlock());
}

// Does not touch links to the entry; the caller must ensure that no list or running loop will
// still follow it.
void EventManager::Free(EventEntry* entry)
{
    --m_LiveEntries;
    m_Pool.Deallocate(entry);
}

EventManager& GetEventManager()
{
    s_EventManager.Create();
    return *s_EventManager.Get();
}

namespace
{
bool s_WorldPlaying = true;
}

bool IsWorldPlaying()
{
    return s_WorldPlaying;
}

void SetWorldPlaying(bool playing)
{
    s_WorldPlaying = playing;
}

// New listeners go to the head, so the latest is called first, and one added during InvokeEvent on
// the same object is not reached by that loop. Duplicates are kept: a pair added twice is called
// twice and needs two removals.
void Object::AddEvent(Object* object, ObjectEventCallback callback, void* userData)
{
    EventEntry* entry = GetEventManager().Allocate();
    entry->userData = userData;
    entry->callback = callback;
    entry->next = object->m_EventIndex;
    object->m_EventIndex = entry;
}

void Object::RemoveEvent(Object* object, ObjectEventCallback callback, void* userData)
{
    EventEntry** link = &object->m_EventIndex;
    // `link` addresses the pointer that leads to the entry, so the head and later entries are
    // unlinked the same way. A null callback matches nothing, since null marks removed entries.
    for (EventEntry* entry = *link; entry != nullptr; link = &entry->next, entry = *link)
    {
        if (entry->callback != callback || entry->userData != userData || callback == nullptr)
            continue;
        if (s_InvokeDepth == 0)
        {
            *link = entry->next;
            GetEventManager().Free(entry);
            return;
        }
        entry->callback = nullptr;
        dynamic_array<Object*>& pending = Lazily(s_PendingObjects);
        // One mention per object is enough, as FreeMarkedEntries clears out all its marked entries
        // in one pass.
        if (std::find(pending.begin(), pending.end(), object) == pending.end())
            pending.push_back(object);
        return;
    }
}

bool Object::HasEvent(const Object* object, ObjectEventCallback callback, void* userData)
{
    for (const EventEntry* entry = object->m_EventIndex; entry != nullptr; entry = entry->next)
    {
        if (entry->callback == callback && entry->userData == userData && callback != nullptr)
            return true;
    }
    return false;
}

void Object::InvokeEvent(Object* object, int eventNumber)
{
    ++s_InvokeDepth;
    for (EventEntry* entry = object->m_EventIndex; entry != nullptr;)
    {
        EventEntry* next = entry->next;
        // A callback may remove or destroy anything; marked entries stay readable.
        if (entry->callback != nullptr)
            entry->callback(entry->userData, object, eventNumber);
        entry = next;
    }
    LeaveInvocation();
}

void Object::SendWillBeDestroyedEvent()
{
    ++s_InvokeDepth;
    // Detached first: listeners that remove themselves find nothing to unlink.
    // A listener that adds one to the dying object is heard too, in a later round.
    while (m_EventIndex != nullptr)
    {
        EventEntry* head = m_EventIndex;
        m_EventIndex = nullptr;
        for (EventEntry* entry = head; entry != nullptr; entry = entry->next)
        {
            if (entry->callback != nullptr)
                entry->callback(entry->userData, this, kObjectEventWillBeDestroyed);
        }
        dynamic_array<EventEntry*>& detached = Lazily(s_DetachedEntries);
        for (EventEntry* entry = head; entry != nullptr; entry = entry->next)
        {
            // An InvokeEvent further out may still be walking these entries; with the callback
            // cleared it passes over them, and their next links stay intact until they are freed.
            entry->callback = nullptr;
            detached.push_back(entry);
        }
    }
    ForgetPendingObject(this);
    LeaveInvocation();
}

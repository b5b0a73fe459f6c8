#pragma once

#include <vector>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/STLAllocator.h"

// Messages native plug-ins send to game objects by name: queued from any
// thread, delivered on the main thread once per frame by the player loop.
// Thread safety: m_Mutex guards m_Queue. Deliver takes the queue under the
// lock and delivers outside it, so a plug-in may post from inside a delivery
// (that message waits for the next frame).
class PluginMessageQueue
{
public:
    struct Message
    {
        EngineString objectName;
        EngineString methodName;
        EngineString message;
    };

    typedef std::vector<Message, stl_allocator<Message, kMemDefault>> MessageArray;

    void Post(const char* objectName, const char* methodName, const char* message);
    // Delivers every queued message to the game object it names: the named
    // method of its script components is called with the text. A name that
    // finds no game object logs "SendMessage: object %s not found!\n", a game
    // object none of whose components received it "SendMessage: object %s
    // does not have receiver for function %s!\n". Answers how many found
    // their object.
    int Deliver();

    size_t GetQueuedCount();

private:
    Mutex m_Mutex;
    MessageArray m_Queue;
    // Swapped with the queue by Deliver; keeps its capacity between frames.
    MessageArray m_Delivering;
};

PluginMessageQueue& GetPluginMessageQueue();

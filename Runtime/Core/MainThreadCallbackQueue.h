#pragma once

#include <utility>

#include "Runtime/Core/AtomicNodePool.h"
#include "Runtime/Core/MemoryManager.h"

class AtomicQueue;

// Work that another thread hands to the main thread. Allocated with label
// MessageLoop; the queue destroys and frees it after running it.
class MainThreadCallback
{
public:
    virtual ~MainThreadCallback() {}
    virtual void Run() = 0;
};

// A MainThreadCallback that calls a function object.
template<class F>
class MainThreadFunctionCallback : public MainThreadCallback
{
public:
    explicit MainThreadFunctionCallback(F function) : m_Function(std::move(function)) {}
    void Run() override { m_Function(); }

private:
    F m_Function;
};

// Callbacks posted from any thread and run on the main thread once per frame.
// Each callback rides in a node from a pool of spare nodes (8 to begin with);
// when the pool is empty a further node is allocated, so a post never fails
// and is never dropped. Nodes go back to the pool after their callback ran.
//
// Thread safety: Post from any thread, lock-free; ExecuteAll on the main
// thread, overlapping posts. Construction and destruction while no thread posts.
class MainThreadCallbackQueue
{
public:
    static constexpr int kInitialNodes = 8;

    MainThreadCallbackQueue();
    // Destroys and frees the callbacks still queued without running them.
    ~MainThreadCallbackQueue();
    MainThreadCallbackQueue(const MainThreadCallbackQueue&) = delete;
    MainThreadCallbackQueue& operator=(const MainThreadCallbackQueue&) = delete;

    // Takes ownership of `callback` (allocated with label MessageLoop).
    void Post(MainThreadCallback* callback);
    // Posts a function object; it runs on the main thread.
    template<class F>
    void PostFunction(F function)
    {
        Post(KEMRA_NEW(MainThreadFunctionCallback<F>, kMemMessageLoop)(std::move(function)));
    }
    // Runs queued callbacks until the queue is empty, callbacks posted
    // meanwhile (also by a callback) included.
    void ExecuteAll();

private:
    // Releases the callback a dequeued node carries, running it first when asked.
    static void Finish(AtomicNode* node, bool run);

    AtomicQueue* m_Queue;
    AtomicNodePool m_NodePool;
};

// The process's queue, created during runtime initialisation; null before.
MainThreadCallbackQueue* GetMainThreadCallbackQueue();

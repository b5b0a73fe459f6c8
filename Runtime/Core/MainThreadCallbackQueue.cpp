#include "Runtime/Core/MainThreadCallbackQueue.h"

#include <new>

#include "Runtime/Core/AtomicQueue.h"
#include "Runtime/Core/RuntimeStatic.h"

// The queue frees its last sentinel with label Thread. It is created with one
// of its own, which leaves it at once carrying the first item, and gets one
// back at destruction; in between every node it holds is one of ours.
static AtomicNode* ExchangeSentinel(AtomicQueue* queue, AtomicNode* incoming)
{
    incoming->SetData(0, nullptr);
    queue->Enqueue(incoming);
    return queue->Dequeue();
}

MainThreadCallbackQueue::MainThreadCallbackQueue()
    : m_Queue(AtomicQueue::Create())
    , m_NodePool(kInitialNodes, kMemMessageLoop)
{
    AtomicNode* created = ExchangeSentinel(m_Queue, m_NodePool.NewNode());
    created->~AtomicNode();
    KEMRA_FREE(kMemThread, created);
}

MainThreadCallbackQueue::~MainThreadCallbackQueue()
{
    while (AtomicNode* node = m_Queue->Dequeue())
    {
        Finish(node, false);
        m_NodePool.Push(node);
    }
    void* memory = KEMRA_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), alignof(AtomicNode));
    m_NodePool.Push(ExchangeSentinel(m_Queue, new (memory) AtomicNode()));
    AtomicQueue::Destroy(m_Queue);
}

void MainThreadCallbackQueue::Post(MainThreadCallback* callback)
{
    if (callback == nullptr)
        return;
    AtomicNode* node = m_NodePool.Pop();
    if (node == nullptr)
        node = m_NodePool.NewNode();
    node->SetData(0, callback);
    m_Queue->Enqueue(node);
}

void MainThreadCallbackQueue::Finish(AtomicNode* node, bool run)
{
    MainThreadCallback* callback = static_cast<MainThreadCallback*>(node->GetData(0));
    node->SetData(0, nullptr);
    if (callback == nullptr)
        return;
    if (run)
        callback->Run();
    KEMRA_DELETE(callback, kMemMessageLoop);
}

void MainThreadCallbackQueue::ExecuteAll()
{
    // The node Dequeue answers is the queue's former sentinel carrying the
    // item; the node that was posted stays behind as the new sentinel.
    while (AtomicNode* node = m_Queue->Dequeue())
    {
        Finish(node, true);
        m_NodePool.Push(node);
    }
}

static RuntimeStatic<MainThreadCallbackQueue> s_MainThreadCallbackQueue(
    kMemMessageLoop, 16, "", "", kRuntimeStaticCreateOnInitialize);

MainThreadCallbackQueue* GetMainThreadCallbackQueue()
{
    return s_MainThreadCallbackQueue.Get();
}

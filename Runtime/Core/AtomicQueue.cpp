#include "Runtime/Core/AtomicQueue.h"

#include <new>

#include "Runtime/Core/MemoryManager.h"

static AtomicNode* NewSentinel()
{
    void* memory = KEMRA_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), alignof(AtomicNode));
    AtomicNode* node = new (memory) AtomicNode();
    node->SetNext(nullptr);
    return node;
}

AtomicQueue::AtomicQueue(AtomicNode* sentinel)
    : m_Head(MakeTaggedWord(sentinel, 0))
    , m_Tail(sentinel)
{
}

AtomicQueue* AtomicQueue::Create()
{
    AtomicNode* sentinel = NewSentinel();
    void* memory = KEMRA_MALLOC_ALIGNED(kMemThread, sizeof(AtomicQueue), alignof(AtomicQueue));
    return new (memory) AtomicQueue(sentinel);
}

void AtomicQueue::Destroy(AtomicQueue* queue)
{
    if (queue == nullptr)
        return;
    // The sentinel is the one node the queue owns. On an empty queue the tail
    // points to it too, but on a non-empty one the tail is a caller's node.
    AtomicNode* sentinel = static_cast<AtomicNode*>(AtomicLoadTagged(&queue->m_Head).pointer);
    KEMRA_FREE(kMemThread, sentinel);
    queue->~AtomicQueue();
    KEMRA_FREE(kMemThread, queue);
}

bool AtomicQueue::IsEmpty()
{
    // As in Dequeue: a null `next` means empty only if its node was still the
    // sentinel when it was read. A consumer may have dequeued it meanwhile and
    // its next user cleared `next` to queue it again, while items remain.
    AtomicTaggedWord head = AtomicReadTaggedForCompareExchange(&m_Head);
    for (;;)
    {
        AtomicNode* sentinel = static_cast<AtomicNode*>(head.pointer);
        if (sentinel->next.load(std::memory_order_acquire) != nullptr)
            return false;
        AtomicTaggedWord now = AtomicReadTaggedForCompareExchange(&m_Head);
        if (now.tag == head.tag && now.pointer == head.pointer)
            return true;
        head = now;
    }
}

void AtomicQueue::Enqueue(AtomicNode* node)
{
    EnqueueChain(node, node);
}

void AtomicQueue::EnqueueChain(AtomicNode* first, AtomicNode* last)
{
    last->SetNext(nullptr);
    AtomicNode* previous = m_Tail.exchange(last, std::memory_order_acq_rel);
    // Until this store the chain is reachable from the tail but not from the
    // head, which is when a consumer may see an empty queue. The release makes
    // the payload written before Enqueue visible to the consumer that finds it.
    previous->next.store(first, std::memory_order_release);
}

// Pauses after a lost exchange double up to this many: consumers that all
// retry at once would only keep taking the head's line from each other.
static const int kMaxDequeueBackoff = 64;

AtomicNode* AtomicQueue::Dequeue()
{
    int backoff = 1;
    // Consumers polling an empty queue only read the head; the tag moves
    // with every dequeue, so the guess is safe.
    AtomicTaggedWord head = AtomicReadTaggedForCompareExchange(&m_Head);
    for (;;)
    {
        AtomicNode* sentinel = static_cast<AtomicNode*>(head.pointer);
        AtomicNode* next = sentinel->next.load(std::memory_order_acquire);
        if (next == nullptr)
        {
            // Empty only if `sentinel` still was the sentinel when its `next`
            // was read; a consumer that dequeued it meanwhile hands it to a
            // caller who may already have re-queued it as the last node.
            AtomicTaggedWord now = AtomicReadTaggedForCompareExchange(&m_Head);
            if (now.tag == head.tag && now.pointer == head.pointer)
                return nullptr;
            head = now;
            continue;
        }
        // Copy before the exchange: once `next` is the sentinel, another
        // consumer may dequeue it and its payload words get overwritten.
        void* item0 = next->GetData(0);
        void* item1 = next->GetData(1);
        void* item2 = next->GetData(2);
        if (AtomicCompareExchangeTagged(&m_Head, head, MakeTaggedWord(next, head.tag + 1)))
        {
            sentinel->SetData(0, item0);
            sentinel->SetData(1, item1);
            sentinel->SetData(2, item2);
            return sentinel;
        }
        for (int i = 0; i < backoff; ++i)
            SpinPause();
        backoff = backoff < kMaxDequeueBackoff ? backoff * 2 : backoff;
    }
}

#pragma once

#include "Runtime/Core/AtomicOps.h"

// A lock-free FIFO queue for any number of producers and consumers: a tagged
// head word {sentinel, tag} and a tail pointer to the last node. The queue
// always holds one sentinel that carries no payload; the nodes after it carry
// the queued items (their three payload words).
//
// Dequeue rotates sentinels: the dequeued node stays behind as the new
// sentinel and the old sentinel leaves carrying its payload. So the node a
// caller gets back is not the node it enqueued (after Enqueue(A) the first
// Dequeue returns the sentinel the queue was created with, holding A's
// payload); callers that keep "their" node must keep the returned one. Since
// every node may end up as the sentinel that Destroy frees, nodes given to a
// queue must be allocated with label Thread, aligned to 16.
//
// Thread safety: any thread, any time. Producers touch only the tail, consumers
// only the head. Dequeue may answer null while a producer is between taking
// the tail and linking its node. Nodes must not go back to the general heap
// while a consumer could still read them.
class alignas(64) AtomicQueue
{
public:
    // Allocates the queue and its first sentinel (label Thread).
    static AtomicQueue* Create();
    // Frees the current sentinel and the queue. Meant for an empty queue;
    // nodes still queued behind the sentinel stay with their callers.
    static void Destroy(AtomicQueue* queue);

    bool IsEmpty();
    // Appends one node; its three payload words are the item.
    void Enqueue(AtomicNode* node);
    // Appends the chain first..last (already linked through `next`) in one step.
    void EnqueueChain(AtomicNode* first, AtomicNode* last);
    // A node carrying the oldest item's payload, or null when nothing is
    // (yet) linked behind the sentinel.
    AtomicNode* Dequeue();

private:
    explicit AtomicQueue(AtomicNode* sentinel);

    // Consumers work on the head, producers on the tail: apart on their own
    // cache lines, neither side's traffic stalls the other.
    AtomicTaggedWord m_Head;
    alignas(64) std::atomic<AtomicNode*> m_Tail;
};

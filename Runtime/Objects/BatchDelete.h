#pragma once

#include <cstddef>
#include <cstdint>

class Object;

// Objects are deleted in two halves: the main thread takes them out of the
// instance-ID map (under the registry lock, in batches of up to 256), and the
// "BatchDeleteObjects" thread runs their destructors and frees their memory,
// outside that lock, so that destroying a large hierarchy or unloading many
// assets costs the frame only the unregistering.
//
// A batch's slots lie inside the thread's stream buffer: CreateBatchDelete
// reserves them, the caller fills up to `capacity` of them, CommitBatchDelete
// runs the main-thread half and hands them over. Batches are created and
// committed one after the other; never two open at once.
//
// In the stream, a batch is a 32-bit count padded to 8 bytes, then `count`
// 8-byte object slots (2056 bytes for 256). A count of 0 ends the thread.
//
// Without a running thread (tests, tools, the time before start-up) the slots
// come from the heap and CommitBatchDelete frees the objects itself.
//
// Thread safety: create, add and commit on the main thread only. The thread is
// the only reader of its stream and the main thread the only writer.
struct BatchDelete
{
    static constexpr int kMaxBatchSize = 256;

    int capacity = 0;
    int count = 0;
    Object** objects = nullptr;
};

// Engine start-up and shutdown. Start does nothing when the thread runs; Stop
// does nothing when it does not.
void StartBatchDeleteObjectsThread();
void StopBatchDeleteObjectsThread();
bool IsBatchDeleteObjectsThreadRunning();

// A batch with room for min(n, 256) objects; n <= 0 gives an empty batch that
// reserves nothing (a count of 0 in the stream would end the thread). Waits
// while the thread's stream is full.
BatchDelete CreateBatchDelete(int n);
// The main-thread half for the first `count` slots that hold an object, under
// the registry lock; the rest of the slots become null; then the thread frees
// them. The batch is empty afterwards.
void CommitBatchDelete(BatchDelete& batch);
// Appends one object that the caller has already told everything it needed to
// hear: a persistent object is first made unpersistent (recorded as
// destroyed); a full batch is committed and a new one of 256 opened. Null does
// nothing.
void AddObjectToBatchDelete(BatchDelete& batch, Object* object);
// Deletes the objects of `ids` in batches of up to 256; IDs that no longer
// resolve are skipped.
void BatchDeleteObjectsByInstanceID(const int32_t* ids, size_t n);

// Told of every batch as its commit begins (slots and count as filled), for
// diagnostics and tests. Null removes it.
typedef void (*BatchDeleteCommitHook)(const BatchDelete& batch);
void SetBatchDeleteCommitHook(BatchDeleteCommitHook hook);

// Blocks until the thread has freed everything committed so far (tests and
// shutdown paths that must see memory returned).
void FlushBatchDelete();

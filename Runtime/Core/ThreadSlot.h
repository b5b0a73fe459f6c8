#pragma once

// A small number for each live thread, so that per-thread data can live in
// plain arrays that the owning thread writes without a lock-prefixed
// instruction and any thread may read. A thread keeps its slot until it
// exits; the slot then goes to the next thread that asks, which takes over
// whatever the old owner left in the arrays.
constexpr int kMaxThreadSlots = 128;

namespace ThreadSlotDetail
{
constexpr int kNotYetTaken = -2;
// Read on every allocation: a thread-local int with a constant initialiser,
// visible here, costs one load, where anything with a destructor or a
// dynamic initialiser would add a guard check to each read.
inline thread_local int t_Slot = kNotYetTaken;
int TakeSlotForThisThread();
}

// The calling thread's slot in [0, kMaxThreadSlots), or -1 while every slot
// is held by a live thread (and on a thread that is exiting).
inline int CurrentThreadSlot()
{
    const int slot = ThreadSlotDetail::t_Slot;
    if (slot != ThreadSlotDetail::kNotYetTaken) [[likely]]
        return slot;
    return ThreadSlotDetail::TakeSlotForThisThread();
}

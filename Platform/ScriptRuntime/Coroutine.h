#pragma once

#include <coroutine>
#include <exception>

#include "Platform/ScriptRuntime/ScriptObject.h"

// Script coroutines: a C++20 coroutine returning CoroutineEnumerator* is a
// script method returning System.Collections.IEnumerator.
//
//   covane::CoroutineEnumerator* Blink(Light* light) { co_yield nullptr; ... }
//
// The body starts at the first MoveNext. Its frame is allocated on the
// collected heap, so references in locals and parameters survive a
// suspension; the enumerator object holds the frame, and its finaliser
// destroys the frame (running the destructors of the locals) once the
// enumerator is unreachable. An exception the body throws comes out of the
// MoveNext that resumed it. A body keeps no FrameScope (COVANE_SCRIPT_FRAME)
// alive across a co_yield: frames are a per-thread stack, and the body may
// be resumed at another depth.
namespace covane
{
struct CoroutineEnumerator : Object
{
    void* m_Frame;  // std::coroutine_handle address, on the collected heap
    bool m_Finished;
    static constexpr const char* kScriptTypeName = "Covane.CoroutineEnumerator";

    // Resumes the body up to its next co_yield; false once it has ended.
    bool MoveNext();
    // The value of the last co_yield; null before the first and after the end.
    Object* get_Current();
    // Raises NotSupportedException: a coroutine cannot restart.
    void Reset();
    // Ends the coroutine now: the frame is destroyed, MoveNext answers false.
    void Dispose();
};

namespace detail
{
// Destroys the frame of every coroutine not yet ended or finalised, running
// its locals' destructors; the runtime's shutdown calls it while scripts can
// still run.
void DestroyLiveCoroutineFrames();
}

struct CoroutinePromise
{
    Object* m_Current = nullptr;
    std::exception_ptr m_Exception;

    // Frames come from the collected heap; null (no coroutine) when the call
    // is refused, as other allocations are.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* frame) noexcept;
    static CoroutineEnumerator* get_return_object_on_allocation_failure() { return nullptr; }

    CoroutineEnumerator* get_return_object();
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    std::suspend_always yield_value(Object* value) noexcept
    {
        m_Current = value;
        return {};
    }
    void return_void() noexcept { m_Current = nullptr; }
    void unhandled_exception() noexcept { m_Exception = std::current_exception(); }
};
}

template<class... Args>
struct std::coroutine_traits<covane::CoroutineEnumerator*, Args...>
{
    using promise_type = covane::CoroutinePromise;
};

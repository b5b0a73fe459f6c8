#pragma once

#include <atomic>
#include <cstring>

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/ScriptString.h"

// The game's calls into native plug-ins and engine members it reads without a
// script class: each resolves its registered name on first use ("__Internal::
// <function>" for the plug-ins) into a static slot, as the engine's script
// members do. A missing name, or one registered with another signature,
// raises MissingMethodException naming it.
namespace Game
{
// Raises for an entry point not registered as F.
[[noreturn]] void RaiseMissingEntryPoint(const char* name);
// The function registered under `name` with signature F, or null.
covane::InternalCallFunction FindEntryPoint(const char* name, const char* signature);

template<class F>
class NativeSlot
{
public:
    F* Get(const char* name)
    {
        F* function = m_Function.load(std::memory_order_acquire);
        if (function != nullptr)
            return function;
        function = reinterpret_cast<F*>(FindEntryPoint(name, covane::InternalCallSignatureText<F*>()));
        if (function == nullptr)
            RaiseMissingEntryPoint(name);
        m_Function.store(function, std::memory_order_release);
        return function;
    }
    // Tests re-register natives: the next call resolves again.
    void Reset() { m_Function.store(nullptr, std::memory_order_release); }

private:
    std::atomic<F*> m_Function{nullptr};
};

// A fresh UTF-8 copy of a script text for one native call, freed when the
// call has returned; null stays null (the bridges take it as the empty text).
class NativeText
{
public:
    explicit NativeText(const covane::String* text);
    ~NativeText();
    NativeText(const NativeText&) = delete;
    NativeText& operator=(const NativeText&) = delete;
    const char* Get() const { return m_Text; }

private:
    char* m_Text;
};

// The script text of a heap string a bridge returned, which is freed; null
// stays null.
covane::String* TakeNativeText(char* text);
}

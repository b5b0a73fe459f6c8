#pragma once

#include <cstddef>
#include <cstdint>

// The internal-call map: registered name ("Ns.Class::Member") to native
// function, with the function's C++ signature kept beside it so that a
// caller can tell a function of another type from its own.
//
// Thread safety: any thread; a spin lock guards the map for the length of
// one hash lookup or insert. Lookups allocate nothing.
namespace covane
{
typedef void (*InternalCallFunction)();

struct InternalCallEntry
{
    InternalCallFunction function;
    const char* signature;   // the C++ function type's text (static storage)
    uint64_t signatureHash;
};

// The text and hash that stand for C++ function type F.
template<class F>
const char* InternalCallSignatureText()
{
    return __PRETTY_FUNCTION__;
}
uint64_t InternalCallSignatureHash(const char* signatureText);

// Enters `function` under `name` (copied); a second registration of a name
// replaces the first. Null function or name is ignored.
void RegisterInternalCall(const char* name, InternalCallFunction function, const char* signature);

template<class F>
void RegisterInternalCallTyped(const char* name, F* function)
{
    RegisterInternalCall(name, reinterpret_cast<InternalCallFunction>(function), InternalCallSignatureText<F*>());
}

// The entry registered under the whole requested text, else under the text
// before its first "(", else false. `out` is left alone on false.
bool ResolveInternalCall(const char* requestedName, InternalCallEntry& out);

size_t InternalCallCount();
// Empties the map (for tests; the engine never does).
void ClearInternalCalls();
}

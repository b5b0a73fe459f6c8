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
    InternalCallFunction function;  // null for a name that is declared only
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

// Enters `name` without a function: a member the script side declares whose
// native is not written yet. Resolving it succeeds with a null function, so
// the caller can tell "declared" from "unknown". Replaces an earlier entry.
void RegisterInternalCallDeclared(const char* name);

template<class F>
void RegisterInternalCallTyped(const char* name, F* function)
{
    RegisterInternalCall(name, reinterpret_cast<InternalCallFunction>(function), InternalCallSignatureText<F*>());
}

// The entry registered under the whole requested text, else under the text
// before its first "(", else false. `out` is left alone on false.
bool ResolveInternalCall(const char* requestedName, InternalCallEntry& out);

size_t InternalCallCount();
// How many times ResolveInternalCall searched the map, for tests that check
// a member resolves once.
uint64_t InternalCallLookupCount();
// Empties the map (for tests; the engine never does).
void ClearInternalCalls();
}

/*
 * Keeps one process-wide table of persistent-manager calls in which no member is null, so callers
 * need no null test before a call. Installing starts from the do-nothing defaults, hands the two
 * identifier conversions to the transfer layer, then lays the caller's non-null members over the
 * defaults. Nothing here takes a lock, so installation has to finish before other threads read the
 * table.
 */
#include "Runtime/Objects/PersistentManagerHooks.h"

namespace
{
Object* NoObject(int32_t)
{
    return nullptr;
}
bool NotAvailable(int32_t)
{
    return false;
}
void ForgetNothing(int32_t, int) {}
LocalSerializedObjectIdentifier NoIdentifier(int32_t)
{
    return LocalSerializedObjectIdentifier{0, 0};
}
int32_t NoInstanceID(const LocalSerializedObjectIdentifier&)
{
    return 0;
}

const PersistentManagerHooks kDefaultHooks = {
    NoObject, NoObject, NoObject, NotAvailable, ForgetNothing, NoIdentifier, NoInstanceID};
PersistentManagerHooks s_Hooks = kDefaultHooks;

// Leaves the default in place when the caller left the member null.
template<class F>
void Take(F& target, F source)
{
    if (source != nullptr)
        target = source;
}

// The transfer layer converts identifiers through the same two functions.
void InstallLocalIdentifierHooks(const PersistentManagerHooks* hooks)
{
    if (hooks == nullptr)
    {
        SetLocalIdentifierHooks(nullptr);
        return;
    }
    const LocalIdentifierHooks conversions = {hooks->instanceIDToLocalIdentifier, hooks->localIdentifierToInstanceID};
    SetLocalIdentifierHooks(&conversions);
}
}

void SetPersistentManagerHooks(const PersistentManagerHooks* hooks)
{
    // Back to the defaults first, so a member that is null now does not keep a function from an
    // earlier installation.
    s_Hooks = kDefaultHooks;
    InstallLocalIdentifierHooks(hooks);
    if (hooks == nullptr)
        return;
    Take(s_Hooks.loadObject, hooks->loadObject);
    Take(s_Hooks.readObjectThreaded, hooks->readObjectThreaded);
    Take(s_Hooks.findObjectBeingLoaded, hooks->findObjectBeingLoaded);
    Take(s_Hooks.isObjectAvailable, hooks->isObjectAvailable);
    Take(s_Hooks.makeObjectUnpersistent, hooks->makeObjectUnpersistent);
    Take(s_Hooks.instanceIDToLocalIdentifier, hooks->instanceIDToLocalIdentifier);
    Take(s_Hooks.localIdentifierToInstanceID, hooks->localIdentifierToInstanceID);
}

const PersistentManagerHooks& GetPersistentManagerHooks()
{
    return s_Hooks;
}

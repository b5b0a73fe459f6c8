/*
 * Converts between instance IDs and stored pointers by forwarding to the hook table. Each function
 * tests its own member for null, so a table with just one conversion set works, and the unset one
 * answers {0, 0} or 0.
 */
#include "Runtime/Serialize/Transfer/LocalIdentifierHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(LocalIdentifierHooks)

LocalSerializedObjectIdentifier InstanceIDToLocalIdentifier(int32_t instanceID)
{
    const LocalIdentifierHooks& hooks = s_Hooks.Get();
    if (hooks.instanceIDToLocalIdentifier == nullptr)
        return LocalSerializedObjectIdentifier{0, 0};
    return hooks.instanceIDToLocalIdentifier(instanceID);
}

int32_t LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier)
{
    const LocalIdentifierHooks& hooks = s_Hooks.Get();
    return hooks.localIdentifierToInstanceID != nullptr ? hooks.localIdentifierToInstanceID(identifier) : 0;
}

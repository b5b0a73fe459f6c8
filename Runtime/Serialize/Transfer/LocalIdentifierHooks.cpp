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

int32_t StoredPPtrToInstanceID(int32_t fileID, int64_t pathID, bool fromFile)
{
    if (!fromFile)
        return fileID;
    // Path ID 0 is how a file stores a null reference, whatever file it names:
    // the most common reference of all needs no conversion.
    if (pathID == 0)
        return 0;
    return LocalIdentifierToInstanceID(LocalSerializedObjectIdentifier{fileID, pathID});
}

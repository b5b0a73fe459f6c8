#pragma once

#include <cstdint>

#include "Runtime/Serialize/Transfer/LocalIdentifierHooks.h"

class Object;

// The persistent manager's calls that the object model makes. The persistent
// manager installs them at start-up; until then (and for null members) the
// defaults answer that no file holds anything: null, false, identifier {0, 0},
// instance ID 0, and forgetting does nothing.
//
// Thread safety: installed on the main thread before objects are loaded.
// LoadObject and ReadObjectThreaded take the persistent manager's locks, so
// they are never called with the registry lock held.
struct PersistentManagerHooks
{
    Object* (*loadObject)(int32_t instanceID);
    Object* (*readObjectThreaded)(int32_t instanceID);
    Object* (*findObjectBeingLoaded)(int32_t instanceID);
    bool (*isObjectAvailable)(int32_t instanceID);
    // record 1: remember the object as destroyed so that its file does not load it again.
    void (*makeObjectUnpersistent)(int32_t instanceID, int record);
    LocalSerializedObjectIdentifier (*instanceIDToLocalIdentifier)(int32_t instanceID);
    int32_t (*localIdentifierToInstanceID)(const LocalSerializedObjectIdentifier& identifier);
};

// Copies `hooks`; null puts the defaults back. The two conversions go on to
// the transfer layer's LocalIdentifierHooks, where the readers and writers
// of serialized files call them (InstanceIDToLocalIdentifier and
// LocalIdentifierToInstanceID).
void SetPersistentManagerHooks(const PersistentManagerHooks* hooks);
const PersistentManagerHooks& GetPersistentManagerHooks();

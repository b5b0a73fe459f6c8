#pragma once

#include <cstdint>

class Object;

// A stored persistent pointer: the file's index in the referencing file's
// externals and the object's local identifier in that file.
struct LocalSerializedObjectIdentifier
{
    int32_t localSerializedFileIndex;
    int64_t localIdentifierInFile;
};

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

// Copies `hooks`; null puts the defaults back.
void SetPersistentManagerHooks(const PersistentManagerHooks* hooks);
const PersistentManagerHooks& GetPersistentManagerHooks();

// Forward to the persistent manager's conversions for the file being written / read.
LocalSerializedObjectIdentifier InstanceIDToLocalIdentifier(int32_t instanceID);
int32_t LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier);

#pragma once

#include <cstdint>

// A stored persistent pointer: the file's index in the referencing file's
// externals and the object's local identifier in that file.
struct LocalSerializedObjectIdentifier
{
    int32_t localSerializedFileIndex;
    int64_t localIdentifierInFile;
};

// How the transfer kinds that read or write a serialized file turn instance
// IDs into stored pointers and back: the persistent manager answers for the
// file being read or written, and installs these through the object model's
// PersistentManagerHooks at start-up. Null members (and nothing installed)
// answer that no file holds anything: identifier {0, 0}, instance ID 0.
//
// Thread safety: installed on the main thread before objects are loaded;
// called from the thread that reads or writes the file.
struct LocalIdentifierHooks
{
    LocalSerializedObjectIdentifier (*instanceIDToLocalIdentifier)(int32_t instanceID);
    int32_t (*localIdentifierToInstanceID)(const LocalSerializedObjectIdentifier& identifier);
};

// Copies `hooks`; null puts the defaults back.
void SetLocalIdentifierHooks(const LocalIdentifierHooks* hooks);
const LocalIdentifierHooks& GetLocalIdentifierHooks();

// The installed conversions, or their defaults.
LocalSerializedObjectIdentifier InstanceIDToLocalIdentifier(int32_t instanceID);
int32_t LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier);

// The instance ID a stored pointer {fileID, pathID} names: converted through
// the file being read when `fromFile` (kReadWriteFromSerializedFile), else the
// file ID is the instance ID itself, as copies through memory store it. A
// path ID of 0 in a file is null (0) without asking the conversion.
// Inline: readers call it for every stored pointer, and the null ones, the
// most common reference of all, need no conversion and no call.
inline int32_t StoredPPtrToInstanceID(int32_t fileID, int64_t pathID, bool fromFile)
{
    if (!fromFile)
        return fileID;
    if (pathID == 0)
        return 0;
    return LocalIdentifierToInstanceID(LocalSerializedObjectIdentifier{fileID, pathID});
}

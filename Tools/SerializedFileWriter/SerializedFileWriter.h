#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Runtime/Core/Hash128.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/PersistentManagerHooks.h"
#include "Runtime/Serialize/FileIdentifier.h"
#include "Runtime/Serialize/SerializedFile.h"

class Object;

// One object to write: a live object of a registered class and its path ID.
// `typeID` 0 takes the object's class ID; a script type gives a negative one.
struct SerializedFileWriterObject
{
    Object* object = nullptr;
    int64_t pathID = 0;
    int32_t typeID = 0;
    int16_t scriptTypeIndex = -1;
};

struct SerializedFileWriterOptions
{
    // 0 and 2 to 15, as the reader accepts.
    uint32_t version = kCurrentSerializeVersion;
    bool bigEndian = false;
    bool typeTrees = true;
    int32_t targetPlatform = kSerializedFileTargetPlatform;
    EngineString engineVersion = kKemraVersion;
    EngineString userInformation;
    // Written as given; objects name them through scriptTypeIndex.
    std::vector<LocalSerializedObjectIdentifier> scriptReferences;
    // The first externals, local file IDs 1, 2, ...; references into other
    // files append theirs. Only relative path names are written.
    std::vector<FileIdentifier> externals;
    // WriteSerializedFile: each object's bytes wait in a temporary file
    // instead of memory until the file is written (for a file of very many
    // objects); a patch then sees their sizes but no objectData.
    bool objectsOnDisk = false;
};

// The file as laid out, before its bytes are made. A patch may change any
// field, count or entry, or reorder the entries; the bytes then follow the
// layout exactly (counts as stored, entries as listed).
struct SerializedFileLayout
{
    struct Type
    {
        int32_t typeID;
        Hash128 scriptID;
        Hash128 typeHash;
        dynamic_array<uint8_t> storedTree;
    };
    struct Entry
    {
        int64_t pathID;
        uint32_t byteStart;  // from dataOffset
        uint32_t byteSize;
        int32_t typeID;
        int16_t classID;
        int16_t scriptTypeIndex;
        uint8_t stripped;
        size_t dataIndex;  // into objectData
    };

    SerializedFileHeader header = {};
    // The byte order the metadata and the data are written in.
    bool bigEndian = false;
    EngineString engineVersion;
    int32_t targetPlatform = 0;
    uint8_t enableTypeTree = 0;
    int32_t typeCount = 0;
    int32_t objectCount = 0;
    int32_t scriptCount = 0;
    int32_t externalCount = 0;
    std::vector<Type> types;
    std::vector<Entry> objects;
    std::vector<LocalSerializedObjectIdentifier> scripts;
    std::vector<FileIdentifier> externals;
    EngineString userInformation;
    std::vector<dynamic_array<uint8_t>> objectData;
    // With objectsOnDisk: where each object's bytes lie in the temporary
    // file and how many they are (objectData is then empty).
    std::vector<uint64_t> spilledAt;
    std::vector<uint32_t> spilledSize;
    // Where the bytes land, fixed by the layout before any patch: a patch
    // changes what the file says, not where its bytes are.
    std::vector<uint64_t> objectPlacement;
    bool metadataAtEnd = false;
    // Set by a patch that changed content sizes (a name, say): sizes,
    // offsets and placement are then laid out again after it.
    bool layOutAgain = false;
};

typedef std::function<void(SerializedFileLayout&)> SerializedFilePatch;

// Makes the bytes of a serialized file holding `objects`, known to the
// persistent manager as `outputPath` (references between objects convert
// against it). False, with a logged error, for options the reader refuses to
// express, a duplicate path ID, or an absolute or ".." external name.
bool BuildSerializedFile(const char* outputPath, const std::vector<SerializedFileWriterObject>& objects,
    const SerializedFileWriterOptions& options, dynamic_array<uint8_t>& out, const SerializedFilePatch& patch = {});
// BuildSerializedFile, then the bytes to `diskPath` (the output path when null).
bool WriteSerializedFile(const char* outputPath, const std::vector<SerializedFileWriterObject>& objects,
    const SerializedFileWriterOptions& options, const char* diskPath = nullptr, const SerializedFilePatch& patch = {});

// The object of a class created under the instance ID that the persistent
// manager gives (outputPath, pathID), entered into the instance-ID map.
Object* CreateObjectForFile(const char* outputPath, int classID, int64_t pathID);

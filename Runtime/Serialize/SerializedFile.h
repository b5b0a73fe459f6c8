#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Hash128.h"
#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/PersistentManagerHooks.h"
#include "Runtime/Serialize/FileIdentifier.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/Transfer/StreamedFieldPlan.h"

class CacheReaderBase;
class MetadataReader;
class StreamedReader;
class Object;
class TypeTree;
class TypeTreeReader;
struct TypeTreeReadMemo;

// The engine's own version text, checked against files without type trees and
// written by the serialized-file writer.
constexpr const char kKemraVersion[] = "1.0.0f1";
// This system's build-target number in serialized files.
constexpr int32_t kSerializedFileTargetPlatform = 9;
// Format versions the reader accepts: 0 and 2 to 15.
constexpr uint32_t kCurrentSerializeVersion = 15;
// The first format versions with what they name.
constexpr uint32_t kSerializeVersionWithExternalGUIDs = 5;  // externals carry GUID and type, then user information
constexpr uint32_t kSerializeVersionWithExternalTemporaryPaths = 6;  // each external opens with a discarded path
constexpr uint32_t kSerializeVersionWithEngineVersion = 7;
constexpr uint32_t kSerializeVersionWithTargetPlatform = 8;
// The metadata follows the header and a data offset is stored; before, the
// metadata closed the file and led with the endianness byte.
constexpr uint32_t kSerializeVersionWithMetadataAfterHeader = 9;
// The script reference table and each object's index into it; before, the
// scripts are found in the script components' stored bytes.
constexpr uint32_t kSerializeVersionWithScriptReferences = 11;
constexpr uint32_t kSerializeVersionWithTypeHashes = 13;  // and the flag that says whether trees are stored
constexpr uint32_t kSerializeVersionWithLongPathIDs = 14;  // aligned 64-bit path IDs
constexpr uint32_t kSerializeVersionWithStrippedFlag = 15;
// The option bit of the built-in resource files: no version check, hidden objects.
constexpr uint32_t kSerializedFileBuiltinResourceOption = 0x1000000;
constexpr int32_t kSerializedFileHeaderSize = 20;

// The header of every serialized file, stored big-endian.
struct SerializedFileHeader
{
    uint32_t metadataSize;
    uint32_t fileSize;
    uint32_t version;
    uint32_t dataOffset;
    uint8_t endianness;
};

struct SerializedType
{
    Hash128 scriptID;
    Hash128 typeHash;
    // Owned; null when the file has no trees.
    TypeTree* typeTree = nullptr;
    // -1 not compared yet, 0 the stored tree equals the running class's, 1 it differs.
    int32_t equalToNative = -1;
    // Owned; what the type-tree reader learnt of the stored tree, kept for
    // every object of the type (made on the first such read).
    TypeTreeReadMemo* readMemo = nullptr;
    // When the stored tree differs from the running class's only by fields
    // the file lacks: for each top-level field of the running class, whether
    // the file holds it (see StreamedReader::BeginFieldPlan). Such objects
    // are read by the streamed reader, not looked up field by field. -1 not
    // built yet, 0 no plan fits, 1 `fieldPlan` holds it.
    int32_t fieldPlanState = -1;
    std::vector<StreamedFieldPlanEntry> fieldPlan;
    // The names `fieldPlan` points at.
    std::vector<std::string> fieldPlanNames;
};

// What the decode of an object table saw of its records (SerializedFile.cpp).
struct ObjectTableSummary;

// One object of the file, positions already counted from the serialized
// file's first byte.
struct ObjectInfo
{
    int64_t pathID;
    uint64_t byteStart;
    uint32_t byteSize;
    int32_t typeID;
    int16_t classID;
    int16_t scriptTypeIndex;
    uint8_t stripped;
};

// How SerializedFile::ReadObject read the last object; tests watch it.
enum SerializedReadPath
{
    kReadThroughStreamedReader = 0,
    kReadThroughSwapReader = 1,
    kReadThroughTypeTreeReader = 2,
    // The streamed reader, leaving out the fields the stored tree lacks.
    kReadThroughFieldPlan = 3,
};
typedef void (*SerializedReadPathHook)(SerializedReadPath path, int32_t classID);
void SetSerializedReadPathHook(SerializedReadPathHook hook);

// One opened serialized file: header and metadata parsed once at open, objects
// read on request into objects the caller created, each with the right reader.
// Owned by the persistent manager through a reference count.
//
// Thread safety: one thread at a time (the persistent manager's main lock);
// only the reference count is atomic.
class SerializedFile
{
public:
    typedef std::map<int32_t, SerializedType, std::less<int32_t>,
        stl_allocator<std::pair<const int32_t, SerializedType>, kMemSerialization>>
        TypeMap;

    SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Opens the file at `path` through a block cache and reads its header and
    // metadata. The images are taken over (freed with the file). `length` -1
    // takes the whole file. Answers 0 on success, -1 on a refusal (logged),
    // 1 when the format version is too new.
    int InitializeRead(const char* path, const ResourceImageGroup& images, size_t cacheBlockSize, int cacheBlockCount,
        uint32_t options, int64_t startPosition, int64_t length);
    // The same over a block source the caller made; the file takes it over.
    // `path` only names the file in messages.
    int InitializeRead(const char* path, CacheReaderBase* blockSource, uint32_t options, int64_t startPosition,
        int64_t length);

    void Retain() { m_RefCount.fetch_add(1); }
    // Destroys the file with the last reference.
    void Release();

    bool HasObject(int64_t pathID) const { return FindObject(pathID) != nullptr; }
    int GetClassID(int64_t pathID) const;
    // False when the path ID is absent; the script is {-1, 0} for none.
    bool GetProduceData(int64_t pathID, int& classID, LocalSerializedObjectIdentifier& script, MemoryLabel& label) const;
    // The same for an entry of this file's table (see FindObject); inline, as
    // a bulk load asks it for every object.
    void GetProduceData(
        const ObjectInfo& info, int& classID, LocalSerializedObjectIdentifier& script, MemoryLabel& label) const
    {
        classID = info.classID;
        script = info.scriptTypeIndex == -1 ? LocalSerializedObjectIdentifier{-1, 0}
                                            : m_ScriptReferences[info.scriptTypeIndex];
        label = m_ObjectLabel;
    }
    int64_t GetHighestPathID() const { return m_Objects.empty() ? 0 : m_Objects.back().pathID; }
    // Path IDs of the objects whose class can be created, in table order;
    // their entries beside them into `infos` when given.
    void ListCreatableObjects(std::vector<int64_t>& out, dynamic_array<const ObjectInfo*>* infos = nullptr) const;
    const ObjectInfo* FindObject(int64_t pathID) const;
    typedef std::vector<ObjectInfo, stl_allocator<ObjectInfo, kMemSerialization>> ObjectTable;
    const ObjectTable& GetObjects() const { return m_Objects; }

    size_t GetExternalRefCount() const { return m_Externals.size(); }
    const FileIdentifier& GetExternalRef(size_t index) const { return m_Externals[index]; }
    // Used when identifiers are converted for a file being written.
    void AddExternalRef(const FileIdentifier& identifier) { m_Externals.push_back(identifier); }
    const dynamic_array<LocalSerializedObjectIdentifier>& GetScriptReferences() const { return m_ScriptReferences; }

    // Objects of one type mostly follow one another: the type answered last
    // is answered here (the map's entries never move).
    SerializedType& GetOrCreateType(int32_t typeID)
    {
        if (m_LastType != nullptr && m_LastTypeID == typeID)
            return *m_LastType;
        return FindOrCreateType(typeID);
    }
    const TypeMap& GetTypes() const { return m_Types; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    uint32_t GetOptions() const { return m_Options; }
    bool IsSwapped() const { return m_SwapEndian; }
    uint32_t GetFormatVersion() const { return m_Header.version; }
    const EngineString& GetEngineVersion() const { return m_EngineVersion; }

    bool IsExternalStream() const { return m_IsExternalStream; }
    void SetIsExternalStream(bool external) { m_IsExternalStream = external; }
    const ResourceImage* GetResourceImage(int index) const { return m_Images.images[index]; }

    // Between these two, objects are read from one copy of the whole file
    // made by a single read, not block by block: for a load of all or most
    // of a file's objects. Begin answers false, and the blocks stay, for a
    // file that starts inside a larger source, one over kWholeFileReadLimit
    // bytes, while an object is being read, or when the file cannot be read
    // whole; only a Begin that answered true is ended. Pairs nest.
    static constexpr uint64_t kWholeFileReadLimit = 8u << 20;
    bool BeginWholeFileRead();
    void EndWholeFileRead();
    bool IsReadingWholeFile() const { return m_WholeFileReads > 0; }

    // Fills `object`, already created with the stored class, from its bytes.
    // An absent path ID leaves the object untouched.
    void ReadObject(int64_t pathID, bool resolveThroughLoader, bool persistent, Object& object);
    // The same for an entry of this file's table, which a loader that has
    // just produced the object holds already.
    void ReadObject(const ObjectInfo& info, bool resolveThroughLoader, bool persistent, Object& object);

private:
    ~SerializedFile();
    SerializedType& FindOrCreateType(int32_t typeID);
    int ReadHeaderAndMetadata();
    // False, with a logged error, for metadata that cannot be read or that
    // names what the file does not hold; one reader per table, in file order.
    bool ParseMetadata(const uint8_t* data, size_t size, bool swap);
    bool ReadTargetInformation(MetadataReader& reader);
    bool ReadTypeTable(MetadataReader& reader, bool swap);
    bool ReadObjectTable(MetadataReader& reader, ObjectTableSummary& summary);
    bool ReadScriptReferenceTable(MetadataReader& reader);
    bool ReadExternalTable(MetadataReader& reader);
    bool CheckTableIndicesAndFixClassIDs(const ObjectTableSummary& summary);
    bool CheckEngineVersion() const;
    // Logs "The file '<path>' is corrupted! <what>" and answers false.
    bool RefuseCorrupted(const char* what) const;
    bool ExtractScriptReferences();
    bool CheckVersionText() const;
    // Stored class IDs of classes renumbered or replaced, and the scripts of
    // the default resources, as this system knows them; indices checked.
    void FixClassID(ObjectInfo& info) const;
    void FixDefaultResourcesScript(ObjectInfo& info) const;
    void ReportSizeMismatch(int classID, uint32_t expected, int64_t read, Object& object) const;
    // The tree reads answer the bytes they consumed, the streamed ones the
    // reader's final position.
    uint64_t ReadThroughTree(TypeTreeReader& reader, SerializedType& type, TypeTreeReadMemo* memo, uint64_t position,
        uint32_t size, uint32_t flags, Object& object);
    bool ReadThroughFieldPlan(
        SerializedType& type, uint64_t position, uint32_t size, uint32_t flags, Object& object, uint64_t& consumed);
    uint64_t ReadThroughNestedTree(SerializedType& type, uint64_t position, uint32_t size, uint32_t flags, Object& object);
    uint64_t ReadThroughNestedStream(uint64_t position, uint32_t size, uint32_t flags, Object& object);
    uint64_t ReadThroughSwapReader(uint64_t position, uint32_t size, uint32_t flags, Object& object);

    TypeMap m_Types;
    int64_t m_StartPosition;
    int64_t m_AvailableLength;
    ObjectTable m_Objects;
    bool m_SwapEndian;
    bool m_IsExternalStream;
    uint32_t m_Options;
    bool m_HasTypeTrees;
    int32_t m_TargetPlatform;
    MemoryLabel m_ObjectLabel;
    dynamic_array<LocalSerializedObjectIdentifier> m_ScriptReferences;
    // A deque keeps records in place as it grows.
    std::deque<FileIdentifier, stl_allocator<FileIdentifier, kMemSerialization>> m_Externals;
    CacheReaderBase* m_BlockSource;
    // The file's own source while m_BlockSource is a whole copy of it.
    CacheReaderBase* m_FileSource;
    int m_WholeFileReads;
    ResourceImageGroup m_Images;
    std::atomic<int32_t> m_RefCount;
    // The entry FindObject answered last: loads walk the table in order and
    // ask for each entry twice (to produce, then to read), so the next
    // lookup is usually this entry or the one after it. A hint only; every
    // answer is checked against the path ID.
    mutable std::atomic<size_t> m_LastFoundObject;
    // The reader of objects read through their stored trees, made on first
    // use and set up again for each (its stacks are allocated once). It
    // works in the type's memo: the file's trees never change, and the
    // names classes transfer are string constants or metadata that lives
    // as long as the process. A read that began while it is in use (none is
    // expected: reads nest only through the loader, which produces without
    // reading) gets a reader and a memo of its own.
    TypeTreeReader* m_TreeReader;
    bool m_TreeReaderInUse;
    // The reader of objects stored as the running classes read them, made on
    // first use and restarted for each object; a nested read gets its own.
    StreamedReader* m_StreamReader;
    bool m_StreamReaderInUse;
    // The type GetOrCreateType answered last.
    SerializedType* m_LastType;
    int32_t m_LastTypeID;

    SerializedFileHeader m_Header;
    EngineString m_EngineVersion;
    EngineString m_Path;
};

#include "Runtime/Serialize/SerializedFile.h"

#include <algorithm>
#include <cstring>
#include <ranges>
#include <span>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ScriptingSeam.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Transfer/CacheReaderBase.h"
#include "Runtime/Serialize/SerializedFileMetadata.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Serialize/Transfer/StreamedSwapReader.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/FileCacherRead.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"

// What an object table's records need after their decode: a table whose
// records name no script and no renumbered class holds no index to check
// and no class ID to fix, and is not walked again.
struct ObjectTableSummary
{
    bool needsWalk = false;
};

namespace
{
constexpr int32_t kScriptPathIDOfDefaultResources = 12000;
const char kDefaultResourcesPath[] = "library/kemra default resources";

uint32_t BigEndian32(const uint8_t* bytes)
{
    return ((uint32_t)bytes[0] << 24) | ((uint32_t)bytes[1] << 16) | ((uint32_t)bytes[2] << 8) | bytes[3];
}

std::atomic<SerializedReadPathHook> s_ReadPathHook(nullptr);

// Renumbered IDs of classes this system does not register, kept so stored
// data behaves as written; any other ID is its own.
int RenumberedClassID(int classID)
{
    switch (classID)
    {
        case 241: return 240;
        case 243: return 273;
        case 245: return 272;
        case 1012: return 1011;
        default: return classID;
    }
}
bool IsRenumberedClassID(int classID)
{
    return RenumberedClassID(classID) != classID;
}

// "probably <full class name>?" when the behaviour's script is alive or being
// loaded, else the text for a script nobody can name.
EngineString DescribeBehaviourScript(Object& behaviour)
{
    IScriptingSeam& seam = GetScriptingSeam();
    const int32_t scriptID = seam.GetScriptInstanceID(behaviour);
    Object* script = nullptr;
    if (scriptID != 0)
    {
        Object::LockRegistry();
        script = Object::IDToPointer(scriptID);
        Object::UnlockRegistry();
        if (script == nullptr)
            if (PersistentManager* manager = GetPersistentManagerPtr())
                script = manager->FindObjectBeingLoadedAny(scriptID);
    }
    if (script == nullptr || script->GetClassID() != kMonoScriptClassID)
        return "script unknown or not yet loaded";
    return FormatString("probably %s?", seam.GetScriptFullClassName(*script).c_str());
}

// For each top-level field of `running`, whether `stored` holds it: true
// when the stored fields are running fields, in their order, each laid out
// exactly alike, and nothing else. Fields only the running class has must
// not align what follows them (the data were written without that step),
// and the roots must agree in version, which the class's transfer may ask.
bool BuildFieldPlan(const TypeTree& stored, const TypeTree& running, SerializedType& type)
{
    type.fieldPlan.clear();
    type.fieldPlanNames.clear();
    const TypeTreeIterator storedRoot(stored);
    const TypeTreeIterator runningRoot(running);
    if (storedRoot.GetNode().m_Version != runningRoot.GetNode().m_Version ||
        !TypeTreeNamesEqual(storedRoot.GetTypeName(), runningRoot.GetTypeName()))
        return false;
    std::vector<bool> held;
    TypeTreeIterator storedField = storedRoot.FirstChild();
    for (TypeTreeIterator field = runningRoot.FirstChild(); !field.IsNull(); field = field.NextSibling())
    {
        const bool inStore = !storedField.IsNull() && TypeTreeNamesEqual(storedField.GetName(), field.GetName());
        if (inStore)
        {
            if (!CompareTypeTrees(storedField, field))
                return false;
            storedField = storedField.NextSibling();
        }
        else if ((field.GetNode().m_MetaFlag & kAlignBytesFlag) != 0)
            return false;
        type.fieldPlanNames.emplace_back(field.GetName());
        held.push_back(inStore);
    }
    if (!storedField.IsNull() || held.empty())
        return false;
    for (size_t i = 0; i < held.size(); ++i)
        type.fieldPlan.push_back({type.fieldPlanNames[i].c_str(), nullptr, held[i]});
    return true;
}

void NoteReadPath(SerializedReadPath path, int32_t classID)
{
    SerializedReadPathHook hook = s_ReadPathHook.load(std::memory_order_relaxed);
    if (hook != nullptr)
        hook(path, classID);
}

void LogCorrupted(const EngineString& path, const char* what)
{
    LogError(FormatString("The file '%s' is corrupted! %s", path.c_str(), what));
}

const char kTruncatedMetadata[] = "Its metadata ends before its tables do.";
}

SerializedFile::SerializedFile()
    : m_StartPosition(0)
    , m_AvailableLength(0)
    , m_SwapEndian(false)
    , m_IsExternalStream(false)
    , m_Options(0)
    , m_HasTypeTrees(false)
    , m_TargetPlatform(-2)
    , m_ObjectLabel(kMemBaseObject)
    , m_ScriptReferences(kMemSerialization)
    , m_BlockSource(nullptr)
    , m_FileSource(nullptr)
    , m_WholeFileReads(0)
    , m_RefCount(1)
    , m_LastFoundObject(0)
    , m_TreeReader(nullptr)
    , m_TreeReaderInUse(false)
    , m_StreamReader(nullptr)
    , m_StreamReaderInUse(false)
    , m_LastType(nullptr)
    , m_LastTypeID(0)
    , m_Header()
{
}

SerializedFile::~SerializedFile()
{
    if (m_TreeReader != nullptr)
        KEMRA_DELETE(m_TreeReader, kMemSerialization);
    if (m_StreamReader != nullptr)
        KEMRA_DELETE(m_StreamReader, kMemSerialization);
    for (auto& entry : m_Types)
    {
        if (entry.second.typeTree != nullptr)
            KEMRA_DELETE(entry.second.typeTree, kMemTypeTree);
        if (entry.second.readMemo != nullptr)
            KEMRA_DELETE(entry.second.readMemo, kMemSerialization);
    }
    for (ResourceImage*& image : m_Images.images)
    {
        if (image != nullptr)
            KEMRA_DELETE(image, kMemResource);
        image = nullptr;
    }
    // The readers, gone above, unlocked their blocks in the source in use.
    if (m_FileSource != nullptr)
    {
        KEMRA_DELETE(m_BlockSource, kMemFile);
        m_BlockSource = m_FileSource;
    }
    if (m_BlockSource != nullptr)
        KEMRA_DELETE(m_BlockSource, kMemFile);
}

namespace
{
// A file's bytes copied into memory by one read, handed out as one block: a
// load of all of a file's objects reads them from here instead of asking for
// each 7 KiB block in turn. Ranges past the copy go to the file's own source,
// which answers (and logs) as it always does.
class WholeFileCopy : public CacheReaderBase
{
public:
    explicit WholeFileCopy(CacheReaderBase& file)
        : m_File(file), m_Data(kMemFile), m_BlockSize(0)
    {
    }

    // False, with nothing kept, when the file could not be read whole.
    bool Fill()
    {
        const uint64_t length = m_File.GetFileLength();
        m_Data.resize_uninitialized((size_t)length);
        if (length != 0 && !m_File.DirectRead(m_Data.data(), 0, (size_t)length))
        {
            m_Data.clear_dealloc();
            return false;
        }
        m_BlockSize = std::max<size_t>(4, ((size_t)length + 3) & ~(size_t)3);
        return true;
    }

    bool DirectRead(void* destination, uint64_t position, size_t size) override
    {
        if (position <= m_Data.size() && m_Data.size() - position >= size)
        {
            memcpy(destination, m_Data.data() + position, size);
            return true;
        }
        return m_File.DirectRead(destination, position, size);
    }
    void LockCacheBlock(size_t block, uint8_t** start, uint8_t** end) override
    {
        *start = m_Data.data();
        *end = block == 0 ? m_Data.data() + m_Data.size() : *start;
    }
    void UnlockCacheBlock(size_t block) override { (void)block; }
    size_t GetCacheSize() const override { return m_BlockSize; }
    EngineString GetPathName() const override { return m_File.GetPathName(); }
    uint64_t GetFileLength() const override { return m_Data.size(); }
    const void* GetAddressOfMemory() const override { return m_Data.data(); }

private:
    CacheReaderBase& m_File;
    dynamic_array<uint8_t> m_Data;
    size_t m_BlockSize;
};
}

bool SerializedFile::BeginWholeFileRead()
{
    if (m_WholeFileReads > 0)
    {
        ++m_WholeFileReads;
        return true;
    }
    // Only a file of its own (not a part of a larger source) that is small
    // enough to hold twice for the length of a load; and never in the middle
    // of a read, whose reader holds a block of the file's source.
    if (m_BlockSource == nullptr || m_StartPosition != 0 || m_StreamReaderInUse || m_TreeReaderInUse ||
        m_BlockSource->GetFileLength() > kWholeFileReadLimit)
        return false;
    WholeFileCopy* copy = KEMRA_NEW(WholeFileCopy, kMemFile)(*m_BlockSource);
    if (!copy->Fill())
    {
        KEMRA_DELETE(copy, kMemFile);
        return false;
    }
    // The kept reader's block belongs to the source being replaced.
    if (m_StreamReader != nullptr)
        m_StreamReader->GetCachedReader().ReleaseBlock();
    m_FileSource = m_BlockSource;
    m_BlockSource = copy;
    m_WholeFileReads = 1;
    return true;
}

void SerializedFile::EndWholeFileRead()
{
    if (m_WholeFileReads == 0 || --m_WholeFileReads > 0)
        return;
    if (m_StreamReader != nullptr)
        m_StreamReader->GetCachedReader().ReleaseBlock();
    KEMRA_DELETE(m_BlockSource, kMemFile);
    m_BlockSource = m_FileSource;
    m_FileSource = nullptr;
}

void SerializedFile::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        this->~SerializedFile();
        FreeWithLabel(this, kMemSerialization);
    }
}

int SerializedFile::InitializeRead(const char* path, const ResourceImageGroup& images, size_t cacheBlockSize,
    int cacheBlockCount, uint32_t options, int64_t startPosition, int64_t length)
{
    (void)cacheBlockCount;  // FileCacherRead always keeps two blocks.
    m_Images = images;
    CacheReaderBase* source = KEMRA_NEW(FileCacherRead, kMemFile)(path, cacheBlockSize);
    return InitializeRead(path, source, options, startPosition, length);
}

int SerializedFile::InitializeRead(const char* path, CacheReaderBase* blockSource, uint32_t options,
    int64_t startPosition, int64_t length)
{
    m_Path = path != nullptr ? path : "";
    m_BlockSource = blockSource;
    m_StartPosition = startPosition;
    // Never trust a length beyond the real file: the header is checked against it.
    int64_t fileLength = (int64_t)m_BlockSource->GetFileLength();
    m_AvailableLength = length < 0 ? fileLength : std::min(fileLength, startPosition + length);
    m_Options = options | kLoadFromSerializedFile;
    m_SwapEndian = (options & kSwapEndianess) != 0;
    return ReadHeaderAndMetadata();
}

// Most entries need no fix: the test is inlined into the table's walk, the
// default resources' script is looked at out of line.
inline void SerializedFile::FixClassID(ObjectInfo& info) const
{
    if (info.classID == kMonoBehaviourClassID)
    {
        if (info.scriptTypeIndex != -1)
            FixDefaultResourcesScript(info);
        return;
    }
    info.classID = (int16_t)RenumberedClassID(info.classID);
}

void SerializedFile::FixDefaultResourcesScript(ObjectInfo& info) const
{
    const LocalSerializedObjectIdentifier& script = m_ScriptReferences[info.scriptTypeIndex];
    const int32_t k = script.localSerializedFileIndex;
    if (k <= 0 || (size_t)k > m_Externals.size() || script.localIdentifierInFile != kScriptPathIDOfDefaultResources)
        return;
    const FileIdentifier& external = m_Externals[(size_t)k - 1];
    const GUID builtin = {{0, 0, 14, 0}};
    if (external.guid == builtin || external.pathName == kDefaultResourcesPath)
    {
        // 218 is the ID of a class this system does not register, kept so
        // stored data behaves as written.
        info.classID = 218;
        info.scriptTypeIndex = -1;
    }
}

int SerializedFile::ReadHeaderAndMetadata()
{
    if (m_StartPosition < 0 || m_AvailableLength < kSerializedFileHeaderSize ||
        m_AvailableLength - kSerializedFileHeaderSize < m_StartPosition)
        return -1;
    uint8_t raw[kSerializedFileHeaderSize];
    if (!m_BlockSource->DirectRead(raw, (uint64_t)m_StartPosition, sizeof(raw)))
        return -1;
    SerializedFileHeader& header = m_Header;
    header.metadataSize = BigEndian32(raw);
    header.fileSize = BigEndian32(raw + 4);
    header.version = BigEndian32(raw + 8);
    header.dataOffset = BigEndian32(raw + 12);
    header.endianness = raw[16];

    if (header.metadataSize == 0xFFFFFFFFu || header.version == 1)
        return -1;
    if (header.version > kCurrentSerializeVersion)
        return 1;
    const int64_t end = m_StartPosition + (int64_t)header.fileSize;
    uint64_t metadataPosition;
    size_t metadataLength;
    if (header.version < kSerializeVersionWithMetadataAfterHeader)
    {
        if (header.metadataSize == 0 || header.metadataSize > header.fileSize || end > m_AvailableLength)
            return -1;
        header.dataOffset = 0;
        metadataPosition = (uint64_t)(end - (int64_t)header.metadataSize);
        if (!m_BlockSource->DirectRead(&header.endianness, metadataPosition, 1))
            return -1;
        metadataPosition += 1;
        metadataLength = header.metadataSize - 1;
    }
    else
    {
        if (header.fileSize < header.dataOffset || end > m_AvailableLength || header.fileSize == 0 ||
            header.fileSize == 0xFFFFFFFFu)
            return -1;
        // The metadata must lie inside the file: a huge size would otherwise be
        // allocated and read past its end.
        if ((uint64_t)kSerializedFileHeaderSize + header.metadataSize > header.fileSize)
        {
            LogCorrupted(m_Path, "Its metadata runs past the end of the file.");
            return -1;
        }
        metadataPosition = (uint64_t)m_StartPosition + kSerializedFileHeaderSize;
        metadataLength = header.metadataSize;
    }
    if (header.endianness >= 2)
        return -1;
    m_SwapEndian = header.endianness != 0;

    dynamic_array<uint8_t> metadata(kMemSerialization);
    metadata.resize_uninitialized(metadataLength);
    if (metadataLength != 0 && !m_BlockSource->DirectRead(metadata.data(), metadataPosition, metadataLength))
        return -1;
    if (!ParseMetadata(metadata.data(), metadataLength, m_SwapEndian))
        return -1;
    // Files with a script reference table had their class IDs fixed while
    // their table was checked.
    if (header.version < kSerializeVersionWithScriptReferences)
    {
        if (!ExtractScriptReferences())
            return -1;
        for (ObjectInfo& info : m_Objects)
            FixClassID(info);
    }
    return 0;
}

bool SerializedFile::ParseMetadata(const uint8_t* data, size_t size, bool swap)
{
    MetadataReader reader(data, size, swap);
    ObjectTableSummary summary;
    return ReadTargetInformation(reader) && ReadTypeTable(reader, swap) && ReadObjectTable(reader, summary) &&
        ReadScriptReferenceTable(reader) && ReadExternalTable(reader) && CheckTableIndicesAndFixClassIDs(summary) &&
        CheckEngineVersion();
}

bool SerializedFile::RefuseCorrupted(const char* what) const
{
    LogCorrupted(m_Path, what);
    return false;
}

bool SerializedFile::ReadTargetInformation(MetadataReader& reader)
{
    const uint32_t version = m_Header.version;
    if (version >= kSerializeVersionWithEngineVersion && !reader.ReadCString(m_EngineVersion))
        return RefuseCorrupted(kTruncatedMetadata);
    if (version < kSerializeVersionWithTargetPlatform)
        return true;
    if (!reader.Read(m_TargetPlatform))
        return RefuseCorrupted(kTruncatedMetadata);
    if (m_TargetPlatform != kSerializedFileTargetPlatform)
    {
        LogError(FormatString("The file can not be loaded because it was created for another build target that is "
                              "not compatible with this platform.\nPlease make sure to build AssetBundles using the "
                              "build target platform that it is used by.\nFile's Build target is: %d\n",
            m_TargetPlatform));
        return false;
    }
    return true;
}

bool SerializedFile::ReadTypeTable(MetadataReader& reader, bool swap)
{
    const uint32_t version = m_Header.version;
    const bool hasTypeHashes = version >= kSerializeVersionWithTypeHashes;
    int32_t typeCount = 0;
    if (hasTypeHashes)
    {
        uint8_t enableTypeTree = 0;
        if (!reader.Read(enableTypeTree) || !reader.ReadCount(typeCount, 20))
            return RefuseCorrupted(kTruncatedMetadata);
        m_HasTypeTrees = enableTypeTree != 0;
    }
    else
    {
        if (!reader.ReadCount(typeCount, 4))
            return RefuseCorrupted(kTruncatedMetadata);
        m_HasTypeTrees = typeCount > 0;
    }
    for (int32_t i = 0; i < typeCount; ++i)
    {
        int32_t typeID = 0;
        if (!reader.Read(typeID))
            return RefuseCorrupted(kTruncatedMetadata);
        if (m_Types.find(typeID) != m_Types.end())
        {
            const EngineString what = FormatString("Type %d is listed twice in its type table.", typeID);
            return RefuseCorrupted(what.c_str());
        }
        SerializedType& type = m_Types[typeID];
        if (hasTypeHashes)
        {
            uint32_t scriptWords[4] = {0, 0, 0, 0};
            uint32_t hashWords[4] = {0, 0, 0, 0};
            if ((typeID < 0 && !reader.ReadWords(scriptWords)) || !reader.ReadWords(hashWords))
                return RefuseCorrupted(kTruncatedMetadata);
            std::memcpy(type.scriptID.bytes, scriptWords, sizeof(scriptWords));
            std::memcpy(type.typeHash.bytes, hashWords, sizeof(hashWords));
        }
        if (m_HasTypeTrees)
        {
            type.typeTree = KEMRA_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
            const uint8_t* position = reader.Current();
            if (!type.typeTree->Read(position, reader.End(), (int)version, swap))
                return RefuseCorrupted("A type tree in it cannot be read.");
            reader.SetCurrent(position);
        }
    }

    // A word that only these versions store after the table.
    if (version >= kSerializeVersionWithEngineVersion && version < kSerializeVersionWithLongPathIDs)
    {
        int32_t skipped = 0;
        if (!reader.Read(skipped))
            return RefuseCorrupted(kTruncatedMetadata);
    }
    return true;
}

namespace
{
// The layout of an object table's records, fixed by the file's version.
struct ObjectRecordLayout
{
    bool longPathIDs;
    bool hasScriptIndex;
    bool hasStrippedFlag;
    // A record's bytes, and the distance from one record to the next (the
    // records of long path IDs each start at a multiple of 4).
    size_t size;
    size_t stride;
};

template<bool kSwap, class T>
void TakeRecordValue(const uint8_t*& at, T& out)
{
    std::memcpy(&out, at, sizeof(T));
    at += sizeof(T);
    if constexpr (kSwap)
        SwapEndianBytes(out);
}

template<bool kSwap>
void DecodeObjectRecord(const uint8_t* at, const ObjectRecordLayout& layout, uint64_t dataOffset, ObjectInfo& info)
{
    info = {};
    if (layout.longPathIDs)
        TakeRecordValue<kSwap>(at, info.pathID);
    else
    {
        int32_t pathID = 0;
        TakeRecordValue<kSwap>(at, pathID);
        info.pathID = pathID;
    }
    uint32_t byteStart = 0;
    TakeRecordValue<kSwap>(at, byteStart);
    TakeRecordValue<kSwap>(at, info.byteSize);
    TakeRecordValue<kSwap>(at, info.typeID);
    TakeRecordValue<kSwap>(at, info.classID);
    // Files older than script references hold two unused bytes there.
    info.scriptTypeIndex = -1;
    if (layout.hasScriptIndex)
        TakeRecordValue<kSwap>(at, info.scriptTypeIndex);
    if (layout.hasStrippedFlag)
        TakeRecordValue<kSwap>(at, info.stripped);
    info.byteStart = dataOffset + byteStart;
}

enum class ObjectRecordFault
{
    kNone,
    kPastTheData,
    kUnsorted,
};

// Appends the `count` records at `records` to `objects`, each checked
// against the data's end and the one before it, up to the first fault; the
// record decoded last (the faulty one at a fault) is left in `last`.
template<bool kSwap>
ObjectRecordFault DecodeObjectRecords(const uint8_t* records, size_t count, const ObjectRecordLayout& layout,
    uint64_t dataOffset, uint64_t dataLimit, SerializedFile::ObjectTable& objects, ObjectInfo& last,
    ObjectTableSummary& summary)
{
    objects.reserve(objects.size() + count);
    bool needsWalk = false;
    for (size_t i = 0; i < count; ++i, records += layout.stride)
    {
        DecodeObjectRecord<kSwap>(records, layout, dataOffset, last);
        if (last.byteStart + last.byteSize > dataLimit)
            return ObjectRecordFault::kPastTheData;
        if (!objects.empty() && objects.back().pathID >= last.pathID)
            return ObjectRecordFault::kUnsorted;
        objects.push_back(last);
        needsWalk |= (last.scriptTypeIndex != -1) | IsRenumberedClassID(last.classID);
    }
    summary.needsWalk = needsWalk;
    return ObjectRecordFault::kNone;
}
}

bool SerializedFile::ReadObjectTable(MetadataReader& reader, ObjectTableSummary& summary)
{
    const uint32_t version = m_Header.version;
    ObjectRecordLayout layout = {};
    layout.longPathIDs = version >= kSerializeVersionWithLongPathIDs;
    layout.hasStrippedFlag = version >= kSerializeVersionWithStrippedFlag;
    layout.hasScriptIndex = version >= kSerializeVersionWithScriptReferences;
    layout.size = layout.hasStrippedFlag ? 25 : layout.longPathIDs ? 24 : 20;
    layout.stride = layout.longPathIDs ? (layout.size + 3) & ~(size_t)3 : layout.size;
    int32_t objectCount = 0;
    if (!reader.ReadCount(objectCount, layout.size))
        return RefuseCorrupted(kTruncatedMetadata);
    if (objectCount == 0)
        return true;
    // Before the metadata moved behind the header it followed the object data.
    const uint64_t dataLimit = version >= kSerializeVersionWithMetadataAfterHeader
        ? m_Header.fileSize
        : (uint64_t)m_Header.fileSize - m_Header.metadataSize;
    // The records lie at one stride from the first: how many of them the
    // block holds is counted once, not checked for each.
    if (layout.longPathIDs && !reader.Align())
        return RefuseCorrupted(kTruncatedMetadata);
    const size_t remaining = reader.Remaining();
    const size_t held = remaining < layout.size ? 0 : (remaining - layout.size) / layout.stride + 1;
    const size_t count = std::min((size_t)objectCount, held);
    ObjectInfo last = {};
    const uint8_t* const records = reader.Current();
    const uint64_t dataOffset = m_Header.dataOffset;
    const ObjectRecordFault fault = m_SwapEndian
        ? DecodeObjectRecords<true>(records, count, layout, dataOffset, dataLimit, m_Objects, last, summary)
        : DecodeObjectRecords<false>(records, count, layout, dataOffset, dataLimit, m_Objects, last, summary);
    if (fault == ObjectRecordFault::kPastTheData)
    {
        const EngineString what = FormatString("Object %lld runs past the end of the data.", (long long)last.pathID);
        return RefuseCorrupted(what.c_str());
    }
    // Objects are found by binary search: an unsorted or doubled table
    // would silently answer the wrong objects.
    if (fault == ObjectRecordFault::kUnsorted)
        return RefuseCorrupted("Object table is not sorted by path ID.");
    if (count < (size_t)objectCount)
        return RefuseCorrupted(kTruncatedMetadata);
    reader.SetCurrent(records + (count - 1) * layout.stride + layout.size);
    return true;
}

bool SerializedFile::ReadScriptReferenceTable(MetadataReader& reader)
{
    const uint32_t version = m_Header.version;
    if (version < kSerializeVersionWithScriptReferences)
        return true;
    const bool longPathIDs = version >= kSerializeVersionWithLongPathIDs;
    int32_t scriptCount = 0;
    if (!reader.ReadCount(scriptCount, longPathIDs ? 12 : 8))
        return RefuseCorrupted(kTruncatedMetadata);
    m_ScriptReferences.reserve((size_t)scriptCount);
    for (int32_t i = 0; i < scriptCount; ++i)
    {
        LocalSerializedObjectIdentifier script = {0, 0};
        bool ok = reader.Read(script.localSerializedFileIndex);
        if (longPathIDs)
            ok = ok && reader.Align() && reader.Read(script.localIdentifierInFile);
        else
        {
            int32_t pathID = 0;
            ok = ok && reader.Read(pathID);
            script.localIdentifierInFile = pathID;
        }
        if (!ok)
            return RefuseCorrupted(kTruncatedMetadata);
        m_ScriptReferences.push_back(script);
    }
    return true;
}

bool SerializedFile::ReadExternalTable(MetadataReader& reader)
{
    const uint32_t version = m_Header.version;
    const bool hasGUIDs = version >= kSerializeVersionWithExternalGUIDs;
    const bool hasTemporaryPaths = version >= kSerializeVersionWithExternalTemporaryPaths;
    int32_t externalCount = 0;
    const size_t externalRecordSize = hasTemporaryPaths ? 22 : hasGUIDs ? 21 : 1;
    if (!reader.ReadCount(externalCount, externalRecordSize))
        return RefuseCorrupted(kTruncatedMetadata);
    for (int32_t i = 0; i < externalCount; ++i)
    {
        FileIdentifier identifier;
        EngineString discarded;
        bool ok = true;
        if (hasTemporaryPaths)
            ok = reader.ReadCString(discarded);
        if (hasGUIDs)
            ok = ok && reader.ReadWords(identifier.guid.data) && reader.Read(identifier.type);
        ok = ok && reader.ReadCString(identifier.pathName);
        if (!ok)
            return RefuseCorrupted(kTruncatedMetadata);
        m_Externals.push_back(identifier);
    }
    if (hasGUIDs)
    {
        EngineString userInformation;
        if (!reader.ReadCString(userInformation))
            return RefuseCorrupted(kTruncatedMetadata);
    }
    return true;
}

bool SerializedFile::CheckTableIndicesAndFixClassIDs(const ObjectTableSummary& summary)
{
    // Indices are used to index tables later; check them once here. The
    // class IDs are fixed in the same walk: a large file's table does not
    // stay in the cache from one walk to the next. Files older than the
    // script reference table learn their scripts later and are fixed then.
    // A table whose decode saw no script index and no renumbered class is
    // not walked at all.
    if (!summary.needsWalk)
        return true;
    const bool fixClassIDs = m_Header.version >= kSerializeVersionWithScriptReferences;
    const int32_t scriptCount = (int32_t)m_ScriptReferences.size();
    const int32_t externalCount = (int32_t)m_Externals.size();
    for (ObjectInfo& info : m_Objects)
    {
        if (info.scriptTypeIndex < -1 || info.scriptTypeIndex >= scriptCount)
        {
            const EngineString what = FormatString("Object %lld names script %d of %d.", (long long)info.pathID,
                (int)info.scriptTypeIndex, (int)scriptCount);
            return RefuseCorrupted(what.c_str());
        }
        if (info.classID == kMonoBehaviourClassID && info.scriptTypeIndex != -1)
        {
            const LocalSerializedObjectIdentifier& script = m_ScriptReferences[info.scriptTypeIndex];
            if (script.localSerializedFileIndex > externalCount)
            {
                const EngineString what = FormatString("A script reference names external file %d of %d.",
                    (int)script.localSerializedFileIndex, (int)externalCount);
                return RefuseCorrupted(what.c_str());
            }
        }
        if (fixClassIDs)
            FixClassID(info);
    }
    return true;
}

bool SerializedFile::CheckEngineVersion() const
{
    if (m_Objects.empty() || m_HasTypeTrees || (m_Options & kSerializedFileBuiltinResourceOption) != 0 ||
        CheckVersionText())
        return true;
    LogError(FormatString("Invalid serialized file version. File: \"%s\". Expected version: %s. Actual version: %s.",
        m_Path.c_str(), kKemraVersion, m_EngineVersion.c_str()));
    return false;
}

bool SerializedFile::CheckVersionText() const
{
    size_t lineFeed = m_EngineVersion.find('\n');
    if (lineFeed != EngineString::npos)
        return m_EngineVersion.compare(lineFeed + 1, EngineString::npos, "2") == 0;
    return m_EngineVersion == kKemraVersion;
}

bool SerializedFile::ExtractScriptReferences()
{
    for (ObjectInfo& info : m_Objects)
    {
        if (info.classID != kMonoBehaviourClassID)
            continue;
        TypeMap::const_iterator type = m_Types.find(info.typeID);
        if (type == m_Types.end() || type->second.typeTree == nullptr)
        {
            LogError("Script extraction failure");
            return false;
        }
        TypeTreeIterator root(*type->second.typeTree);
        int64_t offset = 0;
        bool found = false;
        for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.NextSibling())
        {
            if (strcmp(child.GetName(), "m_Script") == 0)
            {
                found = true;
                break;
            }
            if (child.GetNode().m_ByteSize == -1)
                break;
            offset += child.GetNode().m_ByteSize;
            if (child.GetNode().m_MetaFlag & kAlignBytesFlag)
                offset = (offset + 3) & ~(int64_t)3;
        }
        // The two words must lie inside the object's own bytes.
        if (!found || offset + 8 > (int64_t)info.byteSize)
        {
            LogError("Script extraction failure");
            return false;
        }
        uint8_t raw[8];
        if (!m_BlockSource->DirectRead(raw, (uint64_t)(m_StartPosition + (int64_t)info.byteStart + offset), sizeof(raw)))
        {
            LogError("Script extraction failure");
            return false;
        }
        MetadataReader words(raw, sizeof(raw), m_SwapEndian);
        int32_t fileID = 0;
        int32_t pathID = 0;
        words.Read(fileID);
        words.Read(pathID);
        LocalSerializedObjectIdentifier script = {fileID, pathID};
        size_t index = 0;
        while (index < m_ScriptReferences.size() &&
            !(m_ScriptReferences[index].localSerializedFileIndex == script.localSerializedFileIndex &&
                m_ScriptReferences[index].localIdentifierInFile == script.localIdentifierInFile))
            ++index;
        if (index == m_ScriptReferences.size())
            m_ScriptReferences.push_back(script);
        info.scriptTypeIndex = (int16_t)index;
    }
    return true;
}

const ObjectInfo* SerializedFile::FindObject(int64_t pathID) const
{
    const size_t last = m_LastFoundObject.load(std::memory_order_relaxed);
    for (size_t index = last; index < last + 2 && index < m_Objects.size(); ++index)
    {
        if (m_Objects[index].pathID == pathID)
        {
            m_LastFoundObject.store(index, std::memory_order_relaxed);
            return &m_Objects[index];
        }
    }
    auto found = std::lower_bound(m_Objects.begin(), m_Objects.end(), pathID,
        [](const ObjectInfo& info, int64_t id) { return info.pathID < id; });
    if (found == m_Objects.end() || found->pathID != pathID)
        return nullptr;
    m_LastFoundObject.store((size_t)(found - m_Objects.begin()), std::memory_order_relaxed);
    return &*found;
}

int SerializedFile::GetClassID(int64_t pathID) const
{
    const ObjectInfo* info = FindObject(pathID);
    return info != nullptr ? info->classID : -1;
}

bool SerializedFile::GetProduceData(
    int64_t pathID, int& classID, LocalSerializedObjectIdentifier& script, MemoryLabel& label) const
{
    const ObjectInfo* info = FindObject(pathID);
    if (info == nullptr)
        return false;
    GetProduceData(*info, classID, script, label);
    return true;
}

void SerializedFile::ListCreatableObjects(std::vector<int64_t>& out, dynamic_array<const ObjectInfo*>* infos) const
{
    out.reserve(out.size() + m_Objects.size());
    if (infos != nullptr)
        infos->reserve(infos->size() + m_Objects.size());
    // Objects of one class mostly follow one another: the registry is asked
    // once for each run of one class, and a creatable run goes in whole.
    const ObjectInfo* const objects = m_Objects.data();
    const size_t count = m_Objects.size();
    for (size_t first = 0; first < count;)
    {
        const int classID = objects[first].classID;
        size_t last = first + 1;
        while (last < count && objects[last].classID == classID)
            ++last;
        const ClassRTTI* rtti = ClassIDToRTTI(classID);
        if (rtti != nullptr && rtti->factory != nullptr && !rtti->isAbstract)
        {
            // Random access, so the run goes in with one insertion.
            auto pathIDs = std::span(objects + first, last - first) | std::views::transform(&ObjectInfo::pathID);
            out.insert(out.end(), pathIDs.begin(), pathIDs.end());
            if (infos != nullptr)
            {
                const size_t at = infos->size();
                infos->resize_uninitialized(at + (last - first));
                for (size_t i = first; i < last; ++i)
                    (*infos)[at + i - first] = objects + i;
            }
        }
        first = last;
    }
}

SerializedType& SerializedFile::FindOrCreateType(int32_t typeID)
{
    m_LastType = &m_Types[typeID];
    m_LastTypeID = typeID;
    return *m_LastType;
}

void SetSerializedReadPathHook(SerializedReadPathHook hook)
{
    s_ReadPathHook.store(hook);
}

void SerializedFile::ReadObject(int64_t pathID, bool resolveThroughLoader, bool persistent, Object& object)
{
    if (const ObjectInfo* info = FindObject(pathID))
        ReadObject(*info, resolveThroughLoader, persistent, object);
}

void SerializedFile::ReadObject(const ObjectInfo& entry, bool resolveThroughLoader, bool persistent, Object& object)
{
    const ObjectInfo* info = &entry;
    SerializedType& type = GetOrCreateType(info->typeID);
    // The type is compared once, on its first object: asked first, the
    // class of every later object is not.
    if (type.equalToNative == -1 && m_HasTypeTrees && info->typeID == object.GetClassID())
    {
        if (type.typeTree == nullptr)
            type.equalToNative = 1;
        else
        {
            TypeTree running(kMemTypeTree);
            GenerateTypeTree(object, running, m_Options | kSerializeForComparison);
            type.equalToNative =
                CompareTypeTrees(TypeTreeIterator(*type.typeTree), TypeTreeIterator(running)) ? 0 : 1;
            if (type.equalToNative != 0)
                type.fieldPlanState = BuildFieldPlan(*type.typeTree, running, type) ? 1 : 0;
        }
    }
    object.SetIsPersistent(persistent ? 1 : 0);

    TransferInstructionFlags flags = m_Options | kReadWriteFromSerializedFile;
    if (m_SwapEndian)
        flags |= kSwapEndianess;
    if (resolveThroughLoader)
        flags |= kThreadedSerialization;
    const uint64_t position = (uint64_t)m_StartPosition + info->byteStart;

    // The kept streamed reader may still hold a block; a reader of another
    // kind must not have the source refill it underneath.
    const bool throughTree = type.typeTree != nullptr && type.equalToNative != 0;
    uint64_t planned = 0;
    const bool readByPlan = throughTree && type.fieldPlanState == 1 && !m_SwapEndian && !m_StreamReaderInUse &&
        ReadThroughFieldPlan(type, position, info->byteSize, flags, object, planned);
    if (m_StreamReader != nullptr && !m_StreamReaderInUse && ((throughTree && !readByPlan) || m_SwapEndian))
        m_StreamReader->GetCachedReader().ReleaseBlock();

    if (readByPlan)
    {
        NoteReadPath(kReadThroughFieldPlan, info->classID);
        if (planned > info->byteSize)
            ReportSizeMismatch(info->classID, info->byteSize, (int64_t)planned, object);
    }
    else if (throughTree)
    {
        NoteReadPath(kReadThroughTypeTreeReader, info->classID);
        uint64_t consumed = 0;
        if (!m_TreeReaderInUse)
        {
            if (m_TreeReader == nullptr)
                m_TreeReader = KEMRA_NEW(TypeTreeReader, kMemSerialization)();
            if (type.readMemo == nullptr)
                type.readMemo = KEMRA_NEW(TypeTreeReadMemo, kMemSerialization)(kMemSerialization);
            m_TreeReaderInUse = true;
            consumed = ReadThroughTree(*m_TreeReader, type, type.readMemo, position, info->byteSize, flags, object);
            m_TreeReaderInUse = false;
        }
        else
            consumed = ReadThroughNestedTree(type, position, info->byteSize, flags, object);
        if (consumed > info->byteSize)
            ReportSizeMismatch(info->classID, info->byteSize, (int64_t)consumed, object);
    }
    else
    {
        uint64_t end = position;
        if (!m_SwapEndian)
        {
            NoteReadPath(kReadThroughStreamedReader, info->classID);
            if (!m_StreamReaderInUse)
            {
                if (m_StreamReader == nullptr)
                    m_StreamReader = KEMRA_NEW(StreamedReader, kMemSerialization)(flags, object.GetMemoryLabel());
                StreamedReader& reader = *m_StreamReader;
                reader.RestartRead(flags, object.GetMemoryLabel());
                m_StreamReaderInUse = true;
                reader.GetCachedReader().InitRead(*m_BlockSource, position, info->byteSize);
                reader.GetCachedReader().SetResourceImage(m_Images.images[0], m_Images.images[1], m_Images.images[2]);
                object.VirtualRedirectTransfer(reader);
                // The shared reader keeps its block: the next object of a bulk
                // load mostly starts in it.
                end = reader.GetCachedReader().Finish();
                m_StreamReaderInUse = false;
            }
            else
                end = ReadThroughNestedStream(position, info->byteSize, flags, object);
        }
        else
        {
            NoteReadPath(kReadThroughSwapReader, info->classID);
            end = ReadThroughSwapReader(position, info->byteSize, flags, object);
        }
        if (end - position != info->byteSize)
            ReportSizeMismatch(info->classID, info->byteSize, (int64_t)(end - position), object);
    }

    if (m_Options & kSerializedFileBuiltinResourceOption)
        object.SetHideFlags(object.GetHideFlags() | (int)Object::kHideFlagsMask);
}

// Reads through the kept streamed reader under the type's field plan, the
// object reset first as for a read through its stored tree. False, with the
// plan given up, when the object's transfer does not follow the plan: the
// caller then reads it through the tree.
bool SerializedFile::ReadThroughFieldPlan(SerializedType& type, uint64_t position, uint32_t size,
    TransferInstructionFlags flags, Object& object, uint64_t& consumed)
{
    if (m_StreamReader == nullptr)
        m_StreamReader = KEMRA_NEW(StreamedReader, kMemSerialization)(flags, object.GetMemoryLabel());
    StreamedReader& reader = *m_StreamReader;
    reader.RestartRead(flags, object.GetMemoryLabel());
    m_StreamReaderInUse = true;
    CachedReader& cache = reader.GetCachedReader();
    cache.InitRead(*m_BlockSource, position, size);
    cache.SetResourceImage(m_Images.images[0], m_Images.images[1], m_Images.images[2]);
    object.Reset();
    reader.BeginFieldPlan(type.fieldPlan.data(), type.fieldPlan.size());
    object.VirtualRedirectTransfer(reader);
    const bool followed = reader.EndFieldPlan();
    const uint64_t end = cache.Finish();
    m_StreamReaderInUse = false;
    if (!followed)
    {
        type.fieldPlanState = 0;
        return false;
    }
    consumed = end - position;
    return true;
}

// A reader's state is large: readers made for a nested read (an object read
// while another of this file is being read) or a swapped file are built in
// these functions of their own, so the usual read through the kept reader
// does not clear room for them on every call.
uint64_t SerializedFile::ReadThroughTree(TypeTreeReader& reader, SerializedType& type, TypeTreeReadMemo* memo,
    uint64_t position, uint32_t size, TransferInstructionFlags flags, Object& object)
{
    CachedReader& cache =
        reader.SetupRead(TypeTreeIterator(*type.typeTree), position, size, flags, object.GetMemoryLabel(), memo);
    cache.InitRead(*m_BlockSource, position, size);
    object.Reset();
    object.VirtualRedirectTransfer(reader);
    return cache.End() - position;
}

__attribute__((noinline)) uint64_t SerializedFile::ReadThroughNestedTree(
    SerializedType& type, uint64_t position, uint32_t size, TransferInstructionFlags flags, Object& object)
{
    TypeTreeReader reader;
    return ReadThroughTree(reader, type, nullptr, position, size, flags, object);
}

__attribute__((noinline)) uint64_t SerializedFile::ReadThroughNestedStream(
    uint64_t position, uint32_t size, TransferInstructionFlags flags, Object& object)
{
    StreamedReader reader(flags, object.GetMemoryLabel());
    reader.GetCachedReader().InitRead(*m_BlockSource, position, size);
    reader.GetCachedReader().SetResourceImage(m_Images.images[0], m_Images.images[1], m_Images.images[2]);
    object.VirtualRedirectTransfer(reader);
    return reader.GetCachedReader().End();
}

__attribute__((noinline)) uint64_t SerializedFile::ReadThroughSwapReader(
    uint64_t position, uint32_t size, TransferInstructionFlags flags, Object& object)
{
    StreamedSwapReader reader(flags, object.GetMemoryLabel());
    reader.GetCachedReader().InitRead(*m_BlockSource, position, size);
    object.VirtualRedirectTransfer(reader);
    return reader.GetCachedReader().End();
}

void SerializedFile::ReportSizeMismatch(int classID, uint32_t expected, int64_t read, Object& object) const
{
    if (classID == kMonoBehaviourClassID)
    {
        const EngineString scriptName = DescribeBehaviourScript(object);
        LogString(FormatString("A script behaviour (%s) has a different serialization layout when loading. (Read %d "
                               "bytes but expected %d bytes)\nDid you #ifdef KEMRA_EDITOR a section of your serialized "
                               "properties in any of your scripts?",
                      scriptName.c_str(), (int)read, (int)expected)
                      .c_str(),
            0, __FILE__, __LINE__, kLogModeError, object.GetInstanceID());
        return;
    }
    LogString(FormatString("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
                  Object::ClassIDToName(classID), (int)read, (int)expected)
                  .c_str(),
        0, __FILE__, __LINE__, kLogModeError, object.GetInstanceID());
}

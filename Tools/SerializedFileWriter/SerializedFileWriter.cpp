/*
 * Turns a list of live objects into one serialized file, in memory or on disk.
 * LayOutSerializedFile streams the objects to bytes, gathers their type trees and external files,
 * and has LayOut assign positions; an optional patch may then alter the layout. Emit builds the
 * result as one array, while EmitInPieces appends it in order and falls back to Emit when the
 * placement does not permit that. Object bytes live either in the layout or in a temporary spill
 * file, and ObjectCount and ObjectSize hide which. The persistent manager stays locked while
 * objects are streamed, because it converts their references.
 */
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Files/CheckedPathName.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"
#include "Runtime/Serialize/Transfer/StreamedWriter.h"
#include "Runtime/Serialize/Transfer/SwapEndianBytes.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"

namespace
{
// Readers align absolute positions, so the data area and every object start
// on a multiple of 16.
constexpr uint32_t kObjectAlignment = 16;

// Rounds up to a multiple of alignment: 37 with 16 gives 52 / 16 = 3, so 48, while 48 stays 48.
// The sum is done in 64 bits but the result is cut to 32, the width of the file's offsets.
uint32_t AlignUp(uint64_t value, uint32_t alignment)
{
    return (uint32_t)((value + alignment - 1) / alignment * alignment);
}

// Appends values in the file's byte order; Align counts from the block start.
class ByteSink
{
public:
    // The start is remembered because out may already hold bytes; Align and Size then count from
    // this block and not from the array's beginning.
    ByteSink(dynamic_array<uint8_t>& out, bool bigEndian) : m_Out(out), m_Start(out.size()), m_BigEndian(bigEndian) {}

    template<class T>
    void Write(T value)
    {
        // Values are held in little-endian order in memory, so only a big-endian file needs the
        // swap. It changes the local copy, not the caller's value.
        if (m_BigEndian)
            SwapEndianBytes(value);
        uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        WriteBytes(bytes, sizeof(T));
    }
    // Writes 16 bytes as four 32-bit words, each in the file's byte order. In a big-endian file
    // the bytes 00 01 02 03 therefore come out as 03 02 01 00.
    void WriteWords(const uint8_t* bytes16)
    {
        for (int i = 0; i < 4; ++i)
        {
            uint32_t word;
            std::memcpy(&word, bytes16 + 4 * i, 4);
            Write(word);
        }
    }
    // The terminating zero is stored too, so "abc" takes four bytes.
    void WriteCString(const EngineString& text) { WriteBytes(reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1); }
    void WriteBytes(const uint8_t* bytes, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            m_Out.push_back(bytes[i]);
    }
    // Pads with zeros to a multiple of 4: a block of 5 bytes gets 3 more, a block of 8 none.
    void Align()
    {
        while ((m_Out.size() - m_Start) % 4 != 0)
            m_Out.push_back(0);
    }
    size_t Size() const { return m_Out.size() - m_Start; }

private:
    dynamic_array<uint8_t>& m_Out;
    size_t m_Start;
    bool m_BigEndian;
};

// Writes the metadata block in the order a reader of that format version expects, each version
// test adding or widening a field. Its length does not depend on the offsets and sizes inside it,
// as those have fixed widths. LayOut relies on this: it measures the block before the object
// positions are known.
void WriteMetadata(const SerializedFileLayout& layout, dynamic_array<uint8_t>& out)
{
    const uint32_t version = layout.header.version;
    ByteSink sink(out, layout.bigEndian);
    // Older versions carry the byte-order flag here, at the head of the metadata, and the writers
    // leave its place in the file header zero.
    if (version < kSerializeVersionWithMetadataAfterHeader)
        sink.Write<uint8_t>(layout.header.endianness);
    if (version >= kSerializeVersionWithEngineVersion)
        sink.WriteCString(layout.engineVersion);
    if (version >= kSerializeVersionWithTargetPlatform)
        sink.Write(layout.targetPlatform);
    if (version >= kSerializeVersionWithTypeHashes)
        sink.Write(layout.enableTypeTree);
    // The counts are fields of their own and are not taken from the lists, so a patch can store a
    // count that differs from the entries that follow.
    sink.Write(layout.typeCount);
    for (const SerializedFileLayout::Type& type : layout.types)
    {
        sink.Write(type.typeID);
        if (version >= kSerializeVersionWithTypeHashes)
        {
            // Only negative type IDs carry a script ID, and it stands before the type hash.
            if (type.typeID < 0)
                sink.WriteWords(type.scriptID.bytes);
            sink.WriteWords(type.typeHash.bytes);
        }
        sink.WriteBytes(type.storedTree.data(), type.storedTree.size());
    }
    // Only versions in this range have this extra word between the types and the object count.
    // Without it, all later fields would be read four bytes early.
    if (version >= kSerializeVersionWithEngineVersion && version < kSerializeVersionWithLongPathIDs)
        sink.Write<int32_t>(0);
    sink.Write(layout.objectCount);
    for (const SerializedFileLayout::Entry& entry : layout.objects)
    {
        if (version >= kSerializeVersionWithLongPathIDs)
        {
            // The entries before may end off a 4-byte boundary, for instance after the one-byte
            // stripped flag, so each 64-bit path ID is preceded by padding.
            sink.Align();
            sink.Write(entry.pathID);
        }
        else
            sink.Write((int32_t)entry.pathID);
        sink.Write(entry.byteStart);
        sink.Write(entry.byteSize);
        sink.Write(entry.typeID);
        sink.Write(entry.classID);
        // The 16-bit slot exists in all versions; those without script references store zero in
        // it.
        sink.Write<int16_t>(version >= kSerializeVersionWithScriptReferences ? entry.scriptTypeIndex : 0);
        if (version >= kSerializeVersionWithStrippedFlag)
            sink.Write(entry.stripped);
    }
    if (version >= kSerializeVersionWithScriptReferences)
    {
        sink.Write(layout.scriptCount);
        for (const LocalSerializedObjectIdentifier& script : layout.scripts)
        {
            sink.Write(script.localSerializedFileIndex);
            if (version >= kSerializeVersionWithLongPathIDs)
            {
                sink.Align();
                sink.Write(script.localIdentifierInFile);
            }
            else
                sink.Write((int32_t)script.localIdentifierInFile);
        }
    }
    sink.Write(layout.externalCount);
    for (const FileIdentifier& external : layout.externals)
    {
        if (version >= kSerializeVersionWithExternalTemporaryPaths)
            sink.WriteCString(EngineString());
        if (version >= kSerializeVersionWithExternalGUIDs)
        {
            // The GUID goes out word by word so that each word gets the file's byte order.
            for (uint32_t word : external.guid.data)
                sink.Write(word);
            sink.Write(external.type);
        }
        sink.WriteCString(external.pathName);
    }
    if (version >= kSerializeVersionWithExternalGUIDs)
        sink.WriteCString(layout.userInformation);
}

// The header's numbers are big-endian whatever byte order the rest of the file uses: 0x00000120 is
// stored as 00 00 01 20.
void WriteBigEndian32(uint8_t* at, uint32_t value)
{
    at[0] = (uint8_t)(value >> 24);
    at[1] = (uint8_t)(value >> 16);
    at[2] = (uint8_t)(value >> 8);
    at[3] = (uint8_t)value;
}

// A non-empty spilledSize means the object bytes are in the temporary file and objectData is
// unused. With no objects both lists are empty and the count is 0.
size_t ObjectCount(const SerializedFileLayout& layout)
{
    return layout.spilledSize.empty() ? layout.objectData.size() : layout.spilledSize.size();
}

uint64_t ObjectSize(const SerializedFileLayout& layout, size_t index)
{
    return layout.spilledSize.empty() ? layout.objectData[index].size() : layout.spilledSize[index];
}

// Places the object bytes after the header (from 32 below version 9, after
// the metadata from version 9 on) and fixes the sizes.
void LayOut(SerializedFileLayout& layout)
{
    dynamic_array<uint8_t> metadata(kMemSerialization);
    WriteMetadata(layout, metadata);
    const uint32_t version = layout.header.version;
    const bool metadataAfterHeader = version >= kSerializeVersionWithMetadataAfterHeader;
    // Before that version, positions count from the start of the file and the first object follows
    // the rounded-up header. Later they count from dataOffset and begin at 0.
    uint64_t position = metadataAfterHeader ? 0 : AlignUp(kSerializedFileHeaderSize, kObjectAlignment);
    for (SerializedFileLayout::Entry& entry : layout.objects)
    {
        // Objects of 20 and 5 bytes starting from 0 are placed at 0 and 32, and position ends at
        // 37. No padding is added after the last one.
        position = AlignUp(position, kObjectAlignment);
        entry.byteStart = (uint32_t)position;
        entry.byteSize = (uint32_t)ObjectSize(layout, entry.dataIndex);
        position += entry.byteSize;
    }
    layout.header.metadataSize = (uint32_t)metadata.size();
    layout.metadataAtEnd = !metadataAfterHeader;
    if (metadataAfterHeader)
    {
        // The data area begins at the first multiple of 16 past the header and metadata, so
        // aligned relative starts are aligned in the file too.
        layout.header.dataOffset = AlignUp(kSerializedFileHeaderSize + metadata.size(), kObjectAlignment);
        layout.header.fileSize = (uint32_t)(layout.header.dataOffset + position);
    }
    else
    {
        layout.header.dataOffset = 0;
        // The metadata follows directly on the last object's final byte, without padding.
        layout.header.fileSize = (uint32_t)(position + metadata.size());
    }
    // Placement is the absolute file position, indexed by dataIndex. It is kept apart from the
    // entries, so a patch can change a stored byteStart without moving the bytes themselves.
    layout.objectPlacement.assign(ObjectCount(layout), 0);
    for (const SerializedFileLayout::Entry& entry : layout.objects)
        layout.objectPlacement[entry.dataIndex] = (uint64_t)layout.header.dataOffset + entry.byteStart;
}

// Builds the file in one array from objectData, so a layout with spilled objects must have them
// read back first. The stored fileSize does not decide the array's length; naturalSize does, as a
// patch may have changed the header field.
void Emit(const SerializedFileLayout& layout, size_t naturalSize, dynamic_array<uint8_t>& out)
{
    dynamic_array<uint8_t> metadata(kMemSerialization);
    WriteMetadata(layout, metadata);
    // The size grows when a patch has made the metadata larger than the laid-out file can hold.
    const size_t size = std::max(naturalSize, kSerializedFileHeaderSize + metadata.size());
    out.clear();
    out.resize_initialized(size, 0);
    WriteBigEndian32(&out[0], layout.header.metadataSize);
    WriteBigEndian32(&out[4], layout.header.fileSize);
    WriteBigEndian32(&out[8], layout.header.version);
    WriteBigEndian32(&out[12], layout.header.dataOffset);
    out[16] = layout.metadataAtEnd ? 0 : layout.header.endianness;
    for (size_t i = 0; i < layout.objectData.size(); ++i)
    {
        const dynamic_array<uint8_t>& data = layout.objectData[i];
        // An object that would end past the file is left out whole and its place keeps the zeros.
        if (!data.empty() && layout.objectPlacement[i] + data.size() <= size)
            std::memcpy(&out[(size_t)layout.objectPlacement[i]], data.data(), data.size());
    }
    // The metadata is copied after the objects, so where the two overlap the metadata wins.
    if (!layout.metadataAtEnd)
        std::memcpy(&out[kSerializedFileHeaderSize], metadata.data(), metadata.size());
    else
        std::memcpy(&out[size - metadata.size()], metadata.data(), metadata.size());
}

// The bytes Emit makes, appended in order through a buffer instead of held
// whole: the file's objects are already in memory once, a second full copy
// would nearly double a large scene's peak. Only for a layout whose objects
// lie one after another past the metadata (or before it at the end), as
// LayOut places them; false for any other (a patch that moved things), which
// Emit then makes in memory.
class BufferedAppender
{
public:
    // Only a reference to the appender is kept, so it must outlive this object. With the full
    // capacity reserved up front, the buffer does not grow later.
    explicit BufferedAppender(const FileByteAppender& append) : m_Append(append) { m_Buffer.reserve(kBufferSize); }

    bool Bytes(const uint8_t* bytes, size_t size)
    {
        // Held bytes must go out before new ones that do not fit. With 1,048,000 bytes held, 1,000
        // more would pass the limit of 1,048,576, so the buffer is flushed first.
        if (m_Buffer.size() + size > kBufferSize && !Flush())
            return false;
        // A block at least as large as the buffer goes straight to the appender. Order is kept,
        // because any held bytes would have exceeded the limit together with it and been flushed
        // above.
        if (size >= kBufferSize)
            return m_Append(bytes, size);
        m_Buffer.insert(m_Buffer.end(), bytes, bytes + size);
        return true;
    }
    bool Zeros(size_t count)
    {
        // Zeros go out in blocks of at most 16: a count of 40 is written as 16, 16 and 8.
        static const uint8_t kZeros[kObjectAlignment] = {};
        for (; count > 0; count -= std::min(count, sizeof(kZeros)))
            if (!Bytes(kZeros, std::min(count, sizeof(kZeros))))
                return false;
        return true;
    }
    bool Flush()
    {
        const bool ok = m_Buffer.empty() || m_Append(m_Buffer.data(), m_Buffer.size());
        // Cleared even when the append failed, so the same bytes are not sent twice; the caller
        // learns of the failure from the result.
        m_Buffer.clear();
        return ok;
    }

private:
    static constexpr size_t kBufferSize = 1 << 20;
    const FileByteAppender& m_Append;
    std::vector<uint8_t> m_Buffer;
};

// The object data indices in placement order, empty-handed (false) when two
// overlap or one reaches past `end` or starts before `start`.
bool PlacementOrder(const SerializedFileLayout& layout, uint64_t start, uint64_t end, std::vector<size_t>& order)
{
    order.resize(ObjectCount(layout));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
        [&layout](size_t a, size_t b) { return layout.objectPlacement[a] < layout.objectPlacement[b]; });
    uint64_t position = start;
    for (size_t index : order)
    {
        const uint64_t size = ObjectSize(layout, index);
        // Empty objects occupy nothing. One may share its start with the next object, so it must
        // not count as an overlap.
        if (size == 0)
            continue;
        // position is where the previous non-empty object ended. After one at 32 with 20 bytes it
        // is 52, so a next start of 48 is refused and 64 is accepted.
        if (layout.objectPlacement[index] < position || layout.objectPlacement[index] + size > end)
            return false;
        position = layout.objectPlacement[index] + size;
    }
    return true;
}

// Reads the objects' bytes back from the temporary file, in the order they
// were put there (the order they are written in), seeking only when it breaks.
class SpillReader
{
public:
    explicit SpillReader(std::FILE* spill) : m_Spill(spill) {}

    // Fills out with size bytes from offset at. False means the seek failed or fewer bytes came
    // back.
    bool Read(uint64_t at, size_t size, dynamic_array<uint8_t>& out)
    {
        if (at != m_Position && std::fseek(m_Spill, (long)at, SEEK_SET) != 0)
            return false;
        out.resize_uninitialized(size);
        m_Position = at + size;
        return size == 0 || std::fread(out.data(), 1, size, m_Spill) == size;
    }

private:
    std::FILE* m_Spill;
    // No real offset equals this, so the first read seeks. That is needed because the stream still
    // stands at the end of what was written, and C requires repositioning or a flush between
    // writing and reading.
    uint64_t m_Position = UINT64_MAX;
};

// Appends the file front to back as header, metadata or objects, and zeros for the gaps. It must
// produce the same bytes as Emit, so a change to the header or placement rules belongs in both.
bool EmitInPieces(const SerializedFileLayout& layout, size_t naturalSize, std::FILE* spill, const FileByteAppender& append)
{
    dynamic_array<uint8_t> metadata(kMemSerialization);
    WriteMetadata(layout, metadata);
    const size_t size = std::max(naturalSize, kSerializedFileHeaderSize + metadata.size());
    // These bounds are the room left for objects: after the metadata when it follows the header,
    // otherwise between the header and the metadata at the end.
    const uint64_t dataStart = layout.metadataAtEnd ? kSerializedFileHeaderSize : kSerializedFileHeaderSize + metadata.size();
    const uint64_t dataEnd = layout.metadataAtEnd ? size - metadata.size() : size;
    std::vector<size_t> order;
    SpillReader reader(spill);
    if (dataStart > dataEnd || !PlacementOrder(layout, dataStart, dataEnd, order))
    {
        SerializedFileLayout whole;
        const SerializedFileLayout* source = &layout;
        if (!layout.spilledSize.empty())
        {
            // Emit reads objectData only, so the spilled objects are loaded into a copy of the
            // layout. The layout itself stays as it was.
            whole = layout;
            whole.objectData.resize(whole.spilledSize.size(), dynamic_array<uint8_t>(kMemSerialization));
            for (size_t i = 0; i < whole.objectData.size(); ++i)
                if (!reader.Read(whole.spilledAt[i], whole.spilledSize[i], whole.objectData[i]))
                    return false;
            // Clearing the list makes ObjectCount and ObjectSize look at objectData again, in line
            // with where the bytes now are.
            whole.spilledSize.clear();
            source = &whole;
        }
        dynamic_array<uint8_t> out(kMemSerialization);
        Emit(*source, naturalSize, out);
        return append(out.data(), out.size());
    }
    uint8_t header[kSerializedFileHeaderSize] = {};
    WriteBigEndian32(&header[0], layout.header.metadataSize);
    WriteBigEndian32(&header[4], layout.header.fileSize);
    WriteBigEndian32(&header[8], layout.header.version);
    WriteBigEndian32(&header[12], layout.header.dataOffset);
    header[16] = layout.metadataAtEnd ? 0 : layout.header.endianness;
    BufferedAppender out(append);
    bool ok = out.Bytes(header, sizeof(header));
    if (!layout.metadataAtEnd)
        ok = ok && out.Bytes(metadata.data(), metadata.size());
    uint64_t position = dataStart;
    dynamic_array<uint8_t> spilled(kMemSerialization);
    for (size_t i = 0; ok && i < order.size(); ++i)
    {
        const size_t index = order[i];
        if (!layout.spilledSize.empty())
            ok = reader.Read(layout.spilledAt[index], layout.spilledSize[index], spilled);
        const dynamic_array<uint8_t>& data = layout.spilledSize.empty() ? layout.objectData[index] : spilled;
        // Empty objects leave position unchanged, just as in PlacementOrder, so the gap computed
        // below cannot go negative.
        if (!ok || data.empty())
            continue;
        // Fills the gap up to the object's start: after an object covering 0 to 20, the next one
        // at 32 is preceded by 12 zeros.
        ok = out.Zeros((size_t)(layout.objectPlacement[index] - position)) && out.Bytes(data.data(), data.size());
        position = layout.objectPlacement[index] + data.size();
    }
    // Pads the rest of the data area. This matters for a file without objects, whose size still
    // includes the rounding up to dataOffset.
    ok = ok && out.Zeros((size_t)(dataEnd - position));
    if (layout.metadataAtEnd)
        ok = ok && out.Bytes(metadata.data(), metadata.size());
    // The last bytes are still in the buffer at this point; without this flush the end of the file
    // would be missing.
    return out.Flush() && ok;
}

bool IsAcceptedVersion(uint32_t version)
{
    return version == 0 || (version >= 2 && version <= kCurrentSerializeVersion);
}
}

// The instance ID is derived from the output path and path ID, which is how references between the
// file's objects find their targets. Pass the same outputPath here and to the build or write
// function, and the same pathID in the object's list entry.
Object* CreateObjectForFile(const char* outputPath, int classID, int64_t pathID)
{
    const int32_t instanceID = GetPersistentManager().GetInstanceIDFromPathAndFileID(outputPath, pathID);
    return CreateObjectFromClassID(classID, instanceID, kMemBaseObject, kCreateObjectDefault);
}

namespace
{
// The file's layout with every object's bytes, patched; `naturalSize` is the
// size its layout gives it.
bool LayOutSerializedFile(const char* outputPath, const std::vector<SerializedFileWriterObject>& objects,
    const SerializedFileWriterOptions& options, const SerializedFilePatch& patch, SerializedFileLayout& layout,
    size_t& naturalSize, std::FILE* spill = nullptr)
{
    if (!IsAcceptedVersion(options.version))
    {
        LogError(FormatString("The serialized-file writer cannot write format version %u.", options.version));
        return false;
    }
    for (const FileIdentifier& external : options.externals)
    {
        if (!external.pathName.empty() && CheckRelativePathName(external.pathName) != nullptr)
        {
            LogError(FormatString("The serialized-file writer writes only relative path names, not '%s'.",
                external.pathName.c_str()));
            return false;
        }
    }

    // Objects given in path-ID order (a builder's whole scene) are written
    // from the caller's list; only others take a sorted copy.
    const auto byPathID = [](const SerializedFileWriterObject& a, const SerializedFileWriterObject& b) {
        return a.pathID < b.pathID;
    };
    std::vector<SerializedFileWriterObject> copy;
    // Equal neighbours still count as sorted, so duplicate path IDs take the shorter route too and
    // are caught by the check below.
    if (!std::is_sorted(objects.begin(), objects.end(), byPathID))
    {
        copy = objects;
        std::sort(copy.begin(), copy.end(), byPathID);
    }
    // An empty copy means the caller's list is in use: a list that needed sorting has at least two
    // entries.
    const std::vector<SerializedFileWriterObject>& sorted = copy.empty() ? objects : copy;
    // Sorting has put equal path IDs side by side, so comparing neighbours finds all duplicates.
    for (size_t i = 1; i < sorted.size(); ++i)
    {
        if (sorted[i].pathID == sorted[i - 1].pathID)
        {
            LogError(FormatString("The serialized-file writer was given path ID %lld twice.", (long long)sorted[i].pathID));
            return false;
        }
    }

    PersistentManager& manager = GetPersistentManager();
    layout.header.version = options.version;
    layout.header.endianness = options.bigEndian ? 1 : 0;
    layout.bigEndian = options.bigEndian;
    layout.engineVersion = options.engineVersion;
    layout.targetPlatform = options.targetPlatform;
    layout.enableTypeTree = options.typeTrees ? 1 : 0;
    layout.scripts = options.scriptReferences;
    layout.userInformation = options.userInformation;

    // References convert against the output file: its own objects get local
    // file ID 0, other files the externals in the order they are met.
    std::vector<FileIdentifier> externals(options.externals);
    // From here until Unlock there is no early return. Failures set ok to false instead, so that
    // the writing state is reset, the lock released and the type trees freed on each path.
    manager.Lock();
    const int outputIndex = manager.InsertPathName(outputPath, true);
    // The manager is given the address of the local list and extends it as references to other
    // files are met. The stored index of an external follows its place in the list, so the
    // caller's externals stay first.
    manager.SetWritingFile(outputIndex, &externals);

    std::vector<std::pair<int32_t, TypeTree*>> trees;
    bool ok = true;
    // Reserved once: grown on the way, every object's bytes would be copied
    // at each growth (their arrays do not move without a copy), doubling
    // the large scenes' peak.
    if (spill != nullptr)
    {
        layout.spilledAt.reserve(sorted.size());
        layout.spilledSize.reserve(sorted.size());
    }
    else
        layout.objectData.reserve(sorted.size());
    layout.objects.reserve(sorted.size());
    uint64_t spillEnd = 0;
    for (const SerializedFileWriterObject& item : sorted)
    {
        Object& object = *item.object;
        // A type ID of 0 means the object's class ID. Objects of one class with different fields
        // need type IDs of their own, since one tree is kept per type ID.
        const int32_t typeID = item.typeID != 0 ? item.typeID : object.GetClassID();
        TypeTree* tree = nullptr;
        for (auto& known : trees)
        {
            if (known.first == typeID)
                tree = known.second;
        }
        if (tree == nullptr)
        {
            tree = KEMRA_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
            // The tree is made from the first object of the type and reused for the rest, so all
            // objects sharing the type ID must have the same fields.
            GenerateTypeTree(object, *tree, kReadWriteFromSerializedFile);
            trees.push_back(std::make_pair(typeID, tree));
        }

        dynamic_array<uint8_t> data(kMemSerialization);
        {
            MemoryCacheWriter sink(data);
            StreamedWriter writer(kReadWriteFromSerializedFile, options.targetPlatform);
            writer.GetCachedWriter().InitWrite(sink);
            object.VirtualRedirectTransfer(writer);
            // The write has to be completed, and the writers gone, before data is measured or
            // swapped below.
            writer.GetCachedWriter().CompleteWriting();
        }
        // The object was streamed in memory order; the type tree tells where each value lies and
        // how wide it is, so the bytes can be swapped in place. Bytes that do not fit the tree are
        // an error.
        if (options.bigEndian && !ByteSwapObjectData(TypeTreeIterator(*tree), data.data(), data.size(), false))
        {
            LogError(FormatString("The object with path ID %lld does not match its type tree.", (long long)item.pathID));
            ok = false;
        }

        SerializedFileLayout::Entry entry = {};
        entry.pathID = item.pathID;
        entry.typeID = typeID;
        entry.classID = (int16_t)object.GetClassID();
        entry.scriptTypeIndex = item.scriptTypeIndex;
        // Taken before the bytes are added, so the count equals the index they are about to get.
        // This holds for spilled and in-memory objects alike.
        entry.dataIndex = ObjectCount(layout);
        if (spill != nullptr)
        {
            // The offset is the total of the sizes before it: objects of 20, 0 and 5 bytes lie at
            // 0, 20 and 20. The spill file has no padding, as alignment applies only to the
            // output.
            layout.spilledAt.push_back(spillEnd);
            layout.spilledSize.push_back((uint32_t)data.size());
            spillEnd += data.size();
            if (!data.empty() && std::fwrite(data.data(), 1, data.size(), spill) != data.size())
            {
                LogError("The serialized-file writer could not keep an object's bytes in its temporary file.");
                ok = false;
            }
        }
        else
            layout.objectData.push_back(std::move(data));
        layout.objects.push_back(entry);
    }
    // The manager must let go of the list before this function returns and the list is destroyed.
    manager.SetWritingFile(-1, nullptr);
    manager.Unlock();

    // Types in ascending type-ID order, as the reader keeps them.
    std::sort(trees.begin(), trees.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Versions before type hashes can describe a type only by its tree, so without trees they get
    // no type entries and a count of 0.
    const bool writeTypes = options.version >= kSerializeVersionWithTypeHashes || options.typeTrees;
    for (auto& known : trees)
    {
        if (writeTypes)
        {
            SerializedFileLayout::Type type;
            type.typeID = known.first;
            type.storedTree = dynamic_array<uint8_t>(kMemSerialization);
            if (options.typeTrees)
                WriteTypeTree(*known.second, (int)options.version, options.bigEndian, type.storedTree);
            layout.types.push_back(std::move(type));
        }
        // Each tree is freed whether or not it was stored; the layout keeps only the serialized
        // copy.
        KEMRA_DELETE(known.second, kMemTypeTree);
    }
    // The first check covered the caller's externals; this one covers those the manager added
    // while references were converted.
    for (const FileIdentifier& external : externals)
    {
        if (!external.pathName.empty() && CheckRelativePathName(external.pathName) != nullptr)
        {
            LogError(FormatString("The serialized-file writer writes only relative path names, not '%s'.",
                external.pathName.c_str()));
            ok = false;
        }
    }
    if (!ok)
        return false;
    layout.externals = externals;
    layout.typeCount = (int32_t)layout.types.size();
    layout.objectCount = (int32_t)layout.objects.size();
    layout.scriptCount = (int32_t)layout.scripts.size();
    layout.externalCount = (int32_t)layout.externals.size();

    LayOut(layout);
    // Taken before the patch runs, so a patch that changes the header's fileSize alters the stored
    // number and not the length written.
    naturalSize = layout.header.fileSize;
    if (patch)
    {
        patch(layout);
        // A patch that changes the length of objects or metadata asks for this. The second pass
        // overwrites offsets, sizes and placements, including those the patch set by hand.
        if (layout.layOutAgain)
        {
            LayOut(layout);
            naturalSize = layout.header.fileSize;
        }
    }
    return true;
}
}

bool BuildSerializedFile(const char* outputPath, const std::vector<SerializedFileWriterObject>& objects,
    const SerializedFileWriterOptions& options, dynamic_array<uint8_t>& out, const SerializedFilePatch& patch)
{
    SerializedFileLayout layout;
    size_t naturalSize = 0;
    // No spill file is passed, so the bytes are in objectData, where Emit looks for them. On
    // failure out is left untouched.
    if (!LayOutSerializedFile(outputPath, objects, options, patch, layout, naturalSize))
        return false;
    Emit(layout, naturalSize, out);
    return true;
}

bool WriteSerializedFile(const char* outputPath, const std::vector<SerializedFileWriterObject>& objects,
    const SerializedFileWriterOptions& options, const char* diskPath, const SerializedFilePatch& patch)
{
    SerializedFileLayout layout;
    size_t naturalSize = 0;
    // Without a temporary file the bytes stay in memory.
    std::FILE* spill = options.objectsOnDisk ? std::tmpfile() : nullptr;
    bool ok = LayOutSerializedFile(outputPath, objects, options, patch, layout, naturalSize, spill);
    // outputPath is the name references are converted against; diskPath, when given, changes only
    // where the bytes land.
    const char* target = diskPath != nullptr ? diskPath : outputPath;
    if (ok && (spill == nullptr || std::fflush(spill) == 0) &&
        !WriteFileInPieces(target, [&](const FileByteAppender& append) { return EmitInPieces(layout, naturalSize, spill, append); }))
    {
        LogError(FormatString("The serialized-file writer could not write '%s'.", target));
        ok = false;
    }
    // Closed only now because the appender callback reads from it during the write. Closing a
    // tmpfile stream also deletes it.
    if (spill != nullptr)
        std::fclose(spill);
    return ok;
}

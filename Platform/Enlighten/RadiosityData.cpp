/*
 * Creates, reads, writes and frees the kit's precomputed records, each a header and its arrays in
 * one allocation. A reader checks the chunk header and the counts against the stream, has the
 * matching Create function lay out and zero the block, fills the arrays, and then checks the
 * indices before handing the record out. Any failure after allocation goes through Refuse, which
 * frees the block. The writers emit fields in exactly the order the readers take them, so each
 * pair must change together. Visibility data is the exception: it stays a raw byte block, set up
 * or checked in place.
 */
#include "Platform/Enlighten/RadiosityData.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "Platform/Enlighten/GeoMemory.h"
#include "Platform/Enlighten/GeoStream.h"

namespace Enlighten
{
namespace
{
// AllocateRecord and ReleaseChunk pass the same tag, so a record's allocation and its free are
// booked under one name.
constexpr const char* kTag = "RadiosityData";
constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();

// Rounds up to a multiple of 16: 20 becomes 35 and then 32 once the low four bits are cleared,
// while 32 stays 32.
size_t Align16(size_t size)
{
    return (size + 15) & ~(size_t)15;
}

// One block: the header, then each array 16-byte aligned. Sizes are checked
// against 32 bits by the callers, so the sum cannot overflow.
class BlockLayout
{
public:
    explicit BlockLayout(size_t headerSize) : m_Size(Align16(headerSize)) {}
    // Returns where the array starts and moves the end past it. After a 40-byte header the size is
    // 48, so Add(12) returns 48 and leaves 64. Every Add must come before AllocateRecord, which
    // takes the final size.
    size_t Add(int64_t bytes)
    {
        const size_t offset = m_Size;
        m_Size += Align16((size_t)bytes);
        return offset;
    }
    size_t Size() const { return m_Size; }

private:
    size_t m_Size;
};

// The count is bounded before it is multiplied, so with the small element sizes used here the
// 64-bit product cannot overflow. For 28-byte input points the largest accepted count is
// 76,695,844. Zero is accepted.
bool SaneCount(int64_t count, int64_t elementSize)
{
    return count >= 0 && elementSize >= 0 && count <= kLimit && count * elementSize <= kLimit;
}

// The record sits at the very start of its block, which is what lets At turn layout offsets into
// pointers and ReleaseChunk free everything through the record pointer.
template<class T>
T* AllocateRecord(const BlockLayout& layout)
{
    void* block = GEO_ALLOC(layout.Size(), kTag);
    if (block == nullptr)
        return nullptr;
    // Clears the arrays as well as the header. Zeroed offset arrays already describe empty lists,
    // so a fresh record with no weights or texels can be walked as it is.
    std::memset(block, 0, layout.Size());
    return new (block) T();
}

template<class T>
T* At(void* record, size_t offset)
{
    return (T*)((uint8_t*)record + offset);
}

// Reads both words before comparing, so on success the stream stands at the first field after the
// version. A version other than kChunkVersion is refused; older layouts are not converted.
bool ReadHeader(Geo::IGeoStream& stream, uint32_t magic)
{
    uint32_t storedMagic = 0, version = 0;
    return Geo::ReadValue(stream, storedMagic) && Geo::ReadValue(stream, version) && storedMagic == magic &&
           version == kChunkVersion;
}

bool WriteHeader(Geo::IGeoStream& stream, uint32_t magic)
{
    return Geo::WriteValue(stream, magic) && Geo::WriteValue(stream, kChunkVersion);
}

// Succeeds only when the full element count arrives, so a truncated chunk is a failure and not a
// partly filled array. A count of zero succeeds without touching the stream.
template<class T>
bool ReadArray(Geo::IGeoStream& stream, T* data, int64_t count)
{
    return count == 0 || stream.Read(data, sizeof(T), (size_t)count) == (size_t)count;
}

// Elements go out as whole structs, so reordering or resizing the fields of InputPoint or
// TexelWeight changes the chunk format and calls for a new kChunkVersion.
template<class T>
bool WriteArray(Geo::IGeoStream& stream, const T* data, int64_t count)
{
    return count == 0 || stream.Write(data, sizeof(T), (size_t)count) == (size_t)count;
}

// Frees a half-read record and gives the reader its null result in one expression. A null record
// is fine, because ReleaseChunk ignores it.
template<class T>
T* Refuse(T* record)
{
    ReleaseChunk(record);
    return nullptr;
}

// texelFirst-style offsets: start at 0, never fall, end at `total`.
bool OffsetsValid(const int32_t* first, int64_t entries, int64_t total)
{
    // `first` has entries + 1 elements, so first[entries] exists even for an empty list, where it
    // is also first[0] and total must be 0.
    if (first[0] != 0 || first[entries] != total)
        return false;
    // With both ends fixed, a sequence that never falls keeps every range inside the list. For a
    // total of 5, {0, 2, 2, 5} passes, its middle entry being empty, while {0, 4, 2, 5} fails.
    for (int64_t i = 0; i < entries; ++i)
        if (first[i + 1] < first[i])
            return false;
    return true;
}
}  // namespace

InputWorkspace* CreateInputWorkspace(int32_t pointCount, int32_t clusterCount)
{
    // clusterCount sizes no array here; it is stored as the bound for the points' cluster indices,
    // so it only has to be non-negative.
    if (!SaneCount(pointCount, sizeof(InputPoint)) || clusterCount < 0)
        return nullptr;
    BlockLayout layout(sizeof(InputWorkspace));
    const size_t points = layout.Add((int64_t)pointCount * sizeof(InputPoint));
    InputWorkspace* record = AllocateRecord<InputWorkspace>(layout);
    if (record == nullptr)
        return nullptr;
    record->pointCount = pointCount;
    record->clusterCount = clusterCount;
    record->points = At<InputPoint>(record, points);
    return record;
}

RadiositySystemCore* CreateRadiositySystemCore(int32_t outputWidth, int32_t outputHeight, int32_t albedoWidth,
    int32_t albedoHeight, int32_t clusterCount, int32_t weightCount)
{
    // Widened before multiplying: 65536 × 65536 would wrap to 0 in 32 bits and pass the size
    // check.
    const int64_t texels = (int64_t)outputWidth * outputHeight;
    // The offset array needs one entry more than there are texels, hence texels + 1. The albedo
    // sizes allocate nothing in this record, but their product is held to the same 32-bit limit.
    if (outputWidth < 0 || outputHeight < 0 || albedoWidth < 0 || albedoHeight < 0 ||
        !SaneCount(texels + 1, 4) || !SaneCount(clusterCount, 12) || !SaneCount(weightCount, sizeof(TexelWeight)) ||
        !SaneCount((int64_t)albedoWidth * albedoHeight, 4))
        return nullptr;
    BlockLayout layout(sizeof(RadiositySystemCore));
    const size_t normals = layout.Add((int64_t)clusterCount * 12);
    const size_t first = layout.Add((texels + 1) * 4);
    const size_t weights = layout.Add((int64_t)weightCount * sizeof(TexelWeight));
    RadiositySystemCore* record = AllocateRecord<RadiositySystemCore>(layout);
    if (record == nullptr)
        return nullptr;
    record->outputWidth = outputWidth;
    record->outputHeight = outputHeight;
    record->albedoWidth = albedoWidth;
    record->albedoHeight = albedoHeight;
    record->clusterCount = clusterCount;
    record->weightCount = weightCount;
    // The array pointers point into the record's own block. Copying the struct alone would leave
    // the copy pointing into the original, and the arrays are never freed separately.
    record->clusterNormals = At<float>(record, normals);
    record->texelFirst = At<int32_t>(record, first);
    record->weights = At<TexelWeight>(record, weights);
    return record;
}

ClusterAlbedoWorkspaceMaterialData* CreateClusterAlbedoWorkspaceMaterialData(int32_t clusterCount,
    int32_t albedoWidth, int32_t albedoHeight, int32_t texelCount, int32_t instanceCount, int32_t instanceClusterCount)
{
    // Checking instanceCount + 1 at 16 bytes an element covers both the identifiers and the
    // smaller offset array, which has the extra entry.
    if (!SaneCount((int64_t)clusterCount + 1, 4) || albedoWidth < 0 || albedoHeight < 0 ||
        !SaneCount((int64_t)albedoWidth * albedoHeight, 4) || !SaneCount(texelCount, 4) ||
        !SaneCount((int64_t)instanceCount + 1, 16) || !SaneCount(instanceClusterCount, 4))
        return nullptr;
    BlockLayout layout(sizeof(ClusterAlbedoWorkspaceMaterialData));
    const size_t first = layout.Add(((int64_t)clusterCount + 1) * 4);
    const size_t texels = layout.Add((int64_t)texelCount * 4);
    const size_t ids = layout.Add((int64_t)instanceCount * 16);
    const size_t instanceFirst = layout.Add(((int64_t)instanceCount + 1) * 4);
    const size_t instanceClusters = layout.Add((int64_t)instanceClusterCount * 4);
    ClusterAlbedoWorkspaceMaterialData* record = AllocateRecord<ClusterAlbedoWorkspaceMaterialData>(layout);
    if (record == nullptr)
        return nullptr;
    record->clusterCount = clusterCount;
    record->albedoWidth = albedoWidth;
    record->albedoHeight = albedoHeight;
    record->texelCount = texelCount;
    record->instanceCount = instanceCount;
    record->instanceClusterCount = instanceClusterCount;
    record->clusterFirst = At<int32_t>(record, first);
    record->texels = At<int32_t>(record, texels);
    record->instanceIds = At<GeoGuid>(record, ids);
    record->instanceClusterFirst = At<int32_t>(record, instanceFirst);
    record->instanceClusters = At<int32_t>(record, instanceClusters);
    return record;
}

RadiosityProbeSetCore* CreateRadiosityProbeSetCore(int32_t probeCount, int32_t clusterCount)
{
    // Both counts must be tested on their own, since two negative ones would give a positive
    // product. The 16 bytes are the four floats kept for each probe and cluster pair.
    if (probeCount < 0 || clusterCount < 0 || !SaneCount((int64_t)probeCount * clusterCount, 16))
        return nullptr;
    BlockLayout layout(sizeof(RadiosityProbeSetCore));
    const size_t weights = layout.Add((int64_t)probeCount * clusterCount * 16);
    RadiosityProbeSetCore* record = AllocateRecord<RadiosityProbeSetCore>(layout);
    if (record == nullptr)
        return nullptr;
    record->probeCount = probeCount;
    record->clusterCount = clusterCount;
    record->weights = At<float>(record, weights);
    return record;
}

// The table is square, so it grows with the square of the count: 10 clusters need the 16-byte
// header plus 400 bytes, 416 in all. The count must not be negative, because the casts would turn
// it into a huge size.
size_t CalcVisibilityDataSize(int32_t clusterCount)
{
    return sizeof(VisibilityHeader) + (size_t)clusterCount * (size_t)clusterCount * 4;
}

// The block must have at least CalcVisibilityDataSize bytes for the same count, as the whole table
// is cleared here.
void InitialiseVisibilityData(void* block, int32_t clusterCount)
{
    VisibilityHeader* header = (VisibilityHeader*)block;
    header->magic = VisibilityHeader::kMagic;
    header->version = kChunkVersion;
    header->clusterCount = clusterCount;
    // Has to be set before the memset, because GetFormFactors finds the table through this offset.
    header->formFactorOffset = sizeof(VisibilityHeader);
    std::memset(GetFormFactors(header), 0, (size_t)clusterCount * (size_t)clusterCount * 4);
}

VisibilityHeader* FixupVisibilityData(void* block, size_t length)
{
    // The length is tested before any header field is read, so a block shorter than the header is
    // never looked into.
    if (block == nullptr || length < sizeof(VisibilityHeader))
        return nullptr;
    VisibilityHeader* header = (VisibilityHeader*)block;
    // The offset must clear the header and be a multiple of 4, so that the floats keep the
    // alignment of the block.
    if (header->magic != VisibilityHeader::kMagic || header->version != kChunkVersion || header->clusterCount < 0 ||
        header->formFactorOffset < sizeof(VisibilityHeader) || (header->formFactorOffset & 3) != 0)
        return nullptr;
    // Even the largest 32-bit count gives a product just under 2^64, so the unsigned 64-bit
    // arithmetic does not wrap.
    const uint64_t tableBytes = (uint64_t)header->clusterCount * (uint64_t)header->clusterCount * 4;
    // The offset is compared first because length - formFactorOffset is unsigned and would wrap to
    // a huge value if the offset were larger. Bytes after the table are allowed.
    if (header->formFactorOffset > length || tableBytes > length - header->formFactorOffset)
        return nullptr;
    return header;
}

InputWorkspace* ReadInputWorkspace(Geo::IGeoStream& stream)
{
    int32_t pointCount = 0, clusterCount = 0;
    // The counts are compared with what the stream still holds before anything is allocated, so a
    // small chunk cannot ask for a huge block.
    if (!ReadHeader(stream, InputWorkspace::kMagic) || !Geo::ReadValue(stream, pointCount) ||
        !Geo::ReadValue(stream, clusterCount) || clusterCount < 0 ||
        !Geo::FitsInStream(stream, pointCount, sizeof(InputPoint)))
        return nullptr;
    InputWorkspace* record = CreateInputWorkspace(pointCount, clusterCount);
    if (record == nullptr || !ReadArray(stream, record->points, pointCount))
        return Refuse(record);
    // The solver uses this index to add a point's light to its cluster without a further check.
    // With a clusterCount of 0, any point at all makes the chunk fail.
    for (int32_t i = 0; i < pointCount; ++i)
        if (record->points[i].cluster < 0 || record->points[i].cluster >= clusterCount)
            return Refuse(record);
    return record;
}

RadiositySystemCore* ReadRadiositySystemCore(Geo::IGeoStream& stream)
{
    GeoGuid id{};
    int32_t sizes[6] = {};
    if (!ReadHeader(stream, RadiositySystemCore::kMagic) || !Geo::ReadValue(stream, id) ||
        stream.Read(sizes, 4, 6) != 6)
        return nullptr;
    // The size check below counts bytes. A 4 × 2 output with 3 clusters and 10 weights needs 3 ×
    // 12 + 9 × 4 + 10 × 8 = 152.
    const int64_t texels = (int64_t)sizes[0] * sizes[1];
    // Each term bounded before the sum, which must not overflow either.
    if (sizes[0] < 0 || sizes[1] < 0 || sizes[4] < 0 || sizes[5] < 0 || texels > INT64_MAX / 8 ||
        !Geo::FitsInStream(stream, (int64_t)sizes[4] * 12 + (texels + 1) * 4 + (int64_t)sizes[5] * 8, 1))
        return nullptr;
    // The albedo sizes were not tested above; a negative or oversized pair is refused by this
    // call.
    RadiositySystemCore* record = CreateRadiositySystemCore(sizes[0], sizes[1], sizes[2], sizes[3], sizes[4], sizes[5]);
    if (record == nullptr)
        return nullptr;
    record->systemId = id;
    // The offsets are checked after the arrays are in, and their last value must equal the weight
    // count. From then on texelFirst[t] to texelFirst[t + 1] can be walked without bounds checks.
    if (!ReadArray(stream, record->clusterNormals, (int64_t)sizes[4] * 3) ||
        !ReadArray(stream, record->texelFirst, texels + 1) || !ReadArray(stream, record->weights, sizes[5]) ||
        !OffsetsValid(record->texelFirst, texels, sizes[5]))
        return Refuse(record);
    // The output writer uses these indices directly on its per-cluster arrays, so one bad entry
    // rejects the whole record.
    for (int32_t i = 0; i < sizes[5]; ++i)
        if (record->weights[i].cluster < 0 || record->weights[i].cluster >= sizes[4])
            return Refuse(record);
    return record;
}

ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream)
{
    int32_t sizes[6] = {};
    if (!ReadHeader(stream, ClusterAlbedoWorkspaceMaterialData::kMagic) || stream.Read(sizes, 4, 6) != 6)
        return nullptr;
    const int32_t clusters = sizes[0], texelCount = sizes[3], instances = sizes[4], instanceClusters = sizes[5];
    // The sum counts 4-byte words. An instance takes five, four for its identifier and one for its
    // offset, and the closing offset adds one. With 2 clusters, 6 texels, 1 instance and 2
    // instance clusters that is 3 + 6 + 5 + 1 + 2 = 17 words, or 68 bytes.
    if (clusters < 0 || texelCount < 0 || instances < 0 || instanceClusters < 0 ||
        !Geo::FitsInStream(stream, ((int64_t)clusters + 1) + texelCount + (int64_t)instances * 5 + 1 + instanceClusters,
            4))
        return nullptr;
    ClusterAlbedoWorkspaceMaterialData* record = CreateClusterAlbedoWorkspaceMaterialData(
        clusters, sizes[1], sizes[2], texelCount, instances, instanceClusters);
    if (record == nullptr)
        return nullptr;
    if (!ReadArray(stream, record->clusterFirst, (int64_t)clusters + 1) ||
        !ReadArray(stream, record->texels, texelCount) || !OffsetsValid(record->clusterFirst, clusters, texelCount) ||
        !ReadArray(stream, record->instanceIds, instances) ||
        !ReadArray(stream, record->instanceClusterFirst, (int64_t)instances + 1) ||
        !ReadArray(stream, record->instanceClusters, instanceClusters) ||
        !OffsetsValid(record->instanceClusterFirst, instances, instanceClusters))
        return Refuse(record);
    // Creating the record has already refused negative sizes, so this product is a valid upper
    // bound. If it is 0, any texel entry fails the check below.
    const int64_t albedoTexels = (int64_t)sizes[1] * sizes[2];
    for (int32_t i = 0; i < texelCount; ++i)
        if (record->texels[i] < 0 || record->texels[i] >= albedoTexels)
            return Refuse(record);
    for (int32_t i = 0; i < instanceClusters; ++i)
        if (record->instanceClusters[i] < 0 || record->instanceClusters[i] >= clusters)
            return Refuse(record);
    return record;
}

RadiosityProbeSetCore* ReadRadiosityProbeSetCore(Geo::IGeoStream& stream)
{
    GeoGuid id{}, system{};
    int32_t probeCount = 0, clusterCount = 0;
    // Both counts are tested for sign before their product is used, as two negatives would
    // multiply to a positive size.
    if (!ReadHeader(stream, RadiosityProbeSetCore::kMagic) || !Geo::ReadValue(stream, id) ||
        !Geo::ReadValue(stream, system) || !Geo::ReadValue(stream, probeCount) ||
        !Geo::ReadValue(stream, clusterCount) || probeCount < 0 || clusterCount < 0 ||
        !Geo::FitsInStream(stream, (int64_t)probeCount * clusterCount, 16))
        return nullptr;
    RadiosityProbeSetCore* record = CreateRadiosityProbeSetCore(probeCount, clusterCount);
    if (record == nullptr)
        return nullptr;
    record->probeSetId = id;
    record->systemId = system;
    // The table is dense, with four floats for every probe and cluster pair, so it holds no
    // indices to check after reading.
    if (!ReadArray(stream, record->weights, (int64_t)probeCount * clusterCount * 4))
        return Refuse(record);
    return record;
}

// The chain stops at the first failed write. Bytes already sent stay in the stream, so after false
// the caller has to discard the output.
bool WriteInputWorkspace(Geo::IGeoStream& stream, const InputWorkspace& workspace)
{
    return WriteHeader(stream, InputWorkspace::kMagic) && Geo::WriteValue(stream, workspace.pointCount) &&
           Geo::WriteValue(stream, workspace.clusterCount) &&
           WriteArray(stream, workspace.points, workspace.pointCount);
}

bool WriteRadiositySystemCore(Geo::IGeoStream& stream, const RadiositySystemCore& core)
{
    // The reader takes these by position, for example sizes[4] as the cluster count and sizes[5]
    // as the weight count, so the order is part of the format.
    const int32_t sizes[6] = {core.outputWidth, core.outputHeight, core.albedoWidth, core.albedoHeight,
        core.clusterCount, core.weightCount};
    const int64_t texels = (int64_t)core.outputWidth * core.outputHeight;
    return WriteHeader(stream, RadiositySystemCore::kMagic) && Geo::WriteValue(stream, core.systemId) &&
           WriteArray(stream, sizes, 6) && WriteArray(stream, core.clusterNormals, (int64_t)core.clusterCount * 3) &&
           WriteArray(stream, core.texelFirst, texels + 1) && WriteArray(stream, core.weights, core.weightCount);
}

// The arrays go out as stored, without the checks the reader makes. Offsets or indices that break
// those rules are written without complaint and then refused on reading.
bool WriteClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream, const ClusterAlbedoWorkspaceMaterialData& data)
{
    const int32_t sizes[6] = {data.clusterCount, data.albedoWidth, data.albedoHeight, data.texelCount,
        data.instanceCount, data.instanceClusterCount};
    return WriteHeader(stream, ClusterAlbedoWorkspaceMaterialData::kMagic) && WriteArray(stream, sizes, 6) &&
           WriteArray(stream, data.clusterFirst, (int64_t)data.clusterCount + 1) &&
           WriteArray(stream, data.texels, data.texelCount) &&
           WriteArray(stream, data.instanceIds, data.instanceCount) &&
           WriteArray(stream, data.instanceClusterFirst, (int64_t)data.instanceCount + 1) &&
           WriteArray(stream, data.instanceClusters, data.instanceClusterCount);
}

bool WriteRadiosityProbeSetCore(Geo::IGeoStream& stream, const RadiosityProbeSetCore& core)
{
    return WriteHeader(stream, RadiosityProbeSetCore::kMagic) && Geo::WriteValue(stream, core.probeSetId) &&
           Geo::WriteValue(stream, core.systemId) && Geo::WriteValue(stream, core.probeCount) &&
           Geo::WriteValue(stream, core.clusterCount) &&
           WriteArray(stream, core.weights, (int64_t)core.probeCount * core.clusterCount * 4);
}

// One free covers the header and all arrays. Nothing is destroyed field by field, which suits
// these records because they hold plain data and pointers into their own block.
void ReleaseChunk(void* record)
{
    if (record != nullptr)
        GEO_FREE(record, kTag);
}
}  // namespace Enlighten

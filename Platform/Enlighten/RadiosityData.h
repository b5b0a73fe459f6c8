#pragma once

#include <cstddef>
#include <cstdint>

// The kit's precomputed records, each one kit block (header and arrays in a
// single allocation), with their chunk readers and writers. Every chunk is
// little-endian and opens with a magic and a version word; readers return
// null on any malformed chunk: a wrong magic or version, a count that is
// negative, overflows 32 bits or passes the stream's remaining bytes (all
// refused before anything is allocated), an index outside its list, or a
// short read. Formats: Platform/Enlighten/README.md.
namespace Geo
{
class IGeoStream;
}

namespace Enlighten
{
struct GeoGuid
{
    uint8_t bytes[16];
};

struct InputPoint
{
    float position[3];
    float normal[3];
    int32_t cluster;
};

// The input workspace (iws): the sample points on the system's surfaces.
struct InputWorkspace
{
    static constexpr uint32_t kMagic = 0x53574947;  // "GIWS"
    int32_t pointCount;
    int32_t clusterCount;
    InputPoint* points;
};

struct TexelWeight
{
    int32_t cluster;
    float weight;
};

// The system core (rsc): its identifier first (the input-system hash), the
// output and albedo sizes, the clusters' normals and, per output texel, the
// weighted clusters it shows (texelFirst[t] to texelFirst[t + 1] in weights).
struct RadiositySystemCore
{
    static constexpr uint32_t kMagic = 0x43535247;  // "GRSC"
    GeoGuid systemId;
    int32_t outputWidth;
    int32_t outputHeight;
    int32_t albedoWidth;
    int32_t albedoHeight;
    int32_t clusterCount;
    int32_t weightCount;
    float* clusterNormals;
    int32_t* texelFirst;
    TexelWeight* weights;
};

// Visibility (vis): the clusters' form factors, F[i × n + j] the share of
// cluster j's radiosity that reaches cluster i. Kept as the bytes of the
// file; FixupVisibilityData checks them in place.
struct VisibilityHeader
{
    static constexpr uint32_t kMagic = 0x53495647;  // "GVIS"
    uint32_t magic;
    uint32_t version;
    int32_t clusterCount;
    // Byte offset of the form-factor table from the header's start.
    uint32_t formFactorOffset;
};

// Material data (caw): which albedo texels each cluster averages
// (clusterFirst[c] to clusterFirst[c + 1] in texels, each y × width + x),
// and which clusters each mesh instance of the system covers (instance i:
// instanceIds[i], its clusters instanceClusterFirst[i] to
// instanceClusterFirst[i + 1] in instanceClusters), for emission set per
// instance without an image.
struct ClusterAlbedoWorkspaceMaterialData
{
    static constexpr uint32_t kMagic = 0x57414347;  // "GCAW"
    int32_t clusterCount;
    int32_t albedoWidth;
    int32_t albedoHeight;
    int32_t texelCount;
    int32_t instanceCount;
    int32_t instanceClusterCount;
    int32_t* clusterFirst;
    int32_t* texels;
    GeoGuid* instanceIds;
    int32_t* instanceClusterFirst;
    int32_t* instanceClusters;
};

// The probe-set core (rpc): its identifier, the system whose clusters light
// it, and per probe and cluster four L1 spherical-harmonic weights. Each
// probe's output is 3 × 4 floats (48 bytes): R, G and B coefficients.
struct RadiosityProbeSetCore
{
    static constexpr uint32_t kMagic = 0x43505247;  // "GRPC"
    GeoGuid probeSetId;
    GeoGuid systemId;
    int32_t probeCount;
    int32_t clusterCount;
    float* weights;
};

constexpr uint32_t kChunkVersion = 2;
constexpr int kProbeOutputBytes = 48;

// Empty records of the given sizes (arrays zeroed), null when a size is
// negative or overflows. Released with ReleaseChunk.
InputWorkspace* CreateInputWorkspace(int32_t pointCount, int32_t clusterCount);
RadiositySystemCore* CreateRadiositySystemCore(int32_t outputWidth, int32_t outputHeight, int32_t albedoWidth,
    int32_t albedoHeight, int32_t clusterCount, int32_t weightCount);
ClusterAlbedoWorkspaceMaterialData* CreateClusterAlbedoWorkspaceMaterialData(int32_t clusterCount,
    int32_t albedoWidth, int32_t albedoHeight, int32_t texelCount, int32_t instanceCount = 0,
    int32_t instanceClusterCount = 0);
RadiosityProbeSetCore* CreateRadiosityProbeSetCore(int32_t probeCount, int32_t clusterCount);
// The bytes of a vis chunk's payload for an n × n table.
size_t CalcVisibilityDataSize(int32_t clusterCount);
void InitialiseVisibilityData(void* block, int32_t clusterCount);
inline float* GetFormFactors(VisibilityHeader* header)
{
    return (float*)((uint8_t*)header + header->formFactorOffset);
}
inline const float* GetFormFactors(const VisibilityHeader* header)
{
    return (const float*)((const uint8_t*)header + header->formFactorOffset);
}

InputWorkspace* ReadInputWorkspace(Geo::IGeoStream& stream);
RadiositySystemCore* ReadRadiositySystemCore(Geo::IGeoStream& stream);
ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream);
RadiosityProbeSetCore* ReadRadiosityProbeSetCore(Geo::IGeoStream& stream);
// Checks a vis payload in place (magic, version, the table's offset and size
// inside `length`); null when it is malformed.
VisibilityHeader* FixupVisibilityData(void* block, size_t length);

bool WriteInputWorkspace(Geo::IGeoStream& stream, const InputWorkspace& workspace);
bool WriteRadiositySystemCore(Geo::IGeoStream& stream, const RadiositySystemCore& core);
bool WriteClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream, const ClusterAlbedoWorkspaceMaterialData& data);
bool WriteRadiosityProbeSetCore(Geo::IGeoStream& stream, const RadiosityProbeSetCore& core);

// Frees any record made above or by a reader; null does nothing.
void ReleaseChunk(void* record);
}  // namespace Enlighten

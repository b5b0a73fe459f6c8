/*
 * Builds the data set of a small GI system from flat quads and writes it to a folder. MakeGISystem
 * cuts the quads into clusters, then fills the sample points, the lightmap tables, the material
 * tables and the form factors from that one cluster list. All of them share its cluster numbering
 * and a texel layout with one square tile per quad, side by side. SystemChunkBytes turns a made
 * system into the bytes of one tagged file, and WriteGISystemFiles does so for each tag, so a
 * successful MakeGISystem must come first. WriteGIProbeSetFiles needs no made system, only hashes
 * and counts.
 */
#include "Tools/GIDataMaker/GIDataMaker.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Platform/Enlighten/GeoStream.h"
#include "Runtime/GI/GIDataFiles.h"

namespace
{
constexpr float kPi = 3.14159265358979323846f;
// Points per cluster edge: a 2 × 2 grid of samples in each cluster.
constexpr int kPointsPerClusterEdge = 2;

// One equal share of a quad, treated as a single point with an area when form factors are
// computed. The normal has unit length, which the cosines in PointFormFactor rely on.
struct Cluster
{
    float centre[3];
    float normal[3];
    float area;
    int quad;
};

// `out` must not be the same array as `a` or `b`, since it is written while they are still being
// read.
void Cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// u and v run from 0 to 1 along the two edges, so 0.5, 0.5 is the middle of the quad.
void PointOnQuad(const GIQuad& quad, float u, float v, float out[3])
{
    for (int k = 0; k < 3; ++k)
        out[k] = quad.corner[k] + quad.edgeU[k] * u + quad.edgeV[k] * v;
}

// Point to point: F_ij = A_j cos(θi) cos(θj) / (π r²), capped at 1; a
// cluster does not see itself or anything behind either face.
float PointFormFactor(const Cluster& receiver, const Cluster& sender)
{
    // Points from receiver to sender and is not normalised, hence the divisions by r below and the
    // minus sign for the sender's cosine.
    float d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = sender.centre[k] - receiver.centre[k];
    const float r2 = Dot(d, d);
    // Coinciding centres have no direction, and going on would divide by zero.
    if (r2 <= 0.0f)
        return 0.0f;
    const float r = std::sqrt(r2);
    const float cosReceiver = Dot(receiver.normal, d) / r;
    const float cosSender = -Dot(sender.normal, d) / r;
    if (cosReceiver <= 0.0f || cosSender <= 0.0f)
        return 0.0f;
    // Two facing clusters 2 apart with a sender area of 1 give 1 / (4π), about 0.08. At a distance
    // of 0.1 the formula gives about 32, which the cap brings down to 1.
    return std::fmin(1.0f, sender.area * cosReceiver * cosSender / (kPi * r2));
}

// Copies the value's memory as it is, in the host's byte order, so T must be trivially copyable
// and hold no pointers.
template<class T>
void AppendPod(std::vector<uint8_t>& bytes, const T& value)
{
    const uint8_t* p = (const uint8_t*)&value;
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

// Maps -1..1 to 0..255: -1 gives 0, 0 gives 128 (127.5 rounded away from zero) and 1 gives 255.
// Values well outside that range would wrap in the cast.
uint8_t EncodeUnit(float v)
{
    return (uint8_t)std::lround((v * 0.5f + 0.5f) * 255.0f);
}
}  // namespace

GIMadeSystem::~GIMadeSystem()
{
    Enlighten::ReleaseChunk(workspace);
    Enlighten::ReleaseChunk(core);
    Enlighten::ReleaseChunk(material);
    if (rgbx != nullptr)
        rgbx->Release();
}

// Row i is the receiver and column j the sender. The indices are not checked, and `visibility`
// must already have been filled by MakeGISystem.
float GIMadeSystem::FormFactor(int i, int j) const
{
    const auto* header = (const Enlighten::VisibilityHeader*)visibility.data();
    return Enlighten::GetFormFactors(header)[i * header->clusterCount + j];
}

// Pass a fresh `made`, because its record pointers are overwritten. On failure it may be partly
// filled, and its destructor releases what was created.
bool MakeGISystem(const GISystemDescription& description, GIMadeSystem& made, std::string& error)
{
    const int tile = description.tileSize;
    if (description.quads.empty() || tile <= 0)
    {
        error = "a GI system needs at least one quad and a positive tile size";
        return false;
    }
    std::vector<Cluster> clusters;
    for (size_t q = 0; q < description.quads.size(); ++q)
    {
        const GIQuad& quad = description.quads[q];
        float normal[3];
        Cross(quad.edgeU, quad.edgeV, normal);
        // The length of the edges' cross product is the parallelogram's area. It is zero when the
        // edges are parallel or one has no length, and it also serves to normalise the normal
        // below.
        const float area = std::sqrt(Dot(normal, normal));
        if (area <= 0.0f || quad.clustersU <= 0 || quad.clustersV <= 0 || quad.clustersU > tile ||
            quad.clustersV > tile)
        {
            error = "quad " + std::to_string(q) + " is degenerate or has more clusters than texels";
            return false;
        }
        for (float& n : normal)
            n /= area;
        for (int cv = 0; cv < quad.clustersV; ++cv)
            for (int cu = 0; cu < quad.clustersU; ++cu)
            {
                // Clusters are appended by quad, then row, then column. The later loops recompute
                // a cluster's index from this order, so the two must change together.
                Cluster cluster{};
                PointOnQuad(quad, (cu + 0.5f) / quad.clustersU, (cv + 0.5f) / quad.clustersV, cluster.centre);
                std::memcpy(cluster.normal, normal, sizeof(normal));
                cluster.area = area / (float)(quad.clustersU * quad.clustersV);
                cluster.quad = (int)q;
                clusters.push_back(cluster);
            }
    }
    const int32_t n = (int32_t)clusters.size();
    // Three quads with a tile size of 16 make a 48 × 16 layout.
    const int32_t width = tile * (int32_t)description.quads.size(), height = tile;

    made.workspace = Enlighten::CreateInputWorkspace(n * kPointsPerClusterEdge * kPointsPerClusterEdge, n);
    made.core = Enlighten::CreateRadiositySystemCore(width, height, width, height, n, width * height);
    const int32_t quadCount = (int32_t)description.quads.size();
    made.material =
        Enlighten::CreateClusterAlbedoWorkspaceMaterialData(n, width, height, width * height, quadCount, n);
    made.rgbx = Geo::GeoRGBXTexture::Create(width, height);
    if (!made.workspace || !made.core || !made.material || !made.rgbx)
    {
        error = "the GI system's records could not be allocated";
        return false;
    }
    std::memcpy(made.core->systemId.bytes, description.inputSystemHash.bytes, 16);
    // Each quad is one mesh instance with its own clusters, which lie in quad order.
    for (int32_t q = 0, next = 0; q < quadCount; ++q)
    {
        // Entries q and q + 1 of instanceClusterFirst bound the clusters of quad q: quads of 4 and
        // 6 clusters give 0, 4, 10.
        const GIQuad& quad = description.quads[(size_t)q];
        std::memcpy(made.material->instanceIds[q].bytes, quad.instanceHash.bytes, 16);
        made.material->instanceClusterFirst[q] = next;
        for (int i = 0; i < quad.clustersU * quad.clustersV; ++i, ++next)
            made.material->instanceClusters[next] = next;
        made.material->instanceClusterFirst[q + 1] = next;
    }

    // Points, cluster normals and the texel-to-cluster tables, quad by quad.
    int32_t point = 0, firstCluster = 0;
    // The reverse of the texel-to-cluster table, gathered here because the material data needs the
    // texels grouped by cluster.
    std::vector<std::vector<int32_t>> clusterTexels((size_t)n);
    for (size_t q = 0; q < description.quads.size(); ++q)
    {
        const GIQuad& quad = description.quads[q];
        for (int cv = 0; cv < quad.clustersV; ++cv)
            for (int cu = 0; cu < quad.clustersU; ++cu)
            {
                const int32_t c = firstCluster + cv * quad.clustersU + cu;
                std::memcpy(made.core->clusterNormals + c * 3, clusters[c].normal, 12);
                for (int pv = 0; pv < kPointsPerClusterEdge; ++pv)
                    for (int pu = 0; pu < kPointsPerClusterEdge; ++pu)
                    {
                        Enlighten::InputPoint& p = made.workspace->points[point++];
                        // The samples sit at a quarter and three quarters of the cluster's edge.
                        // With two clusters along u, the second one's samples are at 0.625 and
                        // 0.875 of the quad.
                        PointOnQuad(quad, (cu + (pu + 0.5f) / kPointsPerClusterEdge) / quad.clustersU,
                            (cv + (pv + 0.5f) / kPointsPerClusterEdge) / quad.clustersV, p.position);
                        std::memcpy(p.normal, clusters[c].normal, 12);
                        p.cluster = c;
                    }
            }
        for (int y = 0; y < tile; ++y)
            for (int x = 0; x < tile; ++x)
            {
                // Integer division spreads the texels over the clusters: 5 texels and 2 clusters
                // give 0, 0, 0, 1, 1. The earlier check that clusters do not outnumber texels
                // along an edge leaves no cluster without a texel.
                const int cu = x * quad.clustersU / tile, cv = y * quad.clustersV / tile;
                const int32_t c = firstCluster + cv * quad.clustersU + cu;
                const int32_t texel = y * width + (int32_t)q * tile + x;
                made.core->weights[texel] = Enlighten::TexelWeight{c, 1.0f};
                clusterTexels[c].push_back(texel);
                const float* normal = clusters[c].normal;
                // The normal's x goes in the lowest byte and the top byte is always 255, so a
                // normal of (0, 0, 1) is stored as 0xFFFF8080.
                made.rgbx->GetTexels()[texel] = EncodeUnit(normal[0]) | (EncodeUnit(normal[1]) << 8) |
                                                (EncodeUnit(normal[2]) << 16) | 0xFF000000u;
            }
        firstCluster += quad.clustersU * quad.clustersV;
    }
    // Each texel has exactly one weight, so its range starts at its own index. The loop includes
    // width * height to close the last range.
    for (int32_t t = 0; t <= width * height; ++t)
        made.core->texelFirst[t] = t;
    // Flattens the lists into one array with a start per cluster and a closing entry. Each texel
    // belongs to one cluster, so `next` ends at width * height.
    int32_t next = 0;
    for (int32_t c = 0; c < n; ++c)
    {
        made.material->clusterFirst[c] = next;
        for (int32_t texel : clusterTexels[c])
            made.material->texels[next++] = texel;
    }
    made.material->clusterFirst[n] = next;

    made.visibility.assign(Enlighten::CalcVisibilityDataSize(n), 0);
    Enlighten::InitialiseVisibilityData(made.visibility.data(), n);
    float* formFactors = Enlighten::GetFormFactors((Enlighten::VisibilityHeader*)made.visibility.data());
    // Only the two clusters themselves count: a quad standing between them does not block. The
    // matrix is not symmetric when areas differ, as each entry uses the sender's area.
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            formFactors[i * n + j] = i == j ? 0.0f : PointFormFactor(clusters[i], clusters[j]);

    // The chart map has twice the resolution of the lightmap, and its numbers start at 1. With a
    // tile size of 4, columns 0 to 7 are chart 1 and columns 8 to 15 chart 2.
    made.chartWidth = width * 2;
    made.chartHeight = height * 2;
    made.charts.resize((size_t)made.chartWidth * made.chartHeight);
    for (int32_t y = 0; y < made.chartHeight; ++y)
        for (int32_t x = 0; x < made.chartWidth; ++x)
            made.charts[(size_t)y * made.chartWidth + x] = x / (tile * 2) + 1;
    return true;
}

// An unknown tag gives an empty result, not an error. The "vis" and "ecm" layouts are put together
// here by hand, each with its size in front of the data.
std::vector<uint8_t> SystemChunkBytes(const GIMadeSystem& made, const char* tag)
{
    Geo::MemoryStream stream;
    const std::string kind = tag;
    if (kind == "iws")
        Enlighten::WriteInputWorkspace(stream, *made.workspace);
    else if (kind == "rsc")
        Enlighten::WriteRadiositySystemCore(stream, *made.core);
    else if (kind == "caw")
        Enlighten::WriteClusterAlbedoWorkspaceMaterialData(stream, *made.material);
    else if (kind == "rgb")
        made.rgbx->Save(stream);
    std::vector<uint8_t> bytes = stream.Bytes();
    if (kind == "vis")
    {
        AppendPod(bytes, (int32_t)made.visibility.size());
        bytes.insert(bytes.end(), made.visibility.begin(), made.visibility.end());
    }
    else if (kind == "ecm")
    {
        AppendPod(bytes, made.chartWidth);
        AppendPod(bytes, made.chartHeight);
        for (int32_t chart : made.charts)
            AppendPod(bytes, chart);
    }
    return bytes;
}

namespace
{
bool WriteFile(const std::string& folder, const Hash128& hash, const char* tag, const std::vector<uint8_t>& bytes,
    std::string& error)
{
    const std::filesystem::path path = std::filesystem::path(folder) / GetGIChunkRelativeName(hash, tag).c_str();
    std::error_code code;
    std::filesystem::create_directories(path.parent_path(), code);
    FILE* file = std::fopen(path.c_str(), "wb");
    // A failure to create the folder is not reported by itself; it shows up here as a file that
    // could not be opened.
    const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file)
        std::fclose(file);
    if (!written)
        error = "cannot write " + path.string();
    return written;
}
}  // namespace

bool WriteGIProbeSetFiles(const std::string& folder, const Hash128& probeSetHash, const Hash128& systemInputHash,
    int clusterCount, int probeCount, std::string& error)
{
    Enlighten::RadiosityProbeSetCore* core = Enlighten::CreateRadiosityProbeSetCore(probeCount, clusterCount);
    if (core == nullptr || clusterCount <= 0)
    {
        Enlighten::ReleaseChunk(core);
        error = "a probe set needs clusters and a sane probe count";
        return false;
    }
    std::memcpy(core->probeSetId.bytes, probeSetHash.bytes, 16);
    std::memcpy(core->systemId.bytes, systemInputHash.bytes, 16);
    // Each probe and cluster pair has four floats, of which only the first is set. All clusters
    // weigh the same and a probe's weights add up to 1: with 8 clusters each is 0.125, and probe
    // 1, cluster 2 lands at index 40.
    for (int p = 0; p < probeCount; ++p)
        for (int c = 0; c < clusterCount; ++c)
            core->weights[((size_t)p * clusterCount + c) * 4] = 1.0f / (float)clusterCount;
    Geo::MemoryStream stream;
    Enlighten::WriteRadiosityProbeSetCore(stream, *core);
    Enlighten::ReleaseChunk(core);
    std::vector<uint8_t> positions;
    // The count comes first, then four floats per probe, with the probe's index as the first of
    // them. Three probes take 4 + 3 * 16 = 52 bytes.
    AppendPod(positions, (int32_t)probeCount);
    for (int p = 0; p < probeCount; ++p)
        for (float value : {(float)p, 0.0f, 0.0f, 1.0f})
            AppendPod(positions, value);
    return WriteFile(folder, probeSetHash, "rpc", stream.Bytes(), error) &&
           WriteFile(folder, probeSetHash, "pos", positions, error);
}

// Stops at the first file that fails and leaves those already written in place. The hash here
// names the files, while the core's systemId holds the input system hash.
bool WriteGISystemFiles(const std::string& folder, const Hash128& radiositySystemHash, const GIMadeSystem& made,
    std::string& error)
{
    for (const char* tag : {"iws", "vis", "rsc", "caw", "rgb", "ecm"})
        if (!WriteFile(folder, radiositySystemHash, tag, SystemChunkBytes(made, tag), error))
            return false;
    return true;
}

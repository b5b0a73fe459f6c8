#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Enlighten/GeoRGBXTexture.h"
#include "Platform/Enlighten/RadiosityData.h"
#include "Runtime/Core/Hash128.h"

// One flat quad: a corner and two edges; its normal is edgeU × edgeV,
// normalised. Its clusters lie on a clustersU × clustersV grid.
struct GIQuad
{
    float corner[3];
    float edgeU[3];
    float edgeV[3];
    int clustersU = 1;
    int clustersV = 1;
    // The mesh instance the quad belongs to (its renderer's instance hash in
    // the scene mapping): emission set per instance reaches its clusters.
    Hash128 instanceHash;
};

// A system made of quads. Each quad takes a tile of tileSize × tileSize
// output texels, side by side along x; the albedo layout is the output's.
struct GISystemDescription
{
    std::vector<GIQuad> quads;
    int tileSize = 4;
    Hash128 inputSystemHash;
};

// The chunks of one system, owned: released by the destructor.
struct GIMadeSystem
{
    GIMadeSystem() = default;
    GIMadeSystem(const GIMadeSystem&) = delete;
    GIMadeSystem& operator=(const GIMadeSystem&) = delete;
    ~GIMadeSystem();

    Enlighten::InputWorkspace* workspace = nullptr;
    Enlighten::RadiositySystemCore* core = nullptr;
    Enlighten::ClusterAlbedoWorkspaceMaterialData* material = nullptr;
    Geo::GeoRGBXTexture* rgbx = nullptr;
    // The vis payload (without the 32-bit length the file puts first).
    std::vector<uint8_t> visibility;
    // Chart map over the albedo render (2w × 2h): quad index + 1 per pixel.
    int32_t chartWidth = 0;
    int32_t chartHeight = 0;
    std::vector<int32_t> charts;

    // F[i][j] of the made system.
    float FormFactor(int i, int j) const;
};

// Null-free result: false, with `error` set, when the description is empty
// or a quad is degenerate.
bool MakeGISystem(const GISystemDescription& description, GIMadeSystem& made, std::string& error);

// The bytes of each chunk file as the engine reads them (vis, ecm and pos
// with their size words). Equal input, equal bytes.
std::vector<uint8_t> SystemChunkBytes(const GIMadeSystem& made, const char* tag);

// Writes iws, vis, rsc, caw, rgb and ecm of `radiositySystemHash` under
// `folder` by the GI file naming; false with `error` on a failed write.
bool WriteGISystemFiles(const std::string& folder, const Hash128& radiositySystemHash, const GIMadeSystem& made,
    std::string& error);

// A probe set lit by the clusters of the system `systemInputHash` (of
// `clusterCount` clusters): each of its probes averages them in its first
// coefficient. Writes rpc and pos; false with `error` on a failed write.
bool WriteGIProbeSetFiles(const std::string& folder, const Hash128& probeSetHash, const Hash128& systemInputHash,
    int clusterCount, int probeCount, std::string& error);

#pragma once

#include <cstdint>
#include <vector>

class Camera;
class Material;

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"

// The light halos the halo renderer draws, one record per light with a halo,
// in creation order. The light component adds, updates and removes its own.
// It draws between the render queues as the render manager's renderable at
// 3000: every halo a camera sees, as camera-facing discs in one strip.
// Thread safety: main thread only (the light component's hooks).
class HaloManager : public Renderable
{
public:
    static constexpr int kHaloRenderQueue = 3000;
    // The centre, then centre and each of nine outline points, then the
    // centre twice: consecutive halos meet in degenerate triangles.
    static constexpr int kVerticesPerHalo = 21;

    struct Halo
    {
        Vector3f position{0.0f, 0.0f, 0.0f};
        // Belongs to the halo renderer; never touched here.
        uint32_t workingData[3] = {0, 0, 0};
        ColorRGBA32 color{0, 0, 0, 255};
        float size = 1.0f;
        int32_t handle = 0;
        uint32_t layerMask = 1;
    };

    // The process-wide manager's life, with the render manager's statics.
    static void Create();
    static void Destroy();

    void RenderRenderable(int32_t cameraInstanceID, ShaderPropertySheet& sheet) override;
    // Draws with "Hidden/Internal-Halo"; nothing without that shader.
    void RenderHalos(const Camera& camera);
    // The material the halos draw with, once a draw found the shader; null before.
    static Material* GetHaloMaterial();
    // The halos drawn through a camera, in view space; each record's view
    // position is also kept in its working data.
    int CollectDrawnHalos(const Matrix4x4f& worldToCamera, uint32_t cullingMask, dynamic_array<Halo>& out);

    // A new halo's handle: the last record's plus 1 (1 for none).
    int32_t AddHalo();
    // Erases the record, keeping the order of the rest.
    void DeleteHalo(int32_t handle);
    // The first record holding `handle` takes the values; its handle, working
    // data and place stay. An unknown handle changes nothing.
    void UpdateHalo(int32_t handle, const Vector3f& position, ColorRGBA32 color, float size, uint32_t layerMask);

    const std::vector<Halo>& GetHalos() const { return m_Halos; }
    std::vector<Halo>& GetHalosForRenderer() { return m_Halos; }

private:
    std::vector<Halo> m_Halos;
};

// Null before Create and after Destroy.
HaloManager* GetHaloManager();

// The render manager makes the halo manager at its start-up, frees it at its
// shutdown and updates the reflection probes after each off-screen pass;
// installed before the classes' start-up.
void InstallHaloManagerHooks();

// One strip vertex: position, colour, uv.
struct HaloVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(HaloVertex) == 24, "a halo vertex is 24 bytes");
// Writes kVerticesPerHalo vertices per halo of view-space records.
void HaloGeometryJob(const HaloManager::Halo* halos, int count, bool linearColorSpace, HaloVertex* out);

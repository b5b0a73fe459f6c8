#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Lighting/Flare.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class Camera;
class Material;

// Marks a camera that shows lens flares: while enabled, its camera is one
// of the flare renderer's cameras.
class FlareLayer : public Behaviour
{
public:
    static constexpr int kClassID = 124;
    static constexpr bool kIsAbstract = false;
    typedef Behaviour Super;
    static const char* GetClassStringStatic() { return "FlareLayer"; }

    explicit FlareLayer(MemoryLabel label) : Behaviour(label) {}
    ~FlareLayer() override {}
    int GetClassID() const override { return kClassID; }
    void AddToManager() override;
    void RemoveFromManager() override;
};

// One flare vertex: view-space position, colour, uv.
struct FlareVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(FlareVertex) == 24, "a flare vertex is 24 bytes");

// The lens flares of the lights: one slot per flaring light, one brightness
// per slot and flare camera. Before a camera draws them, each on-screen flare
// is tested for occlusion by a ray from the camera (10 flares per job) and
// its brightness faded towards visible (by fade speed × frame step) or
// hidden (half as fast); then every element is drawn as a camera-facing
// quad (64 elements per geometry job) with "Hidden/Internal-Flare".
// Thread safety: main thread, except the occlusion and geometry jobs, which
// write only their own slots' brightness and their own vertices and are
// waited for before the main thread goes on.
class LensFlareRenderer
{
public:
    static constexpr int kFlaresPerOcclusionJob = 10;
    static constexpr int kElementsPerGeometryJob = 64;
    static constexpr float kDirectionalRayLength = 10000.0f;

    struct FlareSlot
    {
        ColorRGBAf color = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
        Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
        PPtr<Flare> flare;
        uint32_t layerMask = 0xFFFFFFFFu;
        uint32_t ignoreLayers = 0xFFFFFFFFu;
        float brightness = 0.0f;
        float fadeSpeed = 3.0f;
        bool directional = false;
        bool used = true;
    };

    // The first unused slot (its brightness cleared in every camera), else a new one.
    int AddFlare();
    void UpdateFlare(int slot, PPtr<Flare> flare, const Vector3f& position, bool directional, float brightness,
        const ColorRGBAf& color, float fadeSpeed, uint32_t layerMask, uint32_t ignoreLayers);
    void RemoveFlare(int slot);
    // One dark brightness per slot, replacing any the camera had.
    void AddCamera(const Camera& camera);
    void RemoveCamera(const Camera& camera);
    const std::vector<FlareSlot>& GetSlots() const { return m_Slots; }
    // Null for a camera without a flare layer.
    const std::vector<float>* GetBrightness(const Camera& camera) const;

    // The render manager's current camera, after its scene.
    void RenderFlares();
    // Fades the camera's brightness by one step towards each flare's
    // visibility (`playing`: the frame's delta time scales the step).
    void UpdateOcclusion(const Camera& camera);

    // Geometry of one element: a gamma-corrected intensity, the texture
    // layout's UV rectangle (uMin, vMin, uMax, vMax) inset by half a texel,
    // and four vertices.
    static float IntensityToGamma(float intensity);
    static Vector4f GetElementUV(int layout, int imageIndex, const Vector2f& halfTexel);
    static void WriteElement(const FlareElement& element, float intensity, const ColorRGBAf& lightColor, int layout,
        const Vector3f& viewPosition, const Vector2f& halfTexel, bool linearColorSpace, FlareVertex out[4]);

    static LensFlareRenderer& Get();
    // Null before the first use and after Destroy.
    static LensFlareRenderer* GetIfMade();
    static void Destroy();

private:
    Material* LoadMaterial();

    std::map<int32_t, std::vector<float>> m_CameraBrightness;
    std::vector<FlareSlot> m_Slots;
    Material* m_Material = nullptr;
};

// The process-wide renderer, made on first use.
LensFlareRenderer& GetLensFlareRenderer();

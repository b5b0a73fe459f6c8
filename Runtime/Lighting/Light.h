#pragma once

#include <cstdint>
#include <utility>

#include "Runtime/Camera/CommandBufferEventLists.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/BitField.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/ThreadSharedObject.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Lighting/Flare.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class Transform;


enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3
};

// The light's bake modes: exactly one bit.
enum LightmappingMode
{
    kLightmappingRealtimeOnly = 1,
    kLightmappingBakedOnly = 2,
    kLightmappingAuto = 4
};

// A light's shadow settings, read by the shadow jobs.
struct ShadowSettings
{
    DECLARE_SERIALIZE(ShadowSettings)

    int m_Type = 0;
    // -1: the quality level's resolution.
    int m_Resolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
    float m_NearPlane = 0.2f;
};

template<class TransferFunction>
void ShadowSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Type, "m_Type", 0x800);
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_Strength, "m_Strength");
    transfer.Transfer(m_Bias, "m_Bias");
    transfer.Transfer(m_NormalBias, "m_NormalBias");
    transfer.Transfer(m_NearPlane, "m_NearPlane");
}

// What vertex lighting and the fixed light constants take of one light.
struct VertexLightData
{
    // World position with w 1, or a directional light's forward axis with w 0.
    Vector4f position{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4f spotDirection{0.0f, 0.0f, 1.0f, 1.0f};
    ColorRGBAf color{0.0f, 0.0f, 0.0f, 1.0f};
    float range = 0.0f;
    float quadraticAttenuation = 0.0f;
    // -1 for every light but a spot light.
    float spotAngle = 0.0f;
    int type = kLightDirectional;
};

// The copyable settings of a light: SharedLightData adds the reference count.
struct LightSettings
{
    int32_t m_LightInstanceID = 0;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    BitField m_CullingMask{0xFFFFFFFFu};
    int m_Type = kLightPoint;
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    float m_SpotAngle = 30.0f;
    float m_CookieSize = 10.0f;
    // Derived from the spot angle by Precalc.
    float m_CotanHalfSpotAngle = 3.7320508f;
    float m_InvCosHalfSpotAngle = 1.0352762f;
    int m_RenderMode = 0;
    int m_Lightmapping = kLightmappingAuto;
    bool m_HasCookie = false;
    bool m_DrawHalo = false;
    bool m_ActuallyLightmapped = false;
    PPtr<Flare> m_Flare;
    PPtr<Texture> m_Cookie;
    ShadowSettings m_Shadows;
    VertexLightData m_VertexLight;
    // Colour times intensity in linear space.
    ColorRGBAf m_ColorLinear{1.0f, 1.0f, 1.0f, 1.0f};
    // From the transform's world position and rotation; scale is ignored.
    Matrix4x4f m_LocalToWorld = Matrix4x4f::Identity();
    Matrix4x4f m_WorldToLocal = Matrix4x4f::Identity();

    Vector3f GetWorldPosition() const { return m_LocalToWorld.GetPosition(); }
    // The third column of the local-to-world matrix.
    Vector3f GetForwardAxis() const { return m_LocalToWorld.GetAxisZ(); }
};

// What the render side reads of a light while the main thread may change it:
// one record per light, shared by reference count, so a frame being prepared
// on another thread keeps the record it took even when the light changes or
// goes away. Every write goes to a record of count 1 (the light copies a
// shared one first).
class SharedLightData : public ThreadSharedObject, public LightSettings
{
public:
    SharedLightData();
    // The command buffers are copied too, so the render side owns its own.
    SharedLightData(const SharedLightData& other);
    ~SharedLightData() override;
    SharedLightData& operator=(const SharedLightData&) = delete;

    // The four shadow-event lists (before and after the shadow map, before
    // and after the screen-space shadow mask).
    CommandBufferEventLists& GetCommandBuffers() const { return *m_CommandBuffers; }
    void SwapCommandBuffers(SharedLightData& other) { std::swap(m_CommandBuffers, other.m_CommandBuffers); }

    void Reset();
    // Corrects stored values as the light's loading and setters need.
    void CheckConsistency();
    // The derived values from the settings and the matrices.
    void Precalc();
    void SetTransform(const Transform& transform);
    int GetShadowResolution() const;

private:
    CommandBufferEventLists* m_CommandBuffers;
};

// The settings a camera's visible-light record holds (made by the light
// culling, so its record is always a SharedLightData).
inline const SharedLightData& LightDataOf(const VisibleLight& record)
{
    return *static_cast<const SharedLightData*>(record.lightData);
}

// A light component: a spot, directional, point or area light. Its settings
// live in the reference-counted SharedLightData; an enabled light sits in the
// enabled-light list that cameras read.
//
// Thread safety: main thread only; the shared record is read elsewhere by
// reference.
class Light : public Behaviour
{
public:
    static constexpr int kClassID = 108;
    static constexpr bool kIsAbstract = false;
    typedef Behaviour Super;
    static const char* GetClassStringStatic() { return "Light"; }

    static constexpr float kMaxIntensity = 8.0f;

    explicit Light(MemoryLabel label);
    ~Light() override;
    int GetClassID() const override { return kClassID; }

    void AddToManager() override;
    void RemoveFromManager() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void MainThreadCleanup() override;

    // Stored form version 6: the Behaviour fields, then the fifteen settings.
    DECLARE_OBJECT_SERIALIZE()

    const ColorRGBAf& GetColor() const { return m_Shared->m_Color; }
    void SetColor(const ColorRGBAf& color);
    float GetIntensity() const { return m_Shared->m_Intensity; }
    // Clamped to [0, 8]; a non-finite value is ignored.
    void SetIntensity(float intensity);
    float GetRange() const { return m_Shared->m_Range; }
    // Non-finite values are ignored; below 0 stores 0.
    void SetRange(float range);
    float GetSpotAngle() const { return m_Shared->m_SpotAngle; }
    // Clamped to [1, 179]; non-finite values are ignored.
    void SetSpotAngle(float angle);
    float GetCookieSize() const { return m_Shared->m_CookieSize; }
    void SetCookieSize(float size);
    int GetType() const { return m_Shared->m_Type; }
    void SetType(int type);
    bool GetDrawHalo() const { return m_Shared->m_DrawHalo; }
    void SetDrawHalo(bool drawHalo);
    void SetCookie(Texture* cookie);
    void SetRenderMode(int mode);
    void SetCullingMask(uint32_t mask);
    void SetShadowType(int type);
    void SetLightmapping(int mode);
    void SetActuallyLightmapped(bool baked);
    float GetBounceIntensity() const { return m_BounceIntensity; }

    // Borrowed: take a reference (AddRef) to keep it beyond the light.
    SharedLightData& GetSharedLightData() const { return *m_Shared; }
    // Copies the shared record when anyone else holds it, so it can be written.
    SharedLightData& GetWritableLightData();
    // The light's shadow-event command buffers; adding to them is a write
    // to the light (a record a frame still holds keeps its own copies).
    CommandBufferEventLists& GetCommandBuffers() { return GetWritableLightData().GetCommandBuffers(); }

    // Unshare, recompute the derived values, refresh halo and flare.
    void Precalc();
    // Adds, updates or removes this light's halo.
    void SetupHalo();
    // Takes, updates or gives back the light's lens flare slot.
    void SetupFlare();
    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }

    void OnTransformChanged();

    static void InitializeClass();
    static void PostInitializeClass() {}
    static void CleanupClass();

private:
    void UnshareLightData();
    bool IsLitInScene() const;

    SharedLightData* m_Shared;
    float m_BounceIntensity = 1.0f;
    int m_HaloHandle = 0;
    int m_FlareHandle = -1;
};

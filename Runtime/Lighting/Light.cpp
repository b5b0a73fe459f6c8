/*
 * Keeps a light's settings in a reference-counted record that a frame on another thread may still
 * be reading, and passes changes on to the halo manager, the flare renderer and the enabled-light
 * list. A setter first makes sure the light is the record's sole holder, then writes the field,
 * corrects it where a bad value could get in, and refreshes what depends on it. Derived values
 * come from the settings and the matrices, so the transform has to be stored before they are
 * computed. Halo and flare handles belong to the light itself, and both are given up when it
 * leaves the manager.
 */
#include "Runtime/Lighting/Light.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Lighting/EnabledLightList.h"
#include "Runtime/Lighting/HaloManager.h"
#include "Runtime/Lighting/LensFlareRenderer.h"
#include "Runtime/Lighting/LightPropertyBinding.h"
#include "Runtime/Lighting/LightingHooks.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(Light)

namespace
{
constexpr float kDegToRad = 0.017453292f;

// The setters take finite values only: a NaN or infinity would make every
// constant of the light NaN.
bool IsFinite(float value)
{
    return std::isfinite(value);
}

// Reset's value of a field when the stored one is not finite.
float FiniteOr(float value, float fallback)
{
    return IsFinite(value) ? value : fallback;
}

// The receiver arrives as a void pointer to the Object base, so it is cast to Object first and
// then down to Light; a direct cast to Light would skip any base-class offset.
void OnTransformChangedHandler(void* receiver, int messageID, MessageData& data)
{
    (void)messageID;
    (void)data;
    static_cast<Light*>(static_cast<Object*>(receiver))->OnTransformChanged();
}

// Layer 5 gives 1 << 5 = 32. Shifting a 32-bit value by 32 or more is undefined, so such a layer
// gives an empty mask.
uint32_t LayerMaskOf(const GameObject& gameObject)
{
    const uint32_t layer = gameObject.GetLayer();
    return layer < 32 ? 1u << layer : 0u;
}
}

// ---------------------------------------------------------------- shared record

SharedLightData::SharedLightData()
    : m_CommandBuffers(CreateCommandBufferEventLists(CommandBufferEventLists::kLightEventCount))
{
}

// The base is default-constructed, not copied from the other record, so the copy starts with its
// own reference count instead of inheriting the number of holders.
SharedLightData::SharedLightData(const SharedLightData& other)
    : ThreadSharedObject(), LightSettings(other), m_CommandBuffers(CopyCommandBufferEventLists(*other.m_CommandBuffers))
{
}

SharedLightData::~SharedLightData()
{
    DestroyCommandBufferEventLists(m_CommandBuffers);
}

void SharedLightData::Reset()
{
    const bool baked = m_ActuallyLightmapped;
    const int32_t owner = m_LightInstanceID;
    const VertexLightData vertexLight = m_VertexLight;
    const Matrix4x4f localToWorld = m_LocalToWorld, worldToLocal = m_WorldToLocal;
    // The cast limits the assignment to the LightSettings part, so the reference count and the
    // command buffers stay as they are. It also overwrites the fields saved above, which is why
    // they are put back afterwards.
    static_cast<LightSettings&>(*this) = LightSettings();
    // Reset keeps what belongs to the light's state rather than its settings.
    m_ActuallyLightmapped = baked;
    m_LightInstanceID = owner;
    m_VertexLight = vertexLight;
    m_LocalToWorld = localToWorld;
    m_WorldToLocal = worldToLocal;
}

void SharedLightData::CheckConsistency()
{
    const LightSettings defaults;
    if (Texture* cookie = m_Cookie.Dereference())
    {
        const bool cube = cookie->IsDerivedFromClassID(kCubemapClassID);
        // A point light takes a cubemap and other types take anything but one, so the cookie goes
        // when the two facts disagree: a 2D texture on a point light, or a cubemap on a spot
        // light.
        if ((m_Type == kLightPoint) != cube)
            m_Cookie = PPtr<Texture>();
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            LogString("Spotlight cookies must be square (width and height must be equal)", 0, __FILE__, __LINE__,
                kLogModeError, m_LightInstanceID);
            m_Cookie = PPtr<Texture>();
        }
    }
    m_Type = std::clamp(m_Type, int(kLightSpot), int(kLightArea));
    if (m_Lightmapping != kLightmappingRealtimeOnly && m_Lightmapping != kLightmappingBakedOnly &&
        m_Lightmapping != kLightmappingAuto)
        m_Lightmapping = kLightmappingAuto;
    // FiniteOr has to run inside the limit, because std::max and std::clamp let a NaN first
    // argument through unchanged.
    m_Range = std::max(FiniteOr(m_Range, defaults.m_Range), 0.0f);
    m_SpotAngle = std::clamp(FiniteOr(m_SpotAngle, defaults.m_SpotAngle), 1.0f, 179.0f);
    m_CookieSize = std::max(FiniteOr(m_CookieSize, defaults.m_CookieSize), 0.0f);
    // Just the finite test applies here. The [0, 8] limit belongs to SetIntensity, so a loaded
    // intensity of 12 stays 12.
    m_Intensity = FiniteOr(m_Intensity, defaults.m_Intensity);
    m_Shadows.m_Bias = std::clamp(FiniteOr(m_Shadows.m_Bias, defaults.m_Shadows.m_Bias), 0.0f, 10.0f);
    m_Shadows.m_NormalBias = std::clamp(FiniteOr(m_Shadows.m_NormalBias, defaults.m_Shadows.m_NormalBias), 0.0f, 3.0f);
    // The lower limit follows the range: 0.1 for a range of 10, 0.02 for a range of 2. The range
    // must already be corrected at this point, or a NaN or negative one would spoil the limit.
    m_Shadows.m_NearPlane = std::clamp(FiniteOr(m_Shadows.m_NearPlane, defaults.m_Shadows.m_NearPlane),
        std::min(0.1f, 0.01f * m_Range), 10.0f);
    m_Shadows.m_Strength = FiniteOr(m_Shadows.m_Strength, defaults.m_Shadows.m_Strength);
}

void SharedLightData::Precalc()
{
    m_HasCookie = m_Cookie.Dereference() != nullptr;
    const ColorRGBAf color(m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity,
        m_Color.a * m_Intensity);
    // The product of colour and intensity is converted, not the colour alone, so intensity counts
    // as a gamma-space value too.
    m_ColorLinear = GammaToLinearSpace(color);
    // An angle of 30 has a half angle of 15 degrees, giving a cotangent of about 3.732 and an
    // inverse cosine of about 1.035. The angle must already lie in [1, 179]: at 0 the sine is 0,
    // and near 180 the cosine vanishes.
    const float halfAngle = m_SpotAngle * 0.5f * kDegToRad;
    m_CotanHalfSpotAngle = std::cos(halfAngle) / std::sin(halfAngle);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(halfAngle);

    VertexLightData& vertex = m_VertexLight;
    vertex.type = m_Type;
    const Vector3f position = GetWorldPosition();
    const Vector3f forward = GetForwardAxis();
    // A range of 0 lights nothing: its attenuation stays 0 instead of infinite.
    const float attenuation = m_Range > 0.0f ? 25.0f / (m_Range * m_Range) : 0.0f;
    switch (m_Type)
    {
    case kLightSpot:
        vertex.position = Vector4f(position.x, position.y, position.z, 1.0f);
        vertex.spotDirection = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        vertex.spotAngle = m_SpotAngle;
        vertex.quadraticAttenuation = attenuation;
        break;
    case kLightDirectional:
        vertex.position = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        vertex.quadraticAttenuation = 0.0f;
        vertex.spotAngle = -1.0f;
        vertex.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        break;
    case kLightPoint:
        vertex.position = Vector4f(position.x, position.y, position.z, 1.0f);
        vertex.spotAngle = -1.0f;
        vertex.quadraticAttenuation = attenuation;
        vertex.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        break;
    // An area light leaves position, direction and attenuation as they were; type, colour and
    // range are still refreshed.
    case kLightArea:
        break;
    // The four cases cover 0 to 3, the span CheckConsistency clamps to, so this is reached just by
    // a type that has not been through that check.
    default:
        LogString("Unsupported light type", 0, __FILE__, __LINE__, kLogModeError, m_LightInstanceID);
        break;
    }
    vertex.color = GetActiveColorSpace() == kLinearColorSpace ? GammaToLinearSpace(color) : color;
    vertex.range = m_Range;
}

// Stores both directions of the same pose, so they must change together. Nothing derived is
// refreshed here: the vertex data holds a copy of the position and axis, so Precalc has to follow.
void SharedLightData::SetTransform(const Transform& transform)
{
    const Vector3f position = transform.GetPosition();
    const Quaternionf rotation = transform.GetRotation();
    m_LocalToWorld.SetTR(position, rotation);
    m_WorldToLocal.SetTRInverse(position, rotation);
}

// The light's own resolution wins unless it is -1, then the current quality level's; with no
// quality settings loaded the answer is 1.
int SharedLightData::GetShadowResolution() const
{
    if (m_Shadows.m_Resolution != -1)
        return m_Shadows.m_Resolution;
    const QualitySettings* quality = GetQualitySettingsIfLoaded();
    const QualitySetting* current = quality != nullptr ? quality->GetCurrent() : nullptr;
    return current != nullptr ? current->shadowResolution : 1;
}

// ---------------------------------------------------------------- light

Light::Light(MemoryLabel label) : Behaviour(label), m_Shared(KEMRA_NEW(SharedLightData, kMemRenderer)())
{
}

Light::~Light()
{
    // Gives up the light's own reference; a frame that still holds the record keeps it alive. The
    // pointer is already null when MainThreadCleanup ran, which prevents a second release.
    if (m_Shared != nullptr)
        m_Shared->Release(kMemRenderer);
}

void Light::InitializeClass()
{
    MessageRegistry::RegisterMessageCallback(kClassID, kTransformChanged, OnTransformChangedHandler,
        MessageIdentifier::kIntParameter);
    InstallLightingHooks();
}

// Undoes InitializeClass and also the property binding, which is registered later, when a light is
// loaded.
void Light::CleanupClass()
{
    UninstallLightingHooks();
    UnregisterLightPropertyBinding();
}

// Must come before any write to the record. It can replace m_Shared, so a reference taken from the
// light earlier may afterwards point at the old record and miss later changes.
void Light::UnshareLightData()
{
    if (m_Shared->GetRefCount() == 1)
        return;
    SharedLightData* copy = KEMRA_NEW(SharedLightData, GetMemoryLabel())(*m_Shared);
    // The light keeps the buffers it was given (so it can remove them); the
    // record a frame still holds runs the copies.
    copy->SwapCommandBuffers(*m_Shared);
    // Released last, because the other holder may have let go in the meantime; this release could
    // then destroy the record that the copy and the swap still had to read.
    m_Shared->Release(kMemRenderer);
    m_Shared = copy;
}

SharedLightData& Light::GetWritableLightData()
{
    UnshareLightData();
    return *m_Shared;
}

void Light::Precalc()
{
    UnshareLightData();
    m_Shared->Precalc();
    SetupHalo();
    SetupFlare();
}

void Light::SetColor(const ColorRGBAf& color)
{
    GetWritableLightData().m_Color = color;
    Precalc();
}

void Light::SetIntensity(float intensity)
{
    if (!IsFinite(intensity))
        return;
    GetWritableLightData().m_Intensity = std::clamp(intensity, 0.0f, kMaxIntensity);
    Precalc();
}

void Light::SetRange(float range)
{
    if (!IsFinite(range))
        return;
    GetWritableLightData().m_Range = range > 0.0f ? range : 0.0f;
    Precalc();
}

void Light::SetSpotAngle(float angle)
{
    if (!IsFinite(angle))
        return;
    GetWritableLightData().m_SpotAngle = angle;
    // Clamps before Precalc divides by the sine of the half angle: 200 becomes 179 and 0 becomes
    // 1.
    m_Shared->CheckConsistency();
    Precalc();
}

void Light::SetCookieSize(float size)
{
    if (!IsFinite(size))
        return;
    GetWritableLightData().m_CookieSize = size;
    m_Shared->CheckConsistency();
    Precalc();
}

void Light::SetType(int type)
{
    GetWritableLightData().m_Type = type;
    // A new type can make the cookie unfit. Going from spot to point drops a 2D cookie here, and
    // Precalc then clears m_HasCookie.
    m_Shared->CheckConsistency();
    Precalc();
}

void Light::SetDrawHalo(bool drawHalo)
{
    // No derived value depends on this flag, so refreshing the halo is enough.
    GetWritableLightData().m_DrawHalo = drawHalo;
    SetupHalo();
}

void Light::SetCookie(Texture* cookie)
{
    GetWritableLightData().m_Cookie = PPtr<Texture>(cookie);
    m_Shared->CheckConsistency();
    Precalc();
}

void Light::SetRenderMode(int mode)
{
    GetWritableLightData().m_RenderMode = mode;
}

void Light::SetCullingMask(uint32_t mask)
{
    GetWritableLightData().m_CullingMask.m_Bits = mask;
    SetupHalo();
}

void Light::SetShadowType(int type)
{
    GetWritableLightData().m_Shadows.m_Type = type;
}

void Light::SetLightmapping(int mode)
{
    GetWritableLightData().m_Lightmapping = mode;
    // A mode that is not exactly one of the three bits, such as 3, becomes automatic.
    m_Shared->CheckConsistency();
}

void Light::SetActuallyLightmapped(bool baked)
{
    GetWritableLightData().m_ActuallyLightmapped = baked;
}

bool Light::IsLitInScene() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy() && GetEnabled();
}

void Light::AddToManager()
{
    UnshareLightData();
    // Moves are ignored while the light is out of the manager, so the pose is read afresh here,
    // before the derived values and before cameras can find the light in the list.
    if (const GameObject* gameObject = GetGameObjectPtr())
        if (const Transform* transform = gameObject->QueryComponent<Transform>())
            m_Shared->SetTransform(*transform);
    m_Shared->Precalc();
    if (EnabledLightList* list = GetEnabledLightList())
        list->Add(*this);
    SetupHalo();
    SetupFlare();
}

void Light::RemoveFromManager()
{
    if (EnabledLightList* list = GetEnabledLightList())
        list->Remove(*this);
    if (m_HaloHandle != 0)
    {
        if (HaloManager* halos = GetHaloManager())
            halos->DeleteHalo(m_HaloHandle);
        // Clearing the handle keeps it from being deleted twice and makes SetupHalo ask for a new
        // one when the light returns.
        m_HaloHandle = 0;
    }
    // There may be no flare renderer at this point; then the handle is simply forgotten.
    if (LensFlareRenderer* flares = LensFlareRenderer::GetIfMade(); flares != nullptr && m_FlareHandle != -1)
        flares->RemoveFlare(m_FlareHandle);
    m_FlareHandle = -1;
}

void Light::OnTransformChanged()
{
    // A light outside the manager can skip the move, since AddToManager reads the transform again.
    if (!IsAddedToManager())
        return;
    UnshareLightData();
    if (const GameObject* gameObject = GetGameObjectPtr())
        if (const Transform* transform = gameObject->QueryComponent<Transform>())
            m_Shared->SetTransform(*transform);
    Precalc();
}

void Light::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The animation module starts after the classes: the first light loaded
    // registers the binding that lets clips animate lights.
    RegisterLightPropertyBinding();
    Super::AwakeFromLoad(mode);
    UnshareLightData();
    // Log messages and shadow entries name the light by this ID, and Reset preserves it.
    m_Shared->m_LightInstanceID = GetInstanceID();
    // IsLitInScene has already tested the game object for null, so it can be used directly. When
    // the test fails, the matrices keep their present values until the light is added or moves.
    if ((int(mode) & 1) == 0 && IsLitInScene())
        if (const Transform* transform = GetGameObjectPtr()->QueryComponent<Transform>())
            m_Shared->SetTransform(*transform);
    // The derived values are not part of the stored form, so they are rebuilt after loading.
    Precalc();
}

void Light::CheckConsistency()
{
    Super::CheckConsistency();
    UnshareLightData();
    m_Shared->CheckConsistency();
}

void Light::Reset()
{
    Super::Reset();
    UnshareLightData();
    m_Shared->Reset();
    m_BounceIntensity = 1.0f;
}

void Light::MainThreadCleanup()
{
    Super::MainThreadCleanup();
    if (m_Shared == nullptr)
        return;
    m_Shared->Release(kMemRenderer);
    // Null marks the light as cleaned up; SetupHalo, SetupFlare and the destructor test for it.
    m_Shared = nullptr;
}

void Light::SetupHalo()
{
    HaloManager* halos = GetHaloManager();
    if (m_Shared == nullptr || halos == nullptr)
        return;
    if (!m_Shared->m_DrawHalo || !IsLitInScene())
    {
        if (m_HaloHandle != 0)
            halos->DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
        return;
    }
    const RenderSettings* settings = GetRenderSettings();
    const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.5f;
    if (m_HaloHandle == 0)
        m_HaloHandle = halos->AddHalo();
    // AddHalo can answer 0, meaning no halo. The light then goes without one, and the next refresh
    // tries again.
    if (m_HaloHandle == 0)
        return;
    // Strength is gamma-converted for the colour but used as it is for the size: a strength of 0.5
    // and a range of 10 give a halo of size 5.
    const float scale = m_Shared->m_Intensity * LinearToGammaSpace(strength);
    const ColorRGBAf& c = m_Shared->m_Color;
    const ColorRGBA32 color = ToColorRGBA32(ColorRGBAf(c.r * scale, c.g * scale, c.b * scale, c.a * scale));
    halos->UpdateHalo(m_HaloHandle, m_Shared->GetWorldPosition(), color, strength * m_Shared->m_Range,
        LayerMaskOf(*GetGameObjectPtr()));
}

void Light::SetupFlare()
{
    LensFlareRenderer& flares = GetLensFlareRenderer();
    // A light without a flare asset, or one not lit in the scene, gives its slot back. Here -1
    // means no slot, while 0 plays that part for halos.
    if (m_Shared == nullptr || m_Shared->m_Flare.Dereference() == nullptr || !IsLitInScene())
    {
        if (m_FlareHandle != -1)
            flares.RemoveFlare(m_FlareHandle);
        m_FlareHandle = -1;
        return;
    }
    if (m_FlareHandle == -1)
        m_FlareHandle = flares.AddFlare();
    const RenderSettings* settings = GetRenderSettings();
    const float strength = settings != nullptr ? settings->GetFlareStrength() : 1.0f;
    const float fadeSpeed = settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f;
    const float intensity = m_Shared->m_Intensity;
    const ColorRGBAf& c = m_Shared->m_Color;
    const bool directional = m_Shared->m_Type == kLightDirectional;
    // A directional light's flare sits where its light comes from.
    const Vector3f forward = m_Shared->GetForwardAxis();
    // For a directional light this is a direction, not a place: one shining along (0, -1, 0) has
    // its flare towards (0, 1, 0).
    const Vector3f position = directional ? Vector3f(-forward.x, -forward.y, -forward.z) : m_Shared->GetWorldPosition();
    // The ray ignores layers 1 and 2 (transparent effects and raycast-ignoring objects).
    constexpr uint32_t kIgnoredLayers = 6;
    flares.UpdateFlare(m_FlareHandle, m_Shared->m_Flare, position, directional, strength,
        ColorRGBAf(c.r * intensity, c.g * intensity, c.b * intensity, c.a * intensity), fadeSpeed,
        LayerMaskOf(*GetGameObjectPtr()), kIgnoredLayers);
}

template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    // Reading overwrites the record, so it must be unshared first. A reference-remapping pass
    // writes just when it reads references back, and otherwise leaves the record shared.
    if constexpr (TransferFunction::kIsReading)
        UnshareLightData();
    else if constexpr (TransferFunction::kIsRemapPPtrTransfer)
    {
        if (transfer.IsReadingPPtr())
            UnshareLightData();
    }
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    // Taken after the unsharing above; taken earlier, it could refer to the record the light has
    // given up.
    SharedLightData& data = *m_Shared;
    transfer.Transfer(data.m_Type, "m_Type", 0x800);
    transfer.Transfer(data.m_Color, "m_Color");
    transfer.Transfer(data.m_Intensity, "m_Intensity");
    transfer.Transfer(data.m_Range, "m_Range", 0x800);
    transfer.Transfer(data.m_SpotAngle, "m_SpotAngle", 0x800);
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        // Version 2 and older had no cookie size: the cone's width served.
        if (transfer.IsVersionSmallerOrEqual(2))
            data.m_CookieSize = 2.0f * data.m_SpotAngle;
        else
            transfer.Transfer(data.m_CookieSize, "m_CookieSize");
    }
    else
        transfer.Transfer(data.m_CookieSize, "m_CookieSize");
    transfer.Transfer(data.m_Shadows, "m_Shadows");
    transfer.Transfer(data.m_Cookie, "m_Cookie");
    transfer.Transfer(data.m_DrawHalo, "m_DrawHalo", 0x800);
    transfer.Transfer(data.m_ActuallyLightmapped, "m_ActuallyLightmapped", 0x800001);
    // The bools before this can leave the stream off its alignment, so it is realigned before the
    // flare reference.
    transfer.Align();
    transfer.Transfer(data.m_Flare, "m_Flare");
    transfer.Transfer(data.m_RenderMode, "m_RenderMode");
    transfer.Transfer(data.m_CullingMask, "m_CullingMask");
    transfer.Transfer(data.m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(m_BounceIntensity, "m_BounceIntensity");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        // Before version 6 intensities were half as bright; linear projects
        // keep the doubled value gamma-encoded.
        if (transfer.IsVersionSmallerOrEqual(5))
        {
            // A stored 1 becomes 2. Precalc converts colour times intensity from gamma to linear,
            // so in linear projects the value is encoded here to come out doubled there.
            float intensity = data.m_Intensity * 2.0f;
            if (GetActiveColorSpace() == kLinearColorSpace)
                intensity = LinearToGammaSpace(intensity);
            data.m_Intensity = intensity;
        }
    }
}

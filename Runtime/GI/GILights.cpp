/*
 * Turns lights, materials and ambient settings into content hashes and into the input the lighting
 * solver takes. For a light, LightTakesPartInGI decides whether it counts, ComputeLightHash gives
 * its identity, and ConvertLightForSolver stores that hash as the record's id beside the converted
 * values. For the environment, GetEnvironmentHash and FillEnvironment choose among the same three
 * cases: skybox material, three-colour ambient, or one flat colour. The two must stay in step,
 * since a setting that changes the texels but not the hash would give two environments one
 * identity. Chaining depends on order, so moving a step changes the resulting hash.
 */
#include "Runtime/GI/GILights.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GI/GISkyboxCapture.h"
#include "Runtime/GI/SortedHashList.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
constexpr int kAreaLight = 3;
constexpr int kSpot = 0;
constexpr int kDirectional = 1;
constexpr int kPoint = 2;
constexpr int kAmbientSkybox = 0;
constexpr int kAmbientTrilight = 1;

// Intensity is applied to the gamma-space colour before conversion, so doubling it does not simply
// double the linear result. Alpha is scaled but not converted.
ColorRGBAf Linear(const ColorRGBAf& colour, float intensity)
{
    ColorRGBAf scaled(colour.r * intensity, colour.g * intensity, colour.b * intensity, colour.a * intensity);
    return ColorRGBAf(GammaToLinearSpace(scaled.r), GammaToLinearSpace(scaled.g), GammaToLinearSpace(scaled.b),
        scaled.a);
}

Hash128 ChainColour(const Hash128& seed, const ColorRGBAf& colour)
{
    const float values[4] = {colour.r, colour.g, colour.b, colour.a};
    return ChainHash(seed, values, sizeof(values));
}
}  // namespace

int32_t QuantiseForHash(float value)
{
    // The final cast drops the fraction toward zero, so 1.2346 becomes 1235.1 and then 1235, while
    // -1.0 becomes -999.5 and then -999.
    const double scaled = (double)value * 1000.0 + 0.5;
    if (std::isnan(scaled))
        return 0;
    // Both limits are tested before the cast because converting an out-of-range double to an
    // integer is undefined. NaN is handled earlier since it would fail both comparisons.
    if (scaled >= (double)std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (scaled <= (double)std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return (int32_t)scaled;
}

bool LightTakesPartInGI(const Light& light, int mask)
{
    if (light.IsPersistent() || !light.GetEnabled() || !light.IsActive())
        return false;
    const SharedLightData& data = light.GetSharedLightData();
    // Area lights count as mode 2, which neither mask 4 nor mask 0 contains, so they drop out
    // whatever their own setting. Mode 4 passes with mask 4 and fails with mask 0; mode 0 passes
    // with either.
    const int mode = data.m_Type == kAreaLight ? 2 : data.m_Lightmapping;
    return (mode & ~mask) == 0;
}

Hash128 ComputeLightHash(const Light& light)
{
    const SharedLightData& data = light.GetSharedLightData();
    Matrix4x4f matrix = data.m_LocalToWorld;
    // A directional light has no meaningful position, so its translation is cleared and moving it
    // leaves the hash unchanged.
    if (data.m_Type == kDirectional)
    {
        matrix.Get(0, 3) = 0.0f;
        matrix.Get(1, 3) = 0.0f;
        matrix.Get(2, 3) = 0.0f;
        matrix.Get(3, 3) = 1.0f;
    }
    // The matrix enters in steps of a thousandth, which lets tiny transform noise often leave the
    // hash alone. Range, angle, colour and intensity are chained unrounded, so a change in their
    // bits counts.
    int32_t quantised[16];
    for (int i = 0; i < 16; ++i)
        quantised[i] = QuantiseForHash(matrix.GetPtr()[i]);
    const Hash128 matrixHash = ChainHash(Hash128(), quantised, sizeof(quantised));

    Hash128 hash = ChainValue(Hash128(), (int32_t)data.m_Type);
    hash = ChainHash(hash, matrixHash.bytes, 16);
    hash = ChainValue(hash, data.m_Range);
    hash = ChainValue(hash, data.m_SpotAngle);
    hash = ChainColour(hash, data.m_Color);
    hash = ChainValue(hash, data.m_Intensity);
    hash = ChainValue(hash, light.GetBounceIntensity());
    hash = ChainValue(hash, (int32_t)data.m_Shadows.m_Type);
    // These sixteen bytes are the same for every light but belong to the chain, in steps of 4, 4
    // and 8.
    const uint8_t zeros[8] = {};
    hash = ChainHash(hash, zeros, 4);
    hash = ChainHash(hash, zeros, 4);
    return ChainHash(hash, zeros, 8);
}

void SpotLightAngles(float spotAngleDegrees, float& outer, float& inner)
{
    const double pi = 3.14159265358979323846;
    // Works on half angles, as the tangent describes half the cone. For 90 degrees the outer angle
    // is pi / 2, about 1.571, and the inner one is 2 atan(0.71875), about 1.246.
    const double outerRadians = (double)spotAngleDegrees / 360.0 * 2.0 * pi;
    outer = (float)outerRadians;
    inner = (float)(2.0 * std::atan(0.71875 * std::tan(outerRadians * 0.5)));
}

void FillLightFalloffTable(Enlighten::LightFalloffTable& table)
{
    table.header[0] = table.header[1] = 0.0f;
    for (int i = 0; i < Enlighten::LightFalloffTable::kSampleCount; ++i)
    {
        // The curve is evaluated on the squared distance, so the sample distance is squared before
        // the call.
        const float d = Enlighten::LightFalloffTable::kSampleDistances[i];
        table.values[i] = LightAttenuationCurve(d * d);
    }
}

bool ConvertLightForSolver(const Light& light, const Hash128& hash, const Enlighten::LightFalloffTable& falloff,
    Enlighten::LightRecord& record)
{
    const SharedLightData& data = light.GetSharedLightData();
    int kind;
    switch (data.m_Type)
    {
        case kSpot: kind = Enlighten::kSpotLight; break;
        case kDirectional: kind = Enlighten::kDirectionalLight; break;
        case kPoint: kind = Enlighten::kPointLight; break;
        default: return false;
    }
    const float bounce = light.GetBounceIntensity();
    if (bounce == 0.0f)
        return false;
    // Both refusals come before this reset, so a false return leaves the caller's record
    // unchanged. Fields that do not apply to the kind, such as a directional light's range, keep
    // their defaults.
    record = Enlighten::LightRecord();
    record.kind = kind;
    std::memcpy(record.id.bytes, hash.bytes, 16);
    // Intensity and bounce multiply the gamma-space colour before conversion, as in Linear; alpha
    // takes the scale without conversion.
    const float scale = data.m_Intensity * bounce;
    const float rgb[3] = {data.m_Color.r * scale, data.m_Color.g * scale, data.m_Color.b * scale};
    for (int k = 0; k < 3; ++k)
        record.colour[k] = GammaToLinearSpace(rgb[k]);
    record.colour[3] = data.m_Color.a * scale;
    if (kind != Enlighten::kPointLight)
    {
        // The light shines along its local +Z axis. The fourth component is 0 for this direction
        // and 1 for the position below.
        const Vector3f forward = data.m_LocalToWorld.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
        record.direction[0] = forward.x;
        record.direction[1] = forward.y;
        record.direction[2] = forward.z;
        record.direction[3] = 0.0f;
    }
    if (kind != Enlighten::kDirectionalLight)
    {
        const Vector3f position = data.GetWorldPosition();
        record.position[0] = position.x;
        record.position[1] = position.y;
        record.position[2] = position.z;
        record.position[3] = 1.0f;
        record.range = data.m_Range;
        record.falloff = falloff;
    }
    if (kind == Enlighten::kSpotLight)
        SpotLightAngles(data.m_SpotAngle, record.outerAngle, record.innerAngle);
    return true;
}

namespace
{
Hash128 NameHash(const FastPropertyName& name)
{
    const char* text = name.GetName();
    // A null name adds zero bytes, so strlen is not called on it.
    return ChainHash(Hash128(), text, text ? std::strlen(text) : 0);
}
}  // namespace

Hash128 ComputeMaterialContentHash(const Material& material)
{
    const KemraPropertySheet& saved = material.GetSavedProperties();
    std::vector<Hash128> parts;
    for (const auto& entry : saved.m_TexEnvs)
    {
        // Only the slot's name, scale and offset enter the hash; assigning another texture with
        // the same scale and offset leaves it unchanged.
        const float values[4] = {entry.second.m_Scale.x, entry.second.m_Scale.y, entry.second.m_Offset.x,
            entry.second.m_Offset.y};
        parts.push_back(ChainHash(NameHash(entry.first), values, sizeof(values)));
    }
    for (const auto& entry : saved.m_Floats)
        parts.push_back(ChainValue(NameHash(entry.first), entry.second));
    for (const auto& entry : saved.m_Colors)
        parts.push_back(ChainColour(NameHash(entry.first), entry.second));
    // Sorting the finished part hashes removes the order in which the properties were stored; the
    // later chaining would otherwise depend on it.
    std::sort(parts.begin(), parts.end(), HashLess);
    Hash128 hash;
    for (const Hash128& part : parts)
        hash = ChainHash(hash, part.bytes, 16);
    hash = ChainValue(hash, material.GetLightmapFlags());
    const std::string& keywords = material.GetShaderKeywords();
    return ChainHash(hash, keywords.data(), keywords.size());
}

Hash128 ComputeSkyboxHash(const Material& skybox, const Light* sun)
{
    // Points against the light's +Z axis, that is, toward the sun.
    Vector3f direction(0.0f, 0.0f, -1.0f);
    if (sun != nullptr)
        direction = sun->GetSharedLightData().m_LocalToWorld.MultiplyVector3(direction);
    const int32_t quantised[3] = {QuantiseForHash(direction.x), QuantiseForHash(direction.y),
        QuantiseForHash(direction.z)};
    const Hash128 sunHash = ChainHash(Hash128(), quantised, sizeof(quantised));
    return ChainHash(ComputeMaterialContentHash(skybox), sunHash.bytes, 16);
}

Hash128 GetEnvironmentHash(const GISettings* settings, const RenderSettings* render, int colorSpace)
{
    if (settings == nullptr || render == nullptr || !settings->UsesRealtimeEnvironmentLighting())
        return Hash128();
    const float intensity = render->m_AmbientIntensity;
    if (intensity <= 0.0f)
        return Hash128();
    const int32_t space = colorSpace == kLinearColorSpace ? 1 : 0;
    Hash128 partial;
    // Skybox mode without a material leaves this null and ends in the flat-colour case, just as
    // FillEnvironment does.
    const Material* skybox = render->m_AmbientMode == kAmbientSkybox ? render->GetSkyboxMaterial() : nullptr;
    if (skybox != nullptr)
    {
        const Hash128 sky = ComputeSkyboxHash(*skybox, render->GetSun());
        partial = ChainValue(ChainHash(partial, sky.bytes, 16), space);
    }
    else if (render->m_AmbientMode == kAmbientTrilight)
    {
        partial = ChainColour(partial, Linear(render->m_AmbientSkyColor, intensity));
        partial = ChainColour(partial, Linear(render->m_AmbientEquatorColor, intensity));
        partial = ChainColour(partial, Linear(render->m_AmbientGroundColor, intensity));
        partial = ChainValue(partial, space);
    }
    else
    {
        // A black sky adds neither colour nor colour space, so black environments of equal
        // intensity share a hash in either space. Alpha is not tested.
        const ColorRGBAf sky = Linear(render->m_AmbientSkyColor, intensity);
        if (sky.r != 0.0f || sky.g != 0.0f || sky.b != 0.0f)
            partial = ChainValue(ChainColour(partial, sky), space);
    }
    // For a skybox this is the only place where intensity enters; the other cases have already
    // scaled their colours by it.
    return ChainValue(ChainValue(partial, intensity), kEnvironmentHashClosingConstant);
}

bool FillEnvironment(const RenderSettings& render, int resolution, float* buffer)
{
    if (render.m_AmbientMode == kAmbientSkybox && render.GetSkyboxMaterial() != nullptr)
        return CaptureSkyboxEnvironment(*render.GetSkyboxMaterial(), render.m_AmbientIntensity, resolution, buffer);
    // The buffer must hold 6 × n × n × 4 floats, which is 1536 for a resolution of 8.
    const size_t faceTexels = (size_t)resolution * resolution;
    ColorRGBAf faces[6];
    if (render.m_AmbientMode == kAmbientTrilight)
    {
        // Face colours are quantised to bytes as the capture image would be.
        auto quantised = [](const ColorRGBAf& c, float intensity) {
            ColorRGBAf q;
            const float in[3] = {c.r * intensity, c.g * intensity, c.b * intensity};
            float out[3];
            for (int k = 0; k < 3; ++k)
            {
                // Limits each channel to 0..1 and rounds to the nearest byte: 0.5 gives 128, or
                // about 0.502, before conversion to linear. Values above 1 are cut off here,
                // unlike the flat colour below.
                const float clamped = in[k] < 0.0f ? 0.0f : in[k] > 1.0f ? 1.0f : in[k];
                out[k] = GammaToLinearSpace((float)(int)(clamped * 255.0f + 0.5f) / 255.0f);
            }
            q.r = out[0];
            q.g = out[1];
            q.b = out[2];
            q.a = 1.0f;
            return q;
        };
        const float intensity = render.m_AmbientIntensity;
        const ColorRGBAf equator = quantised(render.m_AmbientEquatorColor, intensity);
        // The four side faces take the equator colour, while +Y takes the sky colour and -Y the
        // ground colour.
        faces[0] = faces[1] = faces[4] = faces[5] = equator;
        faces[2] = quantised(render.m_AmbientSkyColor, intensity);
        faces[3] = quantised(render.m_AmbientGroundColor, intensity);
    }
    else
    {
        const ColorRGBAf sky = Linear(render.m_AmbientSkyColor, render.m_AmbientIntensity);
        for (ColorRGBAf& face : faces)
            face = sky;
    }
    for (int f = 0; f < 6; ++f)
        for (size_t t = 0; t < faceTexels; ++t)
        {
            // Faces lie one after another: at resolution 8, texel 5 of face 2 starts at float (2 ×
            // 64 + 5) × 4 = 532.
            float* texel = buffer + ((size_t)f * faceTexels + t) * 4;
            texel[0] = faces[f].r;
            texel[1] = faces[f].g;
            texel[2] = faces[f].b;
            texel[3] = 1.0f;
        }
    return true;
}

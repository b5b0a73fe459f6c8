/*
 * Turns lights into named shader constants, keywords and a light texture, written to the shared
 * graphics device and the caller's pass context. A per-pixel pass goes through SetupForwardLight;
 * the base pass packs up to four vertex lights first and then hands its main light to that same
 * function. The eight-light path works in view space from the device's current view matrix, which
 * must be set beforehand. Both vertex paths write the same colour constants, so the later call
 * wins.
 */
#include "Runtime/Lighting/LightPassSetup.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/ForwardLights.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/ShadowMaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
constexpr float kDegToRad = 0.017453292f;
const char* const kLightColorNames[8] = {"kemra_LightColor0", "kemra_LightColor1", "kemra_LightColor2",
    "kemra_LightColor3", "kemra_LightColor4", "kemra_LightColor5", "kemra_LightColor6", "kemra_LightColor7"};
const char* const kLightPositionNames[8] = {"kemra_LightPosition0", "kemra_LightPosition1", "kemra_LightPosition2",
    "kemra_LightPosition3", "kemra_LightPosition4", "kemra_LightPosition5", "kemra_LightPosition6",
    "kemra_LightPosition7"};
const char* const kSpotDirectionNames[8] = {"kemra_SpotDirection0", "kemra_SpotDirection1", "kemra_SpotDirection2",
    "kemra_SpotDirection3", "kemra_SpotDirection4", "kemra_SpotDirection5", "kemra_SpotDirection6",
    "kemra_SpotDirection7"};
const char* const kLightAttenNames[8] = {"kemra_LightAtten0", "kemra_LightAtten1", "kemra_LightAtten2",
    "kemra_LightAtten3", "kemra_LightAtten4", "kemra_LightAtten5", "kemra_LightAtten6", "kemra_LightAtten7"};

Vector4f ToVector(const ColorRGBAf& c)
{
    return Vector4f(c.r, c.g, c.b, c.a);
}

// Covers the five light-type keywords, 0 to 4; the vertex-light keyword is 24, outside the loop,
// so it keeps its state.
void ClearLightTypeKeywords(ShaderKeywordSet& keywords)
{
    for (int keyword = kKeywordSpot; keyword <= kKeywordPointCookie; ++keyword)
        keywords.Disable(keyword);
}

Vector3f ViewRotate(const Matrix4x4f& view, const Vector3f& v)
{
    return view.MultiplyVector3(v);
}

// Packs the cosine of the half angle and the inverse of its distance to the cosine of the quarter
// angle. For 60 degrees the cosines are 0.866 and 0.966, so the inverse is about 10. A zero angle
// makes both cosines 1, and the test then avoids a division by zero.
Vector4f SpotAttenuation(float spotAngle, float quadratic, float range)
{
    const float a = spotAngle * kDegToRad;
    const float cosHalf = std::cos(a * 0.5f), cosQuarter = std::cos(a * 0.25f);
    const float difference = cosQuarter - cosHalf;
    return Vector4f(cosHalf, difference != 0.0f ? 1.0f / difference : 1.0f, quadratic, range * range);
}
}

float LightAttenuationAtDistance(float squaredDistance, float range)
{
    // The negated test also gives 0 for a NaN range. At a distance equal to the range the result
    // is 1 / 26, about 0.038, not zero.
    if (!(range > 0.0f))
        return 0.0f;
    return 1.0f / (1.0f + squaredDistance * 25.0f / (range * range));
}

void SetupLightKeywords(const SharedLightData& light, ShaderPassContext& context)
{
    // Type keywords exclude one another, so the previous light's must go before this one's is set.
    ClearLightTypeKeywords(context.keywords);
    switch (light.m_Type)
    {
    case kLightSpot:
        context.keywords.Enable(kKeywordSpot);
        break;
    case kLightDirectional:
        context.keywords.Enable(light.m_HasCookie ? kKeywordDirectionalCookie : kKeywordDirectional);
        break;
    case kLightPoint:
        context.keywords.Enable(light.m_HasCookie ? kKeywordPointCookie : kKeywordPoint);
        break;
    default:
        break;
    }
}

void SetupLightTexture(const SharedLightData& light, float scale, ShaderPassContext& context)
{
    const ColorRGBAf& c = light.m_VertexLight.color;
    SetBuiltinVector(GetGfxDevice(), "_LightColor0", Vector4f(c.r * scale, c.g * scale, c.b * scale, c.a * scale));
    Texture* cookie = light.m_Cookie.Dereference();
    const Texture* texture = nullptr;
    switch (light.m_Type)
    {
    case kLightPoint:
        texture = cookie != nullptr ? cookie : GetBuiltinAttenuationTexture();
        break;
    case kLightDirectional:
        texture = cookie;
        break;
    case kLightSpot:
        if (cookie != nullptr)
            texture = cookie;
        else if (const RenderSettings* settings = GetRenderSettings())
            texture = settings->GetSpotCookie();
        break;
    default:
        break;
    }
    static const int kLightTexture = FastPropertyName::IDFromName("_LightTexture0");
    // A directional light without a cookie yields no texture and leaves whatever the property held
    // before.
    if (texture != nullptr)
        context.properties.SetTexture(kLightTexture, texture);
}

void ComputeLightMatrix(const SharedLightData& light, Matrix4x4f& matrix)
{
    Matrix4x4f scale;
    switch (light.m_Type)
    {
    case kLightPoint:
        // Dividing by the range puts the edge of the light's sphere at length 1.
        if (light.m_Range > 0.0f)
        {
            scale.SetScale(Vector3f(1.0f / light.m_Range, 1.0f / light.m_Range, 1.0f / light.m_Range));
            matrix = scale * light.m_WorldToLocal;
        }
        break;
    case kLightSpot:
        if (light.m_Range > 0.0f)
        {
            // Makes w equal to 2z times the tangent of the half angle, so x / w runs from -0.5 to
            // 0.5 across the cone. At a 90 degree spot angle the cotangent is 1 and w is 2z, so an
            // edge point with x = z lands on 0.5.
            Matrix4x4f projection = Matrix4x4f::Identity();
            projection.Get(3, 2) = 2.0f / light.m_CotanHalfSpotAngle;
            projection.Get(3, 3) = 0.0f;
            scale.SetScale(Vector3f(1.0f / light.m_Range, 1.0f / light.m_Range, 1.0f / light.m_Range));
            matrix = projection * scale * light.m_WorldToLocal;
        }
        break;
    case kLightDirectional:
        if (light.m_HasCookie && light.m_CookieSize > 0.0f)
        {
            // The scale acts first, then the shift puts the light's axis in the middle of the
            // cookie. With a cookie size of 10, local x = 5 becomes 0.5 + 0.5 = 1 and x = -5
            // becomes 0.
            Matrix4x4f translate;
            translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
            scale.SetScale(Vector3f(1.0f / light.m_CookieSize, 1.0f / light.m_CookieSize, 0.0f));
            matrix = translate * scale * light.m_WorldToLocal;
        }
        break;
    default:
        break;
    }
}

void SetupForwardLight(const SharedLightData& light, float scale, ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    const Vector3f forward = light.GetForwardAxis();
    const Vector3f position = light.GetWorldPosition();
    // The w component tells the two forms apart: 0 marks a direction towards the light, hence the
    // negated forward axis, and 1 marks a position.
    SetBuiltinVector(device, "_WorldSpaceLightPos0", light.m_Type == kLightDirectional
        ? Vector4f(-forward.x, -forward.y, -forward.z, 0.0f) : Vector4f(position.x, position.y, position.z, 1.0f));
    int matrixIndex = -1;
    // Written straight into the device's stored parameters, so a light with no matrix of its own
    // keeps the one from before.
    if (FindBuiltinMatrixParam("_LightMatrix0", matrixIndex))
        ComputeLightMatrix(light, device.GetBuiltinParamValues().GetMatrixParam(matrixIndex));
    SetupLightKeywords(light, context);
    SetupLightShadows(light, context);
    SetupLightTexture(light, scale, context);
}

void SetupForwardBaseLights(const ForwardLightsBlock& block, ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    const int n = std::min(block.vertexLightCount, int(ForwardLightsBlock::kMaxVertexLights));
    Vector4f x(0, 0, 0, 0), y(0, 0, 0, 0), z(0, 0, 0, 0), attenuation(1, 1, 1, 1);
    const VisibleLight* const* vertexLights = block.GetVertexLights();
    for (int j = 0; j < 4; ++j)
    {
        if (j >= n)
        {
            SetBuiltinVector(device, kLightColorNames[j], Vector4f(0, 0, 0, 0));
            continue;
        }
        // The first slot takes the share a fading pixel light gives up: a pixel fade of 0.3 gives
        // it 0.7. This case is tested first, so with a single vertex light it wins over the
        // last-slot fade.
        float weight = 1.0f;
        if (j == 0 && block.lastPixelLightFade != 1.0f)
            weight = 1.0f - block.lastPixelLightFade;
        else if (j == n - 1)
            weight = block.lastVertexLightFade;
        const SharedLightData& light = LightDataOf(*vertexLights[j]);
        const Vector3f p = light.GetWorldPosition();
        x[j] = p.x;
        y[j] = p.y;
        z[j] = p.z;
        // The same factor as in LightAttenuationAtDistance, ready to be multiplied by the squared
        // distance: a range of 10 gives 0.25.
        attenuation[j] = light.m_Range > 0.0f ? 25.0f / (light.m_Range * light.m_Range) : 0.0f;
        const ColorRGBAf& c = light.m_VertexLight.color;
        SetBuiltinVector(device, kLightColorNames[j], Vector4f(c.r * weight, c.g * weight, c.b * weight, c.a * weight));
    }
    SetBuiltinVector(device, "kemra_4LightPosX0", x);
    SetBuiltinVector(device, "kemra_4LightPosY0", y);
    SetBuiltinVector(device, "kemra_4LightPosZ0", z);
    SetBuiltinVector(device, "kemra_4LightAtten0", attenuation);
    if (n > 0)
        context.keywords.Enable(kKeywordVertexLightOn);
    else
        context.keywords.Disable(kKeywordVertexLightOn);

    // The main light is the main directional light (see the light culling).
    if (block.mainLight != nullptr)
        SetupForwardLight(LightDataOf(*block.mainLight), 1.0f, context);
    else
    {
        SetBuiltinVector(device, "_LightColor0", Vector4f(0, 0, 0, 0));
        ResetLightKeywords(context);
    }
}

void SetupVertexLights(int countIn, const VertexLightData* lights, ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    const int n = std::clamp(countIn, 0, 8);
    const Matrix4x4f& view = device.GetViewMatrix();
    bool anySpot = false, anyLocal = false;
    for (int i = 0; i < n; ++i)
    {
        const VertexLightData& light = lights[i];
        SetBuiltinVector(device, kLightColorNames[i], ToVector(light.color));
        const Vector3f p(light.position.x, light.position.y, light.position.z);
        if (light.type == kLightDirectional)
        {
            // A directional light keeps its direction in the position field, so it is rotated
            // without translation and negated to point at the light.
            const Vector3f d = ViewRotate(view, p);
            SetBuiltinVector(device, kLightPositionNames[i], Vector4f(-d.x, -d.y, -d.z, 0.0f));
        }
        else
        {
            const Vector3f v = view.MultiplyPoint3(p);
            SetBuiltinVector(device, kLightPositionNames[i], Vector4f(v.x, v.y, v.z, 1.0f));
            anyLocal = true;
        }
        if (light.spotAngle <= 0.0f)
        {
            // No cone: a cosine limit of -1 stands for a half angle of 180 degrees, so no
            // direction falls outside it.
            SetBuiltinVector(device, kSpotDirectionNames[i], Vector4f(0, 0, 1, 0));
            SetBuiltinVector(device, kLightAttenNames[i],
                Vector4f(-1.0f, 1.0f, light.quadraticAttenuation, light.range * light.range));
        }
        else
        {
            const Vector3f d = ViewRotate(view,
                Vector3f(light.spotDirection.x, light.spotDirection.y, light.spotDirection.z));
            SetBuiltinVector(device, kSpotDirectionNames[i], Vector4f(-d.x, -d.y, -d.z, 0.0f));
            SetBuiltinVector(device, kLightAttenNames[i],
                SpotAttenuation(light.spotAngle, light.quadraticAttenuation, light.range));
            anySpot = true;
        }
    }
    // Blanks colours and positions left by a call with more lights; the spot and attenuation
    // constants of these slots keep their old values.
    for (int i = n; i < 8; ++i)
    {
        SetBuiltinVector(device, kLightColorNames[i], Vector4f(0, 0, 0, 0));
        SetBuiltinVector(device, kLightPositionNames[i], Vector4f(0, 0, 1, 0));
    }
    SetBuiltinVector(device, "kemra_VertexLightParams", Vector4f(float(n), 0.0f, 1.0f, 0.0f));
    ClearLightTypeKeywords(context.keywords);
    // One keyword serves the whole set, so a single spot light decides it for all the others.
    if (anySpot)
        context.keywords.Enable(kKeywordSpot);
    else if (anyLocal)
        context.keywords.Enable(kKeywordPoint);
}

void SetupVertexLightsForObject(int count, const VisibleLight* const* lights, ShaderPassContext& context)
{
    const int n = std::clamp(count, 0, 8);
    VertexLightData data[8];
    for (int i = 0; i < n; ++i)
    {
        // The fade is applied to a copy, so it does not build up in the light from draw to draw.
        data[i] = LightDataOf(*lights[i]).m_VertexLight;
        const float fade = lights[i]->fade;
        data[i].color = ColorRGBAf(data[i].color.r * fade, data[i].color.g * fade, data[i].color.b * fade, 1.0f);
    }
    SetupVertexLights(n, data, context);
}

void SetLightScissorRect(const Rectf& rect, const Rectf& viewport, bool noOffset, GfxDevice& device)
{
    // A rect of (0.25, 0.5, 0.5, 0.25) on an 800 by 600 viewport becomes (200, 300, 400, 150); a
    // viewport origin of (100, 50) then moves its corner to (300, 350).
    Rectf pixels(rect.x * viewport.width, rect.y * viewport.height, rect.width * viewport.width,
        rect.height * viewport.height);
    if (!noOffset)
    {
        pixels.x += viewport.x;
        pixels.y += viewport.y;
    }
    device.SetScissorRect(RectfToRectInt(pixels));
}

void SetLightScissorEnabled(bool enable, const Rectf& rect, const Rectf& viewport, GfxDevice& device)
{
    if (enable)
        SetLightScissorRect(rect, viewport, false, device);
    else
        device.DisableScissor();
}

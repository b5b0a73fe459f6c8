/*
 * Draws two full-screen effects with shaders written here as text and turned into materials on
 * first use. The bloom keeps what is brighter than a threshold in a temporary buffer, blurs it
 * back and forth between two such buffers and adds the result onto a copy of the frame. The colour
 * boost adds a flat grey in two passes. The bloom's blur and composite materials are static and
 * shared by its components: disabling one component destroys them, and the next render builds them
 * again. The downsampling material belongs to each component.
 */
#include "Game/Gameplay/GameImageEffects.h"

#include <algorithm>
#include <string>

#include "Game/ScriptCalls.h"
#include "ScriptAPI/math/Mathf.h"
#include "ScriptAPI/rendering/Graphics.h"

using KemraEngine::Material;
using KemraEngine::RenderTexture;

namespace
{
constexpr const char* kThresholdProperty = "_Threshold";
constexpr const char* kColorProperty = "_Color";
constexpr const char* kMainTexture = "_MainTex";
constexpr int32_t kQuads = 7;
constexpr float kQuadDepth = 0.1f;
constexpr float kTexelOffsetShare = 0.75f;

// One full-screen pass of the effects: the quad's four texture coordinate
// sets reach the fragment program, which `fragment` computes from them and
// the material's colour. `state` is the pass's blend and depth state.
std::string EffectShader(const char* name, const char* state, const char* properties, const char* fragment,
    int32_t passes = 1)
{
    // The vertex entry carries both GLSL stages, split by the VERTEX and FRAGMENT defines, which
    // is why the fragment entry at the end is empty. `fragment` is pasted in as the body of main,
    // so it has to write SV_Target0 and can read only the uniforms and coordinates declared here.
    const std::string program = std::string(R"(            Program "vp" {
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
in highp vec4 in_TEXCOORD1;
in highp vec4 in_TEXCOORD2;
in highp vec4 in_TEXCOORD3;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 uv0;
out highp vec2 uv1;
out highp vec2 uv2;
out highp vec2 uv3;
void main ()
{
    uv0 = in_TEXCOORD0.xy;
    uv1 = in_TEXCOORD1.xy;
    uv2 = in_TEXCOORD2.xy;
    uv3 = in_TEXCOORD3.xy;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp sampler2D _MainTex;
uniform highp vec4 _Color;
uniform highp float _Threshold;
in highp vec2 uv0;
in highp vec2 uv1;
in highp vec2 uv2;
in highp vec2 uv3;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    )") + fragment + R"(
}
#endif
"
                }
            }
            Program "fp" {
                SubProgram "gles3 " { }
            }
)";
    std::string text = std::string("Shader \"") + name + "\" {\n    Properties { " + properties + " }\n    SubShader {\n";
    // All passes get the same state and program, so a count of 2 repeats one drawing step.
    for (int32_t pass = 0; pass < passes; ++pass)
        text += std::string("        Pass {\n            ") + state + "\n" + program + "        }\n";
    return text + "    }\n    Fallback Off\n}\n";
}

// These names have to match the uniforms in the program and the property constants above, or the
// values set on the material would not reach the shader.
constexpr const char* kTextureAndColour = "_MainTex (\"Texture\", 2D) = \"white\" {} _Color (\"Color\", Color) = (1,1,1,1)";

// The four taps summed, times the colour and its alpha: an alpha of 0.25
// is their plain average, more brightens the glow.
const std::string& BlurText()
{
    // Built on the first call and kept, so the c_str() its caller takes stays valid. The other
    // texts work the same way.
    static const std::string text = EffectShader("Hidden/Game/GlowBlur", "ZTest Always ZWrite Off Cull Off",
        kTextureAndColour,
        "highp vec4 c = texture(_MainTex, uv0) + texture(_MainTex, uv1) + texture(_MainTex, uv2) + "
        "texture(_MainTex, uv3);\n    SV_Target0 = vec4(c.rgb * _Color.rgb, c.a) * _Color.a;");
    return text;
}

// Adds the blurred buffer onto the destination, scaled by the colour's alpha.
const std::string& CompositeText()
{
    // Blend One One adds to what the target already holds, so the frame has to be in the
    // destination before this is drawn.
    static const std::string text = EffectShader("Hidden/Game/GlowComposite",
        "ZTest Always ZWrite Off Cull Off Blend One One", kTextureAndColour,
        "SV_Target0 = texture(_MainTex, uv0) * _Color.a;");
    return text;
}

// What lies above the threshold, weighted by the colour.
const std::string& DownsampleText()
{
    // With a threshold of 0.5 and a tint of 0.055, a channel of 0.8 gives 0.3 * 0.055 = 0.0165 and
    // one of 0.4 gives 0. Without the max, dark pixels would turn negative and take light out of
    // the blur.
    static const std::string text = EffectShader("Hidden/Game/GlowDownsample", "ZTest Always ZWrite Off Cull Off",
        "_MainTex (\"Texture\", 2D) = \"white\" {} _Color (\"Color\", Color) = (1,1,1,1) "
        "_Threshold (\"Threshold\", Float) = 0",
        "highp vec4 c = texture(_MainTex, uv0);\n    SV_Target0 = vec4(max(c.rgb - _Threshold, 0.0) * _Color.rgb, "
        "_Color.a);");
    return text;
}

// Two passes, each adding the grey colour to the frame.
const std::string& BoostText()
{
    static const std::string text = EffectShader("Hidden/Game/BoostColors",
        "ZTest Always ZWrite Off Cull Off Blend One One", "_Color (\"Color\", Color) = (0.15,0.15,0.15,1)",
        "SV_Target0 = vec4(_Color.rgb, 1.0);", 2);
    return text;
}

covane::String* Text(const char* text) { return covane::StringNew(text); }

void FullScreenQuad(float bu, float bv, float offsetX, float offsetY, bool fourTaps)
{
    // The corners serve as positions and as texture coordinates, since LoadOrtho maps the screen
    // to 0..1. The caller sets the matrix and the material pass beforehand.
    const float corners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    KemraEngine::GL::Begin(kQuads);
    for (const auto& corner : corners)
    {
        const float u = bu + corner[0];
        const float v = bv + corner[1];
        if (fourTaps)
        {
            // Coordinates are given before Vertex3, which takes up the current ones. The taps sit
            // on the four diagonals: with offsets of 0.01, the point (0.5, 0.5) is read at 0.49
            // and 0.51 on each axis.
            KemraEngine::GL::MultiTexCoord2(0, u - offsetX, v - offsetY);
            KemraEngine::GL::MultiTexCoord2(1, u + offsetX, v - offsetY);
            KemraEngine::GL::MultiTexCoord2(2, u + offsetX, v + offsetY);
            KemraEngine::GL::MultiTexCoord2(3, u - offsetX, v + offsetY);
        }
        else
            KemraEngine::GL::TexCoord2(u, v);
        KemraEngine::GL::Vertex3(corner[0], corner[1], kQuadDepth);
    }
    KemraEngine::GL::End();
}
}

// OnDisable clears the materials but leaves the two texts, so a later render only has to make the
// materials again.
covane::String* BloomThresholdEffect::compositeShaderText = nullptr;
covane::String* BloomThresholdEffect::blurShaderText = nullptr;
Material* BloomThresholdEffect::compositeMaterial = nullptr;
Material* BloomThresholdEffect::blurMaterial = nullptr;
Material* ColorBoostQuad::boostMaterial = nullptr;

void BloomThresholdEffect::Construct()
{
    // At 0.6 the blur stays a plain average and the composite adds 60 percent of the glow (see
    // BlurAlpha and CompositeAlpha).
    glowIntensity = 0.6f;
    blurIterations = 3;
    blurSpread = 0.5f;
    glowTint = KemraEngine::Color{0.055f, 0.055f, 0.055f, 0.0f};
}

void BloomThresholdEffect::ClampSettings()
{
    // The limits are written back into the fields before each render, so a value set from outside
    // lasts only if it is in range. Zero iterations are allowed and composite the unblurred
    // buffer.
    bloomThreshold = KemraEngine::Mathf::Clamp(bloomThreshold, 0.0f, 1.0f);
    glowIntensity = KemraEngine::Mathf::Clamp(glowIntensity, 0.0f, 10.0f);
    blurIterations = std::clamp(blurIterations, 0, kMaxIterations);
    blurSpread = KemraEngine::Mathf::Clamp(blurSpread, 0.5f, 1.0f);
}

float BloomThresholdEffect::BlurAlpha()
{
    // Up to an intensity of 1 the result is 0.25, a plain average of the four taps. Above that
    // every iteration also brightens: 3 gives 0.75, three times the average, and from 5 up the
    // value stays at 1.25.
    return 0.25f + KemraEngine::Mathf::Clamp((glowIntensity - 1.0f) * 0.25f, 0.0f, 1.0f);
}

// Covers the range where BlurAlpha stays constant: 0.6 adds 60 percent of the glow. From 1 up all
// of it is added and the blur does the brightening.
float BloomThresholdEffect::CompositeAlpha() { return KemraEngine::Mathf::Clamp(glowIntensity, 0.0f, 1.0f); }

float BloomThresholdEffect::TapOffset(float spread, int32_t iteration, int32_t size)
{
    // The half pixel keeps the taps apart even at iteration 0, and each further iteration reaches
    // wider. Spread 0.5, iteration 2 and 100 pixels give 1.5 / 100 = 0.015. A size of 0 counts as
    // 1 to avoid dividing by zero.
    return (spread * static_cast<float>(iteration) + 0.5f) / static_cast<float>(std::max(size, 1));
}

Material* BloomThresholdEffect::MaterialFromText(covane::String* text)
{
    static covane::Class* materialClass = covane::ClassFromFullName(Material::kScriptTypeName);
    auto* material = static_cast<Material*>(covane::NewObject(materialClass));
    material->ConstructWithString(text);
    material->set_hideFlags(static_cast<KemraEngine::HideFlags>(kHideFlags));
    // The shader is an object of its own, so it needs the flags as well as the material.
    if (KemraEngine::Shader* shader = material->get_shader())
        shader->set_hideFlags(static_cast<KemraEngine::HideFlags>(kHideFlags));
    return material;
}

void BloomThresholdEffect::RenderImage(RenderTexture* source, RenderTexture* destination)
{
    Render(source, destination, true);
}

void BloomThresholdEffect::RenderImageUnclamped(RenderTexture* source, RenderTexture* destination)
{
    Render(source, destination, false);
}

void BloomThresholdEffect::Render(RenderTexture* source, RenderTexture* destination, bool clampWrap)
{
    // Without a source nothing is drawn, not even the plain copy, and the destination keeps its
    // contents.
    if (source == nullptr)
        return;
    ClampSettings();
    if (compositeShaderText == nullptr)
        compositeShaderText = Text(CompositeText().c_str());
    if (blurShaderText == nullptr)
        blurShaderText = Text(BlurText().c_str());
    // Tested on every render, because any component's OnDisable may have cleared the shared
    // materials since the last one. The texts come first, as the materials are made from them.
    if (compositeMaterial == nullptr)
        compositeMaterial = MaterialFromText(compositeShaderText);
    if (blurMaterial == nullptr)
        blurMaterial = MaterialFromText(blurShaderText);
    const int32_t width = QuarterOf(source->get_width());
    const int32_t height = QuarterOf(source->get_height());
    RenderTexture* a = RenderTexture::GetTemporaryDepth(width, height, 0);
    RenderTexture* b = RenderTexture::GetTemporaryDepth(width, height, 0);
    if (clampWrap)
    {
        // Taps past the border then repeat the edge pixel; in a repeating buffer, light from one
        // side would bleed in on the opposite one.
        a->set_wrapMode(KemraEngine::TextureWrapMode::Clamp);
        b->set_wrapMode(KemraEngine::TextureWrapMode::Clamp);
    }
    Downsample(source, a);
    // The colour is the same for all iterations, so it is set once; FourTapCone changes only the
    // texture and the offsets.
    blurMaterial->SetColor(Text(kColorProperty), KemraEngine::Color{1.0f, 1.0f, 1.0f, BlurAlpha()});
    RenderTexture* written = a;
    for (int32_t i = 0; i < blurIterations; ++i)
    {
        // The buffers swap roles because a texture should not be read while it is being drawn to.
        // With 3 iterations the image goes a to b, b to a, a to b, and `written` ends as b; with 0
        // it stays a.
        const bool even = i % 2 == 0;
        FourTapCone(even ? a : b, even ? b : a, i);
        written = even ? b : a;
    }
    // The frame is copied first because the composite adds on top of it; in the other order the
    // copy would wipe out the glow.
    KemraEngine::Graphics::Blit(source, destination);
    Composite(written, destination);
    // Released only now, since Composite still reads one of the two.
    RenderTexture::ReleaseTemporary(a);
    RenderTexture::ReleaseTemporary(b);
}

void BloomThresholdEffect::Downsample(RenderTexture* source, RenderTexture* target)
{
    // An assigned downsampleShader takes precedence over the text built here. The material is
    // kept, so assigning another shader shows only after OnDisable has dropped it.
    if (downsampleMaterial == nullptr)
        downsampleMaterial = downsampleShader ? Material::New(downsampleShader.Get())
                                              : MaterialFromText(Text(DownsampleText().c_str()));
    downsampleMaterial->set_hideFlags(static_cast<KemraEngine::HideFlags>(kHideFlags));
    downsampleMaterial->SetFloat(Text(kThresholdProperty), bloomThreshold);
    downsampleMaterial->SetColor(Text(kColorProperty),
        KemraEngine::Color{glowTint.r, glowTint.g, glowTint.b, glowTint.a * 0.25f});
    KemraEngine::Graphics::BlitMaterial(source, target, downsampleMaterial);
}

void BloomThresholdEffect::FourTapCone(RenderTexture* source, RenderTexture* target, int32_t iteration)
{
    // Drawn by hand rather than with a blit so that each corner can carry four coordinate sets.
    // The target and _MainTex therefore have to be set here.
    RenderTexture::set_active(target);
    blurMaterial->SetTexture(Text(kMainTexture), source);
    const float offsetX = TapOffset(blurSpread, iteration, source->get_width());
    const float offsetY = TapOffset(blurSpread, iteration, source->get_height());
    // The matrix is saved and restored around the quads, so the orthographic view does not carry
    // over into later drawing.
    KemraEngine::GL::PushMatrix();
    KemraEngine::GL::LoadOrtho();
    for (int32_t pass = 0; pass < blurMaterial->get_passCount(); ++pass)
    {
        blurMaterial->SetPass(pass);
        DrawQuad(target, offsetX, offsetY);
    }
    KemraEngine::GL::PopMatrix();
}

void BloomThresholdEffect::DrawQuad(RenderTexture* target, float offsetX, float offsetY)
{
    float bu = 0.0f;
    float bv = 0.0f;
    // The quad's coordinates shift by a share of the target's texel offset; without a target they
    // stay unshifted.
    if (target != nullptr)
    {
        const KemraEngine::Vector2 texel = target->GetTexelOffset();
        bu = texel.x * kTexelOffsetShare;
        bv = texel.y * kTexelOffsetShare;
    }
    FullScreenQuad(bu, bv, offsetX, offsetY, true);
}

void BloomThresholdEffect::Composite(RenderTexture* source, RenderTexture* destination)
{
    compositeMaterial->SetColor(Text(kColorProperty), KemraEngine::Color{1.0f, 1.0f, 1.0f, CompositeAlpha()});
    KemraEngine::Graphics::BlitMaterial(source, destination, compositeMaterial);
}

void BloomThresholdEffect::DestroyMaterial(Material*& material, bool withShader)
{
    if (material == nullptr)
        return;
    // The shader is reached through its material, so it has to go first.
    if (withShader)
        if (KemraEngine::Shader* shader = material->get_shader())
            KemraEngine::Object::DestroyNow(shader);
    KemraEngine::Object::DestroyNow(material);
    // The pointer is passed by reference, and null is the sign for the next render to make the
    // material again.
    material = nullptr;
}

void BloomThresholdEffect::OnDisable()
{
    DestroyMaterial(compositeMaterial, true);
    DestroyMaterial(blurMaterial, true);
    // The shader is spared here because it may be the assigned downsampleShader, which this
    // component did not make.
    DestroyMaterial(downsampleMaterial, false);
}

void ColorBoostQuad::DrawBoost()
{
    if (boostMaterial == nullptr)
    {
        static covane::Class* materialClass = covane::ClassFromFullName(Material::kScriptTypeName);
        boostMaterial = static_cast<Material*>(covane::NewObject(materialClass));
        boostMaterial->ConstructWithString(Text(BoostText().c_str()));
    }
    // Each of the two passes adds boostIntensity: at 0.15 a channel of 0.2 becomes 0.35 and then
    // 0.5. Setting the colour on every draw picks up changes to the field.
    boostMaterial->SetColor(Text(kColorProperty), KemraEngine::Color{boostIntensity, boostIntensity, boostIntensity, 1.0f});
    boostMaterial->SetPass(0);
    KemraEngine::GL::PushMatrix();
    KemraEngine::GL::LoadOrtho();
    // One coordinate set is enough, as the boost shader reads no texture.
    FullScreenQuad(0.0f, 0.0f, 0.0f, 0.0f, false);
    boostMaterial->SetPass(1);
    FullScreenQuad(0.0f, 0.0f, 0.0f, 0.0f, false);
    KemraEngine::GL::PopMatrix();
}

namespace
{
using namespace covane;

constexpr FieldDef kBloomFields[] = {
    COVANE_FIELD(BloomThresholdEffect, bloomThreshold, kFieldPublic),
    COVANE_FIELD(BloomThresholdEffect, glowIntensity, kFieldPublic),
    COVANE_FIELD(BloomThresholdEffect, blurIterations, kFieldPublic),
    COVANE_FIELD(BloomThresholdEffect, blurSpread, kFieldPublic),
    COVANE_FIELD(BloomThresholdEffect, glowTint, kFieldPublic),
    COVANE_FIELD(BloomThresholdEffect, downsampleShader, kFieldPublic),
    COVANE_FIELD(BloomThresholdEffect, downsampleMaterial, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(BloomThresholdEffect, compositeShaderText, kFieldPrivate),
    COVANE_STATIC_FIELD(BloomThresholdEffect, blurShaderText, kFieldPrivate),
    COVANE_STATIC_FIELD(BloomThresholdEffect, compositeMaterial, kFieldPrivate),
    COVANE_STATIC_FIELD(BloomThresholdEffect, blurMaterial, kFieldPrivate),
};
// The engine finds its image message by the name OnRenderImage, so that row name must stay even if
// the C++ member is renamed.
constexpr MethodDef kBloomMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &BloomThresholdEffect::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("OnRenderImage", &BloomThresholdEffect::RenderImage, kMethodPrivate),
    COVANE_METHOD(BloomThresholdEffect, RenderImageUnclamped, kMethodPublic),
    COVANE_METHOD(BloomThresholdEffect, Downsample, kMethodPublic),
    COVANE_METHOD(BloomThresholdEffect, FourTapCone, kMethodPublic),
    COVANE_METHOD(BloomThresholdEffect, DrawQuad, kMethodPublic),
    COVANE_METHOD(BloomThresholdEffect, Composite, kMethodPublic),
    COVANE_METHOD(BloomThresholdEffect, OnDisable, kMethodPrivate),
    COVANE_METHOD(BloomThresholdEffect, DisableEffect, kMethodPublic),
};
KEMRA_GAME_CLASS(BloomThresholdEffectClass, With(Game::DeclareGameClass("BloomThresholdEffect",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(BloomThresholdEffect)), kBloomFields,
    kBloomMethods))

constexpr FieldDef kBoostFields[] = {
    COVANE_FIELD(ColorBoostQuad, boostIntensity, kFieldPublic),
    COVANE_STATIC_FIELD(ColorBoostQuad, boostMaterial, kFieldPrivate),
};
// Registered as OnPostRender, so the boost is drawn after the camera has rendered and lands on the
// finished picture.
constexpr MethodDef kBoostMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ColorBoostQuad::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("OnPostRender", &ColorBoostQuad::DrawBoost, kMethodPrivate),
};
KEMRA_GAME_CLASS(ColorBoostQuadClass, With(Game::DeclareGameClass("ColorBoostQuad", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(ColorBoostQuad)), kBoostFields, kBoostMethods))
}

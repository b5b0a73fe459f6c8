/*
 * Gives simple image effects a material made on demand, and offers blits for drawing with one.
 * Start tests the device and the shader and turns the component off when either fails;
 * get_material can then be asked for while drawing, and OnDisable destroys what it made. The
 * utility functions hold no state of their own, but the rotated one leaves its properties set on
 * the caller's material. The tables at the end register both types with the script runtime.
 */
#include "Game/Effects/ShaderEffectBase.h"

#include "Game/Effects/EffectSupport.h"
#include "ScriptAPI/core/SystemInfo.h"
#include "ScriptAPI/rendering/Graphics.h"

using KemraEngine::Material;

Material* ShaderEffectBase::get_material()
{
    // The field goes in as the slot to fill, so a later call finds the material made earlier and
    // OnDisable has a single place to destroy.
    return Game::Effects::EnsureMaterial(createdMaterial, effectShader.Get(), Game::Effects::kHiddenNotSaved);
}

void ShaderEffectBase::Start()
{
    if (!KemraEngine::SystemInfo::get_supportsImageEffects() || !Game::Effects::Supported(effectShader.Get()))
        set_enabled(false);
}

void ShaderEffectBase::OnDisable() { Game::Effects::DestroyKept(createdMaterial); }

void EffectBlitUtility::DrawRotatedDistortion(Material* material, KemraEngine::Texture* source,
    KemraEngine::RenderTexture* destination, float angle, KemraEngine::Vector2 center, KemraEngine::Vector2 radius)
{
    using namespace Game::Effects;
    // A negative texel height marks the upside-down case. Both changes must come before the matrix
    // and vector are built from them: a centre at y 0.3 turned by 50 degrees is sent as y 0.7 and
    // -50. A null source skips the test.
    if (source != nullptr && source->get_texelSize().y < 0.0f)
    {
        center.y = 1.0f - center.y;
        angle = -angle;
    }
    const KemraEngine::Matrix4x4 rotation = KemraEngine::Matrix4x4::TRS(KemraEngine::Vector3(0.0f, 0.0f, 0.0f),
        KemraEngine::Quaternion::Euler(0.0f, 0.0f, angle), KemraEngine::Vector3(1.0f, 1.0f, 1.0f));
    material->SetMatrix(Property(kRotationMatrix), rotation);
    material->SetVector(Property(kCenterRadius), KemraEngine::Vector4(center.x, center.y, radius.x, radius.y));
    // Euler above takes degrees, but this property gets radians: 90 becomes about 1.5708.
    material->SetFloat(Property(kAngle), angle * 0.017453292f);
    KemraEngine::Graphics::BlitMaterial(source, destination, material);
}

void EffectBlitUtility::CopyBlit(KemraEngine::Texture* source, KemraEngine::RenderTexture* destination)
{
    KemraEngine::Graphics::Blit(source, destination);
}

void EffectBlitUtility::MaterialBlit(Material* material, KemraEngine::Texture* source,
    KemraEngine::RenderTexture* destination)
{
    KemraEngine::Graphics::BlitMaterial(source, destination, material);
}

namespace
{
using namespace covane;

// Only the shader is serialized; the material is rebuilt from it.
constexpr FieldDef kBaseFields[] = {
    COVANE_FIELD(ShaderEffectBase, effectShader, kFieldPublic),
    COVANE_FIELD(ShaderEffectBase, createdMaterial, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kBaseMethods[] = {
    COVANE_METHOD(ShaderEffectBase, get_material, kMethodPublic),
    COVANE_METHOD(ShaderEffectBase, Start, kMethodPublic),
    COVANE_METHOD(ShaderEffectBase, OnDisable, kMethodPublic),
};
KEMRA_GAME_CLASS(ShaderEffectBaseClass, With(Game::DeclareGameClass("ShaderEffectBase", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(ShaderEffectBase)), kBaseFields, kBaseMethods))

constexpr MethodDef kUtilityMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &EffectBlitUtility::Construct, kMethodPublic),
    COVANE_METHOD(EffectBlitUtility, DrawRotatedDistortion, kMethodPublic | kMethodStatic),
    COVANE_METHOD(EffectBlitUtility, CopyBlit, kMethodPublic | kMethodStatic),
    COVANE_METHOD(EffectBlitUtility, MaterialBlit, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(EffectBlitUtilityClass, WithMethods(Game::DeclareGameClass("EffectBlitUtility", "System.Object",
    kTypePublic, sizeof(EffectBlitUtility)), kUtilityMethods))
}

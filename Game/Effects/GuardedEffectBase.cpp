/*
 * Decides whether an image effect can run on the current device and supplies the materials it
 * draws with. An effect's PrepareResources runs the hardware check first, because that check sets
 * effectSupported back to true; the material requests after it can then only lower the flag.
 * DisableUnsupported is the common end of a failed check, and the render reads effectSupported to
 * choose between drawing and copying. Start reaches the effect's own PrepareResources through the
 * script class, since the C++ method is not virtual. The tables at the end register the class for
 * that lookup.
 */
#include "Game/Effects/GuardedEffectBase.h"

#include <string>

#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/GameObject.h"

using KemraEngine::Material;
using KemraEngine::RenderTextureFormat;
using KemraEngine::Shader;
using KemraEngine::SystemInfo;

namespace
{
void Log(const std::string& text) { KemraEngine::Debug::Log(Effects::Text(text.c_str())); }
void Warn(const std::string& text) { KemraEngine::Debug::LogWarningMessage(Effects::Text(text.c_str())); }
void Error(const std::string& text) { KemraEngine::Debug::LogErrorMessage(Effects::Text(text.c_str())); }

std::string ShaderName(Shader* shader)
{
    covane::String* name = shader->get_name();
    return covane::StringToUTF8(name);
}

Material* NewHiddenMaterial(Shader* shader)
{
    Material* material = Material::New(shader);
    Effects::SetHidden(material);
    return material;
}

// The liveness test comes first so that get_shader is not called on a material that fails it. A
// shader exchanged at run time fails the comparison, and the callers then make a new material.
bool IsShaderOf(Material* material, Shader* shader)
{
    return Game::IsLive(material) && KemraEngine::Object::op_Equality(material->get_shader(), shader);
}
}

void GuardedEffectBase::Construct()
{
    hdrSupported = true;
    effectSupported = true;
}

// Reads the object's runtime class, so a message from base code names the derived effect.
const char* GuardedEffectBase::EffectName() const { return m_Class->name; }

KemraEngine::Camera* GuardedEffectBase::OwnCamera() { return GetComponent<KemraEngine::Camera>(); }

Material* GuardedEffectBase::EnsureMaterial(Shader* shader, Material* material)
{
    if (!Game::IsLive(shader))
    {
        Log(std::string("Missing shader in ") + EffectName());
        set_enabled(false);
        return nullptr;
    }
    const bool supported = shader->get_isSupported();
    if (supported && IsShaderOf(material, shader))
        return material;
    if (!supported)
    {
        DisableUnsupported();
        Error("The shader " + ShaderName(shader) + " on effect " + EffectName() +
            " is not supported on this platform!");
        return nullptr;
    }
    return NewHiddenMaterial(shader);
}

// An unsupported shader gives null and changes no flag, so an effect with several alternative
// shaders loses one of them and keeps the rest.
Material* GuardedEffectBase::MakeMaterial(Shader* shader, Material* material)
{
    if (!Game::IsLive(shader))
    {
        Log(std::string("Missing shader in ") + EffectName());
        return nullptr;
    }
    const bool supported = shader->get_isSupported();
    if (supported && IsShaderOf(material, shader))
        return material;
    return supported ? NewHiddenMaterial(shader) : nullptr;
}

bool GuardedEffectBase::PrepareResources()
{
    Warn(std::string("CheckResources () for ") + EffectName() + " should be overwritten.");
    return effectSupported;
}

// The lookup by name and parameter count runs once and is kept for later calls. When the object's
// class has no override the base version is called directly; otherwise the script call returns a
// boxed bool, which is unboxed here.
bool GuardedEffectBase::CallPrepareResources()
{
    static const covane::Method* declared = Game::FindScriptMethod(kScriptTypeName, "PrepareResources", 0);
    Game::VirtualCache cache;
    if (Game::ResolveVirtual(this, declared, cache) == declared)
        return PrepareResources();
    return *static_cast<bool*>(covane::UnboxValue(Game::CallVirtual(this, declared, nullptr)));
}

// Recomputes both flags at each call, so a failure from an earlier call does not carry over.
// Without the ARGBHalf format only hdrSupported drops; the effect itself stays supported.
bool GuardedEffectBase::CheckHardware(bool needDepth)
{
    effectSupported = true;
    hdrSupported = SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat::ARGBHalf);
    if (!SystemInfo::get_supportsImageEffects() || !SystemInfo::get_supportsRenderTextures())
    {
        DisableUnsupported();
        return false;
    }
    if (needDepth)
    {
        if (!SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat::Depth))
        {
            DisableUnsupported();
            return false;
        }
        RequestDepthTexture();
    }
    return true;
}

void GuardedEffectBase::RequestDepthTexture()
{
    KemraEngine::Camera* camera = OwnCamera();
    const int32_t mode = static_cast<int32_t>(camera->get_depthTextureMode());
    camera->set_depthTextureMode(
        static_cast<KemraEngine::DepthTextureMode>(mode | static_cast<int32_t>(KemraEngine::DepthTextureMode::Depth)));
}

// The basic check must come first, since it is what fills hdrSupported.
bool GuardedEffectBase::CheckHardwareWithHdr(bool needDepth, bool needHdr)
{
    if (!CheckHardware(needDepth))
        return false;
    if (needHdr && !hdrSupported)
    {
        DisableUnsupported();
        return false;
    }
    return true;
}

void GuardedEffectBase::WarnAutoDisabled()
{
    Warn(std::string("The image effect ") + EffectName() +
        " has been disabled as it's not supported on the current platform.");
}

bool GuardedEffectBase::ReportShader(Shader* shader)
{
    Log("The shader " + ShaderName(shader) + " on effect " + EffectName() + " is checked for support.");
    if (!shader->get_isSupported())
        DisableUnsupported();
    return false;
}

// Both steps are needed: clearing enabled does not stop a render already in progress, which tests
// effectSupported instead.
void GuardedEffectBase::DisableUnsupported()
{
    set_enabled(false);
    effectSupported = false;
}

namespace
{
using namespace covane;

constexpr FieldDef kBaseFields[] = {
    COVANE_FIELD(GuardedEffectBase, hdrSupported, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(GuardedEffectBase, effectSupported, kFieldPrivate | kFieldNotSerialized),
};
// Three rows share the script name CheckHardware and differ by parameter count: none, one and two.
// PrepareResources carries the virtual flag so that an effect's own row can override it.
constexpr MethodDef kBaseMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &GuardedEffectBase::Construct, kMethodPublic),
    COVANE_METHOD(GuardedEffectBase, EnsureMaterial, kMethodPublic),
    COVANE_METHOD(GuardedEffectBase, MakeMaterial, kMethodPublic),
    COVANE_METHOD(GuardedEffectBase, OnEnable, kMethodPrivate),
    COVANE_METHOD_NAMED("CheckHardware", &GuardedEffectBase::CheckHardwareBasic, kMethodPublic),
    COVANE_METHOD(GuardedEffectBase, PrepareResources, kEffectOverride),
    COVANE_METHOD(GuardedEffectBase, Start, kMethodPrivate),
    COVANE_METHOD(GuardedEffectBase, CheckHardware, kMethodPublic),
    COVANE_METHOD_NAMED("CheckHardware", &GuardedEffectBase::CheckHardwareWithHdr, kMethodPublic),
    COVANE_METHOD(GuardedEffectBase, WarnAutoDisabled, kMethodPublic),
    COVANE_METHOD(GuardedEffectBase, ReportShader, kMethodPublic),
    COVANE_METHOD(GuardedEffectBase, DisableUnsupported, kMethodPublic),
    COVANE_METHOD(GuardedEffectBase, DrawEdgeFrame, kMethodPublic),
    COVANE_METHOD(GuardedEffectBase, Main, kMethodPublic),
};
KEMRA_GAME_CLASS(GuardedEffectBaseClass, With(Game::DeclareGameClass("GuardedEffectBase", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(GuardedEffectBase)), kBaseFields, kBaseMethods))
}

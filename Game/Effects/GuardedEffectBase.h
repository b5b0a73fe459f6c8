#pragma once

#include "Game/Effects/EffectDrawing.h"

// The base of the second group of image effects: the device and shader
// checks, and the materials made from serialized shaders, in one place. An
// effect overrides PrepareResources (a hardware check, its materials, the
// warning when it ended unsupported) and calls it first in every render; an
// unsupported effect disables itself and the picture passes unchanged.
struct GuardedEffectBase : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "GuardedEffectBase";

    bool hdrSupported;
    bool effectSupported;

    void Construct();
    // The material for `shader`: `material` when it is still its shader's;
    // null (and the effect disabled) when the shader is missing or not
    // supported here.
    KemraEngine::Material* EnsureMaterial(KemraEngine::Shader* shader, KemraEngine::Material* material);
    // The same for an effect that tests support itself: it stays enabled.
    KemraEngine::Material* MakeMaterial(KemraEngine::Shader* shader, KemraEngine::Material* material);
    void OnEnable() { effectSupported = true; }
    bool CheckHardwareBasic() { return CheckHardware(false); }
    // The base's own version: every effect supplies its own.
    bool PrepareResources();
    void Start() { CallPrepareResources(); }
    bool CheckHardware(bool needDepth);
    bool CheckHardwareWithHdr(bool needDepth, bool needHdr);
    void WarnAutoDisabled();
    bool ReportShader(KemraEngine::Shader* shader);
    void DisableUnsupported();
    void DrawEdgeFrame(KemraEngine::RenderTexture* destination, KemraEngine::Material* material)
    {
        Effects::DrawEdgeFrame(destination, material);
    }
    void Main() {}

    // PrepareResources through the object's script class: the effect's own
    // override runs.
    bool CallPrepareResources();
    // Sets the depth bit of the camera's depth-texture mode, keeping the others.
    void RequestDepthTexture();
    // The camera the effect sits on.
    KemraEngine::Camera* OwnCamera();
    // The effect's class name, as its messages name it.
    const char* EffectName() const;
};

// The method rows of the base's virtual operations, for the effects' own
// tables: an override names itself with this flag.
constexpr uint32_t kEffectOverride = covane::kMethodPublic | covane::kMethodVirtual;

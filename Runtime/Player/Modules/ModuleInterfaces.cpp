/*
 * Backs the module accessors with one atomic slot per interface and generates each getter and
 * setter pair from a single macro. A setter replaces whatever its slot held, and passing null
 * withdraws the module. A getter loads the slot afresh on each call, so a caller should keep the
 * answer in a local between testing and using it.
 */
#include "Runtime/Player/Modules/ModuleInterfaces.h"

#include <atomic>

namespace
{
// Constant-initialised to null, so a setter called from another file's static constructor is not
// overwritten later.
std::atomic<IAnimation*> s_Animation{nullptr};
std::atomic<IAnimationStateNetworkProvider*> s_AnimationStateNetworkProvider{nullptr};
std::atomic<IEnlighten*> s_Enlighten{nullptr};
std::atomic<IIMGUI*> s_IMGUI{nullptr};
std::atomic<IPhysics*> s_Physics{nullptr};
std::atomic<IRaycast*> s_Raycast{nullptr};
std::atomic<IAudio*> s_Audio{nullptr};
std::atomic<IParticleSystem*> s_ParticleSystem{nullptr};
std::atomic<TextRendering::ITextRendering*> s_TextRendering{nullptr};
}

// Type and Name are separate because a qualified type cannot be pasted into a function name:
// TextRendering::ITextRendering needs the plain ITextRendering to form GetITextRendering.
#define KEMRA_MODULE_INTERFACE(Type, Name, Slot)                                 \
    Type* Get##Name() { return Slot.load(std::memory_order_acquire); }           \
    void Set##Name(Type* module) { Slot.store(module, std::memory_order_release); }

KEMRA_MODULE_INTERFACE(IAnimation, IAnimation, s_Animation)
KEMRA_MODULE_INTERFACE(IAnimationStateNetworkProvider, IAnimationStateNetworkProvider, s_AnimationStateNetworkProvider)
KEMRA_MODULE_INTERFACE(IEnlighten, IEnlighten, s_Enlighten)
KEMRA_MODULE_INTERFACE(IIMGUI, IIMGUI, s_IMGUI)
KEMRA_MODULE_INTERFACE(IPhysics, IPhysics, s_Physics)
KEMRA_MODULE_INTERFACE(IRaycast, IRaycast, s_Raycast)
KEMRA_MODULE_INTERFACE(IAudio, IAudio, s_Audio)
KEMRA_MODULE_INTERFACE(IParticleSystem, IParticleSystem, s_ParticleSystem)
KEMRA_MODULE_INTERFACE(TextRendering::ITextRendering, ITextRendering, s_TextRendering)

#undef KEMRA_MODULE_INTERFACE

IPhysics2D* GetIPhysics2D()
{
    // No slot or setter stands behind this getter or the five below.
    return nullptr;
}

IOptionalPauseModule* GetOptionalPauseModule()
{
    return nullptr;
}

IOptionalSceneModule* GetOptionalSceneModule()
{
    return nullptr;
}

IOptionalCullingModule* GetOptionalCullingModule()
{
    return nullptr;
}

IOptionalFrameTimingModule* GetOptionalFrameTimingModule()
{
    return nullptr;
}

IVRDevice* GetIVRDevice()
{
    return nullptr;
}

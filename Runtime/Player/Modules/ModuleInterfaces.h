#pragma once

// The module interface registry: one pointer per optional module's interface
// object. A module publishes its object with the setter when it is created;
// core code asks the getter and skips the module's work when it answers null.
// Nothing is owned here: each module frees its own object.
//
// Thread safety: setters run on the main thread during start-up (and the text
// module's destruction); getters may be asked from any thread. The pointers
// are atomics, stored with release and read with acquire, so a reader that
// sees a pointer sees the object it points to.

class IAnimation;
class IAnimationStateNetworkProvider;
class IAudio;
class IEnlighten;
class IIMGUI;
class IParticleSystem;
class IPhysics;
class IPhysics2D;
class IRaycast;
class IOptionalPauseModule;
class IOptionalSceneModule;
class IOptionalCullingModule;
class IOptionalFrameTimingModule;
class IVRDevice;
namespace TextRendering
{
class ITextRendering;
}

IAnimation* GetIAnimation();
void SetIAnimation(IAnimation* module);
IAnimationStateNetworkProvider* GetIAnimationStateNetworkProvider();
void SetIAnimationStateNetworkProvider(IAnimationStateNetworkProvider* module);
IEnlighten* GetIEnlighten();
void SetIEnlighten(IEnlighten* module);
IIMGUI* GetIIMGUI();
void SetIIMGUI(IIMGUI* module);
IPhysics* GetIPhysics();
void SetIPhysics(IPhysics* module);
IRaycast* GetIRaycast();
void SetIRaycast(IRaycast* module);
IAudio* GetIAudio();
void SetIAudio(IAudio* module);
IParticleSystem* GetIParticleSystem();
void SetIParticleSystem(IParticleSystem* module);
TextRendering::ITextRendering* GetITextRendering();
void SetITextRendering(TextRendering::ITextRendering* module);

// Modules this system never has: always null, so every caller takes its path
// for a missing module (audio follows the pause state, the player loop times
// its own frames, rendering is mono, ...).
IPhysics2D* GetIPhysics2D();
IOptionalPauseModule* GetOptionalPauseModule();
IOptionalSceneModule* GetOptionalSceneModule();
IOptionalCullingModule* GetOptionalCullingModule();
IOptionalFrameTimingModule* GetOptionalFrameTimingModule();
IVRDevice* GetIVRDevice();

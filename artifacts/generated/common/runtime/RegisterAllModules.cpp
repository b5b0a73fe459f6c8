// Generated module list: the registration of every optional module in this
// build, in the engine's fixed order (animation, audio, particle system,
// legacy particles, physics, immediate-mode GUI, text rendering, tree wind,
// procedural materials, global illumination).
// A module that is not part of the build has no row.
#include "artifacts/generated/common/runtime/RegisterAllModules.h"

#include "Runtime/Animation/KinetraAnimation.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Particles/LegacyParticles.h"
#include "Runtime/Particles/ParticlesModule.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Substance/SubstanceModule.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/TreeWind/TreeWindManager.h"

#define KEMRA_MODULE_LIST(X) \
    X(Audio)                 \
    X(ParticleSystem)        \
    X(LegacyParticles)       \
    X(Physics)               \
    X(IMGUI)                 \
    X(TextRendering)         \
    X(TreeWind)              \
    X(Substance)             \
    X(GlobalIllumination)

void RegisterAllModules()
{
    // Animation comes first in the engine's order.
    RegisterAnimationModule();
#define KEMRA_REGISTER_MODULE(name) RegisterModule_##name();
    KEMRA_MODULE_LIST(KEMRA_REGISTER_MODULE)
#undef KEMRA_REGISTER_MODULE
}

/*
 * Follows the process-wide callback lists through one start and one shutdown. The test registers a
 * function that appends two modules to the generated ones, runs InitializeModules and then
 * CleanupModules, and checks list positions, the module interfaces and a trace string written by
 * the callbacks. It is a single test because registrations run only once on these shared lists.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animation/KinetraAnimation.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Particles/LegacyParticles.h"
#include "Runtime/Particles/ParticlesModule.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Player/Modules/EngineModuleCallbacks.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "artifacts/generated/common/runtime/RegisterAllModules.h"

namespace
{
// Emptied between start and shutdown so that each phase is compared alone.
std::string s_Trace;
int s_RegistrationRuns = 0;

void CreateA() { s_Trace += "createA "; }
void CreateB() { s_Trace += "createB "; }
// Reports whether the text module is already gone. That module sits at index 6 and this one at
// index 8, so the plain "destroyA " shows cleanup running forwards through the list.
void DestroyA() { s_Trace += GetITextRendering() == nullptr ? "destroyA " : "destroyA-before-text "; }
void DestroyB() { s_Trace += "destroyB "; }
void Empty() {}

// Joins two more modules after the generated list, as a registration does.
void AddTestModules(EngineModuleCallbacks& callbacks)
{
    ++s_RegistrationRuns;
    callbacks.initialize.Register(CreateA);
    callbacks.hooks.Register(Empty);
    callbacks.cleanup.Register(DestroyA);
    callbacks.initialize.Register(CreateB);
    callbacks.hooks.Register(Empty);
    callbacks.cleanup.Register(DestroyB);
}
}

TEST(EngineModuleCallbacksTests, RegistrationsRunOnceAndEveryListRunsInRegistrationOrder)
{
    EngineModuleCallbacks& callbacks = GetEngineModuleCallbacks();
    // Holds only if nothing earlier in the process has initialized the modules.
    ASSERT_FALSE(callbacks.registrationsRan);
    callbacks.registrations.Register(AddTestModules);

    InitializeModules(&RegisterAllModules);
    EXPECT_TRUE(callbacks.registrationsRan);
    EXPECT_EQ(1, s_RegistrationRuns);
    // The generated list holds the eight modules of this build, animation
    // first, then in the engine's order: audio, particle system, legacy
    // particles, physics, immediate-mode GUI, text, procedural materials.
    ASSERT_EQ(10, callbacks.initialize.Count());
    // Create and destroy functions of one module share an index across the lists.
    EXPECT_EQ(&KinetraAnimation::Create, callbacks.initialize[0]);
    EXPECT_EQ(&KinetraAnimation::Destroy, callbacks.cleanup[0]);
    EXPECT_EQ(RegisterParticlesModule, callbacks.initialize[2]);
    EXPECT_EQ(UnregisterParticlesModule, callbacks.cleanup[2]);
    EXPECT_EQ(&LegacyParticles::Create, callbacks.initialize[3]);
    EXPECT_EQ(CreatePhysicsModule, callbacks.initialize[4]);
    EXPECT_EQ(DestroyPhysicsModule, callbacks.cleanup[4]);
    EXPECT_EQ(CreateIMGUIModule, callbacks.initialize[5]);
    EXPECT_EQ(DestroyIMGUIModule, callbacks.cleanup[5]);
    EXPECT_EQ(RegisterTextRenderingModule, callbacks.initialize[6]);
    EXPECT_EQ(UnregisterTextRenderingModule, callbacks.cleanup[6]);
    EXPECT_EQ(10, callbacks.hooks.Count());
    EXPECT_NE(nullptr, GetIPhysics());
    EXPECT_NE(nullptr, GetIParticleSystem());
    EXPECT_NE(nullptr, GetIAnimation());
    EXPECT_NE(nullptr, GetIAudio());
    EXPECT_NE(nullptr, GetITextRendering());
    EXPECT_NE(nullptr, GetIIMGUI());
    EXPECT_EQ("createA createB ", s_Trace);

    s_Trace.clear();
    CleanupModules(&RegisterAllModules);
    // CleanupModules is handed the same registration function but does not run it again, and the
    // lists keep their ten entries.
    EXPECT_EQ(1, s_RegistrationRuns);
    EXPECT_EQ(10, callbacks.initialize.Count());
    EXPECT_EQ(10, callbacks.cleanup.Count());
    EXPECT_EQ(nullptr, GetIPhysics());
    EXPECT_EQ(nullptr, GetIAnimation());
    EXPECT_EQ(nullptr, GetIAudio());
    EXPECT_EQ(nullptr, GetIParticleSystem());
    EXPECT_EQ(nullptr, GetITextRendering());
    EXPECT_EQ(nullptr, GetIIMGUI());
    EXPECT_EQ("destroyA destroyB ", s_Trace);
}

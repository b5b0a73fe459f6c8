/*
 * Checks the process-wide module getters: they answer null until a setter publishes a module, and
 * null again once the setter is given null. No test here leaves a module set behind it, so the
 * null checks hold in whatever order these tests run.
 */
#include <gtest/gtest.h>

#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Tests/Runtime/Player/NullAudio.h"

TEST(ModuleInterfacesTests, GettersWithoutASetterAlwaysAnswerNull)
{
    EXPECT_EQ(nullptr, GetIPhysics2D());
    EXPECT_EQ(nullptr, GetOptionalPauseModule());
    EXPECT_EQ(nullptr, GetOptionalSceneModule());
    EXPECT_EQ(nullptr, GetOptionalCullingModule());
    EXPECT_EQ(nullptr, GetOptionalFrameTimingModule());
    EXPECT_EQ(nullptr, GetIVRDevice());
}

TEST(ModuleInterfacesTests, NoModuleIsPublishedUntilItsSetterRuns)
{
    EXPECT_EQ(nullptr, GetIAnimation());
    EXPECT_EQ(nullptr, GetIAnimationStateNetworkProvider());
    EXPECT_EQ(nullptr, GetIEnlighten());
    EXPECT_EQ(nullptr, GetIIMGUI());
    EXPECT_EQ(nullptr, GetIPhysics());
    EXPECT_EQ(nullptr, GetIRaycast());
    EXPECT_EQ(nullptr, GetIAudio());
    EXPECT_EQ(nullptr, GetIParticleSystem());
}

TEST(ModuleInterfacesTests, ASetterPublishesUntilReplaced)
{
    NullAudio audio;
    SetIAudio(&audio);
    EXPECT_EQ(&audio, GetIAudio());
    EXPECT_EQ(nullptr, GetIPhysics());
    // Unpublish before the local audio goes out of scope; the getter hands back its address.
    SetIAudio(nullptr);
    EXPECT_EQ(nullptr, GetIAudio());
}

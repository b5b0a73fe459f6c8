/*
 * Checks how particles get their first values and how gravity then changes their velocity. Start
 * takes a batch and appends the particles that are still alive at their age, while StartWithMatrix
 * fills entries that already exist from a given index on. Both draw from the module's own
 * generator, so the tests seed it and follow the same words in a second one. The remaining tests
 * read stored data back and check its limits and the conversion from version 1.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Searched for in the captured log, so it has to match the logged text word for word.
const char kGravityWarning[] =
    "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value for "
    "gravity. Disable stripping in Player Settings to fix this.";

// Default settings and state for one test. The identity matrix leaves positions and directions as
// the module produces them.
struct StartSetup
{
    ParticleSystemReadOnlySettings settings;
    ParticleSystemPlaybackState state;
    ParticleArrays particles;
    Matrix4x4f identity = Matrix4x4f::Identity();
};

// Version-1 initial-module data: the inherited velocity still lived here.
struct Version1Initial
{
    static const char* GetTypeString() { return "InitialModule"; }
    // Stored as off on purpose: the module must be on after reading.
    bool enabled = false;
    float inheritVelocity = 0.75f;
    int maxNumParticles = 40;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(inheritVelocity, "inheritVelocity");
        transfer.Transfer(maxNumParticles, "maxNumParticles");
    }
};
}

TEST(InitialModuleTests, AGravityModifierOfZeroLeavesVelocitiesAlone)
{
    StartSetup s;
    InitialModule initial;
    s.particles.Resize(2);
    s.particles.velocity[0] = s.particles.velocity[1] = Vector3f(1.0f, 2.0f, 3.0f);
    s.particles.animatedVelocity[0] = s.particles.animatedVelocity[1] = Vector3f(4.0f, 4.0f, 4.0f);
    LogCapture capture;
    initial.Update(s.settings, s.state, s.particles, 0, 2, 0.5f, false);
    EXPECT_EQ(2.0f, s.particles.velocity[1].y);
    // The animated velocity is cleared even without gravity, while the lasting velocity is kept.
    EXPECT_EQ(0.0f, s.particles.animatedVelocity[1].x);
    EXPECT_EQ(0u, capture.CountContaining(kGravityWarning));
}

TEST(InitialModuleTests, WithoutPhysicsGravityIsTheDefaultAndWarnsOncePerProcess)
{
    StartSetup s;
    InitialModule initial;
    initial.SetGravityModifier(2.0f);
    s.particles.Resize(1);
    s.particles.velocity[0] = Vector3f(0.0f, 0.0f, 0.0f);
    LogCapture capture;
    initial.Update(s.settings, s.state, s.particles, 0, 1, 1.0f, false);
    // Modifier 2 times -9.81 over one second.
    EXPECT_FLOAT_EQ(-19.62f, s.particles.velocity[0].y);
    InitialModule other;
    other.SetGravityModifier(1.0f);
    other.Update(s.settings, s.state, s.particles, 0, 1, 1.0f, false);
    // An earlier test in the same process may already have used up the single warning, so zero is
    // accepted as well as one.
    EXPECT_LE(capture.CountContaining(kGravityWarning), 1u);
    const Vector3f gravity = other.GetGravity(s.settings, s.state);
    EXPECT_FLOAT_EQ(-9.81f, gravity.y);
}

TEST(InitialModuleTests, ABatchOfDeadParticlesStillSpendsFourWordsEach)
{
    StartSetup s;
    InitialModule initial;
    initial.GetRandom().SetSeed(5);
    ParticleEmissionBatch batch;
    batch.count = 3;
    // Older than the default lifetime of one second, so all three are dead on arrival and none is
    // stored.
    batch.baseAge = 2.0f;
    initial.Start(s.settings, s.state, s.particles, s.identity, batch);
    EXPECT_EQ(0u, s.particles.array_size());
    Rand expected(5);
    // Three particles at four words each. The dead ones spend their draws as well, so those after
    // them get the same values either way.
    for (int i = 0; i < 12; ++i)
        expected.Get();
    EXPECT_EQ(expected.w, initial.GetRandom().w);
}

TEST(InitialModuleTests, ABatchStartsLiveParticlesWithTheirDrawsAndAges)
{
    StartSetup s;
    InitialModule initial;
    initial.GetRandom().SetSeed(9);
    initial.GetColor().minMaxState = kMMGTwoColors;
    initial.GetColor().minColor = ColorRGBA32(0, 0, 0, 0);
    initial.GetColor().maxColor = ColorRGBA32(255, 255, 255, 255);
    ParticleEmissionBatch batch;
    batch.count = 2;
    batch.baseAge = 0.25f;
    batch.spacing = 0.1f;
    batch.spacedCount = 2;
    initial.Start(s.settings, s.state, s.particles, s.identity, batch);
    ASSERT_EQ(2u, s.particles.array_size());
    Rand expected(9);
    // The first particle's colour weight comes from word one and its seed from word five, so the
    // three words in between are skipped.
    const uint32_t w1 = expected.Get();
    expected.Get();
    expected.Get();
    expected.Get();
    const uint32_t seed = expected.Get();
    EXPECT_EQ(seed, s.particles.randomSeed[0]);
    // Eight bits of the word, from 0 to 255. The division by 256 rounds down: weight 128 gives
    // 127, and the largest weight gives 254, just short of the maximum colour.
    const int weight = (int)((w1 >> 15) & 0xFF);
    EXPECT_EQ(255 * weight / 256, s.particles.color[0].r);
    // With a lifetime of one second, 0.25 s is 25 percent. The second particle is one spacing of
    // 0.1 s older, which makes 35.
    EXPECT_FLOAT_EQ(25.0f, s.particles.agePercent[0]);
    EXPECT_FLOAT_EQ(35.0f, s.particles.agePercent[1]);
    EXPECT_EQ(1.0f, s.particles.invStartLifetime[0]);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), s.particles.velocity[0]);
}

TEST(InitialModuleTests, RandomizedRotationDirectionOneNegatesEveryParticle)
{
    StartSetup s;
    InitialModule initial;
    // At 1 the sign is turned for each particle whatever is drawn; sixteen of them make a lucky
    // pass unlikely.
    initial.SetRandomizeRotationDirection(1.0f);
    initial.GetRotationCurve().SetConstant(0.5f);
    s.particles.Resize(16);
    initial.StartWithMatrix(s.settings, s.state, s.particles, s.identity, 0, 0.0f);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(-0.5f, s.particles.rotation[i]) << i;
}

TEST(InitialModuleTests, AppendedParticlesWithoutLifetimeGetTheLargeInverse)
{
    StartSetup s;
    InitialModule initial;
    // Set directly and never passed through CheckConsistency, which would raise it. The inverse of
    // zero does not exist, so a large fixed value is expected in its place.
    initial.GetLifeTimeCurve().SetConstant(0.0f);
    // Stretches z by 4. The start velocity must still have length 1, so the scale may not reach
    // it.
    Matrix4x4f scaled = Matrix4x4f::Identity();
    scaled.Get(2, 2) = 4.0f;
    s.particles.Resize(1);
    initial.StartWithMatrix(s.settings, s.state, s.particles, scaled, 0, 0.0f);
    EXPECT_EQ(100000.0f, s.particles.invStartLifetime[0]);
    EXPECT_EQ(0.0f, s.particles.agePercent[0]);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), s.particles.velocity[0]);
}

TEST(InitialModuleTests, StoredValuesAreClampedAndTheModuleIsAlwaysOn)
{
    InitialModule stored;
    stored.SetEnabled(false);
    stored.GetLifeTimeCurve().SetConstant(0.0f);
    stored.SetMaxNumParticles(-5);
    stored.SetRandomizeRotationDirection(3.0f);
    std::vector<uint8_t> bytes = WriteBytes(stored);
    // The enabled flag is the first byte: data cannot switch the module off.
    bytes[0] = 0;
    InitialModule read;
    ReadBytes<StreamedReader>(bytes, read);
    read.CheckConsistency();
    EXPECT_TRUE(read.GetEnabled());
    // The lifetime is raised to a small positive minimum, the negative particle limit to 0, and
    // the direction share of 3 is cut to 1.
    EXPECT_EQ(0.05f, read.GetLifeTimeCurve().GetScalar());
    EXPECT_EQ(0, read.GetMaxNumParticles());
    EXPECT_EQ(1.0f, read.GetRandomizeRotationDirection());
}

TEST(InitialModuleTests, VersionOneDataKeepsItsInheritedVelocity)
{
    Version1Initial stored;
    TypeTree tree;
    GenerateRecordTree(stored, tree);
    const std::vector<uint8_t> bytes = WriteBytes(stored);
    InitialModule read;
    ReadWithTypeTree(tree, bytes, read);
    // Version 1 kept this value in the module's own data, so it is held for reading back after the
    // conversion.
    EXPECT_EQ(0.75f, read.GetLegacyInheritVelocity());
    EXPECT_EQ(40, read.GetMaxNumParticles());
    EXPECT_TRUE(read.GetEnabled());
}

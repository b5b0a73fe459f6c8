/*
 * Checks that a particle system's stored form survives being written and read back, and that
 * reading repairs out-of-range and older data. The usual path fills a source system, writes it to
 * bytes, reads those into a fresh system and compares its state or its rewritten bytes.
 * SetNonDefaults and ExpectNonDefaults are a pair: a value checked in the second must match what
 * the first sets. Version1ParticleSystem produces older data by writing a smaller layout with its
 * own type tree, which the tree-driven reader then maps onto the current component.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Serialize/Transfer/StreamedSwapReader.h"
#include "Tests/Runtime/Particles/ParticleSystemTestSupport.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"

namespace
{
class ParticleSystemTransferTests : public particletests::ParticleFixture
{
};

// Values away from every default, in the settings and the modules this
// system's own Parts hold, and every module's switch flipped.
void SetNonDefaults(ParticleSystem& system)
{
    ParticleSystemReadOnlySettings& settings = system.GetSettings();
    settings.lengthInSec = 3.5f;
    // The two constants differ so that a reader keeping just the lower one is noticed:
    // ExpectNonDefaults evaluates at (0, 1) and expects the upper 0.75.
    settings.startDelay.SetTwoConstants(0.25f, 0.75f);
    settings.speed = 1.5f;
    settings.randomSeed = 4242;
    settings.looping = false;
    settings.prewarm = true;
    settings.playOnAwake = false;
    settings.moveWithTransform = false;
    settings.scalingMode = 0;
    InitialModule& initial = system.GetInitialModule();
    initial.GetLifeTimeCurve().SetConstant(2.5f);
    initial.GetSpeedCurve().SetTwoConstants(1.0f, 4.0f);
    initial.GetSizeCurve().SetConstant(0.5f);
    initial.GetColor().maxColor = ColorRGBA32(10, 20, 30, 40);
    initial.SetGravityModifier(0.3f);
    initial.SetMaxNumParticles(321);
    initial.SetRotation3D(true);
    initial.SetRandomizeRotationDirection(0.5f);
    EmissionModule& emission = system.GetEmissionModule();
    emission.SetType(1);
    emission.GetRate().SetConstant(7.0f);
    emission.SetBurst(0, 0.5f, 3, 9);
    emission.SetBurst(1, 1.5f, 4, 4);
    emission.SetBurstCount(2);
    system.GetShapeModule().SetEnabled(false);
    system.GetEmissionModule().SetEnabled(false);
    system.GetSizeModule().SetEnabled(true);
    system.GetRotationModule().SetEnabled(true);
    system.GetColorModule().SetEnabled(true);
    system.GetUVModule().SetEnabled(true);
    system.GetVelocityModule().SetEnabled(true);
    system.GetInheritVelocityModule().SetEnabled(true);
    system.GetForceModule().SetEnabled(true);
    system.GetExternalForcesModule().SetEnabled(true);
    system.GetClampVelocityModule().SetEnabled(true);
    system.GetSizeBySpeedModule().SetEnabled(true);
    system.GetRotationBySpeedModule().SetEnabled(true);
    system.GetColorBySpeedModule().SetEnabled(true);
    system.GetCollisionModule().SetEnabled(true);
    system.GetSubModule().SetEnabled(true);
}

void ExpectNonDefaults(ParticleSystem& system)
{
    // Samples the settings and a few module values. The round-trip test also compares rewritten
    // bytes, which covers values not checked here, such as the gravity modifier.
    const ParticleSystemReadOnlySettings& settings = system.GetSettings();
    EXPECT_EQ(3.5f, settings.lengthInSec);
    EXPECT_EQ(0.75f, settings.startDelay.Evaluate(0.0f, 1.0f));
    EXPECT_EQ(1.5f, settings.speed);
    EXPECT_EQ(4242u, settings.randomSeed);
    EXPECT_FALSE(settings.looping);
    EXPECT_TRUE(settings.prewarm);
    EXPECT_FALSE(settings.playOnAwake);
    EXPECT_FALSE(settings.moveWithTransform);
    EXPECT_EQ(0, settings.scalingMode);
    EXPECT_EQ(321, system.GetInitialModule().GetMaxNumParticles());
    EXPECT_EQ(4.0f, system.GetInitialModule().GetSpeedCurve().Evaluate(0.0f, 1.0f));
    EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), system.GetInitialModule().GetColor().maxColor);
    EXPECT_EQ(9, system.GetEmissionModule().GetBurstMax(0));
    EXPECT_EQ(2, system.GetEmissionModule().GetBurstCount());
    EXPECT_FALSE(system.GetShapeModule().GetEnabled());
    // SubModule is the last child in the tree, so a reader that goes by position gets this switch
    // right only if the fields before it took the right number of bytes.
    EXPECT_TRUE(system.GetSubModule().GetEnabled());
    EXPECT_TRUE(system.GetCollisionModule().GetEnabled());
    EXPECT_TRUE(system.GetColorBySpeedModule().GetEnabled());
}

// Version-1 data of the component: the start delay a plain float, no scaling mode.
struct Version1ParticleSystem
{
    static const char* GetTypeString() { return "ParticleSystem"; }
    float lengthInSec = 4.0f;
    float startDelay = 2.0f;
    float speed = 1.0f;
    uint32_t randomSeed = 0;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    bool moveWithTransform = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // One below the version the current component's tree reports, so reading this record is an
        // upgrade and not a plain read.
        transfer.SetVersion(1);
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(startDelay, "startDelay");
        transfer.Transfer(speed, "speed");
        transfer.Transfer(randomSeed, "randomSeed");
        transfer.Transfer(looping, "looping");
        transfer.Transfer(prewarm, "prewarm");
        transfer.Transfer(playOnAwake, "playOnAwake");
        transfer.Transfer(moveWithTransform, "moveWithTransform");
        transfer.Align();
    }
};
}

TEST_F(ParticleSystemTransferTests, TheTreeIsVersionTwoWithTheSettingsAndTheModulesInOrder)
{
    ParticleSystem* system = MakeSystem();
    TypeTree tree;
    GenerateTypeTree(*system, tree, 0);
    TypeTreeIterator root(tree);
    EXPECT_STREQ("ParticleSystem", root.GetTypeName());
    EXPECT_EQ(2, root.GetNode().m_Version);
    std::vector<std::string> names;
    // Visits the root's direct children only; fields nested inside a module do not enter the list.
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.NextSibling())
        names.push_back(child.GetName());
    const std::vector<std::string> expected = {"m_GameObject", "lengthInSec", "startDelay", "speed", "randomSeed",
        "looping", "prewarm", "playOnAwake", "moveWithTransform", "scalingMode", "InitialModule", "ShapeModule",
        "EmissionModule", "SizeModule", "RotationModule", "ColorModule", "UVModule", "VelocityModule",
        "InheritVelocityModule", "ForceModule", "ExternalForcesModule", "ClampVelocityModule", "SizeBySpeedModule",
        "RotationBySpeedModule", "ColorBySpeedModule", "CollisionModule", "SubModule"};
    // The whole list is compared, so a missing, added or moved field fails. Streamed data carries
    // no names, which makes the order part of the format.
    EXPECT_EQ(expected, names);
    EXPECT_STREQ("enabled", FindTreeChild(root, "SubModule").FirstChild().GetName());
    EXPECT_STREQ("MinMaxCurve", FindTreeChild(root, "startDelay").GetTypeName());
}

TEST_F(ParticleSystemTransferTests, NonDefaultValuesRoundTripThroughEveryReader)
{
    ParticleSystem* source = MakeSystem("Source");
    SetNonDefaults(*source);
    // The reference for the rest of the test: three readers fill three fresh systems, and each of
    // those must write exactly these bytes again.
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source);
    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);

    ParticleSystem* streamed = MakeSystem("Streamed");
    EXPECT_EQ(bytes.size(), ReadObjectBytes<StreamedReader>(*streamed, bytes));
    ExpectNonDefaults(*streamed);
    EXPECT_EQ(bytes, WriteObjectBytes(*streamed));

    ParticleSystem* typed = MakeSystem("Typed");
    ReadObjectWithTypeTree(tree, bytes, *typed);
    ExpectNonDefaults(*typed);
    EXPECT_EQ(bytes, WriteObjectBytes(*typed));

    // The swap works in place, so it gets a copy; the original bytes are still needed for the last
    // comparison.
    std::vector<uint8_t> swapped = bytes;
    size_t consumed = 0;
    // The tree tells the swap how wide each value is. A failure ends the test here, since reading
    // partly swapped data would prove nothing.
    ASSERT_TRUE(ByteSwapObjectData(TypeTreeIterator(tree), swapped.data(), swapped.size(), false, &consumed));
    EXPECT_EQ(bytes.size(), consumed);
    ParticleSystem* swappedSystem = MakeSystem("Swapped");
    EXPECT_EQ(bytes.size(), ReadObjectBytes<StreamedSwapReader>(*swappedSystem, swapped));
    ExpectNonDefaults(*swappedSystem);
    EXPECT_EQ(bytes, WriteObjectBytes(*swappedSystem));
}

TEST_F(ParticleSystemTransferTests, ReadingClampsTheSettingsAndFlagsTheChangedScalingMode)
{
    // The first row lifts a length of 0 to 0.1 and keeps speed 1. The second cuts 1000000 to
    // 100000 and lifts -2 to 0. The third lies inside both ranges and passes unchanged.
    struct Row
    {
        float length;
        float speed;
        float expectedLength;
        float expectedSpeed;
    } rows[] = {{0.0f, 1.0f, 0.1f, 1.0f}, {1e6f, -2.0f, 100000.0f, 0.0f}, {7.0f, 3.0f, 7.0f, 3.0f}};
    for (const Row& row : rows)
    {
        ParticleSystem* source = MakeSystem("Source");
        // Assigned straight to the fields, so the out-of-range values stand in the source and the
        // clamping is looked for on the reading system.
        source->GetSettings().lengthInSec = row.length;
        source->GetSettings().speed = row.speed;
        source->GetSettings().scalingMode = 2;
        ParticleSystem* read = MakeSystem("Read");
        ReadObjectBytes<StreamedReader>(*read, WriteObjectBytes(*source));
        EXPECT_EQ(row.expectedLength, read->GetSettings().lengthInSec) << row.length;
        EXPECT_EQ(row.expectedSpeed, read->GetSettings().speed) << row.speed;
        // Expected for each row, whatever its length and speed, because each one stores scaling
        // mode 2.
        EXPECT_TRUE(read->GetState().scalingModeChanged);
        EXPECT_TRUE(read->GetState().proceduralSuppressed);
    }
}

TEST_F(ParticleSystemTransferTests, VersionOneDataGetsAConstantDelayAndShapeScaling)
{
    Version1ParticleSystem stored;
    TypeTree tree;
    // The reader needs this tree beside the bytes: it is what says that the delay is a plain float
    // and that no scaling mode follows.
    GenerateRecordTree(stored, tree);
    const std::vector<uint8_t> bytes = WriteBytes(stored);
    ParticleSystem* system = MakeSystem();
    ReadObjectWithTypeTree(tree, bytes, *system);
    EXPECT_EQ(kMMCScalar, system->GetSettings().startDelay.GetState());
    EXPECT_EQ(2.0f, system->GetSettings().startDelay.GetScalar());
    // The stored record has no scaling mode, so the 2 cannot come from the data; the read supplies
    // it and flags it as a change.
    EXPECT_EQ(2, system->GetSettings().scalingMode);
    EXPECT_EQ(4.0f, system->GetSettings().lengthInSec);
    EXPECT_TRUE(system->GetState().scalingModeChanged);
}

// Fault: a stored burst count above four read past the burst arrays.
TEST_F(ParticleSystemTransferTests, AStoredBurstCountAboveFourIsClampedOnRead)
{
    ParticleSystem* source = MakeSystem("Source");
    source->GetEmissionModule().SetBurstCount(4);
    std::vector<uint8_t> bytes = WriteObjectBytes(*source);
    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);
    // Mark the burst count in memory, find its byte by writing again.
    source->GetEmissionModule().SetBurstCount(3);
    // The two writes differ in the count alone, 4 against 3, so the position where they differ is
    // the count's byte. The loop compares by index and therefore relies on both writes having the
    // same length.
    const std::vector<uint8_t> three = WriteObjectBytes(*source);
    size_t at = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != three[i])
            at = i;
    // Confirms that the byte found really holds the 4 before it is patched; had nothing differed,
    // the index would still be 0.
    ASSERT_EQ(4, bytes[at]);
    bytes[at] = 9;
    ParticleSystem* read = MakeSystem("Read");
    ReadObjectBytes<StreamedReader>(*read, bytes);
    EXPECT_EQ(4, read->GetEmissionModule().GetBurstCount());
    // Nothing is asserted after this point: a second of simulation just has to run to its end with
    // the clamped count.
    read->Play(true);
    read->Simulate(1.0f, false);
}

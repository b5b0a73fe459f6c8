/*
 * Checks the stored form of the PhysicsManager, the rules it applies while reading, and what it
 * passes on to the kit. Most tests write the fixture's manager to bytes, change bytes at fixed
 * offsets and read them into a copy or back into the manager. The offsets depend on the field
 * order: gravity.y at 4, bounce threshold at 24, sleep threshold at 28, contact offset at 32,
 * iterations at 36, two bools at 40 and 41, the row count at 44 and the matrix from 48 on. Reading
 * alone changes the object, while AwakeFromLoad brings gravity and the bounce threshold to the
 * shared scene.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics/PhysicsStep.h"
#include "Runtime/Serialize/Transfer/StreamedSwapReader.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Turns pairs of hex digits into bytes. Spaces may stand between pairs but not inside one, and the
// digits must come in whole pairs because the pointer moves on by two each time.
std::vector<uint8_t> Hex(const char* text)
{
    std::vector<uint8_t> bytes;
    for (const char* p = text; *p != '\0';)
    {
        if (*p == ' ')
        {
            ++p;
            continue;
        }
        bytes.push_back((uint8_t)std::strtoul(std::string(p, 2).c_str(), nullptr, 16));
        p += 2;
    }
    return bytes;
}

// The stored form with a matrix of `rows` words of `word`.
std::vector<uint8_t> WithMatrix(const std::vector<uint8_t>& written, uint32_t rows, uint32_t word)
{
    // Keeps the 44 bytes before the matrix. The row count and the rows are then added with the low
    // byte first, so 5 rows give 44 + 4 + 20 = 68 bytes.
    std::vector<uint8_t> bytes(written.begin(), written.begin() + 44);
    for (uint32_t value : {rows})
        bytes.insert(bytes.end(), {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24)});
    for (uint32_t i = 0; i < rows; ++i)
        bytes.insert(bytes.end(), {(uint8_t)word, (uint8_t)(word >> 8), (uint8_t)(word >> 16), (uint8_t)(word >> 24)});
    return bytes;
}

void PutFloat(std::vector<uint8_t>& bytes, size_t offset, float value)
{
    // Copies the float in the byte order of the machine, which has to be the order of the stored
    // form. The offset must leave four bytes before the end.
    std::memcpy(bytes.data() + offset, &value, 4);
}

// Version 1 stored the query switch under its former name.
struct Version1PhysicsManager
{
    // The record goes under the name of the real class, so its tree can be read into a
    // PhysicsManager.
    static const char* GetTypeString() { return "PhysicsManager"; }
    Vector3f gravity{0.0f, -9.81f, 0.0f};
    PPtr<PhysicMaterial> material;
    float bounce = 2.0f, sleep = 0.005f, offset = 0.01f;
    int iterations = 6;
    // A new manager has its query switch on, so false here shows whether the former name was
    // really read.
    bool raycastsHitTriggers = false, adaptive = false;
    // Starts empty; a test has to size it to 32 rows, or reading reports a wrong row count.
    dynamic_array<uint32_t> matrix{kMemTempAlloc};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Marks the record as version 1 data, which is what the reader needs in order to look for
        // the former names.
        transfer.SetVersion(1);
        transfer.Transfer(gravity, "m_Gravity");
        transfer.Transfer(material, "m_DefaultMaterial");
        // This name is also spelled differently from the present m_BounceThreshold, so the record
        // covers two renamed fields.
        transfer.Transfer(bounce, "m_BounceTreshold");
        transfer.Transfer(sleep, "m_SleepThreshold");
        transfer.Transfer(offset, "m_DefaultContactOffset");
        transfer.Transfer(iterations, "m_SolverIterationCount");
        transfer.Transfer(raycastsHitTriggers, "m_RaycastsHitTriggers");
        transfer.Transfer(adaptive, "m_EnableAdaptiveForce");
        // The two bools take one byte each; two bytes of padding bring the row count of the matrix
        // back to a multiple of four.
        transfer.Align();
        transfer.Transfer(matrix, "m_LayerCollisionMatrix");
    }
};
}

class PhysicsManagerTests : public testing::Test
{
protected:
    // Made anew for each test, so bytes read into it do not reach the next one. What an awake has
    // pushed to the kit does outlast it.
    ScopedPhysicsManager manager;
};

TEST_F(PhysicsManagerTests, AConstructedManagerWrites176Bytes)
{
    std::vector<uint8_t> expected = Hex("00000000 c3f51cc1 00000000 000000000000000000000000"
                                        "00000040 0ad7a33b 0ad7233c 06000000 01000000 20000000");
    // The matrix: 32 rows of 4 bytes with all bits set, so all layers collide. With the 48 bytes
    // before it that makes 176.
    expected.insert(expected.end(), 128, 0xff);
    EXPECT_EQ(expected, WriteObjectBytes(*manager));
}

TEST_F(PhysicsManagerTests, StreamedRoundTripKeepsEveryField)
{
    std::vector<uint8_t> bytes = WriteObjectBytes(*manager);
    PutFloat(bytes, 4, -3.0f);
    PutFloat(bytes, 24, 1.5f);
    PutFloat(bytes, 28, 0.25f);
    PutFloat(bytes, 32, 0.05f);
    // Only the low byte of the 32-bit count is replaced; the other three are 0 already, so the
    // value is 12.
    bytes[36] = 12;
    bytes[40] = 0;
    bytes[41] = 1;
    // Clears bit 0 of row 0, so the row reads as 0xfffffffe.
    bytes[48] = 0xfe;
    PhysicsManager* copy = NewObject<PhysicsManager>();
    ReadObjectBytes<StreamedReader>(*copy, bytes);
    EXPECT_EQ(-3.0f, copy->GetGravity().y);
    EXPECT_EQ(1.5f, copy->GetBounceThreshold());
    EXPECT_EQ(0.25f, copy->GetSleepThreshold());
    EXPECT_EQ(0.05f, copy->GetDefaultContactOffset());
    EXPECT_EQ(12, copy->GetSolverIterationCount());
    EXPECT_FALSE(copy->GetQueriesHitTriggers());
    EXPECT_TRUE(copy->GetEnableAdaptiveForce());
    EXPECT_EQ(0xfffffffeu, copy->GetLayerCollisionMatrix()[0]);
    // Equal bytes also cover the fields that have no check of their own, such as the default
    // material.
    EXPECT_EQ(bytes, WriteObjectBytes(*copy));
    DeleteObject(copy);
}

TEST_F(PhysicsManagerTests, SwappedReaderSwapsEachWord)
{
    std::vector<uint8_t> bytes = WriteObjectBytes(*manager);
    // Two different low bytes make the row 0xffff0201. A row left unswapped would read
    // differently, which a row of equal bytes could not show.
    bytes[48] = 0x01;
    bytes[49] = 0x02;
    // Big-endian: every 4-byte word reversed but the two bool bytes and their padding.
    std::vector<uint8_t> swapped = bytes;
    for (size_t i = 0; i + 4 <= swapped.size(); i += 4)
        if (i != 40)
            std::reverse(swapped.begin() + i, swapped.begin() + i + 4);
    PhysicsManager* copy = NewObject<PhysicsManager>();
    ReadObjectBytes<StreamedSwapReader>(*copy, swapped);
    EXPECT_FLOAT_EQ(-9.81f, copy->GetGravity().y);
    EXPECT_EQ(6, copy->GetSolverIterationCount());
    EXPECT_EQ(0xffff0201u, copy->GetLayerCollisionMatrix()[0]);
    EXPECT_EQ(32u, copy->GetLayerCollisionMatrix().size());
    DeleteObject(copy);
}

TEST_F(PhysicsManagerTests, TypeTreeRoundTripAndFieldFlags)
{
    TypeTree tree;
    GenerateTypeTree(*manager, tree, 0);
    TypeTreeIterator root(tree);
    const TypeTreeIterator gravity = FindTreeChild(root, "m_Gravity");
    ASSERT_FALSE(gravity.IsNull());
    // Both flags must be set on gravity; the mask leaves other flags out of the comparison. For
    // the bounce threshold only 2048 is checked.
    EXPECT_EQ(0x200000u | 2048u, gravity.GetNode().m_MetaFlag & (0x200000u | 2048u));
    EXPECT_EQ(2048u, FindTreeChild(root, "m_BounceThreshold").GetNode().m_MetaFlag & 2048u);
    EXPECT_STREQ("vector", FindTreeChild(root, "m_LayerCollisionMatrix").GetTypeName());
    std::vector<uint8_t> bytes = WriteObjectBytes(*manager);
    PutFloat(bytes, 24, 0.5f);
    PhysicsManager* copy = NewObject<PhysicsManager>();
    ReadObjectWithTypeTree(tree, bytes, *copy);
    EXPECT_EQ(0.5f, copy->GetBounceThreshold());
    // The tree comes from the present class, so going through it must not lose or move a byte.
    EXPECT_EQ(bytes, WriteObjectBytes(*copy));
    DeleteObject(copy);
}

TEST_F(PhysicsManagerTests, Version1DataReadsTheFormerNames)
{
    Version1PhysicsManager stored;
    stored.bounce = 3.5f;
    // The full 32 rows keep the correction of the matrix size out of this test.
    stored.matrix.resize_initialized(32, 0xffffffffu);
    TypeTree tree;
    GenerateRecordTree(stored, tree);
    PhysicsManager* copy = NewObject<PhysicsManager>();
    ReadObjectWithTypeTree(tree, WriteBytes(stored), *copy);
    EXPECT_FALSE(copy->GetQueriesHitTriggers());
    EXPECT_EQ(3.5f, copy->GetBounceThreshold());
    DeleteObject(copy);
}

TEST_F(PhysicsManagerTests, ReadingRulesClampAndRefuse)
{
    const std::vector<uint8_t> written = WriteObjectBytes(*manager);
    const struct { const char* name; size_t offset; float value; int32_t iterations; float offsetRead; int solverRead; bool logs; } cases[] = {
        {"offset 0 keeps 0.01", 32, 0.0f, 6, 0.01f, 6, true},
        {"offset NaN keeps 0.01", 32, std::numeric_limits<float>::quiet_NaN(), 6, 0.01f, 6, true},
        {"iterations 0 load as 1", 32, 0.02f, 0, 0.02f, 1, false},
        {"iterations 250 load as 100", 32, 0.02f, 250, 0.02f, 100, false},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> bytes = written;
        PutFloat(bytes, c.offset, c.value);
        // Written in all cases, so the offset cases store a plain 6 and only their contact offset
        // is unusual.
        std::memcpy(bytes.data() + 36, &c.iterations, 4);
        PhysicsManager* copy = NewObject<PhysicsManager>();
        LogCapture log;
        ReadObjectBytes<StreamedReader>(*copy, bytes);
        // A bad contact offset is refused with a message and the default 0.01 stays. NaN needs its
        // own case because it compares false with everything, so a plain test for values up to
        // zero would let it through.
        EXPECT_EQ(c.offsetRead, copy->GetDefaultContactOffset()) << c.name;
        // The iteration count is clamped and not refused: 0 becomes 1 and 250 becomes 100, both
        // without a message.
        EXPECT_EQ(c.solverRead, copy->GetSolverIterationCount()) << c.name;
        EXPECT_EQ(c.logs, log.Contains("The default contact offset must be greater than zero")) << c.name;
        DeleteObject(copy);
    }
}

TEST_F(PhysicsManagerTests, NonFiniteGravityAndThresholdsKeepTheDefaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct { const char* name; size_t offset; const char* log; } cases[] = {
        {"gravity", 4, "gravity"},
        {"bounce threshold", 24, "bounce threshold"},
        {"sleep threshold", 28, "sleep threshold"},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> bytes = WriteObjectBytes(*manager);
        PutFloat(bytes, c.offset, nan);
        PhysicsManager* copy = NewObject<PhysicsManager>();
        LogCapture log;
        ReadObjectBytes<StreamedReader>(*copy, bytes);
        // All three values are checked in each case, so refusing one field must not disturb the
        // other two.
        EXPECT_FLOAT_EQ(-9.81f, copy->GetGravity().y) << c.name;
        EXPECT_EQ(2.0f, copy->GetBounceThreshold()) << c.name;
        EXPECT_EQ(0.005f, copy->GetSleepThreshold()) << c.name;
        EXPECT_EQ(1u, log.CountContaining(c.log)) << c.name;
        // The mode is masked because it may hold further bits beside the error bit.
        EXPECT_EQ(kLogModeError, log.Entries()[0].mode & kLogModeError) << c.name;
        DeleteObject(copy);
    }
}

TEST_F(PhysicsManagerTests, AMatrixOfAnotherSizeIsMadeExactly32Rows)
{
    const std::vector<uint8_t> written = WriteObjectBytes(*manager);
    // No rows, too few and too many. With 5 rows, rows 5 to 31 are filled with all bits set; with
    // 40 the last 8 are dropped.
    for (uint32_t rows : {0u, 5u, 40u})
    {
        PhysicsManager* copy = NewObject<PhysicsManager>();
        LogCapture log;
        ReadObjectBytes<StreamedReader>(*copy, WithMatrix(written, rows, 0x0000000fu));
        const dynamic_array<uint32_t>& matrix = copy->GetLayerCollisionMatrix();
        ASSERT_EQ(32u, matrix.size()) << rows;
        for (uint32_t i = 0; i < 32; ++i)
            EXPECT_EQ(i < rows ? 0x0000000fu : 0xffffffffu, matrix[i]) << rows << " row " << i;
        // The message gives the number of rows found in the data, not the corrected 32.
        EXPECT_EQ(1u, log.CountContaining(FormatString("has %u rows", rows).c_str())) << rows;
        copy->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Row 0 is 0x0000000f when it was stored, which lacks bit 31, so the pair is ignored. With
        // no stored rows it has all bits set and the pair collides.
        EXPECT_EQ(rows > 0, copy->AreLayersIgnored(0, 31)) << rows;
        DeleteObject(copy);
    }
}

TEST_F(PhysicsManagerTests, LayerTestReadsOnlyTheFirstLayersRow)
{
    std::vector<uint8_t> bytes = WriteObjectBytes(*manager);
    // Row 4 without bit 3; row 3 keeps bit 4.
    bytes[48 + 4 * 4] = 0xf7;
    ReadObjectBytes<StreamedReader>(*manager, bytes);
    // Looks at bit 3 of row 4, which is clear. The swapped call below looks at bit 4 of row 3,
    // which is still set, so the order of the arguments matters.
    EXPECT_TRUE(manager->AreLayersIgnored(4, 3));
    EXPECT_FALSE(manager->AreLayersIgnored(3, 4));
    LogCapture log;
    // Layers outside 0 to 31 count as not ignored and log a message, once for each of the two
    // calls.
    EXPECT_FALSE(manager->AreLayersIgnored(32, 0));
    EXPECT_FALSE(manager->AreLayersIgnored(0, -1));
    EXPECT_EQ(2u, log.CountContaining("layer numbers must be between 0 and 31"));
}

TEST_F(PhysicsManagerTests, ResetRestoresTheKitSettings)
{
    std::vector<uint8_t> bytes = WriteObjectBytes(*manager);
    PutFloat(bytes, 24, 7.0f);
    bytes[36] = 9;
    bytes[48] = 0;
    ReadObjectBytes<StreamedReader>(*manager, bytes);
    // The three values read above all differ from the defaults, so each check below fails if Reset
    // leaves its field alone.
    manager->Reset();
    EXPECT_EQ(2.0f, manager->GetBounceThreshold());
    EXPECT_EQ(6, manager->GetSolverIterationCount());
    EXPECT_EQ(0xffffffffu, manager->GetLayerCollisionMatrix()[0]);
}

TEST_F(PhysicsManagerTests, AwakeFromLoadPushesGravityAndBounceThreshold)
{
    std::vector<uint8_t> bytes = WriteObjectBytes(*manager);
    PutFloat(bytes, 4, -4.0f);
    PutFloat(bytes, 24, 1.25f);
    ReadObjectBytes<StreamedReader>(*manager, bytes);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(-4.0f, gPhysicsScene->getGravity().y);
    EXPECT_EQ(1.25f, gPhysicsScene->getBounceThresholdVelocity());
    // The scene is shared with the other tests, so the defaults are pushed again before this one
    // ends.
    manager->Reset();
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
}

TEST_F(PhysicsManagerTests, WithoutADefaultMaterialTheKitsFirstMaterialIs06And0)
{
    // Moves the shared material away from 0.6 first, so the check on dynamic friction shows that
    // resolving writes the values even with no default material set.
    gKitMaterialA->setDynamicFriction(1.0f);
    manager->ResolveDefaultMaterial();
    EXPECT_EQ(gKitMaterialA, GetKitFirstMaterial());
    EXPECT_EQ(0.6f, gKitMaterialA->getDynamicFriction());
    EXPECT_EQ(0.6f, gKitMaterialA->getStaticFriction());
    EXPECT_EQ(0.0f, gKitMaterialA->getRestitution());
}

TEST_F(PhysicsManagerTests, TheStepLogsDeferredColliderMessagesWithThePathAndAddsItsTime)
{
    Kemra::GameObject* box = CreateGameObject("Crate", "Transform", "BoxCollider");
    Collider* collider = box->QueryComponent<Collider>();
    // Queued under the collider's instance ID and not logged yet; the step logs it and adds the
    // path of the collider's object.
    manager->AddDeferredColliderMessage(collider->GetInstanceID(), "Something about a collider.");
    const double before = manager->GetSimulatedTime();
    {
        LogCapture log;
        SimulateStep();
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("Something about a collider. Scene hierarchy path \"Crate\"", log.Entries()[0].message);
        EXPECT_EQ(collider->GetInstanceID(), log.Entries()[0].instanceID);
    }
    // The step length is a float, and 0.02f widened to double is not the double 0.02. Without the
    // cast the comparison would be too strict to pass.
    EXPECT_DOUBLE_EQ(before + (double)0.02f, manager->GetSimulatedTime());
    LogCapture log;
    // The first step has emptied the queue, so the second one must not repeat the message.
    SimulateStep();
    EXPECT_EQ(0u, log.Count());
    DestroyObjectImmediate(box, false);
}

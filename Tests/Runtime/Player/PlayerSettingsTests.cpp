/*
 * Checks how a PlayerSettings object is stored, read back, reset and queried. The fixture gives
 * each test a freshly reset object, and the storage tests write it to bytes, sometimes patch them,
 * and read them into the same or a second object. Fixed byte offsets appear in two tests and hold
 * for the reset state, because strings take space according to their length. The cursor state and
 * the graphics capabilities are shared by the whole process, so they are put back after use.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/Cursor.h"
#include "Runtime/Player/Managers/PlayerSettings.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Clears the cursor state both before and after a test, so a test neither sees a cursor from
// earlier code nor leaves one behind. A failed assertion in SetUp makes googletest skip the test
// body, so tests can use the object without checking it for null.
class PlayerSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        settings = Create();
        ASSERT_NE(nullptr, settings);
        settings->Reset();
        Cursor::ResetState();
    }
    void TearDown() override
    {
        DeleteObject(settings);
        Cursor::ResetState();
    }

    // Static and separate from SetUp so that a test can make a second object to read into. That
    // object is not reset and belongs to the test, which has to delete it.
    static PlayerSettings* Create()
    {
        return static_cast<PlayerSettings*>(
            CreateObjectFromClassID(PlayerSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }
    // Copies the four bytes instead of casting the pointer, so alignment does not matter. There is
    // no range check: offset + 4 must not exceed the size of the vector.
    static int32_t IntAt(const std::vector<uint8_t>& bytes, size_t offset)
    {
        int32_t value;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    }
    static void PutIntAt(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
    {
        std::memcpy(bytes.data() + offset, &value, 4);
    }

    PlayerSettings* settings = nullptr;
};
}

TEST_F(PlayerSettingsTest, ResetSettingsStreamWithTheirKnownLayout)
{
    const std::vector<uint8_t> bytes = WriteBytes(*settings);
    // Fatal on purpose: the fixed offsets below, the last of them reading bytes 280 to 283, need a
    // stream of the full length.
    ASSERT_EQ(293u, bytes.size());
    EXPECT_EQ(4, IntAt(bytes, 4));   // defaultScreenOrientation
    EXPECT_EQ(60, IntAt(bytes, 16)); // accelerometerFrequency
    EXPECT_EQ(1024, IntAt(bytes, 64));
    EXPECT_EQ(1, IntAt(bytes, 80));  // m_RenderingPath
    EXPECT_EQ(0, IntAt(bytes, 88));  // m_ActiveColorSpace
    // A string is stored as its length followed by its characters: 4 bytes at 232, then 23
    // characters from 236 to 258.
    EXPECT_EQ(23, IntAt(bytes, 232)); // length of "bundleIdentifier"
    EXPECT_EQ(0, std::memcmp("com.Company.ProductName", bytes.data() + 236, 23));
    EXPECT_EQ(0, IntAt(bytes, 280)); // "cloudProjectId"
    // The aspect ratios, all true, then padding.
    EXPECT_EQ((std::vector<uint8_t>{1, 1, 1, 1, 1, 0, 0, 0}),
        std::vector<uint8_t>(bytes.begin() + 224, bytes.begin() + 232));
}

TEST_F(PlayerSettingsTest, RoundTripsThroughBothStreamedReaders)
{
    // The values differ in kind (strings, a vector, flags, integers), and the new identifier has
    // 13 characters instead of 23, so the fields behind it move and the reader has to follow the
    // stored length.
    settings->companyName = "Kemra";
    settings->bundleIdentifier = "com.kemra.run";
    settings->cursorHotspot = Vector2f(2.0f, 3.0f);
    settings->m_SupportedAspectRatios.ratio5x4 = false;
    settings->xboxSpeechDB = 0xABCDu;
    settings->cloudEnabled = true;
    settings->accelerometerFrequency = 30;
    const std::vector<uint8_t> bytes = WriteBytes(*settings);

    PlayerSettings* read = Create();
    // The reader has to consume exactly as many bytes as were written; a field skipped or read
    // twice would show here.
    EXPECT_EQ(bytes.size(), ReadBytes<StreamedReader>(bytes, *read));
    // Writing the copy again compares all stored fields at once, including those without a check
    // of their own.
    EXPECT_EQ(bytes, WriteBytes(*read));
    EXPECT_EQ("com.kemra.run", read->bundleIdentifier);
    EXPECT_FALSE(read->m_SupportedAspectRatios.ratio5x4);
    DeleteObject(read);
}

TEST_F(PlayerSettingsTest, StoredEnumerationsAreClamped)
{
    struct Case
    {
        int32_t renderingPath, colorSpace, expectPath, expectSpace;
    };
    // The path is limited to 0 to 3 and the colour space to 0 or 1: 7 becomes 3 and 5 becomes 1,
    // -2 and -1 both become 0, and the pair (2, 1) stays as it is.
    const Case cases[] = {{7, 5, 3, 1}, {-2, -1, 0, 0}, {2, 1, 2, 1}};
    for (const Case& c : cases)
    {
        // The object still has the values of the previous round, but these are integers of fixed
        // size, so offsets 80 and 88 stay valid.
        std::vector<uint8_t> bytes = WriteBytes(*settings);
        PutIntAt(bytes, 80, c.renderingPath);
        PutIntAt(bytes, 88, c.colorSpace);
        ReadBytes<StreamedReader>(bytes, *settings);
        settings->CheckConsistency();
        EXPECT_EQ(c.expectPath, settings->m_RenderingPath) << c.renderingPath;
        EXPECT_EQ(c.expectSpace, settings->m_ActiveColorSpace) << c.colorSpace;
    }
}

TEST_F(PlayerSettingsTest, ResetKeepsTheNamesAndTheLists)
{
    settings->companyName = "Company";
    settings->productName = "Product";
    settings->cloudProjectId = "cloud";
    settings->projectName = "project";
    settings->organizationId = "org";
    settings->m_SupportedAspectRatios.others = false;
    // An empty reference is enough, as the check after the reset looks at the list's length.
    settings->preloadedAssets.push_back(PPtr<Object>());
    // These two fields are the counterpart: Reset has to return them to their defaults, which
    // shows that it ran and did not simply keep everything.
    settings->bundleIdentifier = "changed";
    settings->defaultScreenOrientation = 1;
    settings->Reset();
    EXPECT_EQ("Company", settings->companyName);
    EXPECT_EQ("Product", settings->productName);
    EXPECT_EQ("cloud", settings->cloudProjectId);
    EXPECT_EQ("project", settings->projectName);
    EXPECT_EQ("org", settings->organizationId);
    EXPECT_FALSE(settings->m_SupportedAspectRatios.others);
    EXPECT_EQ(1u, settings->preloadedAssets.size());
    EXPECT_EQ("com.Company.ProductName", settings->bundleIdentifier);
    EXPECT_EQ(4, settings->defaultScreenOrientation);
}

TEST_F(PlayerSettingsTest, OrientationsOutsideTheFourAreAnError)
{
    // Clearing this flag must forbid orientation 2 and leave its neighbour 3 allowed.
    settings->allowedAutorotateToLandscapeRight = false;
    EXPECT_TRUE(settings->IsOrientationAllowed(0));
    EXPECT_FALSE(settings->IsOrientationAllowed(2));
    EXPECT_TRUE(settings->IsOrientationAllowed(3));
    // The values just outside 0 to 3 on either side. 4 is refused here although it is the default
    // of defaultScreenOrientation.
    for (int orientation : {4, -1})
    {
        LogCapture log;
        EXPECT_FALSE(settings->IsOrientationAllowed(orientation));
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("orientation out of range", log.Entries()[0].message);
    }
}

TEST_F(PlayerSettingsTest, ColorSpaceNeedsSRGBSupport)
{
    settings->m_ActiveColorSpace = 1;
    // The capabilities are global, so the old value is kept and restored at the end. The checks in
    // between are non-fatal, so a failure still reaches the restoring line.
    const bool had = GetGraphicsCaps().hasSRGBReadWrite;
    GetGraphicsCaps().hasSRGBReadWrite = false;
    EXPECT_EQ(0, settings->GetDesiredColorSpace());
    GetGraphicsCaps().hasSRGBReadWrite = true;
    EXPECT_EQ(1, settings->GetDesiredColorSpace());
    GetGraphicsCaps().hasSRGBReadWrite = had;
}

TEST_F(PlayerSettingsTest, TheDefaultCursorIsAppliedOnlyWhenItResolves)
{
    settings->ApplyDefaultCursor();
    // With no cursor texture set, the call must not even create the cursor state, which SetUp had
    // cleared.
    EXPECT_EQ(nullptr, Cursor::GetStateIfExists());

    Object* texture = CreateObjectFromClassID(28, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, texture);
    settings->defaultCursor.SetInstanceID(texture->GetInstanceID());
    settings->cursorHotspot = Vector2f(4.0f, 5.0f);
    settings->ApplyDefaultCursor();
    ASSERT_NE(nullptr, Cursor::GetStateIfExists());
    EXPECT_EQ(texture->GetInstanceID(), Cursor::GetState().defaultTexture);
    EXPECT_EQ(texture->GetInstanceID(), Cursor::GetState().currentTexture);
    EXPECT_EQ(Vector2f(4.0f, 5.0f), Cursor::GetState().currentHotspot);
    EXPECT_TRUE(Cursor::GetState().isSet);

    // A reference that no longer resolves leaves the cursor as it was.
    const int32_t id = texture->GetInstanceID();
    // The settings still hold the id, but it no longer leads to an object. The id was copied
    // before this, since the texture cannot be asked for it afterwards.
    DeleteObject(texture);
    // The new hotspot shows whether anything is applied: if the call still had an effect, (9, 9)
    // would replace (4, 5).
    settings->cursorHotspot = Vector2f(9.0f, 9.0f);
    settings->ApplyDefaultCursor();
    EXPECT_EQ(id, Cursor::GetState().defaultTexture);
    EXPECT_EQ(Vector2f(4.0f, 5.0f), Cursor::GetState().defaultHotspot);
}

TEST_F(PlayerSettingsTest, FieldsStoredUnderTheirFormerNamesReadThroughTheTypeTree)
{
    settings->bundleIdentifier = "com.example.runner";
    settings->submitAnalytics = false;
    const std::vector<uint8_t> bytes = WriteBytes(*settings);
    TypeTree tree;
    GenerateTypeTree(*settings, tree, 0);
    // The tree an older build stored: the same data under the former names.
    int renamed = 0;
    for (TypeTreeNode& node : tree.Nodes())
    {
        const std::string name = tree.GetString(node.m_NameStrOffset);
        const char* former = name == "bundleIdentifier" ? "iPhoneBundleIdentifier"
            : name == "submitAnalytics"                 ? "enableHWStatistics"
                                                        : nullptr;
        // Level 1 holds the direct fields of the root, so a nested node that happens to have the
        // same name keeps it.
        if (node.m_Level == 1 && former != nullptr)
        {
            tree.InternString(node.m_NameStrOffset, former);
            ++renamed;
        }
    }
    // Makes sure that both names were found, once each. Otherwise the tree would still have
    // current names and the test would pass without trying the former ones.
    ASSERT_EQ(2, renamed);

    PlayerSettings* read = Create();
    ASSERT_NE(nullptr, read);
    read->Reset();
    // The target has to start with other values than the stored ones; otherwise a field that was
    // never matched could look as if it had been read.
    ASSERT_NE(settings->bundleIdentifier, read->bundleIdentifier);
    ASSERT_TRUE(read->submitAnalytics);
    LogCapture log;
    EXPECT_EQ(bytes.size(), ReadObjectWithTypeTree(tree, bytes, *read));
    // Reading former names must not log anything.
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ("com.example.runner", read->bundleIdentifier);
    EXPECT_FALSE(read->GetSubmitAnalytics());
    EXPECT_EQ(bytes, WriteBytes(*read)) << "every other field read back as stored";
    DeleteObject(read);
}

/*
 * Checks the countdown timer, the footprint polygon, the texture scroller, the frame delta,
 * material sets and the bit writer. The timer tests follow one value through ticks, restarts and a
 * round trip through XML. The footprint tests work in the ground plane, with points given as x and
 * z. Frozen time and time scale are static and shared by every user of FrameTime, so the test that
 * changes them sets them back.
 */
#include <gtest/gtest.h>

#include "Game/Gameplay/CountdownTimer.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/TextureScroller.h"
#include "Game/Gameplay/TransformHelper.h"
#include "Game/Gameplay/VisibilityHelper.h"
#include "Game/Services/ConnectivityCheck.h"
#include "Tests/Game/Gameplay/RunWorldFixture.h"
#include "Tests/Support/GermanNumbers.h"

namespace gameplay
{
namespace
{
using CountdownTimerTest = RunWorldTest;

TEST_F(CountdownTimerTest, ATickFromOneByPointFourPassesTheMarksFromWhatRemainsToWhatWas)
{
    // A tick moves the remaining time into previous and then subtracts, leaving 0.6 remaining and
    // 1.0 previous. A mark has been passed if it is at least what remains and less than what was.
    // The upper end is left out so that a mark hit exactly by one tick is not reported again by
    // the next.
    CountdownTimer* timer = CountdownTimer::Create(1.0f);
    timer->Tick(0.4f);
    EXPECT_EQ(0.6f, timer->Remaining());
    // A mark equal to what now remains counts as passed.
    const struct
    {
        float mark;
        bool passed;
    } rows[] = {{0.8f, true}, {0.6f, true}, {0.5f, false}, {1.0f, false}};
    for (const auto& row : rows)
        EXPECT_EQ(row.passed, timer->PassedDuringLastTick(row.mark)) << row.mark;
}

TEST_F(CountdownTimerTest, TicksStopAtZeroAndRestartGoesBackToTheTotal)
{
    CountdownTimer* timer = CountdownTimer::Create(0.5f);
    EXPECT_FALSE(timer->IsDone());
    // 0.5 - 0.3 leaves 0.2, which is 0.4 of the total. The next tick is longer than what is left
    // and stops at 0 instead of going negative.
    timer->Tick(0.3f);
    EXPECT_FLOAT_EQ(0.4f, timer->Fraction());
    timer->Tick(1.0f);
    EXPECT_EQ(0.0f, timer->Remaining());
    EXPECT_TRUE(timer->IsDone());
    timer->Restart();
    EXPECT_EQ(0.5f, timer->Remaining());
    // Restart sets previous as well, so no mark counts as passed before the next tick.
    EXPECT_EQ(0.5f, timer->previous);
    timer->Clear();
    EXPECT_TRUE(timer->IsDone());
    timer->Set(2.0f);
    EXPECT_EQ(2.0f, timer->total);
    EXPECT_EQ(1.0f, timer->Fraction());
}

TEST_F(CountdownTimerTest, ItsXmlFormKeepsThePointUnderACommaLocaleAndReadsBack)
{
    CountdownTimer* timer = CountdownTimer::Create(1.0f);
    timer->Tick(0.4f);
    // From here on the process formats numbers with a decimal comma, for the writing and the
    // reading alike. Hosts without such a locale skip the test.
    GermanNumbers german;
    if (!german.active)
        GTEST_SKIP() << "no German locale on this host, and none could be made";
    std::string text = "<timer>";
    covane::XmlWriter writer(text);
    timer->WriteXml(writer);
    text += "</timer>";
    EXPECT_EQ("<timer><total>1</total><remaining>0.6</remaining><previous>1</previous></timer>", text);
    std::string error;
    std::unique_ptr<covane::XmlElement> parsed = covane::XmlParseDocument(text, error);
    ASSERT_TRUE(parsed) << error;
    CountdownTimer* back = CountdownTimer::Create(0.0f);
    ASSERT_TRUE(back->ReadXml(*parsed));
    EXPECT_EQ(timer->Remaining(), back->Remaining());
    EXPECT_EQ(1.0f, back->previous);
    // Child 1 is the remaining element. Its text now has a comma, and the read must fail even
    // though the current locale would accept it.
    parsed->children[1]->text = "0,6";
    EXPECT_FALSE(back->ReadXml(*parsed)) << "a comma is no invariant number";
}

TEST_F(CountdownTimerTest, ATimerWithoutATotalHasNoFractionLeft)
{
    CountdownTimer* timer = CountdownTimer::Create(0.0f);
    // The fraction would be 0 / 0 here; the timer answers 0 rather than NaN.
    EXPECT_EQ(0.0f, timer->Fraction());
}

using WorldHelpersTest = RunWorldTest;

// Adds the four corners of a square centred on the component's own origin, with sides of 2 * half.
// It returns the helper so that a call can wrap the line that creates it.
VisibilityHelper* Square(VisibilityHelper* helper, float half)
{
    helper->AddPoint(-half, -half);
    helper->AddPoint(half, -half);
    helper->AddPoint(half, half);
    helper->AddPoint(-half, half);
    return helper;
}

TEST_F(WorldHelpersTest, TheFootprintTestsThePointInTheComponentsOwnFrame)
{
    VisibilityHelper* helper = Square(MakeWith<VisibilityHelper>("Obstacle"), 0.5f);
    KemraEngine::Transform* own = TransformOf(helper);
    own->set_position(KemraEngine::Vector3(10.0f, 0.0f, 5.0f));
    own->set_rotation(KemraEngine::Quaternion::Euler(0.0f, 90.0f, 0.0f));
    EXPECT_TRUE(helper->Contains(10.0f, 5.0f));
    EXPECT_FALSE(helper->Contains(12.0f, 5.0f));
    // The offset of 0.4 on both axes stays within the half side of 0.5, also after the quarter
    // turn. The height of 7 plays no part.
    EXPECT_TRUE(helper->ContainsPoint(KemraEngine::Vector3(10.4f, 7.0f, 5.4f)));

    VisibilityHelper* line = MakeWith<VisibilityHelper>("Line");
    line->AddPoint(-1.0f, 0.0f);
    line->AddPoint(1.0f, 0.0f);
    EXPECT_FALSE(line->Contains(0.0f, 0.0f)) << "two corners hold nothing";
}

TEST_F(WorldHelpersTest, ASegmentHitsTheFootprintWhenItCrossesAnEdgeOrStartsInside)
{
    VisibilityHelper* helper = Square(MakeWith<VisibilityHelper>("Obstacle"), 1.0f);
    // The rows cover a segment wholly outside, one shrunk to a point on a corner, one crossing
    // right through and one wholly inside. Classes 2 and 3 count as hits, 0 and 1 do not.
    const struct
    {
        float ax, az, bx, bz;
        int32_t segmentClass;
        bool hits;
    } rows[] = {
        {5.0f, 5.0f, 6.0f, 6.0f, 0, false},
        {1.0f, 1.0f, 1.0f, 1.0f, 1, false},
        {-3.0f, 0.0f, 3.0f, 0.0f, 2, true},
        {-0.5f, 0.0f, 0.5f, 0.2f, 3, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.segmentClass);
        // Adds a stray point and clears it before building the square again. Without a full clear,
        // the corners copied below would be the wrong ones.
        helper->AddPoint(0.0f, 0.0f);
        helper->ClearPoints();
        Square(helper, 1.0f);
        covane::Array* corners = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Vector2"), 4);
        for (int i = 0; i < 4; ++i)
            reinterpret_cast<KemraEngine::Vector2*>(covane::ArrayElements(corners))[i] =
                *static_cast<KemraEngine::Vector2*>(covane::ListElementAddress(helper->points, i));
        EXPECT_EQ(row.segmentClass, ConnectivityCheck::DrawBox(row.ax, row.az, row.bx, row.bz, corners));
        EXPECT_EQ(row.hits, helper->IntersectsSegment(row.ax, row.az, row.bx, row.bz));
    }
}

TEST_F(WorldHelpersTest, SixtyFourFramesAtUnitSpeedScrollTheRenderersOwnMaterialByOne)
{
    KemraEngine::GameObject* object = MakeObject("Water");
    auto* renderer = object->AddComponent<KemraEngine::MeshRenderer>();
    KemraEngine::Material* shared = NewMaterial();
    renderer->set_sharedMaterial(shared);
    object->AddComponent<TextureScroller>();
    // At 64 frames a second this is one second, so a speed of 1 moves the offset by 1.
    RunFrames(64);
    auto* own = static_cast<KemraEngine::Material*>(covane::ArrayGetObject(renderer->get_materials(), 0));
    EXPECT_NE(shared, own);
    EXPECT_NEAR(1.0f, own->get_mainTextureOffset().x, 1e-4f);
    EXPECT_EQ(0.0f, own->get_mainTextureOffset().y);
    EXPECT_EQ(0.0f, shared->get_mainTextureOffset().x) << "the asset is left alone";
}

TEST_F(WorldHelpersTest, TheScaledDeltaIsZeroWhileFrozenWhateverTheScale)
{
    FrameTime::timeScale = 0.5f;
    FrameTime::frozen = true;
    EXPECT_EQ(0.0f, FrameTime::Delta(true));
    // The unscaled delta ignores freezing, so code that asks for it keeps running while the game
    // stands still.
    EXPECT_GT(FrameTime::Delta(false), 0.0f);
    FrameTime::frozen = false;
    EXPECT_FLOAT_EQ(0.5f * FrameTime::Delta(false), FrameTime::Delta(true));
    FrameTime::timeScale = 1.0f;
}

TEST_F(WorldHelpersTest, AMaterialSetPastTheLastGivesNothing)
{
    MaterialPropertySet* sets = MakeWith<MaterialPropertySet>("Materials");
    sets->sets = covane::ArrayNew(covane::ClassFromFullName("MaterialPropertySet/Entry"), 1);
    auto* entry = static_cast<MaterialPropertySet::Entry*>(
        covane::NewObject(covane::ClassFromFullName(MaterialPropertySet::Entry::kScriptTypeName)));
    // Construct has to run first, because the next lines store into the entry's materials array.
    entry->Construct();
    KemraEngine::Material* ground = NewMaterial();
    covane::ArraySetObject(entry->materials, 0, ground);
    covane::ArraySetObject(sets->sets, 0, entry);
    EXPECT_EQ(sets, MaterialPropertySet::Instance);
    EXPECT_EQ(ground, sets->Get(0, 0));
    // The first index picks the set and the second the material in it. Either one past its end
    // gives null.
    EXPECT_EQ(nullptr, sets->Get(1, 0));
    EXPECT_EQ(nullptr, sets->Get(0, 9));
}

TEST(TransformHelperTest, BitsAreWrittenHighestFirst)
{
    // All 32 digits are written, leading zeros included. For the smallest integer just the sign
    // bit is set, so its 1 comes first.
    EXPECT_EQ("00000000000000000000000000000101", TransformHelper::BitsOf(5));
    EXPECT_EQ("10000000000000000000000000000000", TransformHelper::BitsOf(INT32_MIN));
}
}
}

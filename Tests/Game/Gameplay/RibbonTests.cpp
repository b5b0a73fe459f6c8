/*
 * Drives a ribbon builder frame by frame and checks the points it records, the index buffer it
 * builds and the lifetime of its mesh object. The fixture's mover carries the emitter along x, the
 * builder turns that movement into points and then into a strip, and the tests read both back
 * through small helpers. Frame counts matter throughout: at 1/64 s a frame, they decide whether
 * points expire, emission ends or a rebuild falls due. The colour, width and texture functions are
 * checked directly with single values.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Game/Gameplay/ProceduralMeshBuilder.h"
#include "Game/Gameplay/TrailCheckMover.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "ScriptAPI/rendering/Camera.h"
#include "Tests/Game/Gameplay/RunWorldFixture.h"

namespace gameplay
{
namespace
{
using KemraEngine::Color;
using KemraEngine::Vector3;

// Builds the managed array that the colour ramp expects. Colours are plain values, so they are
// written straight into the element storage without boxing.
covane::Array* Colours(std::vector<Color> values)
{
    covane::Array* array = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Color"), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        *reinterpret_cast<Color*>(covane::ArrayElementAddress(array, i, sizeof(Color))) = values[i];
    return array;
}
}

// A ribbon builder under an orthographic camera looking straight down, moved
// `step` units along x each frame of 1/64 s by the trail check's mover.
class RibbonTest : public RunWorldTest
{
public:
    void SetUp() override
    {
        // The base set-up comes first, since the objects below are made in the world it prepares.
        RunWorldTest::SetUp();
        KemraEngine::GameObject* cameraObject = MakeObject("Camera");
        KemraEngine::Camera* camera = Add<KemraEngine::Camera>(cameraObject);
        camera->set_orthographic(true);
        // The orthographic size is half the visible height, so the view covers 40 units from top
        // to bottom.
        camera->set_orthographicSize(20.0f);
        TransformOf(cameraObject)->set_position(Vector3(0, 50, 0));
        TransformOf(cameraObject)->set_eulerAngles(Vector3(90, 0, 0));
        m_Object = MakeObject("Emitter");
        TransformOf(m_Object)->set_position(Vector3(-15, 0, 0));
        m_Mover = Add<TrailCheckMover>(m_Object);
        m_Builder = Add<ProceduralMeshBuilder>(m_Object);
        m_Builder->renderCamera = camera;
    }
    // Points come in recording order, so the last entry is the live tip at the emitter.
    std::vector<float> PointXs()
    {
        std::vector<float> xs;
        for (int32_t i = 0; i < m_Builder->PointCount(); ++i)
            xs.push_back(m_Builder->PointAt(i)->position.x);
        return xs;
    }
    // Returns a copy, so a later rebuild cannot change what a test already holds. Before the first
    // mesh exists the result is empty, which the callers see as no segments.
    std::vector<uint16_t> Indices()
    {
        std::vector<uint16_t> indices;
        if (!m_Builder->meshObject)
            return indices;
        KemraEngine::Mesh* mesh = m_Builder->meshObject->GetComponent<KemraEngine::MeshFilter>()->get_mesh();
        auto* native = static_cast<::Mesh*>(ScriptingObjectGetCachedPtr(mesh));
        if (native == nullptr || native->GetSubMeshCount() == 0)
            return indices;
        int topology = 0;
        uint32_t count = 0;
        const uint16_t* first = native->GetSubMeshIndexPointer(0, topology, count);
        indices.assign(first, first + count);
        return indices;
    }
    // Segments after the first whose six indices are all zero: those across a break.
    size_t ZeroSegments()
    {
        // Six indices make one segment of two triangles. Four points give 18 indices, so the loop
        // looks at those starting at 6 and 12.
        const std::vector<uint16_t> indices = Indices();
        size_t zeroSegments = 0;
        for (size_t i = 6; i + 6 <= indices.size(); i += 6)
        {
            bool zero = true;
            for (size_t k = 0; k < 6; ++k)
                zero = zero && indices[i + k] == 0;
            zeroSegments += zero ? 1 : 0;
        }
        return zeroSegments;
    }

    KemraEngine::GameObject* m_Object = nullptr;
    TrailCheckMover* m_Mover = nullptr;
    ProceduralMeshBuilder* m_Builder = nullptr;
};

// Other tests lean on these values: the life time of 1 s, the point distances of 0.1 and 10, and
// the rebuild interval of 0.1 s.
TEST_F(RibbonTest, TheDefaultsAreThoseOfTheConstructor)
{
    EXPECT_TRUE(m_Builder->emitting);
    EXPECT_EQ(0.0f, m_Builder->emitTime);
    EXPECT_EQ(1.0f, m_Builder->lifeTime);
    EXPECT_EQ(0.5f, m_Builder->uvMidpoint);
    EXPECT_EQ(6, m_Builder->rebuildPixelThreshold);
    EXPECT_FLOAT_EQ(0.1f, m_Builder->maxRebuildInterval);
    EXPECT_FLOAT_EQ(0.1f, m_Builder->minPointDistance);
    EXPECT_EQ(10.0f, m_Builder->maxPointDistance);
    EXPECT_EQ(3.0f, m_Builder->maxBendAngle);
    EXPECT_FALSE(m_Builder->autoDestruct);
    EXPECT_EQ(0, m_Builder->PointCount());
}

TEST_F(RibbonTest, AStraightPathAddsAPointEveryTenUnitsAndTheTipFollows)
{
    m_Mover->step = 1.0f;
    // Forty frames are 0.625 s, below the life time of 1 s, so no point has expired when the
    // spacing is checked. A gap is 11 and not 10 because a distance of exactly 10 is not yet over
    // the limit; the next one-unit step is.
    RunFrames(40);
    const std::vector<float> xs = PointXs();
    ASSERT_GE(xs.size(), 5u);
    EXPECT_NEAR(1.0f, xs[1] - xs[0], 1e-4f) << "the first points at every move";
    // The third is the first live tip: it is left behind once the emitter
    // runs more than ten units from where it was added.
    for (size_t i = 2; i + 1 < xs.size(); ++i)
        EXPECT_NEAR(11.0f, xs[i] - xs[i - 1], 1e-4f) << i;
    EXPECT_NEAR(TransformOf(m_Object)->get_position().x, xs.back(), 1e-4f) << "the tip is the emitter";
    ASSERT_TRUE(m_Builder->meshObject);
    // Every neighbouring pair of points adds six indices, so n points give 6 x (n - 1).
    EXPECT_EQ(6 * (xs.size() - 1), Indices().size());
}

TEST_F(RibbonTest, AStillBuilderRecordsNothing)
{
    m_Mover->step = 0.0f;
    // Twenty frames last about 0.31 s, longer than the rebuild interval, so a passing interval
    // alone must not record a point either.
    RunFrames(20);
    EXPECT_EQ(0, m_Builder->PointCount());
}

TEST_F(RibbonTest, AnEmitTimeOfTwoSecondsEndsAfter128FramesAndStoresMinusOne)
{
    m_Mover->step = 0.5f;
    m_Builder->emitTime = 2.0f;
    // Two seconds are 128 frames, and 1/64 is exact in binary, so the countdown reaches zero
    // without rounding. Zero is also the default with which the other tests keep emitting, hence
    // the different value once the time has run out.
    RunFrames(127);
    EXPECT_TRUE(m_Builder->emitting);
    RunFrames(1);
    EXPECT_FALSE(m_Builder->emitting);
    EXPECT_EQ(-1.0f, m_Builder->emitTime) << "an exact zero is stored as -1";
}

TEST_F(RibbonTest, APauseLeavesNoStripAcrossIt)
{
    m_Mover->step = 1.0f;
    RunFrames(5);
    m_Builder->emitting = false;
    // The emitter travels on for 12 units while paused. All 21 frames together take about 0.33 s,
    // so the points from before the pause are still alive and the gap has two ends.
    RunFrames(12);
    m_Builder->emitting = true;
    RunFrames(4);
    EXPECT_EQ(1u, ZeroSegments()) << "the segment across the pause";
}

// Rebuilds of a strip whose point count stays use last frame's buffers: a
// break set, then cleared, shows in the very next rebuild each time.
TEST_F(RibbonTest, ABreakOnAStripOfUnchangedLengthEmptiesOnlyItsSegment)
{
    // The long life time keeps points from expiring, and stopping the mover keeps new ones from
    // being added, so the count cannot change between rebuilds.
    m_Builder->lifeTime = 100.0f;
    m_Mover->step = 1.0f;
    RunFrames(40);
    m_Mover->step = 0.0f;
    RunFrames(8);
    const int32_t points = m_Builder->PointCount();
    ASSERT_GE(points, 4);
    EXPECT_EQ(0u, ZeroSegments());
    // A break on point 1 empties the segment from point 1 to point 2, the first one that
    // ZeroSegments looks at. Eight frames are 0.125 s, past the 0.1 s interval, so a rebuild
    // happens even though nothing moves.
    m_Builder->PointAt(1)->lineBreak = true;
    RunFrames(8);
    EXPECT_EQ(1u, ZeroSegments()) << "the segment after the break";
    // The reused buffer still holds zeros here, so joining the strip again requires the real
    // indices to be written back.
    m_Builder->PointAt(1)->lineBreak = false;
    RunFrames(8);
    EXPECT_EQ(0u, ZeroSegments()) << "the segment joined again";
    EXPECT_EQ(points, m_Builder->PointCount());
    EXPECT_EQ(6 * (points - 1), static_cast<int32_t>(Indices().size()));
}

TEST_F(RibbonTest, AutoDestructRemovesBuilderAndMeshObjectOnceTheLastPointHasExpired)
{
    m_Mover->step = 1.0f;
    m_Builder->autoDestruct = true;
    m_Builder->lifeTime = 0.25f;
    RunFrames(5);
    // The pointer is taken while the builder is alive, because the builder itself is gone by the
    // time of the check.
    KemraEngine::GameObject* mesh = m_Builder->meshObject.Get();
    ASSERT_TRUE(Game::IsLive(mesh));
    m_Builder->emitting = false;
    // The last point lives for 0.25 s, or 16 frames, so 40 frames leave ample time for the
    // removal.
    RunFrames(40);
    EXPECT_FALSE(Game::IsLive(mesh));
    EXPECT_FALSE(Game::IsLive(m_Object));
}

TEST_F(RibbonTest, AMeshObjectDestroyedElsewhereIsMadeAgainBeforeTheNextRebuild)
{
    m_Mover->step = 1.0f;
    RunFrames(5);
    ASSERT_TRUE(m_Builder->meshObject);
    EXPECT_EQ(ProceduralMeshBuilder::kMeshObjectName, covane::StringToUTF8(m_Builder->meshObject->get_name()));
    KemraEngine::Object::DestroyNow(m_Builder->meshObject.Get());
    RunFrames(3);
    ASSERT_TRUE(m_Builder->meshObject) << "made again";
    // The new mesh must hold the whole strip, including the points recorded before the object was
    // destroyed.
    EXPECT_EQ(6 * (m_Builder->PointCount() - 1), static_cast<int32_t>(Indices().size()));
}

TEST_F(RibbonTest, RampsOfOneAndTwoColoursAndTheDefaultFade)
{
    const Color red{1, 0, 0, 1};
    const Color blue{0, 0, 1, 0.5f};
    for (float age : {0.0f, 0.3f, 1.0f})
        EXPECT_EQ(red.g, ProceduralMeshBuilder::SampleColours(Colours({red}), age).g);
    const Color one = ProceduralMeshBuilder::SampleColours(Colours({red}), 0.7f);
    EXPECT_EQ(1.0f, one.r);
    EXPECT_EQ(0.0f, one.b);
    // Halfway between two entries each channel is their mean; for alpha that is (1 + 0.5) / 2 =
    // 0.75.
    const Color half = ProceduralMeshBuilder::SampleColours(Colours({red, blue}), 0.5f);
    EXPECT_FLOAT_EQ(0.5f, half.r);
    EXPECT_FLOAT_EQ(0.5f, half.b);
    EXPECT_FLOAT_EQ(0.75f, half.a);
    // At age 1 the position falls exactly on the last entry, which has no following one to blend
    // with.
    const Color end = ProceduralMeshBuilder::SampleColours(Colours({red, blue, red}), 1.0f);
    EXPECT_EQ(1.0f, end.r) << "the last entry, in range";
    // Without a ramp the colour is white with alpha 1 - age, so 0.25 gives 0.75. Without widths
    // the width is 1.
    const Color fade = ProceduralMeshBuilder::SampleColours(nullptr, 0.25f);
    EXPECT_EQ(1.0f, fade.r);
    EXPECT_FLOAT_EQ(0.75f, fade.a);
    EXPECT_EQ(1.0f, ProceduralMeshBuilder::SampleWidths(nullptr, 0.5f));
}

TEST_F(RibbonTest, TheTextureUFollowsTheMidpoint)
{
    m_Builder->uvMidpoint = 0.25f;
    // The first half of the strip spreads over 0 to the midpoint and the second half over the
    // rest: 0.25 gives 0.25 x 2 x 0.25 = 0.125, and 0.75 gives 0.25 + 0.25 x 2 x 0.75 = 0.625. A
    // midpoint of 0.5 leaves the value unchanged.
    EXPECT_FLOAT_EQ(0.125f, m_Builder->TextureU(0.25f));
    EXPECT_FLOAT_EQ(0.625f, m_Builder->TextureU(0.75f));
    m_Builder->uvMidpoint = 0.5f;
    EXPECT_FLOAT_EQ(0.3f, m_Builder->TextureU(0.3f));
}
}

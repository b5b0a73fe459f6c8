/*
 * Checks several small run behaviours: which points and segments a polygon area holds, the
 * material copies a renderer is switched to, the music restarted after an audio interruption, and
 * the distances at which a milestone banner appears. The world-based tests build objects through
 * RunWorldTest, fill the component's fields directly and then call it, with Points and Area
 * turning plain vectors into the script arrays it reads. The milestone test needs no world,
 * because its step function works on a number passed by reference. Tests that leave a static
 * Instance set clear it on their last line, so that a later test does not meet an object from an
 * earlier world.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Game/Gameplay/AreaPolygon.h"
#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/AudioHelper.h"
#include "Game/Gameplay/MilestoneBanner.h"
#include "Game/Gameplay/SharedMaterialSwapper.h"
#include "Game/Services/ConnectivityCheck.h"
#include "ScriptAPI/core/Transform.h"
#include "Tests/Game/Gameplay/RunWorldFixture.h"

namespace gameplay
{
namespace
{
using KemraEngine::Vector2;
using KemraEngine::Vector3;

covane::Array* Points(const std::vector<Vector2>& points)
{
    // The element class has to be the script Vector2, because the loop below writes raw Vector2
    // values straight into the array's storage. The class and the cast must change together.
    covane::Array* array = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Vector2"), points.size());
    auto* out = reinterpret_cast<Vector2*>(covane::ArrayElements(array));
    for (size_t i = 0; i < points.size(); ++i)
        out[i] = points[i];
    return array;
}
}

class SupportBehaviourTest : public RunWorldTest
{
public:
    // Points are relative to the object, so `at` shifts the whole polygon without changing them. A
    // point's second coordinate lies along world z, and the height in `at` plays no part in
    // containment.
    AreaPolygon* Area(const std::vector<Vector2>& points, Vector3 at = Vector3(0.0f, 0.0f, 0.0f))
    {
        KemraEngine::GameObject* object = MakeObject("Area");
        TransformOf(object)->set_position(at);
        AreaPolygon* area = Add<AreaPolygon>(object);
        area->points = Points(points);
        return area;
    }
};

TEST_F(SupportBehaviourTest, AnAreaHoldsPointsByTheEvenOddRuleInItsObjectsSpace)
{
    const std::vector<Vector2> square = {{-2.0f, -2.0f}, {2.0f, -2.0f}, {2.0f, 2.0f}, {-2.0f, 2.0f}};
    AreaPolygon* area = Area(square, Vector3(100.0f, 5.0f, 50.0f));
    // Queries are in world space, while the square reaches 2 units each way from its object at x
    // 100, z 50. So x 103 is 3 units off centre and outside, while (101.9, 51.9) is (1.9, 1.9)
    // from the centre and inside.
    const struct
    {
        float x;
        float z;
        bool inside;
    } rows[] = {
        {100.0f, 50.0f, true},
        {103.0f, 50.0f, false},
        // On the horizontal edges: the straddle test is strict below and
        // not above, so the lower edge is outside and the upper one inside.
        {100.0f, 48.0f, false},
        {100.0f, 52.0f, true},
        {101.9f, 51.9f, true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.inside, area->Contains(row.x, row.z)) << row.x << ", " << row.z;
    // This area sits at the origin and the query is the midpoint of its only edge, so the false
    // result comes from having too few points, not from distance.
    AreaPolygon* line = Area({{-2.0f, 0.0f}, {2.0f, 0.0f}});
    EXPECT_FALSE(line->Contains(0.0f, 0.0f)) << "two points hold nothing";
    EXPECT_TRUE(AreaPolygon::AnyContains(area->get_gameObject(), 100.0f, 50.0f));
    EXPECT_FALSE(AreaPolygon::AnyContains(line->get_gameObject(), 0.0f, 0.0f));
}

TEST_F(SupportBehaviourTest, ASegmentCrossesAnAreaWhenItCutsAnEdgeOrLiesInside)
{
    const std::vector<Vector2> square = {{-2.0f, -2.0f}, {2.0f, -2.0f}, {2.0f, 2.0f}, {-2.0f, 2.0f}};
    AreaPolygon* area = Area(square);
    covane::Array* polygon = Points(square);
    const struct
    {
        Vector2 a;
        Vector2 b;
        // The expected class of contact: 2 for a segment that enters and leaves through the sides,
        // 3 for one wholly inside that meets no edge, 0 for no contact. CrossedBy is true for 2
        // and 3 only. The last row lies on a line through the square's centre but stops short of
        // it, so the segment's ends matter and not just its direction.
        int32_t drawBox;
        bool crossed;
    } rows[] = {
        {{-5.0f, 0.0f}, {5.0f, 0.0f}, 2, true},
        {{0.0f, 0.0f}, {1.0f, 1.0f}, 3, true},
        {{5.0f, 5.0f}, {6.0f, 6.0f}, 0, false},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.drawBox, ConnectivityCheck::DrawBox(row.a.x, row.a.y, row.b.x, row.b.y, polygon));
        EXPECT_EQ(row.crossed, area->CrossedBy(row.a.x, row.a.y, row.b.x, row.b.y));
    }
    // A segment that only touches a vertex is contact (1), not a crossing.
    covane::Array* point = Points({{0.0f, 0.0f}});
    // The segment runs straight through the lone point. DrawBox reports that as 1, which CrossedBy
    // must not treat as a crossing.
    EXPECT_EQ(1, ConnectivityCheck::DrawBox(-1.0f, 0.0f, 1.0f, 0.0f, point));
    AreaPolygon* dot = Area({{0.0f, 0.0f}});
    EXPECT_FALSE(dot->CrossedBy(-1.0f, 0.0f, 1.0f, 0.0f));
}

TEST_F(SupportBehaviourTest, TheMaterialSwapperCopiesTheSourcesItHasAndSkipsTheGrownEntries)
{
    KemraEngine::GameObject* holder = MakeObject("Swapper");
    // The object stays inactive while the component is added and its sources are assigned, so the
    // swapper is set up on activation with the array already in place.
    holder->set_active(false);
    SharedMaterialSwapper* swapper = Add<SharedMaterialSwapper>(holder);
    covane::Array* sources = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Material"), 3);
    std::vector<KemraEngine::Material*> made;
    for (size_t i = 0; i < 3; ++i)
    {
        KemraEngine::Material* material = NewMaterial();
        material->set_name(covane::StringNew(("World" + std::to_string(i)).c_str()));
        covane::ArraySetObject(sources, i, material);
        made.push_back(material);
    }
    swapper->sourceMaterials = sources;
    holder->set_active(true);
    ASSERT_EQ(swapper, SharedMaterialSwapper::Instance);
    // The copies array is sized by the number of material kinds, not by the three sources given,
    // so the slots past the third stay null, as slot 5 shows below.
    EXPECT_EQ(static_cast<size_t>(kMaterialKindCount), covane::ArrayLength(swapper->copies));
    for (size_t i = 0; i < made.size(); ++i)
    {
        // GetCopy is looked up by the source material itself. Each source must give a distinct
        // object whose name is the source's plus the suffix, such as "World0" followed by
        // kCopySuffix.
        KemraEngine::Material* copy = swapper->GetCopy(made[i]);
        ASSERT_NE(nullptr, copy);
        EXPECT_NE(made[i], copy);
        EXPECT_EQ("World" + std::to_string(i) + SharedMaterialSwapper::kCopySuffix, covane::StringToUTF8(copy->get_name()));
    }
    KemraEngine::Material* other = NewMaterial();
    other->set_name(covane::StringNew("Elsewhere"));
    EXPECT_EQ(nullptr, swapper->GetCopy(other));
    EXPECT_EQ(nullptr, covane::ArrayGetObject(swapper->copies, 5)) << "a grown entry has no copy";

    KemraEngine::GameObject* target = MakeObject("Target");
    KemraEngine::Renderer* renderer = Add<KemraEngine::MeshRenderer>(target);
    covane::Array* shared = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Material"), 2);
    covane::ArraySetObject(shared, 0, made[1]);
    // One slot has a copy and the other does not, so a single ReplaceOn call shows both outcomes:
    // slot 0 is exchanged and slot 1 keeps its own material rather than becoming null.
    covane::ArraySetObject(shared, 1, other);
    renderer->set_sharedMaterials(shared);
    swapper->ReplaceOn(target);
    // The materials are read back from the renderer, since changing the array passed in earlier
    // would not prove that the renderer was updated.
    covane::Array* after = renderer->get_sharedMaterials();
    EXPECT_EQ(swapper->GetCopy(made[1]), covane::ArrayGetObject(after, 0));
    EXPECT_EQ(other, covane::ArrayGetObject(after, 1));
    SharedMaterialSwapper::Instance = nullptr;
}

TEST_F(SupportBehaviourTest, AnInterruptionsEndResumesTheTrackStartedLast)
{
    AudioHelper* helper = MakeWith<AudioHelper>("Helper");
    ASSERT_EQ(helper, AudioHelper::Instance);
    m_Audio->PlayRunMusic();
    // Menu music is started after run music, which makes it the track to resume. Reversing these
    // two calls would reverse the expectations below.
    m_Audio->PlayMenuMusic();
    helper->OnAudioInterruptionBegan();
    EXPECT_TRUE(helper->interrupted);
    EXPECT_EQ(1, m_Audio->musicSourceStops);
    // The counts are taken after the interruption began, so the differences below are due to its
    // end alone: one more menu start and no run start.
    const int32_t menuBefore = m_Audio->menuMusicStarts;
    const int32_t runBefore = m_Audio->runMusicStarts;
    helper->OnInterruptionEnded();
    EXPECT_FALSE(helper->interrupted);
    EXPECT_EQ(menuBefore + 1, m_Audio->menuMusicStarts);
    EXPECT_EQ(runBefore, m_Audio->runMusicStarts);
    AudioHelper::Instance = nullptr;
}
}

namespace gameplay
{
TEST(MilestoneBannerSteps, BannersComeEvery250UpTo1000ThenEvery500AndCatchUpOneAFrame)
{
    // The next milestone is carried from row to row, so the order of the frames matters. After 500
    // a jump to 1248 m is two steps behind and shows 750, then 1000, then nothing. The spacing is
    // 500 from there, so 1250 shows nothing and 1500 is next. At 3000 the three missed banners
    // come on three successive calls.
    int32_t next = 0;
    const struct
    {
        int32_t metres;
        int32_t shown;
    } frames[] = {{249, 0}, {250, 250}, {499, 0}, {500, 500}, {1248, 750}, {1248, 1000}, {1248, 0}, {1250, 0},
        {1500, 1500}, {3000, 2000}, {3000, 2500}, {3000, 3000}, {3000, 0}};
    for (const auto& frame : frames)
        EXPECT_EQ(frame.shown, MilestoneBanner::StepMilestone(next, frame.metres)) << frame.metres;
}
}

/*
 * Tests how sections are filled: rows of coins, single pickups and connecting ramps. Before
 * supplies a previous section whose counters let a placement through, Make the section to fill,
 * and Content reads back what was placed, ordered along z. PlaceCoins first passes a gate of
 * settings, counters and section kinds, then picks a pattern that continues the lane and height of
 * the section before. Lanes, streaks and gaps are handed from section to section, so longer tests
 * have to pass on or raise the counters themselves. The generator's settings are static, and tests
 * that change them depend on SetUp or their own last lines to put them back.
 */
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Game/Gameplay/PooledEntity.h"
#include "Game/UIKit/UISprite.h"
#include "ScriptAPI/core/Transform.h"
#include "Tests/Game/Gameplay/SectionFixture.h"

namespace gameplay
{
namespace
{
using KemraEngine::Vector3;
using G = SectionGenerator;

// Writes straight into the generator's shared array, which must have at least four elements. In
// these tests the third flag admits rows on features and the fourth the patterns that leave the
// centre lane, while the first two allow the straight ones.
void SetFlags(bool a, bool b, bool c, bool d)
{
    bool* flags = reinterpret_cast<bool*>(covane::ArrayElements(G::tutorialFlags));
    flags[0] = a;
    flags[1] = b;
    flags[2] = c;
    flags[3] = d;
}

// The position is local, so expected values do not depend on where the section stands.
struct Placed
{
    int32_t kind;
    Vector3 local;
};
}

// Coin rows, pickups and connectors on sections made through the pool: the
// pickup prefabs of every kind are in the resource table.
class PlacementTest : public SectionTest
{
public:
    void SetUp() override
    {
        SectionTest::SetUp();
        for (int32_t kind = 1; kind <= 10; ++kind)
        {
            KemraEngine::GameObject* prefab = MakeObject(("PickupPrefab" + std::to_string(kind)).c_str());
            PooledEntity* pickup = Add<PooledEntity>(prefab);
            pickup->pickupKind = kind;
            // Registers the prefab under the very path the entity class works out for its kind, so
            // that placement finds it by its normal lookup.
            covane::String* path = PooledEntity::PrefabPath(kind);
            AddResource(covane::StringToUTF8(path).c_str(), prefab);
        }
        // Set for each test, because several tests change these static values and the change would
        // otherwise carry over.
        G::coinsEnabled = true;
        G::coinGap = 6;
        G::coinBlockLength = 5;
        SetFlags(true, true, true, false);
    }

    // The section before: well past the coin gap, three sections after a turn.
    SectionGenerator* Before(int32_t kind = 5, int32_t theme = 1)
    {
        SectionGenerator* before = Make(kind, theme);
        // 100 sections without coins is far past the gap of 6, and a streak of 0 leaves the whole
        // block open. A test closes the gate by changing just one of these.
        before->sinceCoins = 100;
        before->coinStreak = 0;
        before->sinceTurn = 10;
        before->sincePickup = 100;
        return before;
    }

    static std::vector<Placed> Content(SectionGenerator* section)
    {
        std::vector<Placed> placed;
        covane::Array* found = section->GetComponentsInChildren<PooledEntity>(false);
        for (size_t i = 0; i < covane::ArrayLength(found); ++i)
        {
            auto* entity = static_cast<PooledEntity*>(covane::ArrayGetObject(found, i));
            placed.push_back({entity->pickupKind, TransformOf(entity)->get_localPosition()});
        }
        // Sorting by z makes an index mean a place along a straight row, whatever order the
        // children are found in.
        std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.local.z < b.local.z; });
        return placed;
    }
};

// placementA is the lane a row starts in and placementB the one it ends in, so a straight row has
// both equal and the next row must start at the former's placementB.
TEST_F(PlacementTest, TheRunStartFlagsGiveStraightRowsThatContinueTheLaneBefore)
{
    std::set<int32_t> entries;
    // The starting lane is drawn at random; 24 fixed seeds are enough to see all three lanes and
    // keep the test repeatable.
    for (uint32_t seed = 1; seed <= 24; ++seed)
    {
        SCOPED_TRACE(seed);
        Seed(seed);
        SectionGenerator* before = Before();
        SectionGenerator* next = Make(5, 1);
        G::PlaceCoins(next, 1, before);
        ASSERT_TRUE(next->hasCoins);
        EXPECT_EQ(next->placementA, next->placementB) << "patterns 0 to 2 keep their lane";
        entries.insert(next->placementA);
        const std::vector<Placed> row = Content(next);
        ASSERT_EQ(5u, row.size());
        for (const Placed& coin : row)
        {
            EXPECT_FLOAT_EQ(row[0].local.x, coin.local.x);
            EXPECT_FLOAT_EQ(3.0f, coin.local.y) << "theme height 0 + 3";
        }
        // The next row starts in the lane this one ended in.
        SectionGenerator* after = Make(5, 1);
        // InheritCounters is not called here, so the counters are raised by hand to get the second
        // row through the gap.
        next->sinceCoins = 100;
        next->sinceTurn = 10;
        G::PlaceCoins(after, 1, next);
        ASSERT_TRUE(after->hasCoins);
        EXPECT_EQ(next->placementB, after->placementA);
    }
    EXPECT_EQ((std::set<int32_t>{1, 2, 3}), entries);
}

TEST_F(PlacementTest, ABlockOfRowsLastsItsLengthAndTheNextWaitsOutTheGap)
{
    // Sections attached one after the other, as the generator attaches them.
    G::coinBlockLength = 3;
    G::coinGap = 2;
    SectionGenerator* before = Before();
    std::string rows;
    for (int i = 0; i < 12; ++i)
    {
        SectionGenerator* next = Make(5, 1);
        G::PlaceCoins(next, 1, before);
        // Runs after the coins are decided, so the streak and the distance since the last coins
        // move down the chain. With a length of 3 and a gap of 2, the fourth section finds the
        // block full, and coins return only when the count is above 2.
        next->InheritCounters(before);
        // Lanes have to join up only inside a block; after a gap the new row may start anywhere.
        if (next->hasCoins && before->hasCoins)
        {
            EXPECT_EQ(before->placementB, next->placementA) << "section " << i;
        }
        rows += next->hasCoins ? 'C' : '_';
        before = next;
    }
    EXPECT_EQ("CCC___CCC___", rows) << "three rows, then more than two sections without";
}

TEST_F(PlacementTest, EachConditionOfTheGateKeepsARowOff)
{
    const struct
    {
        const char* what;
        // next is passed by reference so that a row can swap in another kind of section. The test
        // object is passed along because a plain function pointer cannot capture it.
        void (*change)(SectionGenerator* before, SectionGenerator*& next, PlacementTest& t);
    } rows[] = {
        {"coins off", [](SectionGenerator*, SectionGenerator*&, PlacementTest&) { G::coinsEnabled = false; }},
        {"the block is full", [](SectionGenerator* before, SectionGenerator*&, PlacementTest&) { before->coinStreak = 5; }},
        {"within the gap", [](SectionGenerator* before, SectionGenerator*&, PlacementTest&) { before->sinceCoins = 6; }},
        {"a transition", [](SectionGenerator*, SectionGenerator*& next, PlacementTest&) { next->featureType = 7; }},
        {"a junction", [](SectionGenerator*, SectionGenerator*& next, PlacementTest& t) { next = t.Make(11, 1); }},
        {"a corner after a side lane",
            [](SectionGenerator* before, SectionGenerator*& next, PlacementTest& t) {
                before->placementB = 2;
                next = t.Make(7, 1);
            }},
        {"a feature without the flag",
            [](SectionGenerator*, SectionGenerator*& next, PlacementTest&) {
                SetFlags(true, true, false, false);
                next->hasFeature = true;
                next->featureType = 3;
            }},
        {"no pattern allowed", [](SectionGenerator*, SectionGenerator*&, PlacementTest&) { SetFlags(false, false, true, false); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The flags and coinsEnabled go back to open values before each row, so that the one
        // change made by the row is the only reason for a refusal. The limits themselves still
        // refuse: a streak of 5 with a length of 5, and 6 sections with a gap of 6.
        SetFlags(true, true, true, false);
        G::coinsEnabled = true;
        SectionGenerator* before = Before();
        SectionGenerator* next = Make(5, 1);
        row.change(before, next, *this);
        G::PlaceCoins(next, 1, before);
        EXPECT_FALSE(next->hasCoins);
        EXPECT_TRUE(Content(next).empty()) << "nothing left on the section";
    }
    // A corner after a centre row gets its turning row.
    SetFlags(true, true, true, false);
    G::coinsEnabled = true;
    SectionGenerator* before = Before();
    before->placementB = 1;
    SectionGenerator* corner = Make(7, 1);
    G::PlaceCoins(corner, 1, before);
    ASSERT_TRUE(corner->hasCoins);
    const std::vector<Placed> row = Content(corner);
    ASSERT_EQ(5u, row.size());
    // One coin lies at z = -25 and another at x = -25, so the row bends from one axis to the other
    // instead of running straight on.
    EXPECT_FLOAT_EQ(-25.0f, row[0].local.z);
    EXPECT_FLOAT_EQ(-25.0f, std::min({row[0].local.x, row[1].local.x, row[2].local.x, row[3].local.x, row[4].local.x}));
}

TEST_F(PlacementTest, TheAlternativeModePlacesTwoPullOnlyEntitiesInTheSecondAndFourthPlace)
{
    m_Run->altMode = true;
    SectionGenerator* before = Before();
    before->sinceTurn = 3;
    SectionGenerator* next = Make(5, 1);
    G::PlaceCoins(next, 1, before);
    // Switched off before the first ASSERT, which would leave the test early on failure.
    m_Run->altMode = false;
    ASSERT_TRUE(next->hasCoins);
    const std::vector<Placed> row = Content(next);
    ASSERT_EQ(2u, row.size());
    for (const Placed& entity : row)
        EXPECT_EQ(9, entity.kind);
    // The five places of a row are 12.5 apart from -25 to 25, so -12.5 and 12.5 are the second and
    // the fourth.
    EXPECT_FLOAT_EQ(-12.5f, row[0].local.z);
    EXPECT_FLOAT_EQ(12.5f, row[1].local.z);
    EXPECT_NE(next->placementA, next->placementB) << "only the crossing patterns in that mode";
}

// Each step raises the coins in the first four places, and the last coin keeps kind 1 in all four
// combinations. The second step also works without the first, and then raises all four to kind 3.
TEST_F(PlacementTest, TheCoinValuesFollowTheTwoSteps)
{
    const struct
    {
        bool step1;
        bool step2;
        int32_t kinds[5];
    } rows[] = {{false, false, {1, 1, 1, 1, 1}}, {true, false, {1, 1, 2, 2, 1}}, {true, true, {2, 2, 3, 3, 1}},
        {false, true, {3, 3, 3, 3, 1}}};
    for (const auto& row : rows)
    {
        G::coinValueStep1 = row.step1;
        G::coinValueStep2 = row.step2;
        SectionGenerator* next = Make(5, 1);
        G::PlaceCoins(next, 1, Before());
        const std::vector<Placed> placed = Content(next);
        ASSERT_EQ(5u, placed.size());
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_EQ(row.kinds[i], placed[static_cast<size_t>(i)].kind) << "place " << i;
    }
}

TEST_F(PlacementTest, ARowJumpsAFeatureAndComesDownOnTheSectionAfter)
{
    SectionGenerator* before = Before();
    SectionGenerator* featured = Make(5, 1);
    featured->hasFeature = true;
    featured->featureType = 1;
    G::PlaceCoins(featured, 1, before);
    ASSERT_TRUE(featured->hasCoins);
    // placementC tells the next section that this row is up in the air, which is why the row after
    // it starts at 15 instead of at ground height.
    EXPECT_TRUE(featured->placementC);
    std::vector<float> heights;
    for (const Placed& coin : Content(featured))
        heights.push_back(coin.local.y);
    EXPECT_EQ((std::vector<float>{18.0f, 20.0f, 20.0f, 20.0f, 18.0f}), heights);
    featured->sinceCoins = 100;
    featured->sinceTurn = 10;
    SectionGenerator* after = Make(5, 1);
    G::PlaceCoins(after, 1, featured);
    heights.clear();
    for (const Placed& coin : Content(after))
        heights.push_back(coin.local.y);
    EXPECT_EQ((std::vector<float>{15.0f, 11.0f, 6.0f, 1.0f, 0.0f}), heights) << "entering from side 1, z rising";
}

// The side is the one the player enters by. Entering by side 1 or 2, the row begins at its lowest
// z; by side 3 or 4 it begins at the highest, so the pattern has to be laid in reverse.
TEST_F(PlacementTest, TheEntryEndTakesThePatternsFirstLaneOnEverySide)
{
    // Patterns 3 and 5 only: both leave the centre lane.
    SetFlags(false, false, true, true);
    for (int32_t side = 1; side <= 4; ++side)
    {
        SCOPED_TRACE(side);
        SectionGenerator* before = Before();
        before->placementB = 1;
        SectionGenerator* next = Make(side == 1 || side == 3 ? 5 : 6, 1);
        G::PlaceCoins(next, side, before);
        ASSERT_TRUE(next->hasCoins);
        EXPECT_EQ(1, next->placementA);
        const std::vector<Placed> row = Content(next);
        ASSERT_EQ(5u, row.size());
        const Placed& entry = side <= 2 ? row.front() : row.back();
        const Placed& exit = side <= 2 ? row.back() : row.front();
        EXPECT_FLOAT_EQ(0.0f, entry.local.x);
        // The pattern may leave to the left or the right, so only the size of the lane offset is
        // checked.
        EXPECT_FLOAT_EQ(6.6f, std::fabs(exit.local.x));
    }
}

TEST_F(PlacementTest, APickupGoesOnlyOnAPlainLevelOrDownhillSection)
{
    G::pickupsEnabled = true;
    G::minPickupGap = 10;
    // The single spawn chance set here, so a draw can give kind 5 or nothing.
    G::spawnChanceShield = 0.2f;
    const struct
    {
        const char* what;
        int32_t kind;
        int32_t beforeTheme;
        int32_t theme;
        bool coins;
        bool placed;
    } rows[] = {{"plain", 5, 1, 1, false, true}, {"downhill", 5, 2, 1, false, true}, {"uphill", 5, 1, 2, false, false},
        {"with coins", 5, 1, 1, true, false}, {"a corner", 7, 1, 1, false, false}, {"a junction", 11, 1, 1, false, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        int32_t tries = 0;
        for (uint32_t seed = 1; seed <= 16; ++seed)
        {
            Seed(seed);
            SectionGenerator* before = Before(5, row.beforeTheme);
            SectionGenerator* next = Make(row.kind, row.theme);
            next->hasCoins = row.coins;
            G::PlacePickup(next, 1, before);
            if (!next->hasPickup)
            {
                // A section that qualified but drew nothing is marked as skipped, while one that
                // was refused is not; this tells the two kinds of empty section apart.
                EXPECT_EQ(row.placed, next->pickupSkipped) << "a draw of nothing marks the section";
                continue;
            }
            ++tries;
            EXPECT_EQ(5, next->pickupKind) << "the only owned upgrade";
            const std::vector<Placed> content = Content(next);
            ASSERT_EQ(1u, content.size());
            // The height is 20 above the higher of the two sections, so on a downhill step it is
            // measured from the section before.
            EXPECT_FLOAT_EQ(std::fmax(G::ThemeHeight(row.beforeTheme), G::ThemeHeight(row.theme)) + 20.0f,
                content[0].local.y);
        }
        if (row.placed)
            EXPECT_GT(tries, 0) << "half the draws place one";
        else
            EXPECT_EQ(0, tries);
    }
    // SetUp does not set these two, so they are put back here by hand.
    G::pickupsEnabled = false;
    G::spawnChanceShield = 0.0f;
}

TEST_F(PlacementTest, AConnectorGoesOnAFeatureEvenWhenFlatAndRisesTowardsHigherGround)
{
    KemraEngine::GameObject* ramp = MakeObject("Ramp");
    KemraEngine::GameObject* guide = MakeObject("Guide", ramp);
    // The guide's widget sits on a child of the prefab, so the placed copy has to find its own one
    // among its children.
    UIWidget* widget = Add<UISprite>(guide);
    ramp->set_active(false);
    m_Run->connectorPrefab = ramp;

    SectionGenerator* flat = Make(5, 1);
    G::PlaceConnector(flat, nullptr, Make(5, 1), 1);
    EXPECT_FALSE(flat->connector) << "no feature, no change of height";
    // A feature type is enough to call for a connector, even with both sections at the same
    // height.
    flat->featureType = 1;
    G::PlaceConnector(flat, nullptr, Make(5, 1), 1);
    ASSERT_TRUE(flat->connector);
    EXPECT_FLOAT_EQ(-1.0f, TransformOf(flat->connector.Get())->get_localPosition().y) << "flat: lowered by 1";
    ASSERT_TRUE(flat->guideWidget);
    EXPECT_NE(widget, flat->guideWidget.Get()) << "the ramp's own copy";

    SectionGenerator* rising = Make(5, 1);
    G::PlaceConnector(rising, Make(5, 1), Make(5, 2), 3);
    ASSERT_TRUE(rising->connector);
    KemraEngine::Transform* placed = TransformOf(rising->connector.Get());
    // Theme 2 lies higher than theme 1, so the ramp is raised to bridge the step. Its tilt of
    // -14.4 degrees reads as 345.6, because the angle comes back as a positive value.
    EXPECT_FLOAT_EQ(6.5f, placed->get_localPosition().y);
    const float tilt = placed->get_localEulerAngles().x;
    EXPECT_NEAR(360.0f - 14.4f, tilt, 1e-3f) << "from side 3: tilted back";
    m_Run->connectorPrefab = nullptr;
}
}

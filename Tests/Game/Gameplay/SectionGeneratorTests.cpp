/*
 * Exercises section generation from single rules up to whole trees: which kind may follow which,
 * how a new section is turned and counted, how a tree grows, is searched and goes back to the
 * pool. Most tests make a section, set the counters or static parameters a rule reads, and let
 * SpawnNext, Attach or BuildAhead act on it. Those parameters, the serial, the current theme and
 * the random seed are shared by all sections, so a test sets what it depends on before spawning.
 * Released sections are handed out again, which is why rows and seeds end by releasing what they
 * made.
 */
#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Game/Gameplay/PooledEntity.h"
#include "Game/UIKit/UISprite.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Objects/GameManager.h"
#include "ScriptAPI/core/TextAsset.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "Tests/Game/Gameplay/QualityLevels.h"
#include "Tests/Game/Gameplay/SectionFixture.h"

namespace gameplay
{
namespace
{
using KemraEngine::Vector3;

std::string Text(covane::String* text)
{
    return covane::StringToUTF8(text);
}

// Tries all 48 kinds, so comparing the result with a row also proves that every kind not listed is
// refused.
std::set<int32_t> Following(SectionGenerator* s, int32_t side)
{
    std::set<int32_t> kinds;
    for (int32_t k = 0; k < 48; ++k)
        if (s->CanFollow(k, side))
            kinds.insert(k);
    return kinds;
}

// A section counts as released when it is destroyed or its object is inactive. The game object is
// asked for only after the section is known to be live.
bool Released(SectionGenerator* s)
{
    return !Game::IsLive(s) || !s->get_gameObject()->get_active();
}
}

TEST_F(SectionTest, TheFixedSideGroupRulesComeBeforeTheOpenSideFlags)
{
    struct Row
    {
        int32_t kind;
        int32_t side;
        std::set<int32_t> allowed;
    };
    // Sides 1 and 3 lead along z, 2 and 4 along x. Kind 24 leads on side 1 to its partners 23 and
    // 25, and 25 closes the group and leads back to the plain kinds 1 and 5. The halves 16 and 17
    // accept each other on one side only, as do 19 and 20.
    const Row rows[] = {
        {24, 1, {23, 25}},
        {25, 1, {1, 5}},
        {23, 3, {23, 24}},
        {16, 1, {1, 5, 17}},
        {17, 3, {1, 5, 16}},
        {19, 2, {2, 6, 20}},
        {20, 4, {2, 6, 19}},
        {30, 2, {29, 31}},
        {33, 4, {2, 6}},
        {32, 4, {32, 33}},
        // Any other kind: the successor's open-side flag.
        {5, 1, {1, 5, 7, 8, 11, 12, 14, 15, 16, 21, 24, 27, 36, 39, 40, 43, 44, 47}},
        {5, 4, {2, 6, 8, 10, 12, 13, 14, 18, 20, 22, 31, 34, 35, 37, 38, 41, 42}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "kind " << row.kind << " side " << row.side);
        SectionGenerator* s = Make(row.kind, 1);
        EXPECT_EQ(row.allowed, Following(s, row.side));
        s->CallRelease();
    }
}

TEST_F(SectionTest, TheEntrySideTurnsAndMirrorsCornersAndJunctions)
{
    struct Row
    {
        int32_t kind;
        int32_t entrySide;
        float yaw;
        float scaleZ;
    };
    // Kinds 8, 9 and 10 need a negative z scale for some entries, because a turn alone can't make
    // a left bend into a right one. Kind 8 entered from side 2 is only turned, while from side 3
    // it is turned by 180 and mirrored.
    const Row rows[] = {
        {7, 1, 0.0f, 1.0f}, {7, 3, 0.0f, 1.0f},
        {8, 2, 270.0f, 1.0f}, {8, 3, 180.0f, -1.0f},
        {9, 1, 90.0f, 1.0f}, {9, 4, 0.0f, -1.0f},
        {10, 1, 90.0f, -1.0f}, {10, 2, 90.0f, -1.0f},
        {11, 1, 270.0f, 1.0f}, {11, 4, 270.0f, 1.0f},
        {12, 2, 270.0f, 1.0f}, {12, 3, 270.0f, 1.0f},
        {5, 2, 90.0f, 1.0f}, {5, 1, 0.0f, 1.0f}, {6, 4, 90.0f, 1.0f}, {6, 3, 0.0f, 1.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "kind " << row.kind << " entry " << row.entrySide);
        SectionGenerator* s = Make(row.kind, 1);
        s->entrySide = row.entrySide;
        s->OrientToEntry();
        const float yaw = TransformOf(s)->get_localEulerAngles().y;
        // The engine may report 270 degrees as -90, so clearly negative angles get 360 added. The
        // limit of -0.5 leaves a rounding error such as -0.005 near 0 instead of moving it to
        // 359.995.
        EXPECT_NEAR(row.yaw, yaw < -0.5f ? yaw + 360.0f : yaw, 0.01f);
        EXPECT_EQ(Vector3(1.0f, 1.0f, row.scaleZ), TransformOf(s)->get_localScale());
        s->CallRelease();
    }
}

TEST_F(SectionTest, CountersCarryOverFromThePredecessor)
{
    // The predecessor's counters all differ, so a value copied from the wrong field would show in
    // the rows below.
    SectionGenerator* p = Make(5, 1);
    p->sinceTurn = 4;
    p->sinceFeature = 7;
    p->featureStreak = 1;
    p->sinceCoins = 9;
    p->coinStreak = 2;
    p->sincePickup = 20;
    struct Row
    {
        const char* what;
        int32_t kind;
        bool coins;
        bool pickup;
        int32_t pickupKind;
        int32_t sinceTurn, sinceFeature, featureStreak, sinceCoins, coinStreak, sincePickup;
    };
    // A plain section adds one to each gap (4 to 5, 7 to 8, 9 to 10, 20 to 21) and ends both
    // streaks. Coins inside a block hold sinceCoins at 9 and raise the streak from 2 to 3; only
    // the fifth in a row sets the gap back to 0. Pickups of kinds 8 and 10 leave sincePickup at
    // 20, where kind 4 sets it to 0.
    const Row rows[] = {
        {"plain", 5, false, false, 0, 5, 8, 0, 10, 0, 21},
        {"corner", 7, false, false, 0, 0, 8, 0, 10, 0, 21},
        {"feature without featured neighbours", 15, false, false, 0, 5, 0, 0, 10, 0, 21},
        {"coins inside the block", 5, true, false, 0, 5, 8, 0, 9, 3, 21},
        {"pickup of kind 4", 5, false, true, 4, 0, 0, 0, 10, 0, 0},
        {"pickup of kind 8 keeps its gap", 5, false, true, 8, 0, 0, 0, 10, 0, 20},
        {"pickup of kind 10 keeps its gap", 5, false, true, 10, 0, 0, 0, 10, 0, 20},
        {"transition", 39, false, false, 0, 0, 0, 0, 10, 0, 21},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        SectionGenerator* n = Make(row.kind, 1);
        n->hasCoins = row.coins;
        n->hasPickup = row.pickup;
        n->pickupKind = row.pickupKind;
        // Starts at the predecessor's value, so 20 in the result means the count was neither
        // raised nor reset.
        n->sincePickup = 20;
        n->InheritCounters(p);
        EXPECT_EQ(row.sinceTurn, n->sinceTurn);
        EXPECT_EQ(row.sinceFeature, n->sinceFeature);
        EXPECT_EQ(row.featureStreak, n->featureStreak);
        EXPECT_EQ(row.sinceCoins, n->sinceCoins);
        EXPECT_EQ(row.coinStreak, n->coinStreak);
        EXPECT_EQ(row.sincePickup, n->sincePickup);
        n->CallRelease();
    }
    // Coins at the block's end start the gap again.
    p->coinStreak = 4;
    SectionGenerator* n = Make(5, 1);
    n->hasCoins = true;
    n->InheritCounters(p);
    EXPECT_EQ(5, n->coinStreak);
    EXPECT_EQ(0, n->sinceCoins);
}

TEST_F(SectionTest, ContentNamesKeepTheirStructure)
{
    // An empty name means no content: kinds without a fixed shape, theme 0, and combinations a
    // theme doesn't offer, such as kind 21 in theme 2.
    EXPECT_EQ("", Text(SectionGenerator::GetContentName(3, 1)));
    EXPECT_EQ("", Text(SectionGenerator::GetContentName(45, 1)));
    EXPECT_EQ("", Text(SectionGenerator::GetContentName(5, 0)));
    EXPECT_EQ("", Text(SectionGenerator::GetContentName(21, 2)));
    EXPECT_EQ(Text(SectionGenerator::GetContentName(11, 2)), Text(SectionGenerator::GetContentName(13, 2)));
    EXPECT_EQ(Text(SectionGenerator::GetContentName(16, 6)), Text(SectionGenerator::GetContentName(37, 6)));
    EXPECT_EQ(Text(SectionGenerator::GetContentName(37, 2)), Text(SectionGenerator::GetContentName(42, 1)));
    // Early normal sections draw from the first list, never the same index twice running.
    SectionGenerator::sectionSerial = 5;
    std::string last;
    for (int32_t i = 0; i < 40; ++i)
    {
        const std::string name = Text(SectionGenerator::GetContentName(5, 1));
        // Searching backwards from position 0 can match nowhere but at the start, so this is a
        // prefix test.
        EXPECT_EQ(0u, name.rfind("T1High/Early", 0)) << name;
        EXPECT_NE(last, name);
        last = name;
    }
    // Later the quality prefix and the second list while a zone round is on.
    SectionGenerator::sectionSerial = 13;
    m_Run->zoneActive = true;
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_NE("T1High/Normal1", Text(SectionGenerator::GetContentName(6, 1)));
    // Every name the table gives is a registered piece.
    const std::set<std::string> known(SectionGenerator::kContentNames,
        SectionGenerator::kContentNames + SectionGenerator::kContentNameCount);
    // Covers all 336 pairs of theme and kind. Some names are drawn at random, so for those a run
    // checks the variant drawn and not the whole list.
    for (int32_t theme = 0; theme <= 6; ++theme)
        for (int32_t kind = 0; kind < 48; ++kind)
        {
            const std::string name = Text(SectionGenerator::GetContentName(kind, theme));
            if (!name.empty()) {
                EXPECT_TRUE(known.count(name)) << name;
            }
        }
}

TEST_F(SectionTest, TheBranchTableFollowsTheEntrySide)
{
    struct Row
    {
        int32_t kind;
        int32_t entrySide;
        int32_t leftSide;
        int32_t rightSide;
    };
    // 0: no branch on that hand.
    const Row rows[] = {
        {13, 1, 2, 4}, {10, 1, 2, 0}, {9, 1, 0, 4},
        {12, 2, 3, 1}, {8, 2, 3, 0}, {10, 2, 0, 1},
        {14, 3, 4, 2}, {7, 3, 4, 0}, {8, 3, 0, 2},
        {11, 4, 1, 3}, {9, 4, 1, 0}, {7, 4, 0, 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "kind " << row.kind << " entry " << row.entrySide);
        SectionGenerator* s = Make(row.kind, 1);
        // Indexed by side number, so slot 0 stays unused. Every exit gets a neighbour, the entry
        // side included, which shows that the branch queries don't hand back the way the run came
        // from.
        SectionGenerator* around[5] = {nullptr};
        for (int32_t side = 1; side <= 4; ++side)
            if (s->HasExit(side))
            {
                // Odd sides need a piece that runs along z and even sides one along x, otherwise
                // Attach has no matching opening.
                around[side] = Make(side % 2 == 1 ? 5 : 6, 1);
                ASSERT_TRUE(s->Attach(around[side], side));
            }
        EXPECT_EQ(row.leftSide != 0 ? around[row.leftSide] : nullptr, s->GetLeftBranch(row.entrySide));
        EXPECT_EQ(row.rightSide != 0 ? around[row.rightSide] : nullptr, s->GetRightBranch(row.entrySide));
        EXPECT_EQ(row.leftSide != 0, s->ContinuesLeft(row.entrySide));
        EXPECT_EQ(row.rightSide != 0, s->ContinuesRight(row.entrySide));
        ReleaseTree(s);
    }
}

TEST_F(SectionTest, TheRotatingPieceOpensByItsRoundedYaw)
{
    struct Row
    {
        float yaw;
        bool alongZ;
        bool alongX;
    };
    // Kind 46 has no fixed openings, so its exits follow the transform. 359.6 rounds to 360 and
    // counts as 0, while 45 lies on neither axis and opens nowhere.
    const Row rows[] = {{0.0f, true, false}, {90.0f, false, true}, {180.0f, true, false}, {270.0f, false, true},
        {359.6f, true, false}, {45.0f, false, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.yaw);
        SectionGenerator* s = Make(46, 1);
        TransformOf(s)->set_localEulerAngles(Vector3(0.0f, row.yaw, 0.0f));
        EXPECT_EQ(row.alongZ, s->HasExit(1));
        EXPECT_EQ(row.alongZ, s->HasExit(3));
        EXPECT_EQ(row.alongX, s->HasExit(2));
        EXPECT_EQ(row.alongX, s->HasExit(4));
        s->CallRelease();
    }
}

TEST_F(SectionTest, BuildingAheadReturnsTheOneContinuationAndLeavesTheOuterRingBare)
{
    SectionGenerator::sectionSerial = 10;
    SectionGenerator* straight = Make(5, 1);
    SectionGenerator* end = straight->BuildAhead(3, 3);
    ASSERT_NE(nullptr, end);
    std::vector<SectionGenerator*> path = Walk(straight);
    // The starting section and three more, each 60 long, so the last one stands at z = 180.
    ASSERT_EQ(4u, path.size());
    EXPECT_EQ(path.back(), end);
    EXPECT_FLOAT_EQ(180.0f, TransformOf(end)->get_position().z);
    // Content loads on a section once its first successor is attached.
    for (size_t i = 0; i + 1 < path.size(); ++i)
    {
        EXPECT_TRUE(path[i]->prepared) << i;
        EXPECT_NE(nullptr, path[i]->instance) << i;
    }
    // The last section has no successor yet and so stays without content until the tree grows past
    // it.
    EXPECT_FALSE(end->prepared);
    EXPECT_EQ(nullptr, end->instance);
    // Growing past it prepares it.
    EXPECT_NE(nullptr, straight->BuildAhead(4, 3));
    EXPECT_TRUE(end->prepared);
    // Outside every footprint: none; inside one: that section.
    EXPECT_EQ(nullptr, straight->FindSectionAt(500.0f, 0.0f, 3, true, 3));
    EXPECT_EQ(nullptr, straight->FindSectionAt(0.0f, -31.0f, 3, true, 3));
    EXPECT_EQ(path[2], straight->FindSectionAt(10.0f, 125.0f, 3, true, 3));
    EXPECT_EQ(path[1], straight->FindSectionAt(-30.0f, 30.0f, 3, true, 3)) << "the lower edges belong to a footprint";
    ReleaseTree(straight);

    SectionGenerator* junction = Make(13, 1);
    // All three exits are filled, but there is no single end to return, so null here means a fork
    // and not a failure.
    EXPECT_EQ(nullptr, junction->BuildAhead(2, 3));
    EXPECT_NE(nullptr, junction->GetNeighbour(1));
    EXPECT_NE(nullptr, junction->GetNeighbour(2));
    EXPECT_NE(nullptr, junction->GetNeighbour(4));
    EXPECT_EQ(nullptr, junction->GetNeighbour(3));
    ReleaseTree(junction);
}

TEST_F(SectionTest, ASideWithoutCandidatesStaysOpenAndIsTriedAgain)
{
    SectionGenerator::sectionSerial = 10;
    SectionGenerator* s = Make(5, 1);
    // The middle of a run group is followed only by its group, which the
    // alternative mode keeps out of the draw.
    s->kind = 23;
    // The failed draw must leave the side unlinked. Once the mode is off again, the same section
    // can be grown by an ordinary BuildAhead without any repair.
    m_Run->altMode = true;
    EXPECT_EQ(nullptr, s->SpawnNext(1));
    EXPECT_EQ(nullptr, s->BuildAhead(1, 3));
    EXPECT_EQ(nullptr, s->GetNeighbour(1));
    m_Run->altMode = false;
    SectionGenerator* next = s->BuildAhead(1, 3);
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(next, s->GetNeighbour(1));
    EXPECT_TRUE(next->kind == 23 || next->kind == 25) << next->kind;
    ReleaseTree(s);
}

TEST_F(SectionTest, RecycledSectionsComeBackWithoutLinksIntoTheOldTree)
{
    // Turns are switched on so that the tree holds corners or junctions; a path of straights would
    // leave few kinds of links to be cleared.
    SectionGenerator::limitStraights = true;
    SectionGenerator::maxStraight = 3;
    Seed(7);
    SectionGenerator* root = StartTree();
    ASSERT_NE(nullptr, root);
    std::vector<SectionGenerator*> before = Walk(root);
    ASSERT_GE(before.size(), 9u);
    EXPECT_TRUE(std::any_of(before.begin(), before.end(), [](SectionGenerator* s) { return s->IsCornerOrJunction(); }));
    // Keep only the root: everything else goes back to the pool.
    root->RemoveBranches(0);
    for (size_t i = 1; i < before.size(); ++i)
        EXPECT_TRUE(Released(before[i])) << i;
    // The pool hands the released sections out again.
    std::set<SectionGenerator*> old(before.begin() + 1, before.end());
    // Nothing is released inside the loop, so no section can be counted twice. Each round takes at
    // least one from the pool and every exit takes another, which is enough to use up all the
    // released ones.
    int32_t recycled = 0;
    for (size_t i = 1; i < before.size(); ++i)
    {
        // Every third section is a junction, so recycled objects are tried with three exits as
        // well as two. The spacing of 600 keeps these new roots well away from the old one.
        SectionGenerator* again = Make(i % 3 == 0 ? 13 : 5, 1, 600.0f * static_cast<float>(i), 0.0f);
        ASSERT_NE(nullptr, again);
        recycled += old.count(again) != 0 ? 1 : 0;
        EXPECT_EQ(nullptr, again->parent.Get());
        for (int32_t side = 1; side <= 4; ++side)
        {
            EXPECT_EQ(nullptr, again->GetNeighbour(side)) << "side " << side;
            if (again->HasExit(side))
            {
                SectionGenerator* next = Make(side % 2 == 1 ? 5 : 6, 1);
                recycled += old.count(next) != 0 ? 1 : 0;
                // The new neighbour must be unlinked on the very side that is about to be joined;
                // an old link left there would lead into the removed tree.
                EXPECT_EQ(nullptr, next->GetNeighbour(SectionGenerator::OppositeSide(side)));
                EXPECT_TRUE(again->Attach(next, side)) << "side " << side;
            }
        }
        // No query from the root reaches a released section.
        EXPECT_EQ(root, root->FindSectionAt(0.0f, 0.0f, 3, true, 3));
        // Before the removal the second section after the root covered this point, as its
        // footprint begins at z = 90.
        EXPECT_EQ(nullptr, root->FindSectionAt(0.0f, 90.0f, 3, true, 3));
    }
    EXPECT_EQ(static_cast<int32_t>(before.size()) - 1, recycled) << "every released section was handed out again";
}

TEST_F(SectionTest, MarkersArePickedByKindWithFourAskingForThreeAndTwoForOne)
{
    SectionGenerator::sectionSerial = 10;
    SectionGenerator* s = Make(5, 1);
    EXPECT_EQ(nullptr, s->PickMarker(1)) << "no content yet";
    s->LoadContent();
    ASSERT_TRUE(s->markerHolder);
    // The piece offers markers of kinds 1 and 3; 2 falls back to 1 and 4 to 3, and kind 5 has no
    // substitute and finds nothing.
    for (const auto& [asked, found] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{3, 3}, std::pair{4, 3}})
    {
        PlacementMarker* marker = s->PickMarker(asked);
        ASSERT_NE(nullptr, marker) << asked;
        EXPECT_EQ(found, marker->markerKind);
    }
    EXPECT_EQ(nullptr, s->PickMarker(5));
}

TEST_F(SectionTest, DecorationAlternatesByQualityLevel)
{
    // Six quality levels for this test.
    ScopedQualityLevels levels({"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"});
    ASSERT_EQ(6u, covane::ArrayLength(KemraEngine::QualitySettings::get_names()));
    SectionGenerator* s = Make(5, 1);
    KemraEngine::GameObject* holder = MakeObject("Decoration", s->get_gameObject());
    std::vector<KemraEngine::Renderer*> decorated;
    // Five pieces take part in the alternation by their material's name, and the sixth, "Stone",
    // must stay visible at every level.
    for (int32_t i = 0; i < 6; ++i)
    {
        auto* renderer = Add<KemraEngine::MeshRenderer>(MakeObject("Piece", holder));
        KemraEngine::Material* material = NewMaterial();
        material->set_name(covane::StringNew(i < 5 ? "Alternate leaves" : "Stone"));
        renderer->set_sharedMaterial(material);
        decorated.push_back(renderer);
    }
    struct Row
    {
        int32_t level;
        const char* shown;
    };
    // Counter from 0: at the top level every second, at the next every third, below none.
    const Row rows[] = {{5, "01010 1"}, {4, "00100 1"}, {3, "00000 1"}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.level);
        KemraEngine::QualitySettings::SetQualityLevel(row.level, false);
        // The counter is static and runs on across calls. Without this reset the second row would
        // begin at 5 and the pattern would be shifted.
        SectionGenerator::rendererCounter = 0;
        s->UpdateRendererAlternation();
        std::string shown;
        // One digit per piece in creation order, with a space before the sixth. At level 5 the
        // pieces at counts 1 and 3 are shown, at level 4 only the one at count 2.
        for (size_t i = 0; i < decorated.size(); ++i)
            shown += std::string(i == 5 ? " " : "") + (decorated[i]->get_enabled() ? "1" : "0");
        EXPECT_EQ(row.shown, shown);
    }
}

TEST_F(SectionTest, GenerationKeepsItsRulesOverTwoHundredSeeds)
{
    int32_t corners = 0;
    int32_t features = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed)
    {
        SCOPED_TRACE(seed);
        SectionGenerator::ResetParameters();
        Seed(seed);
        // The switches follow different remainders of the seed, so their combinations get mixed.
        // Seed 12, for instance, has turns on, a limit of 3, and both paired and run starts off.
        const bool limited = seed % 2 == 0;
        SectionGenerator::limitStraights = limited;
        SectionGenerator::maxStraight = 3 + static_cast<int32_t>(seed % 3);
        SectionGenerator::allowPairedStart = seed % 3 != 0;
        SectionGenerator::allowRunStart = seed % 4 != 0;
        SectionGenerator::allowSingleFeature = true;
        SectionGenerator::allowVariant3 = SectionGenerator::allowVariant4 = SectionGenerator::allowVariant5 = true;
        SectionGenerator::featureChance = 0.5f;
        SectionGenerator* root = StartTree();
        ASSERT_NE(nullptr, root);
        std::vector<SectionGenerator*> tree = Walk(root);
        // The counted rules below would pass on a stunted tree, so its size is checked first.
        ASSERT_GT(tree.size(), 8u);
        SectionGenerator* first = root->GetNeighbour(1);
        ASSERT_NE(nullptr, first);
        EXPECT_EQ(1, first->kind);
        ASSERT_NE(nullptr, first->GetNeighbour(1));
        EXPECT_EQ(1, first->GetNeighbour(1)->kind);
        for (size_t i = 1; i < tree.size(); ++i)
        {
            SectionGenerator* n = tree[i];
            SectionGenerator* p = n->parent.Get();
            // entrySide is seen from the new section; the parent holds the link on the opposite
            // side, so entry 3 means the parent's side 1.
            const int32_t side = SectionGenerator::OppositeSide(n->entrySide);
            ASSERT_EQ(n, p->GetNeighbour(side));
            // The opening sections are set and not drawn, so the exclusion list is applied from
            // the fourth serial on.
            if (n->serial > 3) {
                EXPECT_FALSE(SectionData::IsExcludedFromDraw(n->drawnKind)) << n->drawnKind;
            }
            // A section's kind can be changed after its draw, for example when a plain section
            // becomes a transition or a pair is split into halves. The follow rule is only checked
            // where neither neighbour was changed; the root is exempt because it was never drawn.
            const bool rewritten = n->createdKind != n->drawnKind || (p != root && p->kind != p->createdKind);
            if (!rewritten) {
                EXPECT_TRUE(p->CanFollow(n->kind, side)) << p->kind << " then " << n->kind << " on " << side;
            }
            if (SectionData::IsCornerOrJunction(n->kind))
            {
                ++corners;
                EXPECT_TRUE(limited) << "corners only with limitStraights";
                // The parent's counter is the one the draw looked at, since the corner's own
                // sinceTurn has already gone back to 0.
                EXPECT_GE(p->sinceTurn, SectionGenerator::maxStraight);
            }
            features += n->hasFeature ? 1 : 0;
        }
        ReleaseTree(root);
    }
    // These totals make sure that the checks inside the loop really met corners and features, and
    // didn't pass for lack of them.
    EXPECT_GT(corners, 50);
    EXPECT_GT(features, 50);
}

TEST_F(SectionTest, APairedStartDrawnAgainBecomesBothHalves)
{
    SectionGenerator::allowPairedStart = true;
    SectionGenerator::featureChance = 1.0f;
    for (const int32_t theme : {1, 2, 6})
        for (const int32_t side : {1, 3})
        {
            SCOPED_TRACE(testing::Message() << "theme " << theme << " side " << side);
            SectionGenerator::currentTheme = theme;
            int32_t paired = 0;
            for (uint32_t seed = 1; seed <= 30; ++seed)
            {
                Seed(seed);
                SectionGenerator::sectionSerial = 10;
                SectionGenerator* s = Make(15, theme);
                s->sinceTurn = 5;
                SectionGenerator* n = s->SpawnNext(side);
                ASSERT_NE(nullptr, n);
                // In theme 1 a pair arises only when the draw gives kind 15 again; in themes 2 and
                // 6 every one of the 30 seeds must give a pair.
                const bool pairs = theme != 1 || n->drawnKind == 15;
                if (pairs)
                {
                    ++paired;
                    // Kind 16 opens south and 17 north, so the half nearer the start depends on
                    // direction. Going out on side 1 the old section becomes 16 and the new one
                    // 17; on side 3 it is the other way round.
                    EXPECT_EQ(side == 1 ? 16 : 17, s->kind);
                    EXPECT_EQ(side == 1 ? 17 : 16, n->kind);
                    // createdKind follows the change on the new section, while drawnKind still
                    // tells what the draw gave.
                    EXPECT_EQ(n->kind, n->createdKind);
                }
                else
                    EXPECT_EQ(15, s->kind);
                n->CallRelease();
                s->CallRelease();
            }
            EXPECT_GT(paired, 0);
            if (theme != 1) {
                EXPECT_EQ(30, paired) << "forced";
            }
        }
}

TEST_F(SectionTest, AChangeFromThemeOneToThreeTurnsTheNextNormalSectionIntoATransition)
{
    // Indexed by the side of departure, with slot 0 unused. Sides 1 and 3 give 39 and 40, which
    // run along z, and sides 2 and 4 give 37 and 38 along x.
    const int32_t bySide[5] = {0, 39, 37, 40, 38};
    for (int32_t side = 1; side <= 4; ++side)
    {
        SCOPED_TRACE(side);
        SectionGenerator::currentTheme = 1;
        SectionGenerator::sectionSerial = 20;
        SectionGenerator* s = Make(side % 2 == 1 ? 5 : 6, 1);
        s->sinceTurn = 3;
        s->sinceFeature = 3;
        // The theme changes after the section exists, so the section keeps theme 1 and becomes the
        // transition itself, and only its successor is made in theme 3.
        SectionGenerator::currentTheme = 3;
        SectionGenerator* n = s->SpawnNext(side);
        ASSERT_NE(nullptr, n);
        EXPECT_EQ(bySide[side], s->kind);
        EXPECT_EQ(1, s->theme);
        EXPECT_EQ(7, s->featureType);
        EXPECT_FLOAT_EQ(0.0f, s->transitionHeight);
        EXPECT_FLOAT_EQ(0.0f, s->GetHeight());
        EXPECT_EQ(3, n->theme);
        EXPECT_TRUE(s->Attach(n, side));
        ReleaseTree(s);
    }
    // Too soon after a turn: the change waits and the new section keeps theme 1.
    SectionGenerator::currentTheme = 1;
    SectionGenerator* s = Make(5, 1);
    // One less than the 3 used above, with sinceFeature unchanged, so sinceTurn alone holds the
    // change back.
    s->sinceTurn = 2;
    s->sinceFeature = 3;
    SectionGenerator::currentTheme = 3;
    SectionGenerator* n = s->SpawnNext(1);
    ASSERT_NE(nullptr, n);
    EXPECT_EQ(5, s->kind);
    EXPECT_EQ(1, n->theme);
}

TEST_F(SectionTest, CornersComeOnlyOnceTheStraightRunIsLong)
{
    SectionGenerator::sectionSerial = 10;
    SectionGenerator::limitStraights = true;
    SectionGenerator::maxStraight = 4;
    for (uint32_t seed = 1; seed <= 20; ++seed)
    {
        Seed(seed);
        for (const int32_t since : {3, 4})
        {
            SectionGenerator* s = Make(5, 1);
            s->sinceTurn = since;
            s->sinceFeature = 10;
            SectionGenerator* n = s->SpawnNext(1);
            ASSERT_NE(nullptr, n);
            // Only the count below the limit has a firm answer. At 4 a turn is allowed but not
            // certain, so that case is judged over many seeds further down.
            if (since < 4) {
                EXPECT_FALSE(SectionData::IsCornerOrJunction(n->kind)) << seed;
            }
            n->CallRelease();
            s->CallRelease();
        }
    }
    // At the limit every draw offers turns: some seed takes one.
    int32_t turns = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed)
    {
        Seed(seed);
        SectionGenerator* s = Make(5, 1);
        s->sinceTurn = 4;
        SectionGenerator* n = s->SpawnNext(1);
        turns += SectionData::IsCornerOrJunction(n->kind) ? 1 : 0;
        n->CallRelease();
        s->CallRelease();
    }
    EXPECT_GT(turns, 0);
    // Without the turn switch the limit does not apply.
    SectionGenerator::turnsEnabled = false;
    for (uint32_t seed = 1; seed <= 20; ++seed)
    {
        Seed(seed);
        SectionGenerator* s = Make(5, 1);
        // Well past the limit of 4, so the absence of corners can be put down to the switch alone.
        s->sinceTurn = 9;
        SectionGenerator* n = s->SpawnNext(1);
        EXPECT_FALSE(SectionData::IsCornerOrJunction(n->kind));
        n->CallRelease();
        s->CallRelease();
    }
}
}

namespace gameplay
{
namespace
{
// A path with three turns: a straight, corner 7, a straight, corner 10, a
// straight, corner 7, a straight. Every section has a hidden guide widget.
std::vector<SectionGenerator*> TurningPath(SectionTest& t)
{
    // Each side is the exit of the section before. The centres run (0, 0), (0, 60), (-60, 60),
    // (-120, 60), (-120, 120), (-120, 180), (-180, 180): corner 7 turns from north to west and
    // corner 10 back to north.
    const struct
    {
        int32_t kind;
        int32_t side;
    } steps[] = {{5, 0}, {7, 1}, {6, 4}, {10, 4}, {5, 1}, {7, 1}, {6, 4}};
    std::vector<SectionGenerator*> path;
    for (const auto& step : steps)
    {
        // Made at the origin like all the others; Attach moves it to its place beside the previous
        // section.
        SectionGenerator* s = t.Make(step.kind, 1);
        s->guideWidget = t.MakeWith<UISprite>("Guide");
        s->guideWidget->set_enabled(false);
        if (!path.empty())
        {
            EXPECT_TRUE(path.back()->Attach(s, step.side)) << step.kind;
        }
        path.push_back(s);
    }
    return path;
}
}

TEST_F(SectionTest, GuidesShowUpToThreeTurnsOut)
{
    std::vector<SectionGenerator*> path = TurningPath(*this);
    SectionGenerator::guideVisible = true;
    SectionGenerator::guideColour = KemraEngine::Color{1.0f, 0.5f, 0.25f, 1.0f};
    path[0]->UpdateGuides(true, 3, true, 0);
    std::string shown;
    for (SectionGenerator* s : path)
        shown += s->guideWidget->get_enabled() ? "1" : "0";
    // Index 5 is the third corner. The walk ends before it, so it and index 6 keep the hidden
    // state from TurningPath.
    EXPECT_EQ("1111100", shown) << "the third corner and what lies past it stay as they were";
    const KemraEngine::Color tint = path[2]->guideWidget->GetColor();
    EXPECT_EQ((std::vector<float>{1.0f, 0.5f, 0.25f, 1.0f}), (std::vector<float>{tint.r, tint.g, tint.b, tint.a}));
    SectionGenerator::guideVisible = false;
    // Switched on by hand beyond the walk's reach: it has to stay on while the first five go off,
    // which shows that the second call doesn't touch it either.
    path[6]->guideWidget->set_enabled(true);
    path[0]->UpdateGuides(true, 3, true, 0);
    shown.clear();
    for (SectionGenerator* s : path)
        shown += s->guideWidget->get_enabled() ? "1" : "0";
    EXPECT_EQ("0000001", shown);
}

TEST_F(SectionTest, NearQueriesFindCornersAndFeaturesWithinTheirReach)
{
    std::vector<SectionGenerator*> path = TurningPath(*this);
    SectionGenerator* root = path[0];
    // The first corner stands at (0, 60).
    EXPECT_EQ(path[1], root->FindSectionNear(Vector3(0.0f, 0.0f, 100.0f), 50.0f, 3, true, 3));
    // Both offsets are 45, about 64 along the diagonal; the point is found because the reach is
    // measured per axis and not as a circle.
    EXPECT_EQ(path[1], root->FindSectionNear(Vector3(45.0f, 0.0f, 105.0f), 50.0f, 3, true, 3)) << "inside the square";
    EXPECT_EQ(nullptr, root->FindSectionNear(Vector3(0.0f, 0.0f, 400.0f), 50.0f, 3, true, 3));
    EXPECT_EQ(nullptr, root->FindSectionNear(Vector3(0.0f, 0.0f, 100.0f), 50.0f, 3, true, 1)) << "depth 1 stops at the root";
    // The offset of -50 counts as inside and +50 as outside, the same rule of included lower edges
    // as for footprints.
    EXPECT_TRUE(path[1]->ContainsNear(Vector3(-50.0f, 0.0f, 60.0f), 50.0f));
    EXPECT_FALSE(path[1]->ContainsNear(Vector3(50.0f, 0.0f, 60.0f), 50.0f));
    EXPECT_FALSE(root->ContainsNear(Vector3(0.0f, 0.0f, 0.0f), 50.0f)) << "only corners and junctions";
    path[2]->hasFeature = true;
    // The section is centred at (-60, 60), so the point is 110 away along x and within the reach
    // of 120.
    EXPECT_EQ(path[2], root->FindFeatureSectionNear(Vector3(-170.0f, 0.0f, 60.0f), 120.0f, 3, true, 3));
    EXPECT_EQ(nullptr, root->FindFeatureSectionNear(Vector3(0.0f, 0.0f, -200.0f), 120.0f, 3, true, 3));
    // The walk from the root finds each section by its footprint, up to
    // three turns out.
    EXPECT_EQ(path[2], root->FindSectionAt(-60.0f, 60.0f, 3, true, 3));
    EXPECT_EQ(path[4], root->FindSectionAt(-120.0f, 120.0f, 3, true, 3));
    EXPECT_EQ(nullptr, root->FindSectionAt(-180.0f, 180.0f, 3, true, 3)) << "past the turns the depth allows";
    // Starting from index 4 only one corner lies on the way, so the section that was out of reach
    // from the root is found.
    EXPECT_EQ(path[6], path[4]->FindSectionAt(-180.0f, 180.0f, 3, true, 3));
    EXPECT_FALSE(root->AnyAreaContains(Vector3(0.0f, 0.0f, 0.0f)));
}
}

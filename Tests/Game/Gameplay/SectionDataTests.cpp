/*
 * Compares the section kind table, kinds 0 to 47, with hand-written lists, and then checks how the
 * same class plays and stops particle effects. FlagTable is the reference: each row pairs a
 * predicate with the kinds it must accept, and KindsWhere collects what the predicate really
 * accepts. The fixture builds the kind table before each test, because the flags, side lists,
 * exits and run groups are static data read from it. The effect tests depend on order too: a
 * component gathers its particle systems and emitters when it wakes, so the children have to exist
 * first.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Game/Gameplay/SectionData.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "ScriptAPI/particles/Particles.h"
#include "Tests/Game/Gameplay/RunWorldFixture.h"
#include "Tests/Support/RaisedScriptException.h"

namespace gameplay
{
namespace
{
using Kinds = std::set<int32_t>;
using Flag = bool (*)(int32_t);

// Both ends are included: Range(15, 20) holds six kinds. A from above to gives an empty set.
Kinds Range(int32_t from, int32_t to)
{
    Kinds kinds;
    for (int32_t k = from; k <= to; ++k)
        kinds.insert(k);
    return kinds;
}

// The first set is taken by value, so the insertion works on a copy and the caller's set stays as
// it was.
Kinds Join(Kinds a, const Kinds& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// The kinds for which each flag is true, as the content tables list them.
struct FlagRow
{
    const char* name;
    Flag flag;
    Kinds kinds;
};
// Sides are numbered 1 north, 2 east, 3 south and 4 west, as the exits below show: corner 7 has
// exits 3 and 4 and is listed under opensSouth and opensWest. A new kind has to be entered in
// every row it belongs to, since the rows are compared as exact sets.
std::vector<FlagRow> FlagTable()
{
    return {
        {"isJunction", &SectionData::IsJunction, {11, 12, 13, 14}},
        {"isCorner", &SectionData::IsCorner, {7, 8, 9, 10}},
        {"runsAlongZ", &SectionData::RunsAlongZ,
            {1, 5, 15, 16, 17, 21, 23, 24, 25, 26, 27, 28, 36, 39, 40, 43, 44, 47}},
        {"runsAlongX", &SectionData::RunsAlongX, {2, 6, 18, 19, 20, 22, 29, 30, 31, 32, 33, 34, 35, 37, 38, 41, 42}},
        {"isFeature", &SectionData::IsFeature, Range(15, 44)},
        {"isTransition", &SectionData::IsTransition, Range(37, 44)},
        {"isLevelChange", &SectionData::IsLevelChange, Range(37, 44)},
        {"isPairedFeature", &SectionData::IsPairedFeature, Range(15, 20)},
        {"isFeatureRun", &SectionData::IsFeatureRun, Range(21, 34)},
        {"excludedFromDraw", &SectionData::IsExcludedFromDraw, Join({1, 2, 16, 17, 19, 20, 46, 47}, Range(37, 44))},
        {"opensSouth", &SectionData::OpensSouth, {1, 5, 7, 8, 11, 12, 14, 15, 16, 21, 24, 27, 36, 39, 40, 43, 44, 47}},
        {"opensWest", &SectionData::OpensWest, {2, 6, 7, 9, 11, 13, 14, 18, 19, 22, 30, 33, 35, 37, 38, 41, 42}},
        {"opensNorth", &SectionData::OpensNorth, {1, 5, 9, 10, 11, 12, 13, 15, 17, 21, 25, 28, 36, 39, 40, 43, 44, 47}},
        {"opensEast", &SectionData::OpensEast, {2, 6, 8, 10, 12, 13, 14, 18, 20, 22, 31, 34, 35, 37, 38, 41, 42}},
        {"IsCornerOrJunction", &SectionData::IsCornerOrJunction, Range(7, 14)},
        {"IsStraight", &SectionData::IsStraight,
            Join({1, 2, 5, 6, 15, 16, 17, 18, 19, 20, 21, 22, 36, 37, 38, 39, 40, 41, 42, 43, 44, 47}, Range(23, 35))},
    };
}

// Asks about all kinds of the table, so a comparison with a row catches a kind that is wrongly
// accepted as well as one that is missing.
Kinds KindsWhere(Flag flag)
{
    Kinds kinds;
    for (int32_t k = 0; k < SectionData::kKinds; ++k)
        if (flag(k))
            kinds.insert(k);
    return kinds;
}

// Sets are compared as text so that a failure prints the kinds themselves; {7, 8} becomes "7 8 "
// in ascending order.
std::string Text(const Kinds& kinds)
{
    std::string text;
    for (int32_t k : kinds)
        text += std::to_string(k) + " ";
    return text;
}

// Copies the cells out, so a result taken before a second build can still be compared with the
// array afterwards.
std::vector<bool> Cells(covane::Array* array)
{
    const auto* cells = reinterpret_cast<const bool*>(covane::ArrayElements(array));
    return std::vector<bool>(cells, cells + covane::ArrayLength(array));
}

class SectionDataTest : public RunWorldTest
{
public:
    void SetUp() override
    {
        RunWorldTest::SetUp();
        SectionData::BuildKindTable();
    }

    // Goes from the script-side object to the engine object behind it, which the tests need to
    // read playback state that they don't reach through the script component.
    Kemra::GameObject& Native(KemraEngine::GameObject* object)
    {
        return *static_cast<Kemra::GameObject*>(ScriptingObjectGetCachedPtr(object));
    }
    template<class T>
    T* NativeComponent(KemraEngine::GameObject* object)
    {
        return Native(object).QueryComponent<T>();
    }
    // A system that neither plays nor stops (a new one plays on its own wake-up).
    KemraEngine::ParticleSystem* QuietSystem(KemraEngine::GameObject* holder)
    {
        auto* system = Add<KemraEngine::ParticleSystem>(holder);
        ParticleSystemPlaybackState& state = NativeComponent<::ParticleSystem>(holder)->GetState();
        // With both flags cleared, a flag found true later must have been set by the call under
        // test.
        state.playing = false;
        state.stopEmitting = false;
        return system;
    }
};
}

TEST_F(SectionDataTest, EachFlagIsTrueForExactlyTheKindsOfTheTable)
{
    EXPECT_TRUE(SectionData::tableBuilt);
    EXPECT_EQ(48, SectionData::kindCount);
    for (const FlagRow& row : FlagTable())
        EXPECT_EQ(Text(row.kinds), Text(KindsWhere(row.flag))) << row.name;
}

TEST_F(SectionDataTest, TheSideListsKeepTheirOrderAndRepeats)
{
    // Read into vectors and not sets, because order and repeats count here: northList has 20
    // entries for 18 kinds, with 39 and 40 in it twice.
    auto list = [](covane::Array* a) {
        const auto* cells = reinterpret_cast<const int32_t*>(covane::ArrayElements(a));
        return std::vector<int32_t>(cells, cells + covane::ArrayLength(a));
    };
    EXPECT_EQ((std::vector<int32_t>{5, 1, 7, 8, 12, 11, 14, 15, 16, 21, 24, 27, 36, 39, 40, 43, 44, 47}),
        list(SectionData::southList));
    EXPECT_EQ((std::vector<int32_t>{6, 2, 7, 9, 11, 13, 14, 18, 19, 22, 30, 33, 35, 37, 38, 41, 42}),
        list(SectionData::westList));
    EXPECT_EQ((std::vector<int32_t>{5, 1, 9, 10, 12, 11, 13, 15, 17, 21, 25, 28, 36, 39, 40, 39, 40, 43, 44, 47}),
        list(SectionData::northList));
    EXPECT_EQ((std::vector<int32_t>{6, 2, 8, 10, 12, 13, 14, 18, 20, 22, 31, 34, 35, 37, 38, 41, 42}),
        list(SectionData::eastList));
}

TEST_F(SectionDataTest, OnlyCornersAndJunctionsHaveExitsOnTheirListedSides)
{
    // HasExit in the table speaks for corners and junctions alone. Kind 5 opens north and south by
    // its flags, yet the expected answer is false for it on every side. Side 0 is no side and is
    // false for all kinds.
    const std::vector<std::pair<int32_t, std::set<int32_t>>> exits = {{7, {3, 4}}, {8, {2, 3}}, {9, {1, 4}},
        {10, {1, 2}}, {11, {1, 3, 4}}, {12, {1, 2, 3}}, {13, {1, 2, 4}}, {14, {2, 3, 4}}};
    for (int32_t kind = 0; kind < 48; ++kind)
        for (int32_t side = 0; side <= 4; ++side)
        {
            bool expected = false;
            for (const auto& [k, sides] : exits)
                expected = expected || (k == kind && sides.count(side) == 1);
            EXPECT_EQ(expected, SectionData::HasExit(kind, side)) << "kind " << kind << " side " << side;
        }
}

// Two kinds match when a single group holds both, so the order of the arguments doesn't matter and
// a grouped kind matches itself. Kind 7 lies in no group and fails even against itself; 25 and 26
// are neighbours by number but belong to different groups.
TEST_F(SectionDataTest, RunGroupsHoldOnlyTheFourThreePartFeatures)
{
    const std::vector<Kinds> groups = {{23, 24, 25}, {26, 27, 28}, {29, 30, 31}, {32, 33, 34}};
    for (int32_t a = 0; a < 48; ++a)
        for (int32_t b = 0; b < 48; ++b)
        {
            bool expected = false;
            for (const Kinds& group : groups)
                expected = expected || (group.count(a) == 1 && group.count(b) == 1);
            EXPECT_EQ(expected, SectionData::SameRunGroup(a, b)) << a << ", " << b;
        }
    EXPECT_FALSE(SectionData::SameRunGroup(7, 7));
    EXPECT_TRUE(SectionData::SameRunGroup(24, 23));
    EXPECT_TRUE(SectionData::SameRunGroup(23, 23));
    EXPECT_FALSE(SectionData::SameRunGroup(25, 26));
}

TEST_F(SectionDataTest, KindsWithoutFixedShapeAndTheRunGroupHeadsAnswerAsTheTableSays)
{
    for (int32_t kind : {0, 3, 4, 45})
    {
        for (const FlagRow& row : FlagTable())
            EXPECT_FALSE(row.flag(kind)) << "kind " << kind << " " << row.name;
        for (int32_t side = 0; side <= 4; ++side)
            EXPECT_FALSE(SectionData::HasExit(kind, side)) << "kind " << kind << " side " << side;
    }
    // The first kind of each run group counts as straight although it opens on no side; its two
    // partners carry the openings, for example 24 to the south and 25 to the north.
    for (int32_t head : {23, 26, 29, 32})
    {
        EXPECT_FALSE(SectionData::OpensSouth(head) || SectionData::OpensWest(head) || SectionData::OpensNorth(head)
            || SectionData::OpensEast(head))
            << "kind " << head << " opens on no side";
        EXPECT_TRUE(SectionData::IsStraight(head)) << head;
    }
    // Kind 46 is kept out of the draw but isn't straight, unlike 47, which is both excluded and
    // straight.
    EXPECT_TRUE(SectionData::IsExcludedFromDraw(46));
    EXPECT_FALSE(SectionData::IsStraight(46));
}

TEST_F(SectionDataTest, ASecondBuildChangesNothing)
{
    // The array pointers are kept as well as their contents: the second build must leave the same
    // arrays in place, not make equal new ones.
    covane::Array* entries = SectionData::entries;
    covane::Array* exits = SectionData::exits;
    covane::Array* groups = SectionData::runGroup;
    const std::vector<bool> exitCells = Cells(exits);
    const std::vector<bool> groupCells = Cells(groups);
    std::vector<Kinds> before;
    for (const FlagRow& row : FlagTable())
        before.push_back(KindsWhere(row.flag));

    SectionData::BuildKindTable();
    EXPECT_EQ(entries, SectionData::entries);
    EXPECT_EQ(exits, SectionData::exits);
    EXPECT_EQ(groups, SectionData::runGroup);
    EXPECT_EQ(exitCells, Cells(SectionData::exits));
    EXPECT_EQ(groupCells, Cells(SectionData::runGroup));
    size_t i = 0;
    for (const FlagRow& row : FlagTable())
        EXPECT_EQ(Text(before[i++]), Text(KindsWhere(row.flag))) << row.name;
}

// Kinds come back from the run snapshot file: damaged codes read nothing.
TEST_F(SectionDataTest, KindsAndSidesOutsideTheTableAnswerFalseEverywhere)
{
    // -1 and 48 are the nearest values outside 0 to 47, and the larger ones lie far from any cell
    // of the table.
    for (int32_t kind : {-1, 48, 1000, -1000})
    {
        for (const FlagRow& row : FlagTable())
            EXPECT_FALSE(row.flag(kind)) << "kind " << kind << " " << row.name;
        for (int32_t side = -1; side <= 5; ++side)
            EXPECT_FALSE(SectionData::HasExit(kind, side)) << "kind " << kind;
        // Kind 23 is in a group, so the bad kind has to be caught in either argument position, and
        // also when both arguments are equal.
        EXPECT_FALSE(SectionData::SameRunGroup(kind, 23));
        EXPECT_FALSE(SectionData::SameRunGroup(23, kind));
        EXPECT_FALSE(SectionData::SameRunGroup(kind, kind));
    }
    // These kinds do have exits, so a false answer here depends on the side being refused and not
    // on the kind.
    for (int32_t kind : {7, 11, 12, 14})
    {
        EXPECT_FALSE(SectionData::HasExit(kind, 5)) << kind;
        EXPECT_FALSE(SectionData::HasExit(kind, -1)) << kind;
        EXPECT_FALSE(SectionData::HasExit(kind, 1000)) << kind;
    }
}

TEST_F(SectionDataTest, PlayOnAnObjectWithoutParticlesDoesNothing)
{
    SectionData* effect = MakeWith<SectionData>("Effect");
    MakeObject("Child", effect->get_gameObject());
    EXPECT_EQ(0u, covane::ArrayLength(effect->particleSystems));
    EXPECT_EQ(0u, covane::ArrayLength(effect->emitters));
    EXPECT_EQ("", RaisedBy([&] { effect->Play(); }).className);
    EXPECT_EQ("", RaisedBy([&] { effect->Stop(); }).className);
    // The counter goes up on Play even with nothing to start, and Stop leaves it alone.
    EXPECT_EQ(1, effect->plays);
}

// Smoke hangs two levels below the root and Dust is a direct child, so the gathering has to reach
// the whole hierarchy and sort systems from emitters.
TEST_F(SectionDataTest, PlayStartsEverySystemAndEmitsFromEveryEmitterBelowThenStopStopsThem)
{
    KemraEngine::GameObject* root = MakeObject("Effect");
    KemraEngine::GameObject* sparks = MakeObject("Sparks", root);
    KemraEngine::GameObject* smoke = MakeObject("Smoke", sparks);
    KemraEngine::GameObject* dust = MakeObject("Dust", root);
    for (KemraEngine::GameObject* holder : {sparks, smoke})
        QuietSystem(holder);
    AddComponentsByNames(Native(dust), "EllipsoidParticleEmitter", "ParticleAnimator");
    auto* emitter = NativeComponent<EllipsoidParticleEmitter>(dust);
    ASSERT_NE(nullptr, emitter);
    emitter->m_MinEmission = 2.0f;
    emitter->m_MaxEmission = 2.9f;
    // With continuous emission off, the particles counted after Play can come from nothing but the
    // burst that Play itself emits.
    emitter->SetEmit(false);
    // Added after the children are complete, because the arrays are filled when the component
    // wakes; a holder added later would be missing from the two lengths checked next.
    SectionData* effect = Add<SectionData>(root);
    ASSERT_EQ(2u, covane::ArrayLength(effect->particleSystems));
    ASSERT_EQ(1u, covane::ArrayLength(effect->emitters));

    effect->Play();
    for (KemraEngine::GameObject* holder : {sparks, smoke})
        EXPECT_TRUE(NativeComponent<::ParticleSystem>(holder)->GetState().playing) << "system plays";
    EXPECT_EQ(2, emitter->GetParticleCount()) << "a count between 2.0 and 2.9, truncated";

    // Switched on again so that the false after Stop shows a change made by Stop.
    emitter->SetEmit(true);
    effect->Stop();
    for (KemraEngine::GameObject* holder : {sparks, smoke})
        EXPECT_TRUE(NativeComponent<::ParticleSystem>(holder)->GetState().stopEmitting);
    EXPECT_FALSE(emitter->IsEmitting());
}

// The switch plays a pending effect from OnEnable, which the engine sends
// after Awake has gathered the particles.
TEST_F(SectionDataTest, APendingPlayRunsOnceWhenTheObjectIsEnabled)
{
    KemraEngine::GameObject* root = MakeObject("Effect");
    // The object is switched off before the component is added, which holds back Awake and
    // OnEnable until the test has set playPending.
    root->set_active(false);
    Add<KemraEngine::ParticleSystem>(MakeObject("Sparks", root));
    SectionData* effect = Add<SectionData>(root);
    effect->playPending = true;
    EXPECT_EQ(0, effect->plays) << "nothing while inactive";

    root->set_active(true);
    EXPECT_EQ(1, effect->plays);
    EXPECT_FALSE(effect->playPending);
    EXPECT_EQ(1u, covane::ArrayLength(effect->particleSystems)) << "gathered before the play";
    // The second round of off and on sends OnEnable again; the count stays at 1 because the first
    // play cleared the pending flag.
    root->set_active(false);
    root->set_active(true);
    EXPECT_EQ(1, effect->plays) << "a pending play runs once";
}
}

namespace gameplay
{
// The particle family's hierarchy walk: a child without a particle system
// ends its branch; without children only the system itself.
TEST_F(SectionDataTest, ParticleSystemPlayAndStopWalkOnlyThroughChildrenWithSystems)
{
    // Root has two branches: Plain without a system but with Below under it, and Direct with
    // Deeper under it. Below tells whether the walk stops at Plain or steps over it.
    KemraEngine::GameObject* root = MakeObject("Root");
    KemraEngine::GameObject* plain = MakeObject("Plain", root);
    KemraEngine::GameObject* below = MakeObject("Below", plain);
    KemraEngine::GameObject* direct = MakeObject("Direct", root);
    KemraEngine::GameObject* deeper = MakeObject("Deeper", direct);
    auto* system = QuietSystem(root);
    for (KemraEngine::GameObject* holder : {below, direct, deeper})
        QuietSystem(holder);
    auto playing = [&](KemraEngine::GameObject* holder) {
        return NativeComponent<::ParticleSystem>(holder)->GetState().playing;
    };
    auto stopping = [&](KemraEngine::GameObject* holder) {
        return NativeComponent<::ParticleSystem>(holder)->GetState().stopEmitting;
    };

    system->Play();
    EXPECT_TRUE(playing(root));
    EXPECT_TRUE(playing(direct));
    EXPECT_TRUE(playing(deeper));
    EXPECT_FALSE(playing(below)) << "below a child without a system";

    system->Stop(false);
    EXPECT_TRUE(stopping(root));
    EXPECT_FALSE(stopping(direct)) << "without children: the system alone";
    // Called without an argument, Stop includes the children, so Direct and Deeper now follow the
    // root.
    system->Stop();
    EXPECT_TRUE(stopping(direct));
    EXPECT_TRUE(stopping(deeper));
}
}

/*
 * Takes a started run through item use, pause, theme changes, fog, the camera effect, preloading
 * and the special panel, mostly by writing fields of the controller and the player, making one
 * call and reading back what changed. RunItemsTest brings the run past its intro, and each test
 * then sets the distance, flags and profile counts it needs. RunFogTest adds render settings of
 * its own on top of that. The current theme, the profile-dirty flag and the Instance pointers are
 * static and outlive a test, so they are put back at a test's end or in TearDown.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Game/Screens/CoinOfferScreen.h"
#include "Game/Gameplay/DeviceQualityPreset.h"
#include "Game/Gameplay/KeyMouseInput.h"
#include "Game/Gameplay/PrefabCache.h"
#include "Game/Gameplay/PreloadTable.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/TouchTiltInput.h"
#include "Game/Services/GameCenterController.h"
#include "Platform/ScriptRuntime/Coroutine.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/GameManager.h"
#include "Game/Gameplay/AmbientSpawner.h"
#include "ScriptAPI/core/TextAsset.h"
#include "ScriptAPI/math/Mathf.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "Tests/Game/Gameplay/QualityLevels.h"
#include "Tests/Game/Gameplay/RunFixture.h"

namespace gameplay
{
// A run past its intro that takes items: no tutorial, the player up, the
// profile's counts set by each test.
class RunItemsTest : public RunTest
{
public:
    // The order matters: the base makes m_Run, the run must have started and played one frame
    // before its intro is cleared, and the intro and tutorial flags both have to be off because
    // each of them alone refuses an item.
    void SetUp() override
    {
        RunTest::SetUp();
        m_Run->StartRun();
        RunFrames(1);
        m_Run->ClearIntro();
        m_Run->tutorial = false;
        m_Store = ProfileStore::Instance;
        ASSERT_NE(nullptr, m_Store);
    }
    // The dirty flag and the controller pointer are static, so they are cleared here and not left
    // for the next test. The base goes last because it takes the scene down.
    void TearDown() override
    {
        RunController::profileDirty = false;
        GameCenterController::instance = nullptr;
        RunTest::TearDown();
    }
    // Reads the stored count of the current profile, which is a different value from the player's
    // carriedItems. A test about carried items checks both.
    int32_t Count(int32_t type) { return m_Store->GetItemCount(ProfileSelection::GetCurrentProfileId(), type); }
    // Writes the store only. The player's carriedItems stays as it was, so a test that needs the
    // two to agree sets both.
    void SetCount(int32_t type, int32_t count)
    {
        m_Store->SetItemCount(ProfileSelection::GetCurrentProfileId(), type, count);
    }

    // Borrowed from ProfileStore::Instance in SetUp; the fixture does not delete it.
    ProfileStore* m_Store = nullptr;
};

// One use lowers two counters together: the player's carriedItems and the profile's count of type
// 0, both from 2 to 1. The second tap comes while itemActive is still set, and neither counter may
// move.
TEST_F(RunItemsTest, TheDoubleTapUsesACarriedItemOnlyWithoutARunningProtection)
{
    m_Player->carriedItems = 2;
    SetCount(0, 2);
    m_Run->UseCarriedItem();
    EXPECT_TRUE(m_Player->itemActive);
    EXPECT_FLOAT_EQ(30.0f, m_Player->itemTime);
    EXPECT_EQ(1, m_Player->carriedItems);
    EXPECT_EQ(1, Count(0));
    EXPECT_TRUE(RunController::profileDirty);
    EXPECT_TRUE(m_Run->powerupTaken);

    // A second tap while the protection runs changes nothing.
    m_Run->UseCarriedItem();
    EXPECT_EQ(1, m_Player->carriedItems);
    EXPECT_EQ(1, Count(0));

    // Using an item only marks the profile as changed. The save is a separate step, and it takes
    // the mark away.
    m_Run->SaveIfDirty();
    EXPECT_FALSE(RunController::profileDirty);
}

// Each row raises one flag alone, so a refusal can have only that cause. Both the carried item and
// head start A are tried under every flag, and a refusal must cost nothing: the counts stay at 1
// and nothing becomes active or used.
TEST_F(RunItemsTest, TheItemGateRefusesWhileTheRunCannotTakeAnItem)
{
    const struct
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Each one gets
        // both objects and touches the one that holds its flag.
        void (*set)(RunController*, PlayerCharacter*, bool);
    } gates[] = {
        {"paused", [](RunController* r, PlayerCharacter*, bool on) { r->paused = on; }},
        {"countdown", [](RunController* r, PlayerCharacter*, bool on) { r->pauseResumeCountdown = on; }},
        {"run over", [](RunController* r, PlayerCharacter*, bool on) { r->runOver = on; }},
        {"tutorial", [](RunController* r, PlayerCharacter*, bool on) { r->tutorial = on; }},
        {"intro", [](RunController* r, PlayerCharacter*, bool on) { r->intro = on; }},
        {"down", [](RunController*, PlayerCharacter* p, bool on) { p->isDown = on; }},
        {"busy", [](RunController*, PlayerCharacter* p, bool on) { p->itemUseLocked = on; }},
    };
    // 60 is a distance at which a head start is accepted, so the distance cannot be what refuses
    // it below.
    m_Run->distance = 60.0f;
    for (const auto& gate : gates)
    {
        SCOPED_TRACE(gate.name);
        m_Player->carriedItems = 1;
        SetCount(1, 1);
        gate.set(m_Run, m_Player, true);
        m_Run->UseCarriedItem();
        m_Run->UseHeadStartA();
        EXPECT_EQ(1, m_Player->carriedItems);
        EXPECT_FALSE(m_Player->itemActive);
        EXPECT_EQ(1, Count(1));
        EXPECT_FALSE(m_Run->headStartAUsed);
        // Lowered again before the next row, which would otherwise be refused by this flag and
        // prove nothing about its own.
        gate.set(m_Run, m_Player, false);
    }
}

// 10, 25 and 100 are all refused while 60 is accepted. As 25 and 100 themselves are refused, a
// head start needs a distance strictly between such bounds.
TEST_F(RunItemsTest, AHeadStartRunsOnlyInsideItsWindowAndCarriesTheRunToItsTarget)
{
    for (float at : {25.0f, 100.0f, 10.0f})
    {
        SCOPED_TRACE(at);
        SetCount(1, 1);
        m_Run->distance = at;
        m_Run->UseHeadStartA();
        EXPECT_FALSE(m_Run->headStartAUsed);
        EXPECT_FALSE(m_Player->powerupActive);
        EXPECT_EQ(1, Count(1));
    }
    m_Run->distance = 60.0f;
    // UseItemA must end in the same head start as UseHeadStartA, which the used flag and the type
    // 1 count show, and it also counts the request in itemARequests.
    m_Run->UseItemA();
    EXPECT_TRUE(m_Run->headStartAUsed);
    EXPECT_TRUE(m_Run->powerupTaken);
    EXPECT_EQ(0, Count(1));
    EXPECT_EQ(1, m_Run->itemARequests);
    // The remaining amount is not compared with a literal, since StartPowerup may turn its
    // argument into another value. The test keeps what the head start gave, starts a powerup of
    // 890 by hand and expects the same result: a target of 950 less the 60 already run.
    const float remaining = m_Player->powerupRemaining;
    // Cleared so that the second start begins from the same inactive state as the first.
    m_Player->powerupActive = false;
    m_Player->StartPowerup(890.0f, false);
    EXPECT_FLOAT_EQ(m_Player->powerupRemaining, remaining) << "950 - 60";
}

// Type 1 belongs to head start A and type 2 to B. With a count of 0 the call must leave the count
// at 0 and the used flag unset, so the same head start still works once the profile owns one.
TEST_F(RunItemsTest, AHeadStartTheProfileDoesNotOwnGivesNothing)
{
    m_Run->distance = 60.0f;
    for (int32_t type : {1, 2})
    {
        SCOPED_TRACE(type);
        SetCount(type, 0);
        type == 1 ? m_Run->UseHeadStartA() : m_Run->UseHeadStartB();
        EXPECT_FALSE(m_Player->powerupActive);
        EXPECT_EQ(0, Count(type)) << "never negative";
        EXPECT_FALSE(type == 1 ? m_Run->headStartAUsed : m_Run->headStartBUsed);
        SetCount(type, 1);
        type == 1 ? m_Run->UseHeadStartA() : m_Run->UseHeadStartB();
        EXPECT_TRUE(m_Player->powerupActive);
        EXPECT_EQ(0, Count(type));
        EXPECT_TRUE(type == 1 ? m_Run->headStartAUsed : m_Run->headStartBUsed);
        // Switched off so that the next type's first check sees its own refusal and not the
        // powerup this type started.
        m_Player->powerupActive = false;
    }
    EXPECT_FLOAT_EQ(2430.0f, m_Run->headStartD);
}

// Two flags can each suppress the countdown after a pause: resumeCountdown and holdForTarget. Each
// is tried alone, then a resume with both off has to start the countdown.
TEST_F(RunItemsTest, PauseFreezesAndResumeCountsDownOnlyWithoutAReviveOrTargetHold)
{
    m_Run->Pause();
    EXPECT_TRUE(m_Run->paused);
    EXPECT_TRUE(m_Player->animationsFrozen);
    EXPECT_FALSE(m_Hud->get_enabled());

    // Stands for a revive countdown already under way. The resume must still lift the pause and
    // unfreeze the player, and it leaves the timer at 0.1 with the first-frame mark set although
    // no countdown begins.
    m_Run->resumeCountdown = true;
    m_Run->ResumePlay();
    EXPECT_FALSE(m_Run->paused);
    EXPECT_FALSE(m_Run->pauseResumeCountdown) << "no second countdown during a revive";
    EXPECT_FALSE(m_Player->animationsFrozen);
    EXPECT_FLOAT_EQ(0.1f, m_Run->pauseResumeTime);
    EXPECT_TRUE(m_Run->pauseResumeFirstFrame);

    m_Run->resumeCountdown = false;
    // resumeCountdown is off by now, so only this flag can hold the countdown back.
    m_Run->holdForTarget = true;
    m_Run->ResumePlay();
    EXPECT_FALSE(m_Run->pauseResumeCountdown);
    m_Run->holdForTarget = false;

    auto* touch = MakeWith<TouchTiltInput>("Touch");
    auto* keys = MakeWith<KeyMouseInput>("Keys");
    // The input sources are reached through their static Instance, so the test sets both by hand.
    // A resume that starts the countdown locks touch and keys alike for kGraceFrames frames.
    TouchTiltInput::Instance = touch;
    KeyMouseInput::Instance = keys;
    m_Run->Pause();
    m_Run->ResumePlay();
    EXPECT_TRUE(m_Run->pauseResumeCountdown);
    EXPECT_EQ(InputController::kGraceFrames, touch->lockFrames);
    EXPECT_EQ(InputController::kGraceFrames, keys->lockFrames);
    // The two components belong to this test's scene, so the static pointers must not outlast it.
    TouchTiltInput::Instance = nullptr;
    KeyMouseInput::Instance = nullptr;
}

// Comparing the set of seen themes checks both directions: no theme outside the row turns up, and
// every theme in the row does. Theme 2 may stay at 2, and 9, which has no successor, stays where
// it is.
TEST_F(RunItemsTest, TheThemeCycleFollowsItsTableOnEveryDraw)
{
    m_Run->themeChangeAllowed = true;
    const struct
    {
        int32_t from;
        std::set<int32_t> to;
    } rows[] = {{1, {2, 3}}, {2, {2, 3}}, {3, {1}}, {4, {5}}, {5, {4, 6}}, {6, {5, 4}}, {9, {9}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.from);
        std::set<int32_t> seen;
        // Forty draws make a missing outcome very unlikely. If two themes were equally likely, one
        // of them would stay unseen with a chance of 2 / 2^40, about 2 in a million million.
        for (int32_t draw = 0; draw < 40; ++draw)
        {
            // AdvanceTheme writes its result into this static, so the start is set again for each
            // draw; otherwise the draws would walk through the table and not test one row.
            SectionGenerator::currentTheme = row.from;
            m_Run->AdvanceTheme();
            seen.insert(SectionGenerator::currentTheme);
        }
        EXPECT_EQ(row.to, seen);
    }
    m_Run->themeChangeAllowed = false;
    // Theme 3 has 1 as its only successor, so a value still at 3 shows that the switch stopped the
    // change and not a lucky draw.
    SectionGenerator::currentTheme = 3;
    m_Run->AdvanceTheme();
    EXPECT_EQ(3, SectionGenerator::currentTheme);
    // Static state, put back to theme 1 for whatever runs next.
    SectionGenerator::currentTheme = 1;
}

// 0 and 4 lie just outside the range 1 to 3, and 12 to 14 lie far outside it. The reason alone is
// not enough: the player must also be down.
TEST_F(RunItemsTest, TheDownReasonQueriesReadThePlayersReason)
{
    for (int32_t reason : {0, 1, 3, 4, 12, 13, 14})
    {
        SCOPED_TRACE(reason);
        m_Player->isDown = true;
        m_Player->downReason = reason;
        EXPECT_EQ(reason >= 1 && reason <= 3, m_Run->IsDownReason1To3());
    }
    // Reason 2 is inside the range, so the false below comes from the player being up.
    m_Player->isDown = false;
    m_Player->downReason = 2;
    EXPECT_FALSE(m_Run->IsDownReason1To3());
}

// ---- Environment ----

// The scene's render settings, as a loaded scene has them.
class RunFogTest : public RunItemsTest
{
public:
    // The manager in force is read before it is replaced, because TearDown has to give the same
    // one back.
    void SetUp() override
    {
        RunItemsTest::SetUp();
        m_Saved = GetManagerFromContext(kRenderSettings);
        m_Settings = static_cast<::RenderSettings*>(
            CreateObjectFromClassID(::RenderSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kRenderSettings, m_Settings);
    }
    // The earlier manager goes back first, so the context never points at the deleted settings.
    // The base follows last.
    void TearDown() override
    {
        SetManagerInContext(kRenderSettings, m_Saved);
        DeleteObject(m_Settings);
        RunItemsTest::TearDown();
    }

    ::Object* m_Saved = nullptr;
    ::RenderSettings* m_Settings = nullptr;
};

// A duration of 0 writes distance, density, range and colour within the call. A longer one gives a
// rate that later frames apply until the target is met.
TEST_F(RunFogTest, AFogWithoutDurationAppliesAtOnceAndAFadeStopsAtItsTarget)
{
    KemraEngine::Camera* camera = m_Camera->GetCamera();
    // The colour goes in with alpha 0.3 and has to come out with 1, so the caller's alpha is not
    // used.
    m_Run->ApplyFog(300.0f, 0.5f, 10.0f, 200.0f, KemraEngine::Color{0.2f, 0.4f, 0.6f, 0.3f}, 0.0f, false);
    EXPECT_FLOAT_EQ(300.0f, camera->get_farClipPlane());
    EXPECT_FLOAT_EQ(0.5f, KemraEngine::RenderSettings::get_fogDensity());
    EXPECT_FLOAT_EQ(10.0f, KemraEngine::RenderSettings::get_fogStartDistance());
    EXPECT_FLOAT_EQ(200.0f, KemraEngine::RenderSettings::get_fogEndDistance());
    const KemraEngine::Color fog = KemraEngine::RenderSettings::get_fogColor();
    EXPECT_FLOAT_EQ(0.4f, fog.g);
    EXPECT_FLOAT_EQ(1.0f, fog.a) << "alpha 1";

    // Density 0.5 → 0 over 0.25 s is a rate of -2 per second; a frame of
    // 1/64 s moves it 0.03125, and it never passes 0.
    m_Run->running = false;
    // With no run running and a run time of 0 the fade may not start, so the density stays at 0.5
    // after the call.
    m_Run->runTime = 0.0f;
    m_Run->ApplyFog(300.0f, 0.0f, 10.0f, 200.0f, KemraEngine::Color{0.2f, 0.4f, 0.6f, 1.0f}, 0.25f, false);
    EXPECT_FLOAT_EQ(0.5f, KemraEngine::RenderSettings::get_fogDensity()) << "no run, no run time";
    // The fog moves once run time has passed.
    m_Run->runTime = 1.0f;
    // One frame takes the density from 0.5 to 0.46875.
    RunFrames(1);
    EXPECT_NEAR(0.5f - 2.0f * kFrame, KemraEngine::RenderSettings::get_fogDensity(), 1e-5f);
    // The target is reached after 0.5 / 0.03125 = 16 frames. 31 frames have now run, and without
    // the stop the density would stand at -0.46875.
    RunFrames(30);
    EXPECT_FLOAT_EQ(0.0f, KemraEngine::RenderSettings::get_fogDensity());
}

// Steps the environment directly and not through frames, to separate the two conditions: the fog
// is held only while the run is not running and its run time is 0.
TEST_F(RunFogTest, TheFogStandsStillWhileNoRunRunsAndNoTimeRan)
{
    m_Run->ApplyFog(300.0f, 0.5f, 10.0f, 200.0f, KemraEngine::Color{0.2f, 0.4f, 0.6f, 1.0f}, 0.0f, false);
    m_Run->running = false;
    m_Run->runTime = 0.0f;
    // A fade from 0.5 to 0.1 over 2 s is a rate of -0.2 per second, slow enough that one step
    // cannot reach the target.
    m_Run->ApplyFog(100.0f, 0.1f, 10.0f, 200.0f, KemraEngine::Color{0.2f, 0.4f, 0.6f, 1.0f}, 2.0f, false);
    m_Run->StepEnvironment(false);
    EXPECT_FLOAT_EQ(0.5f, KemraEngine::RenderSettings::get_fogDensity());
    // Only the run time changes here. running is still false, so time already run is enough to let
    // the fog move.
    m_Run->runTime = 1.0f;
    m_Run->StepEnvironment(false);
    EXPECT_LT(KemraEngine::RenderSettings::get_fogDensity(), 0.5f);
    // With true the step goes straight to the targets, the density and the far clip plane alike,
    // however much of the fade is left.
    m_Run->StepEnvironment(true);
    EXPECT_FLOAT_EQ(0.1f, KemraEngine::RenderSettings::get_fogDensity());
    EXPECT_FLOAT_EQ(100.0f, m_Camera->GetCamera()->get_farClipPlane());
}
}

namespace gameplay
{
TEST_F(RunItemsTest, TheQualityLevelDecidesTheCameraEffectAndUnknownLevelsChangeNothing)
{
    // Seven levels, the earlier manager put back after.
    ScopedQualityLevels levels({"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic", "Unnamed"});
    // A level's number is its place in the list above: 0 is the lowest, 3 a high one, and 6 is a
    // valid level that the rule has no entry for.
    auto* effect = MakeWith<AmbientSpawner>("Effect");
    m_Run->cameraEffect = effect;
    for (bool alt : {false, true})
    {
        SCOPED_TRACE(alt);
        m_Run->altMode = alt;
        KemraEngine::QualitySettings::SetQualityLevel(0, false);
        // Starts from the opposite of the expected state, so the check passes only if the rule
        // really switched the effect in both modes.
        effect->set_enabled(!alt);
        m_Run->ApplyCameraEffectRule();
        EXPECT_EQ(alt, effect->get_enabled()) << "a low level keeps the effect for the alternative mode";
        KemraEngine::QualitySettings::SetQualityLevel(3, false);
        effect->set_enabled(true);
        m_Run->ApplyCameraEffectRule();
        EXPECT_FALSE(effect->get_enabled()) << "a high level turns it off";
        KemraEngine::QualitySettings::SetQualityLevel(6, false);
        // Starts switched on, because a rule that treated level 6 like level 3 would switch it
        // off.
        effect->set_enabled(true);
        m_Run->ApplyCameraEffectRule();
        EXPECT_TRUE(effect->get_enabled()) << "a level the table does not know changes nothing";
    }
    m_Run->cameraEffect = nullptr;
}

// The argument tells the start-up ask (false) from a later one (true). Only the later one depends
// on preloadAllowed, both are refused when the device skips preloading, and once filled the pools
// are not filled again before a release.
TEST_F(RunItemsTest, PreloadingRunsOnceUntilReleasedAndALaterAskNeedsStartUp)
{
    // The fixture's start may already have preloaded, so the test begins from a released state.
    m_Run->ReleasePreloaded();
    ASSERT_FALSE(m_Run->preloaded);
    ASSERT_FALSE(m_Run->preloadObject);
    // A device that skips preloading never fills the pools.
    auto* preset = m_Run->get_gameObject()->AddComponent<DeviceQualityPreset>();
    ASSERT_NE(nullptr, preset);
    preset->skipPreload = true;
    m_Run->qualitySettingsHolder = preset;
    m_Run->PreloadPrefabs(false);
    EXPECT_FALSE(m_Run->preloaded) << "skipped on this device";
    EXPECT_FALSE(m_Run->preloadObject);
    preset->skipPreload = false;

    // The skip is lifted and only this flag is off, so the refusal of the later ask can come from
    // nothing else.
    m_Run->preloadAllowed = false;
    m_Run->PreloadPrefabs(true);
    EXPECT_FALSE(m_Run->preloaded) << "a later ask before start-up allowed it";
    EXPECT_FALSE(m_Run->preloadObject);

    // Works although preloadAllowed is still false, since the start-up ask does not need it.
    m_Run->PreloadPrefabs(false);
    ASSERT_TRUE(m_Run->preloaded);
    ASSERT_TRUE(m_Run->preloadObject);
    // Kept to compare with later: the same holder with the same number of children means that no
    // second batch was made.
    KemraEngine::GameObject* first = m_Run->preloadObject.Get();
    auto* hidden = static_cast<KemraEngine::Transform*>(first->get_transform());
    EXPECT_FLOAT_EQ(-15.0f, hidden->get_position().y);
    const int32_t pickups = hidden->get_childCount();
    // Allowed now, so only the preloaded state can turn the next two asks away.
    m_Run->preloadAllowed = true;
    m_Run->PreloadPrefabs(true);
    m_Run->PreloadPrefabs(false);
    EXPECT_EQ(first, m_Run->preloadObject.Get()) << "once until released";
    EXPECT_EQ(pickups, hidden->get_childCount());

    m_Run->ReleasePreloaded();
    EXPECT_FALSE(m_Run->preloaded);
    EXPECT_FALSE(m_Run->preloadObject);
    m_Run->PreloadPrefabs(true);
    EXPECT_TRUE(m_Run->preloaded) << "allowed again after a release";
    m_Run->ReleasePreloaded();
}

// The world pieces wait in the pool sections load their content from: a
// section's first take of a piece is one of those preloaded, until they are
// all taken.
TEST_F(RunItemsTest, ASectionsFirstTakeOfAPieceIsAPreloadedOne)
{
    m_Run->ReleasePreloaded();
    m_Run->PreloadPrefabs(false);
    ASSERT_TRUE(m_Run->preloaded);
    // Built for the quality level in force, because the table's contents depend on the level.
    const PreloadTable table(KemraEngine::QualitySettings::GetQualityLevel());
    const PreloadTable::Entry& entry = table.GetEntries(PreloadTable::kWorldFolder).front();
    // For a name such as T1High/Special the clones looked for are T1High/Special(Clone) and
    // Special(Clone).
    const std::string name = entry.name;
    // The prefab's object is named after the content (as the tests' pieces
    // are) or after its last part.
    const std::set<std::string> clones = {name + "(Clone)", name.substr(name.rfind('/') + 1) + "(Clone)"};
    // The free instances of the entry's prefab each pool holds.
    const auto waiting = [&clones](const char* poolName) {
        // A pool that does not exist gives an empty set, which lets the check on the loader's pool
        // pass without one.
        std::set<KemraEngine::GameObject*> found;
        PrefabLoader* pool = PrefabCache::Instance()->Find(covane::StringNew(poolName));
        auto* below = pool != nullptr ? static_cast<KemraEngine::Transform*>(pool->get_transform()) : nullptr;
        for (int32_t i = 0; below != nullptr && i < below->get_childCount(); ++i)
        {
            KemraEngine::GameObject* object = below->GetChild(i)->get_gameObject();
            // Pieces already taken can still hang below the pool, so the pool itself is asked
            // whether the piece is free.
            if (pool->HasFree(object) && clones.count(covane::StringToUTF8(object->get_name())) != 0)
                found.insert(object);
        }
        return found;
    };
    // Read before the first take, as each take removes a piece from the free ones.
    const std::set<KemraEngine::GameObject*> preloaded = waiting(SectionGenerator::kContentPoolName);
    ASSERT_FALSE(preloaded.empty()) << name;
    // At most the entry's count: the check allows fewer pieces to be waiting but not more.
    EXPECT_LE(preloaded.size(), static_cast<size_t>(entry.count));
    EXPECT_TRUE(waiting(RunController::kLoaderPrefabName).empty()) << "the loader's pool holds none of them";

    std::set<KemraEngine::GameObject*> taken;
    // Makes as many takes as there are waiting pieces, each by a new section, so the last take
    // uses up the pool.
    for (size_t i = 0; i < preloaded.size(); ++i)
    {
        SectionGenerator* section = MakeWith<SectionGenerator>("Section");
        section->contentName = covane::StringNew(name.c_str());
        section->LoadContent();
        KemraEngine::GameObject* piece = section->instance;
        ASSERT_NE(nullptr, piece);
        // A piece that is not in the set would be a fresh instance made while preloaded ones were
        // still free.
        EXPECT_EQ(1u, preloaded.count(piece)) << "take " << i;
        taken.insert(piece);
    }
    // Equal sets also rule out a piece handed out twice: a repeat would leave taken smaller than
    // preloaded.
    EXPECT_EQ(preloaded, taken);
    m_Run->ReleasePreloaded();
}

// Only the ends of the world list are fixed for both levels: the first twelve counts and the last
// six. Entries between them may differ with the level.
TEST(PreloadTableTest, TheWorldFolderKeepsItsFixedCountsAndTheLowestLevelAddsPieces)
{
    for (int32_t level : {0, 3})
    {
        SCOPED_TRACE(level);
        const PreloadTable table(level);
        ASSERT_EQ(3u, PreloadTable::GetFolders().size());
        const auto& world = table.GetEntries(PreloadTable::GetFolders()[0]);
        std::vector<int32_t> counts;
        for (const auto& entry : world)
            counts.push_back(entry.count);
        // 12 + 6 = 18, so the two slices compared below stay inside the list and do not overlap.
        ASSERT_GE(counts.size(), 18u);
        EXPECT_EQ((std::vector<int32_t>{6, 6, 4, 4, 26, 4, 2, 2, 2, 2, 4, 8}),
            std::vector<int32_t>(counts.begin(), counts.begin() + 12));
        EXPECT_EQ((std::vector<int32_t>{2, 2, 27, 3, 4, 5}), std::vector<int32_t>(counts.end() - 6, counts.end()));
        // Stays 0 if the entry is missing, which fails against both expected counts.
        int32_t special = 0;
        for (const auto& entry : world)
            if (std::string(entry.name) == "T1High/Special")
                special = entry.count;
        EXPECT_EQ(level == 0 ? 4 : 3, special);
        EXPECT_EQ(level == 0 ? 2u : 0u, table.GetEntries(PreloadTable::GetFolders()[1]).size());
        const auto& third = table.GetEntries(PreloadTable::GetFolders()[2]);
        EXPECT_EQ(16u, third.size());
        for (const auto& entry : third)
            EXPECT_EQ(1, entry.count);
        // An unknown folder gives an empty list and not an error.
        EXPECT_TRUE(table.GetEntries("Elsewhere/").empty());
    }
    // Compares level 0 with its direct neighbour, so the extra pieces must be gone from level 1
    // on.
    EXPECT_GT(PreloadTable(0).GetEntries("World/").size(), PreloadTable(1).GetEntries("World/").size())
        << "some pieces only at the lowest level";
}

// The order of the records is checked along with their codes, and code 4 is shared by four records
// in a row.
TEST_F(RunItemsTest, EachMaterialKindGetsItsRecordCode)
{
    m_Run->BuildMaterialRecords();
    std::vector<int32_t> kinds;
    for (int32_t i = 0; i < m_Run->materialRecords->_size; ++i)
        kinds.push_back((*static_cast<MaterialKindRecord**>(covane::ListElementAddress(m_Run->materialRecords, i)))->kind);
    EXPECT_EQ((std::vector<int32_t>{2, 1, 3, 4, 4, 4, 4, 5, 6}), kinds);
}
}

namespace gameplay
{
// The routine is only created, not advanced. Reset is called through the runtime so that the
// exception comes back in the last argument, where the test can compare its exact class.
TEST_F(RunItemsTest, TheSnapshotResumeCannotBeReset)
{
    covane::CoroutineEnumerator* routine = m_Run->ResumeSnapshotRoutine();
    ASSERT_NE(nullptr, routine);
    covane::Object* exception = nullptr;
    covane::RuntimeInvoke(covane::ClassGetMethod(routine->m_Class, "Reset", 0), routine, nullptr, 0, nullptr, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ(covane::ClassFromFullName("System.NotSupportedException"), exception->m_Class);
}
}

namespace gameplay
{
// The offer's rebuild count shows which calls got past the mini-game check: none while a target
// game is on, then one for each call, whether or not the panel is asked for.
TEST_F(RunItemsTest, TheSpecialPanelShowsOnlyWhileTheRunWaitsAndNoTargetGameIsOn)
{
    KemraEngine::GameObject* panel = MakeObject("SpecialPanel");
    // Hidden first, so an active panel later can only come from CheckSpecialPanel.
    panel->set_active(false);
    m_Run->specialPanel = panel->get_transform();
    CoinOfferScreen* offer = MakeWith<CoinOfferScreen>("CoinOffer");
    // The component must have registered itself when it was added.
    ASSERT_EQ(offer, CoinOfferScreen::Instance);
    ASSERT_TRUE(m_Run->running);

    m_MiniGame->idle = false;
    m_Run->CheckSpecialPanel(true);
    EXPECT_FALSE(panel->get_active()) << "a target game is on";
    EXPECT_EQ(0, offer->rebuilds) << "the offer is hidden";

    m_MiniGame->idle = true;
    // Switched on by hand, because the offer must be showing for the rebuilds counted below.
    offer->get_gameObject()->set_active(true);
    m_Run->CheckSpecialPanel(false);
    EXPECT_FALSE(panel->get_active());
    EXPECT_EQ(1, offer->rebuilds);
    m_Run->CheckSpecialPanel(true);
    EXPECT_TRUE(panel->get_active());
    EXPECT_FALSE(m_Hud->get_enabled());
    EXPECT_EQ(2, offer->rebuilds);
    // The offer goes with this test's scene, so the static pointer is cleared.
    CoinOfferScreen::Instance = nullptr;
}
}

/*
 * Tests the HUD frame by frame: counters, tint fades and pulse, the sprite pool, panel modes,
 * saved state and buttons. A test changes fields of the player or the run, or calls a HUD method,
 * then advances frames where needed and reads back labels, colours and sprites. Counter texts and
 * tint alpha move on frames, so an assertion made before RunFrames still sees the old values. The
 * expected numbers rest on a frame of 1/64 s: a fade at speed 2 moves alpha by 2/64 a frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/MiniGameController.h"
#include "Tests/Game/Screens/HudFixture.h"

namespace screens
{
namespace
{
class HudScreenTests : public HudTest
{
public:
    std::string Score() { return UTF8(m_Hud->scoreLabel->GetText()); }
    std::string Second() { return UTF8(m_Hud->secondLabel->GetText()); }
    std::string Coins() { return UTF8(m_Hud->coinsLabel->GetText()); }
    // The flags are cleared by hand so that a later true can only come from a write made after
    // this call.
    void ClearChanged()
    {
        m_Hud->scoreLabel->changed = false;
        m_Hud->secondLabel->changed = false;
        m_Hud->coinsLabel->changed = false;
    }
};

TEST_F(HudScreenTests, StartRegistersShowsZeroFillsThePoolAndClearsTheTint)
{
    EXPECT_EQ(m_Hud, HudScreen::Instance);
    EXPECT_EQ("0", Score());
    EXPECT_EQ("0", Second());
    EXPECT_EQ("0", Coins());
    EXPECT_EQ(HudScreen::kPoolSize, m_Hud->PoolCount());
    EXPECT_EQ(0, BusySprites());
    EXPECT_FLOAT_EQ(0.0f, m_Hud->tintAlpha);
    EXPECT_FALSE(m_Tint->get_enabled());
    // Sprites and labels under the HUD, inactive ones included.
    EXPECT_EQ(3u, covane::ArrayLength(m_Hud->tintedLabels));
    // The two extra sprites are the tint widget and the normal panel's icon; the pool adds one
    // sprite per entry.
    EXPECT_EQ(2u + HudScreen::kPoolSize, covane::ArrayLength(m_Hud->tintedSprites));
}

TEST_F(HudScreenTests, CountersAreWrittenOnlyWhenTheyChangeAndAllAfterAReset)
{
    m_Player->statScore = 120;
    m_Player->runValueB = 7;
    RunFrames(1);
    EXPECT_EQ("120", Score());
    EXPECT_EQ("7", Second());
    ClearChanged();
    RunFrames(1);
    EXPECT_FALSE(m_Hud->scoreLabel->changed);
    EXPECT_FALSE(m_Hud->secondLabel->changed);
    m_Player->statCoinsCollected = 3;
    RunFrames(1);
    EXPECT_TRUE(m_Hud->coinsLabel->changed);
    EXPECT_FALSE(m_Hud->scoreLabel->changed);
    EXPECT_EQ("3", Coins());

    // The player's numbers do not change from here on, so the stale texts would stay if Reset did
    // not put the shown values back to kUnshownValue, which makes the next frame write all three.
    for (UILabel* label : {m_Hud->scoreLabel.Get(), m_Hud->secondLabel.Get(), m_Hud->coinsLabel.Get()})
        label->SetText(Text("stale"));
    m_Hud->Reset();
    EXPECT_EQ(HudScreen::kUnshownValue, m_Hud->shownScore);
    RunFrames(1);
    EXPECT_EQ("120", Score());
    EXPECT_EQ("7", Second());
    EXPECT_EQ("3", Coins());
}

// At 1.2 a second, a frame adds 1.2 / 64 = 0.01875, so the peak of 0.3 takes 16 frames. At the
// peak the target flips to 0, and at 0 it flips back to 0.3, which makes the pulse repeat. The
// limit of 100 keeps a stuck fade from looping forever.
TEST_F(HudScreenTests, ThePulseRisesToItsPeakFallsBackAndRepeats)
{
    m_Hud->StopTint();
    m_Hud->StartTintPulse();
    EXPECT_FLOAT_EQ(1.2f, m_Hud->tintSpeed);
    int rise = 0;
    while (m_Hud->tintAlpha < 0.3f && rise < 100)
    {
        RunFrames(1);
        ++rise;
    }
    EXPECT_EQ(16, rise);
    EXPECT_FLOAT_EQ(0.3f, m_Hud->tintAlpha);
    EXPECT_FLOAT_EQ(0.0f, m_Hud->tintTarget);
    int fall = 0;
    while (m_Hud->tintAlpha > 0.0f && fall < 100)
    {
        RunFrames(1);
        ++fall;
    }
    EXPECT_EQ(17, fall);
    EXPECT_FALSE(m_Tint->get_enabled());
    EXPECT_FLOAT_EQ(0.3f, m_Hud->tintTarget);
    // Pulsing again changes nothing.
    m_Hud->tintSpeed = 0.5f;
    // The speed was changed by hand to 0.5, so a second start that set it back to 1.2 would show.
    m_Hud->StartTintPulse();
    EXPECT_FLOAT_EQ(0.5f, m_Hud->tintSpeed);
    RunFrames(1);
    EXPECT_GT(m_Hud->tintAlpha, 0.0f);
    EXPECT_FALSE(m_Hud->IsTintIdle());
}

TEST_F(HudScreenTests, TheTintWidgetIsOffAtZeroAndOnAboveIt)
{
    // The call only sets the fade going; the widget comes on in the next frame, when alpha becomes
    // 2/64. Full alpha takes 32 frames at this speed, so the 40 further ones also check that alpha
    // stops at 1.
    m_Hud->FadeTintIn(2.0f);
    EXPECT_FALSE(m_Tint->get_enabled());
    RunFrames(1);
    EXPECT_TRUE(m_Tint->get_enabled());
    EXPECT_COLOR_NEAR((KemraEngine::Color{1.0f, 1.0f, 1.0f, 2.0f / 64.0f}), m_Tint->GetColor(), 1e-6f);
    RunFrames(40);
    EXPECT_FLOAT_EQ(1.0f, m_Hud->tintAlpha);
    EXPECT_TRUE(m_Hud->IsTintIdle());

    m_Hud->FadeTintOut(4.0f);
    // Fading out at 4 takes 4/64 = 0.0625 off each frame: after 15 frames that much is left and
    // the widget is still on, and the 16th frame reaches 0 and turns it off.
    RunFrames(15);
    EXPECT_TRUE(m_Tint->get_enabled());
    RunFrames(1);
    EXPECT_FLOAT_EQ(0.0f, m_Hud->tintAlpha);
    EXPECT_FALSE(m_Tint->get_enabled());
}

TEST_F(HudScreenTests, WhileHaltedTheCountersMoveButTheTintDoesNot)
{
    // One flag is set per row, which shows that each halts the tint by itself.
    const struct
    {
        bool paused;
        bool held;
        bool down;
    } rows[] = {{true, false, false}, {false, true, false}, {false, false, true}};
    for (const auto& row : rows)
    {
        // The row before ends with alpha above zero, so the tint is stopped here, before the next
        // flag is set; otherwise the zero expected during the halt would fail.
        m_Hud->StopTint();
        RunFrames(1);
        m_Run->paused = row.paused;
        m_Run->holdForTarget = row.held;
        m_Run->downBranch = row.down;
        m_Hud->FadeTintIn(1.0f);
        m_Player->statScore += 10;
        RunFrames(5);
        EXPECT_EQ(std::to_string(m_Player->statScore), Score());
        EXPECT_FLOAT_EQ(0.0f, m_Hud->tintAlpha);
        // The fade asked for during the halt is kept, not dropped: it moves in the first frame
        // after the flags are cleared.
        m_Run->paused = m_Run->holdForTarget = m_Run->downBranch = false;
        RunFrames(1);
        EXPECT_GT(m_Hud->tintAlpha, 0.0f);
    }
}

TEST_F(HudScreenTests, APoolWithEverySpriteBusyGrowsByWhatIsAsked)
{
    m_Hud->SpawnBurst(HudScreen::kPoolSize);
    EXPECT_EQ(HudScreen::kPoolSize, BusySprites());
    EXPECT_EQ(HudScreen::kPoolSize, m_Hud->PoolCount());
    m_Hud->SpawnBurst(25);
    EXPECT_EQ(75, m_Hud->PoolCount());
    EXPECT_EQ(75, BusySprites());
    // They end (at most 0.125 s of delay and 1 s of motion), park and come free again.
    RunFrames(80);
    // The 80 frames are 1.25 s, past the 1.125 s that the slowest sprite can need. With free
    // sprites at hand, the burst of three then reuses them and the count stays at 75.
    EXPECT_EQ(0, BusySprites());
    m_Hud->SpawnBurst(3);
    EXPECT_EQ(75, m_Hud->PoolCount());
}

TEST_F(HudScreenTests, TheFirstFrameOfAThrowToTheCounterFollowsItsVelocityAndGravity)
{
    m_Hud->FlyToCounterAt(2, KemraEngine::Vector2(10.0f, 20.0f));
    TransformAnimator* sprite = m_Hud->PoolSprite(0);
    EXPECT_TRUE(sprite->get_enabled());
    EXPECT_EQ(HudScreen::kSecondPickupSprite, UTF8(WidgetOf(sprite)->GetSpriteName()));
    EXPECT_EQ(m_Effects->get_transform(), TransformOf(sprite)->get_parent());
    EXPECT_VECTOR_NEAR(KemraEngine::Vector3(10.0f, 20.0f, 0.0f), TransformOf(sprite)->get_position(), 1e-5f);
    EXPECT_COLOR_NEAR((KemraEngine::Color{0.5f, 0.5f, 0.5f, 0.5f}), WidgetOf(sprite)->GetColor(), 0.0f);
    EXPECT_FLOAT_EQ(750.0f, sprite->gravity);
    RunFrames(1);
    // The sprite moves by its starting velocity before gravity changes it: -4.0625 is -260/64 and
    // 12.5 is 800/64. Gravity then takes 750/64 = 11.71875 off the 800, which leaves 788.28125.
    // With gravity applied first, the rise would be about 12.317 instead.
    EXPECT_VECTOR_NEAR(KemraEngine::Vector3(10.0f - 4.0625f, 20.0f + 12.5f, 0.0f), TransformOf(sprite)->get_localPosition(),
        1e-4f);
    EXPECT_FLOAT_EQ(788.28125f, sprite->velocity.y);
    EXPECT_COLOR_NEAR((KemraEngine::Color{1.0f, 1.0f, 1.0f, 0.5f + 0.5f / 64.0f}), WidgetOf(sprite)->GetColor(), 1e-6f);
}

TEST_F(HudScreenTests, AReusedSpriteKeepsItsDepthOneBelowThePrefabsThroughManyThrows)
{
    m_Hud->CreatePool(1);
    TransformAnimator* only = m_Hud->PoolSprite(0);
    for (int i = 0; i < 200; ++i)
    {
        m_Hud->FlyToCounter(1, 0.0f, 0.0f);
        // Switching the animator off frees the sprite at once, so all 200 throws take the same
        // one. The depth has to stay at 5 - 1 = 4; lowering it from the sprite's current depth
        // would lose one more with every throw.
        only->set_enabled(false);
    }
    EXPECT_EQ(1, m_Hud->PoolCount());
    EXPECT_EQ(kSpriteDepth - 1, WidgetOf(only)->GetDepth());
}

TEST_F(HudScreenTests, PickupSpriteNamesFollowTheType)
{
    const struct
    {
        int32_t type;
        const char* name;
    } rows[] = {{3, HudScreen::kThirdPickupSprite}, {2, HudScreen::kSecondPickupSprite},
        {1, HudScreen::kFirstPickupSprite}, {0, HudScreen::kFirstPickupSprite}, {9, HudScreen::kFirstPickupSprite}};
    // Types 0 and 9 have no name of their own and fall back to the first pickup's.
    for (const auto& row : rows)
        EXPECT_EQ(row.name, UTF8(HudScreen::SpriteNameForType(row.type))) << row.type;
}

TEST_F(HudScreenTests, SpawnAtThrowsFromJustBelowTheHud)
{
    TransformOf(m_Hud)->set_position(KemraEngine::Vector3(100.0f, 200.0f, 0.0f));
    for (int i = 0; i < 20; ++i)
    {
        m_Hud->SpawnAt(3);
        // No frame runs between the throws, so earlier sprites are still busy and throw i takes
        // pool entry i.
        TransformAnimator* sprite = m_Hud->PoolSprite(i);
        const KemraEngine::Vector3 at = TransformOf(sprite)->get_position();
        EXPECT_GE(at.x, 80.0f);
        EXPECT_LE(at.x, 120.0f);
        EXPECT_GE(at.y, 200.0f - 95.0f);
        EXPECT_LE(at.y, 200.0f - 55.0f);
        // The start lies within 20 of the HUD's x and 55 to 95 below its y. The horizontal offset
        // is a whole number, so a cast to int and back leaves x unchanged.
        EXPECT_EQ(at.x, static_cast<float>(static_cast<int>(at.x)));
    }
}

TEST_F(HudScreenTests, TheAlternativeModeHidesTheNormalPanelAndRecoloursKeepingAlpha)
{
    m_Hud->altSpriteColour = KemraEngine::Color{1.0f, 0.0f, 0.0f, 1.0f};
    m_Hud->altLabelColour = KemraEngine::Color{0.0f, 0.0f, 1.0f, 1.0f};
    m_NormalIcon->SetColor(KemraEngine::Color{0.2f, 0.2f, 0.2f, 0.25f});
    m_Run->altMode = true;
    // The alternative panel is switched on first, so that the check below proves ShowRunPanels
    // turns it off.
    m_Alt->set_active(true);
    m_Hud->ShowRunPanels();
    EXPECT_FALSE(IsActive(m_Normal));
    EXPECT_FALSE(IsActive(m_Alt));
    EXPECT_COLOR_NEAR((KemraEngine::Color{1.0f, 0.0f, 0.0f, 0.25f}), m_NormalIcon->GetColor(), 0.0f);
    EXPECT_COLOR_NEAR((KemraEngine::Color{0.0f, 0.0f, 1.0f, 1.0f}), m_Hud->scoreLabel->GetColor(), 0.0f);
    EXPECT_TRUE(m_RunAnimation->playing);

    m_Run->altMode = false;
    m_Hud->ShowRunPanels();
    EXPECT_TRUE(IsActive(m_Normal));
    // Leaving the mode paints the icon white, not its earlier 0.2 grey: only the alpha of 0.25
    // survives both changes.
    EXPECT_COLOR_NEAR((KemraEngine::Color{1.0f, 1.0f, 1.0f, 0.25f}), m_NormalIcon->GetColor(), 0.0f);
}

TEST_F(HudScreenTests, TheSavedStateCarriesTheCountersAndTintInItsFieldOrder)
{
    // The names come from the registered script class, so adding, renaming or moving a saved field
    // fails here.
    const covane::Class* klass = covane::ClassFromFullName(HudScreen::SavedState::kScriptTypeName);
    std::vector<std::string> names;
    for (const covane::Field& field : klass->fields)
        names.push_back(field.name);
    const std::vector<std::string> expected = {"shownScore", "shownSecond", "shownCoins", "tintAlpha", "tintTarget",
        "tintSpeed", "tintPulsePeak", "tintMode"};
    EXPECT_EQ(expected, names);

    // Eight frames at 2/64 give the 0.25 that is saved. Mode, speed and alpha are then overwritten
    // on purpose, and Restore must bring back the widget's enabled state and colour as well as the
    // numbers, with no frame run in between.
    m_Hud->FadeTintIn(2.0f);
    RunFrames(8);
    HudScreen::SavedState* saved = m_Hud->CreateSavedState();
    EXPECT_FLOAT_EQ(0.25f, saved->tintAlpha);
    EXPECT_EQ(HudScreen::kTintStay, saved->tintMode);
    m_Hud->StartTintPulse();
    m_Hud->tintAlpha = 0.0f;
    m_Hud->UpdateFade();
    saved->Restore();
    EXPECT_FLOAT_EQ(0.25f, m_Hud->tintAlpha);
    EXPECT_FLOAT_EQ(2.0f, m_Hud->tintSpeed);
    EXPECT_EQ(HudScreen::kTintStay, m_Hud->tintMode);
    EXPECT_TRUE(m_Tint->get_enabled());
    EXPECT_FLOAT_EQ(0.25f, m_Tint->GetColor().a);
}

TEST_F(HudScreenTests, ThePauseButtonDoesNothingInABlockingState)
{
    MiniGameController* miniGame = MakeWith<MiniGameController>("MiniGame");
    miniGame->get_gameObject()->set_active(false);
    const struct
    {
        const char* state;
        void (*enter)(RunController*, MiniGameController*);
    } rows[] = {
        {"paused", [](RunController* run, MiniGameController*) { run->paused = true; }},
        {"held for a target", [](RunController* run, MiniGameController*) { run->holdForTarget = true; }},
        {"run over", [](RunController* run, MiniGameController*) { run->finished = true; }},
        {"mini-game shown", [](RunController*, MiniGameController* game) { game->get_gameObject()->set_active(true); }},
        {"mini-game playing", [](RunController*, MiniGameController* game) { game->idle = false; }},
    };
    for (const auto& row : rows)
    {
        // Each state is entered alone and undone after the press. The last press, with none of
        // them set, gets through and shows that the zeros came from the blocking states and not
        // from the setup.
        row.enter(m_Run, miniGame);
        m_Hud->OnPauseButton();
        EXPECT_EQ(0, m_Run->specialPanelRequests) << row.state;
        m_Run->paused = m_Run->holdForTarget = m_Run->finished = false;
        miniGame->get_gameObject()->set_active(false);
        miniGame->idle = true;
    }
    m_Hud->OnPauseButton();
    EXPECT_EQ(1, m_Run->specialPanelRequests);
}

TEST_F(HudScreenTests, TheChargeButtonUsesAChargeOnlyWhenNoneIsWorking)
{
    m_Player->charges = 2;
    m_Run->chargeDuration = 4.0f;
    m_Run->altMode = true;
    m_Hud->OnChargeButton();
    EXPECT_EQ(2, m_Player->charges);
    m_Run->altMode = false;
    m_Hud->OnChargeButton();
    EXPECT_EQ(1, m_Player->charges);
    EXPECT_FLOAT_EQ(4.0f, m_Player->slowMotionRemaining);
    // No frame has run since the last press, so its 4 seconds of slow motion are still left and
    // this one spends nothing.
    m_Hud->OnChargeButton();
    EXPECT_EQ(1, m_Player->charges);

    // The transition button starts the run's switch: the HUD fades up.
    m_Run->hud = m_Hud;
    m_Run->audio = MakeWith<AudioController>("Sound");
    m_Hud->OnTransitionButton();
    EXPECT_EQ(1, m_Run->transitionRequests);
    EXPECT_TRUE(m_Run->transitionStarted);
    EXPECT_FLOAT_EQ(1.0f, m_Hud->tintTarget);
}

TEST_F(HudScreenTests, ShowingTheHudResetsItAndParksItsSprites)
{
    m_Hud->SpawnBurst(4);
    m_Hud->FadeTintIn(1.0f);
    RunFrames(3);
    m_Hud->Hide();
    m_Hud->CallShow();
    // No frame runs after Hide, so the cleared tint and the parked sprites come from the calls
    // themselves and not from the HUD's update.
    EXPECT_FLOAT_EQ(0.0f, m_Hud->tintAlpha);
    EXPECT_EQ(1, m_RunAnimation->resets);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(TransformAnimator::kParkedHeight,
            m_Hud->PoolSprite(i)->widget->GetCachedTransform()->get_localPosition().y);
}
}
}

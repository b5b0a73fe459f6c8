/*
 * Runs the player character through a small run world and checks the numbers it leaves behind:
 * score, charges, speed, height, alpha, costume and throws. Most checks are table rows that each
 * get a new character, are driven by direct calls or by RunFrames, and then read the character's
 * fields. One frame is 1/64 s, a power of two, so many times and heights can be compared exactly.
 * The rows of one test share the fixture's run controller and audio, and static state such as
 * FrameTime::timeScale and ScreenBase::heldScreen, so a row that changes these has to allow for
 * the next. The throw tests add a projectile, a camera and a target list on top of the same setup.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Game/Gameplay/AnimatedObjectController.h"
#include "Game/Gameplay/AudioHelper.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/Screens/HudScreen.h"
#include "Game/Screens/ScreenBase.h"
#include "Tests/Game/Gameplay/RunWorldFixture.h"

namespace gameplay
{
namespace
{
using KemraEngine::Vector3;

// Gives the tests a table runner and two readers on top of RunWorldTest, which supplies the world,
// m_Run, m_Audio and the object helpers. Members are public because the row lambdas reach them
// through a reference to the fixture.
class PlayerCharacterTest : public RunWorldTest
{
public:
    struct Row
    {
        // Printed by SCOPED_TRACE when a check in the row fails, so it states the rule being
        // checked.
        const char* name;
        // The fixture is passed in because the lambdas capture nothing. The void result lets a row
        // use ASSERT macros: a failed one returns from that row's lambda and the later rows still
        // run.
        std::function<void(PlayerCharacterTest&, PlayerCharacter*)> check;
    };
    // Each row on a fresh character, reset for a run.
    void RunRows(std::initializer_list<Row> rows)
    {
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.name);
            PlayerCharacter* player = NewPlayer();
            row.check(*this, player);
            // The character is switched off once its row is done, so that frames run by a later
            // row don't also move this one. Only the character is retired: changes to m_Run,
            // m_Audio and statics stay.
            player->get_gameObject()->set_active(false);
        }
    }
    // Every material of every costume renderer.
    std::vector<KemraEngine::Material*> Materials(PlayerCharacter* player)
    {
        std::vector<KemraEngine::Material*> all;
        // The second argument is not needed here. Pointers are kept in visiting order without
        // removing duplicates, so the size is the number of visits.
        player->ForEachCostumeMaterial([&all](KemraEngine::Material* material, int32_t) { all.push_back(material); });
        return all;
    }
    float Y(PlayerCharacter* player) { return TransformOf(player)->get_position().y; }
};
}

TEST_F(PlayerCharacterTest, RunStatisticsMeterAndCharges)
{
    RunRows({
        {"objective level 12: three level points are 36, a full meter 6000",
            [](PlayerCharacterTest&, PlayerCharacter* p) {
                p->objectiveLevel = 12;
                // Level points are multiplied by the objective level: 3 * 12 = 36, and they count
                // as earned score too.
                p->AddLevelScore(3);
                EXPECT_EQ(36, p->GetRunScore());
                EXPECT_EQ(36, p->GetEarnedScore());
                // 100 coins fill the meter once. The reward is 500 times the level, so 500 * 12 =
                // 6000 joins the 36 already there, the fill returns to 0 and the streak goes from
                // 1 to 2.
                p->AddRunCoins(100);
                EXPECT_EQ(6036, p->GetRunScore());
                EXPECT_EQ(0, p->meterFill);
                EXPECT_EQ(2, p->meterStreak);
            }},
        {"plain points skip the multiplier; amounts below 1 do nothing",
            [](PlayerCharacterTest&, PlayerCharacter* p) {
                p->objectiveLevel = 12;
                // Kind 1 adds the 5 points as they are, despite level 12, and leaves the earned
                // score at 0. The zero amount that follows uses kind 0 and must not change either
                // total.
                p->AddScoreOfKind(5, 1);
                p->AddScoreOfKind(0, 0);
                p->AddRunCoins(0);
                EXPECT_EQ(5, p->GetPlainPoints());
                EXPECT_EQ(5, p->GetRunScore());
                EXPECT_EQ(0, p->GetEarnedScore());
                EXPECT_EQ(0, p->GetCoinsCollected());
            }},
        {"250 coins give one reward and leave 150; the next coin gives the second",
            [](PlayerCharacterTest&, PlayerCharacter* p) {
                p->objectiveLevel = 1;
                // One call pays at most one reward, however many coins it brings: 250 - 100 leaves
                // 150, which is more than a full meter. The coin totals still count the whole 250.
                p->AddRunCoins(250);
                EXPECT_EQ(500, p->GetRunScore());
                EXPECT_EQ(150, p->meterFill);
                EXPECT_EQ(250, p->GetCoinsCollected());
                EXPECT_EQ(250, p->GetCoinsHeld());
                // The surplus is paid by the next call: 150 + 1 - 100 = 51, with another 500
                // points at level 1 and the streak at 3.
                p->AddRunCoins(1);
                EXPECT_EQ(1000, p->GetRunScore());
                EXPECT_EQ(51, p->meterFill);
                EXPECT_EQ(3, p->meterStreak);
                EXPECT_EQ(3, p->bestMeterStreak);
            }},
        {"reaching 500 coins asks for voice line 1 once",
            [](PlayerCharacterTest& t, PlayerCharacter* p) {
                p->AddRunCoins(499);
                // The audio object outlives the row, so the row compares with the count taken just
                // before the coin that reaches 500. The 501st coin then shows that the request
                // goes with crossing the mark, not with being above it.
                const int32_t before = t.m_Audio->voiceRequests;
                p->AddRunCoins(1);
                EXPECT_EQ(before + 1, t.m_Audio->voiceRequests);
                EXPECT_EQ(1, t.m_Audio->lastVoiceLine);
                p->AddRunCoins(1);
                EXPECT_EQ(before + 1, t.m_Audio->voiceRequests);
            }},
        {"31 charge tokens give one charge and leave 16",
            [](PlayerCharacterTest&, PlayerCharacter* p) {
                // A charge costs 15 tokens and one call converts once: 31 - 15 = 16 stay, although
                // that would pay for another. GetChargeTokens reports the 31 gathered, not the 16
                // left.
                p->AddChargeTokens(31);
                EXPECT_EQ(1, p->charges);
                EXPECT_EQ(16, p->chargeTokens);
                EXPECT_EQ(31, p->GetChargeTokens());
            }},
        {"the raised cap is at least 2; a larger maximum stays",
            [](PlayerCharacterTest& t, PlayerCharacter* p) {
                t.m_Run->maxCharges = 1;
                p->raisedChargeCap = true;
                // With the raised cap the limit is the larger of 2 and maxCharges: a maximum of 1
                // gives 2, and a maximum of 3 gives 3.
                p->AddCharge(5);
                EXPECT_EQ(2, p->charges);
                t.m_Run->maxCharges = 3;
                p->AddCharge(5);
                EXPECT_EQ(3, p->charges);
                p->raisedChargeCap = false;
                t.m_Run->maxCharges = 1;
                // The count is clamped after adding, so a lowered cap also takes charges away: 3
                // held plus 1 more ends at the new limit of 1.
                p->AddCharge(1);
                EXPECT_EQ(1, p->charges);
                // This path skips the clamp, so 1 + 4 = 5 stands although maxCharges is 1.
                p->AddChargesUncapped(4);
                EXPECT_EQ(5, p->charges);
            }},
        {"a charge used with none left changes nothing and plays nothing",
            [](PlayerCharacterTest& t, PlayerCharacter* p) {
                KemraEngine::GameObject* hudObject = t.MakeObject("Hud");
                hudObject->set_active(false);
                HudScreen* hud = t.Add<HudScreen>(hudObject);
                SectionData* display = t.MakeWith<SectionData>("ChargeDisplay");
                hud->chargeDisplay = display;
                HudScreen::Instance = hud;
                const int32_t played = t.m_Audio->effectsPlayed;
                // With no charge held the call must return before the slow motion, the sound and
                // the display's effects. The display is in place beforehand so that a wrong play
                // would be counted.
                p->UseCharge(6.0f);
                EXPECT_EQ(0.0f, p->slowMotionRemaining);
                EXPECT_EQ(0, p->charges);
                EXPECT_EQ(played, t.m_Audio->effectsPlayed);
                EXPECT_EQ(0, display->plays);
                p->AddCharge(1);
                p->UseCharge(6.0f);
                EXPECT_EQ(6.0f, p->slowMotionRemaining);
                EXPECT_EQ(22, t.m_Audio->lastEffect);
                EXPECT_EQ(0, p->charges);
                // The expected count is 1 in total, which also confirms that the refused call
                // before it played nothing.
                EXPECT_EQ(1, display->plays) << "the charge display's effects play";
                // Without a charge display the charge is still used.
                hud->chargeDisplay = nullptr;
                p->AddCharge(1);
                p->UseCharge(2.0f);
                EXPECT_EQ(2.0f, p->slowMotionRemaining);
                EXPECT_EQ(1, display->plays);
                // Instance is static and would otherwise still point at this row's HUD when the
                // next row runs.
                HudScreen::Instance = nullptr;
            }},
        {"a power-up during a power-up keeps its speed and sets the distance",
            [](PlayerCharacterTest&, PlayerCharacter* p) {
                p->SetVelocity(0.0f, 0.0f, 120.0f);
                // The speed at the start, 120, is stored for the power-up, and a 4 s shield comes
                // with it. The top speed becomes 384, twice 192; the boosted form started at the
                // end of the row gives 2.5 times 192.
                p->StartPowerup(500.0f, false);
                EXPECT_EQ(120.0f, p->powerupSpeed);
                EXPECT_TRUE(p->shieldActive);
                EXPECT_EQ(4.0f, p->shieldTime);
                EXPECT_EQ(384.0f, p->GetTopSpeed());
                // Set to a value a fresh shield would not have, so that the check after the second
                // start can tell a shield left running from one restarted at 4 s.
                p->shieldTime = 1.0f;
                p->SetVelocity(0.0f, 0.0f, 150.0f);
                // Starting again replaces the distance instead of adding to it: 300 + 50 = 350,
                // with nothing carried over from the first 500. The stored speed stays 120
                // although the character now moves at 150.
                p->StartPowerup(300.0f, false);
                EXPECT_EQ(120.0f, p->powerupSpeed);
                EXPECT_EQ(350.0f, p->powerupRemaining);
                EXPECT_EQ(1.0f, p->shieldTime);
                // 27 s is well past the 10 s within which a second stumble takes the character
                // down.
                EXPECT_EQ(27.0f, p->timeSinceStumble);
                p->StartPowerup(300.0f, true);
                EXPECT_EQ(192.0f * 2.5f, p->GetTopSpeed());
            }},
        {"a carried item is used unless locked",
            [](PlayerCharacterTest& t, PlayerCharacter* p) {
                p->carriedItems = 2;
                p->UseCarriedItem(5.0f);
                EXPECT_EQ(1, p->carriedItems);
                EXPECT_TRUE(p->itemActive);
                EXPECT_EQ(45.0f, p->itemCooldown);
                EXPECT_EQ(0, t.m_Audio->lastEffect);
                EXPECT_EQ(0.75f, t.m_Audio->lastVolume);
                p->LockItemUse();
                p->UseCarriedItem(5.0f);
                EXPECT_EQ(1, p->carriedItems);
            }},
    });
}

TEST_F(PlayerCharacterTest, SlowMotionEasesTheTimeScaleInRealTime)
{
    PlayerCharacter* player = NewPlayer();
    player->AddCharge(1);
    // UseCharge sets the remaining time but leaves the time scale at 1; the easing is done by the
    // frames that follow.
    player->UseCharge(6.0f);
    EXPECT_EQ(1.0f, FrameTime::timeScale);
    struct Row
    {
        int frame;
        float factor;
    };
    // Six seconds are 384 frames. The scale falls from 1 to 0.5 over the first two seconds, holds
    // for two and climbs back over the last two: frame 64 is 1 s in, half of the way down, so
    // 0.75. The frame count would differ if the clock itself ran on slowed time.
    const Row rows[] = {{64, 0.75f}, {128, 0.5f}, {192, 0.5f}, {256, 0.5f}, {320, 0.75f}, {384, 1.0f}};
    int at = 0;
    for (const Row& row : rows)
    {
        // Frames in the table are counted from the start, so each step runs just the difference
        // from the row before.
        RunFrames(row.frame - at);
        at = row.frame;
        EXPECT_EQ(row.factor, FrameTime::timeScale) << "frame " << row.frame;
        EXPECT_EQ(row.frame < 384, player->slowMotionRemaining > 0.0f) << "frame " << row.frame;
    }

    // While the held screen shows, the time scale is left as it is; the
    // slow motion's clock still runs.
    ScreenBase* held = MakeWith<ScreenBase>("HeldScreen");
    ScreenBase::heldScreen = held;
    player->AddCharge(1);
    player->UseCharge(6.0f);
    // A value the easing would not give at this moment, so that a write by the slow motion would
    // show.
    FrameTime::timeScale = 0.25f;
    RunFrames(64);
    EXPECT_EQ(0.25f, FrameTime::timeScale);
    EXPECT_EQ(5.0f, player->slowMotionRemaining);
    held->get_gameObject()->set_active(false);
    RunFrames(64);
    // Two seconds have passed by now, one of them behind the held screen. The scale follows from
    // the slow motion's clock, so it goes straight to 0.5 and does not ease on from 0.25.
    EXPECT_EQ(0.5f, FrameTime::timeScale);
}

TEST_F(PlayerCharacterTest, MovementAndLook)
{
    RunRows({
        {"a jump at speed 60 leaves at 80, at 120 at 100",
            [](PlayerCharacterTest&, PlayerCharacter* p) {
                p->SetVelocity(0.0f, 0.0f, 60.0f);
                EXPECT_TRUE(p->Jump(0.0f));
                EXPECT_EQ(80.0f, p->velocity.y);
                // The jumping flag refuses a second jump in the air. Clearing it by hand below
                // stands in for a landing, as no frames run in this row.
                EXPECT_FALSE(p->Jump(0.0f));
                p->jumping = false;
                p->SetVelocity(0.0f, 0.0f, 120.0f);
                EXPECT_TRUE(p->Jump(0.0f));
                EXPECT_EQ(100.0f, p->velocity.y);
            }},
        {"the third quick jump asks for voice line 10 and rests",
            [](PlayerCharacterTest& t, PlayerCharacter* p) {
                p->SetVelocity(0.0f, 0.0f, 100.0f);
                for (int i = 0; i < 2; ++i)
                {
                    p->Jump(0.0f);
                    p->jumping = false;
                }
                // Each jump adds 10 and no time passes between them to wear it off. The third jump
                // makes the request and puts the fatigue back to 0.
                EXPECT_EQ(20.0f, p->jumpFatigue);
                const int32_t before = t.m_Audio->voiceRequests;
                p->Jump(0.0f);
                EXPECT_EQ(before + 1, t.m_Audio->voiceRequests);
                EXPECT_EQ(10, t.m_Audio->lastVoiceLine);
                EXPECT_EQ(0.0f, p->jumpFatigue);
            }},
        {"a stumble 9.9 s after the last goes down",
            [](PlayerCharacterTest&, PlayerCharacter* p) {
                p->timeSinceStumble = 9.9f;
                p->Stumble(0.0f);
                EXPECT_TRUE(p->isDown);
                // Two reasons are accepted, since either one can come from this stumble.
                EXPECT_TRUE(p->downReason == 12 || p->downReason == 13) << p->downReason;
            }},
        {"a stumble 10 s after the last staggers",
            [](PlayerCharacterTest&, PlayerCharacter* p) {
                p->timeSinceStumble = 10.0f;
                p->meterFill = 40;
                p->SetVelocity(0.0f, 0.0f, 100.0f);
                // The stumble keeps 85 percent of the forward speed, 100 to 85, and the stagger
                // lasts 0.005 s per unit of what is left: 85 * 0.005 = 0.425 s. It also empties
                // the meter and restarts the stumble clock.
                p->Stumble(0.0f);
                EXPECT_FALSE(p->isDown);
                EXPECT_TRUE(p->staggering);
                EXPECT_FLOAT_EQ(85.0f, p->velocity.z);
                EXPECT_FLOAT_EQ(85.0f * 0.005f, p->staggerDuration);
                EXPECT_EQ(0, p->meterFill);
                EXPECT_EQ(0.0f, p->timeSinceStumble);
            }},
        {"a stagger lasts at most half a second",
            [](PlayerCharacterTest&, PlayerCharacter* p) {
                p->timeSinceStumble = 10.0f;
                p->SetVelocity(0.0f, 0.0f, 200.0f);
                // 200 slows to 170, and 170 * 0.005 would be 0.85 s, so the limit of 0.5 s
                // applies.
                p->Stumble(0.0f);
                EXPECT_EQ(0.5f, p->staggerDuration);
            }},
        {"a step up of 4 stumbles on landing, one of 1 does not, a shield or protection prevents it",
            [](PlayerCharacterTest& t, PlayerCharacter* p) {
                struct Case
                {
                    float step;
                    bool shield, protection, stumbles;
                };
                const Case cases[] = {{4.0f, false, false, true}, {1.0f, false, false, false},
                    {4.0f, true, false, false}, {4.0f, false, true, false}};
                float ground = 0.0f;
                for (const Case& c : cases)
                {
                    // A case may have staggered, shielded and slowed the character, so these
                    // fields are set again. 20 s since the last stumble makes a new one a stagger
                    // instead of going down.
                    p->timeSinceStumble = 20.0f;
                    p->staggering = false;
                    p->shieldActive = false;
                    if (c.shield)
                        p->StartShield(10.0f);
                    p->stumbleProtection = c.protection;
                    p->SetVelocity(0.0f, 0.0f, 100.0f);
                    p->PlaceAt(0.0f, ground, 0.0f);
                    // The character has to stand on the old ground first: the step up is the
                    // difference between that and the height set next.
                    t.RunFrames(1);
                    ASSERT_TRUE(p->grounded);
                    // The ground rises from case to case, to 4, 5, 9 and 13, so the height is
                    // carried on rather than reset to 0.
                    ground += c.step;
                    p->SetGroundHeight(ground);
                    EXPECT_TRUE(p->stepUp);
                    t.RunFrames(1);
                    EXPECT_EQ(c.stumbles, p->staggering) << c.step << c.shield << c.protection;
                    EXPECT_TRUE(p->grounded);
                    EXPECT_FALSE(p->stepUp);
                    EXPECT_EQ(ground, t.Y(p));
                }
            }},
        {"a delayed stumble waits its delay in frames",
            [](PlayerCharacterTest& t, PlayerCharacter* p) {
                p->timeSinceStumble = 20.0f;
                p->SetVelocity(0.0f, 0.0f, 100.0f);
                // 0.25 s is 16 frames: the stumble is still pending after 15 and happens in the
                // 16th.
                p->Stumble(0.25f);
                EXPECT_TRUE(p->stumblePending);
                t.RunFrames(15);
                EXPECT_FALSE(p->staggering);
                t.RunFrames(1);
                EXPECT_TRUE(p->staggering);
                EXPECT_FALSE(p->stumblePending);
            }},
        {"turns carry the velocity round",
            [](PlayerCharacterTest&, PlayerCharacter* p) {
                p->SetVelocity(3.0f, 1.0f, 4.0f);
                p->AddVelocityChange(1.0f, 0.0f, 0.0f);
                // A left turn maps x to -z and z to x and leaves y alone. The pending change is
                // dropped, not applied first: with it the result would be (-4, 1, 4). The right
                // turn is the exact inverse and brings back the start velocity.
                p->TurnLeft();
                EXPECT_EQ(Vector3(-4.0f, 1.0f, 3.0f), p->velocity);
                EXPECT_FALSE(p->pendingChangeFlag);
                p->TurnRight();
                EXPECT_EQ(Vector3(3.0f, 1.0f, 4.0f), p->velocity);
            }},
        {"no special move on a zone section",
            [](PlayerCharacterTest& t, PlayerCharacter* p) {
                p->SetVelocity(0.0f, 0.0f, 100.0f);
                SectionGenerator* section = SectionGenerator::CreateSectionComponent(1, 1);
                t.m_Run->SetCurrentSection(section);
                // The flag is read from the run's current section at the time of the call, so
                // changing it on the same section is enough to allow the move.
                section->zoneSection = true;
                EXPECT_FALSE(p->StartSpecialMove());
                section->zoneSection = false;
                EXPECT_TRUE(p->StartSpecialMove());
                EXPECT_FLOAT_EQ(0.7f, p->specialMoveDuration);
                EXPECT_EQ(1, p->GetSpecialMoves());
                // A move already under way refuses another one.
                EXPECT_FALSE(p->StartSpecialMove());
            }},
        {"a fall of 2.5 below a ground of 15 stumbles on landing",
            [](PlayerCharacterTest& t, PlayerCharacter* p) {
                p->timeSinceStumble = 20.0f;
                p->SetVelocity(0.0f, 0.0f, 100.0f);
                // With ground tracking off the character is not put on the ground at once, so one
                // frame can register that it is below. Tracking then comes back on for the landing
                // itself.
                p->groundTracking = false;
                p->PlaceAt(0.0f, 12.5f, 0.0f);
                p->SetGroundHeight(15.0f);
                t.RunFrames(1);
                EXPECT_TRUE(p->belowGround);
                p->groundTracking = true;
                t.RunFrames(1);
                EXPECT_TRUE(p->grounded);
                EXPECT_TRUE(p->staggering);
                // 2.5 below is still close enough to be lifted onto the ground at 15, with the
                // fall speed cleared; the next row shows that 7 below is not.
                EXPECT_EQ(15.0f, t.Y(p));
                EXPECT_EQ(0.0f, p->velocity.y);
            }},
        {"a fall of 7 below a ground of 15 never lands and goes down below -35",
            [](PlayerCharacterTest& t, PlayerCharacter* p) {
                p->groundTracking = false;
                p->PlaceAt(0.0f, 8.0f, 0.0f);
                p->SetGroundHeight(15.0f);
                t.RunFrames(1);
                p->groundTracking = true;
                int frames = 0;
                // The limit keeps a character that is never sent down from hanging the test.
                // Falling the 43 units from 8 to -35 at 250 units per second squared takes about
                // 0.6 s, so some 38 of the 200 frames are needed.
                while (!p->isDown && frames < 200)
                {
                    t.RunFrames(1);
                    ++frames;
                    EXPECT_FALSE(p->grounded);
                }
                EXPECT_TRUE(p->isDown);
                EXPECT_LT(t.Y(p), -35.0f);
                EXPECT_TRUE(p->downReason >= 1 && p->downReason <= 3) << p->downReason;
                EXPECT_EQ(57, t.m_Audio->lastEffect);
            }},
        {"gravity is 250 units per second squared",
            [](PlayerCharacterTest& t, PlayerCharacter* p) {
                p->groundTracking = false;
                p->PlaceAt(0.0f, 100.0f, 0.0f);
                t.RunFrames(2);
                // Two frames of 250 / 64 = 3.90625 give -7.8125, which a float holds exactly.
                EXPECT_EQ(-250.0f / 64.0f * 2.0f, p->velocity.y);
            }},
        {"the alpha reaches every material of every costume renderer",
            [](PlayerCharacterTest& t, PlayerCharacter* p) {
                const std::vector<KemraEngine::Material*> materials = t.Materials(p);
                ASSERT_EQ(4u, materials.size());
                p->SetAlpha(0.25f);
                for (KemraEngine::Material* material : materials)
                    EXPECT_EQ(0.25f, material->get_color().a);
            }},
        {"a shield of 4 s keeps alpha 0.5 for 1.5 s, then blinks, then restores",
            [](PlayerCharacterTest& t, PlayerCharacter* p) {
                p->StartShield(4.0f);
                for (KemraEngine::Material* material : t.Materials(p))
                    EXPECT_EQ(0.5f, material->get_color().a);
                // 95 frames are just short of 1.5 s. The 96th starts the blink, which changes
                // alpha by 2 per second, or 2/64 a frame, and by frame 111 it is back at 0.5.
                t.RunFrames(95);
                EXPECT_EQ(0.5f, p->GetAlpha());
                t.RunFrames(1);
                EXPECT_EQ(0.5f - 2.0f / 64.0f, p->GetAlpha());
                for (KemraEngine::Material* material : t.Materials(p))
                    EXPECT_EQ(0.5f - 2.0f / 64.0f, material->get_color().a);
                t.RunFrames(15);
                EXPECT_EQ(0.5f, p->GetAlpha());
                // Brings the total to 255 frames, one short of the 256 that make 4 s. The shield
                // ends in the next frame, and the alpha and texture offsets are checked one frame
                // after that.
                t.RunFrames(255 - 111);
                EXPECT_TRUE(p->shieldActive);
                t.RunFrames(1);
                EXPECT_FALSE(p->shieldActive);
                t.RunFrames(1);
                EXPECT_EQ(1.0f, p->GetAlpha());
                for (KemraEngine::Material* material : t.Materials(p))
                    EXPECT_EQ(KemraEngine::Vector2(0.0f, 0.0f), material->get_mainTextureOffset());
            }},
        {"with a zero reference speed the animation speed uses 100",
            [](PlayerCharacterTest&, PlayerCharacter* p) {
                p->referenceSpeed = 0.0f;
                p->SetVelocity(0.0f, 0.0f, 96.0f);
                FrameTime::timeScale = 0.5f;
                // A reference of 0 would otherwise be a division by zero. 0.624 is 96 / 100 times
                // 0.65, and the result is scaled by the current time scale.
                EXPECT_FLOAT_EQ(0.624f * 0.5f, p->AnimationSpeed());
                FrameTime::timeScale = 1.0f;
                EXPECT_FLOAT_EQ(0.624f, p->AnimationSpeed());
                p->SetVelocity(0.0f, 0.0f, 0.0f);
                EXPECT_EQ(0.0f, p->AnimationSpeed());
            }},
        {"going down hides the costume",
            [](PlayerCharacterTest& t, PlayerCharacter* p) {
                p->SetVelocity(0.0f, 0.0f, 50.0f);
                const int32_t stops = t.m_Audio->effectStops;
                // The speed is saved in crashSpeed before the velocity is cleared, so 50 can still
                // be read afterwards.
                p->GoDown(7);
                EXPECT_EQ(50.0f, p->crashSpeed);
                EXPECT_EQ(Vector3(0.0f, 0.0f, 0.0f), p->velocity);
                EXPECT_EQ(stops + 1, t.m_Audio->effectStops);
                for (size_t i = 0; i < covane::ArrayLength(p->costumeRenderers); ++i)
                    EXPECT_FALSE(static_cast<KemraEngine::Renderer*>(covane::ArrayGetObject(p->costumeRenderers, i))
                                     ->get_enabled());
            }},
    });
}

// The hold for a target halts the run like a pause, so the character keeps
// still; its throw clock still runs in the readiness step.
TEST_F(PlayerCharacterTest, TheUpdateStopsEarlyByStateAndCountsThrowTimeWhileHolding)
{
    // Created once for the whole table, because the interrupted row's lambda keeps the pointer.
    AudioHelper* audioHelper = MakeWith<AudioHelper>("AudioHelper");
    struct Row
    {
        const char* state;
        std::function<void(RunController*, PlayerCharacter*)> set;
        // The three expectations are separate because the update stops at different points: a
        // paused run reaches none of them, an interrupted one still becomes ready but doesn't
        // count throw time, and a hold does both without moving.
        bool moves;
        bool ready;
        float throwTime;
    };
    const float f = 1.0f / 64.0f;
    const Row rows[] = {
        {"free", [](RunController*, PlayerCharacter*) {}, true, true, 1.0f + f},
        {"down", [](RunController*, PlayerCharacter* p) { p->isDown = true; }, false, false, 1.0f},
        {"waiting to start", [](RunController*, PlayerCharacter* p) { p->waitingToStart = true; }, false, false, 1.0f},
        {"resume countdown", [](RunController* r, PlayerCharacter*) { r->resumeCountdown = true; }, false, false, 1.0f},
        {"down branch", [](RunController* r, PlayerCharacter*) { r->downBranch = true; }, false, false, 1.0f},
        {"paused", [](RunController* r, PlayerCharacter*) { r->paused = true; }, false, false, 1.0f},
        {"interrupted", [audioHelper](RunController*, PlayerCharacter*) { audioHelper->interrupted = true; }, false,
            true, 1.0f},
        {"holding for a target", [](RunController* r, PlayerCharacter*) { r->holdForTarget = true; }, false, true,
            1.0f + f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.state);
        PlayerCharacter* player = NewPlayer();
        player->groundTracking = false;
        player->PlaceAt(0.0f, 50.0f, 0.0f);
        // 64 units per second are exactly 1 unit a frame, so a single frame of movement puts z at
        // 1. The height of 50 with tracking off keeps the ground out of it.
        player->SetVelocity(0.0f, 0.0f, 64.0f);
        player->timeSinceThrow = 1.0f;
        row.set(m_Run, player);
        RunFrames(1);
        EXPECT_EQ(row.moves, TransformOf(player)->get_position().z == 1.0f);
        EXPECT_EQ(row.ready, player->actionReady);
        EXPECT_EQ(row.throwTime, player->timeSinceThrow);
        // These flags belong to the run and the audio helper, which the next row uses as well. The
        // flags set on the character go away with it.
        m_Run->resumeCountdown = m_Run->downBranch = m_Run->paused = audioHelper->interrupted = false;
        m_Run->holdForTarget = false;
        player->get_gameObject()->set_active(false);
    }
}

TEST_F(PlayerCharacterTest, TheResetForARunRestartsTheAnimatedObjectOfTheHeldScreen)
{
    PlayerCharacter* player = NewPlayer();
    // No held screen: nothing to restart.
    player->CallResetForRun();
    ScreenBase* held = MakeWith<ScreenBase>("HeldScreen");
    auto* animated = Add<AnimatedObjectController>(held->get_gameObject());
    // Started first, so that the check on playing shows the reset stopping it.
    animated->Play();
    ScreenBase::heldScreen = held;
    player->CallResetForRun();
    EXPECT_EQ(1, animated->resets);
    EXPECT_FALSE(animated->playing);
    player->CallResetForRun();
    EXPECT_EQ(2, animated->resets);
    // A held screen without one is left alone.
    ScreenBase::heldScreen = MakeWith<ScreenBase>("OtherScreen");
    player->CallResetForRun();
    EXPECT_EQ(2, animated->resets);
    // heldScreen is static and would otherwise outlast this test's objects.
    ScreenBase::heldScreen = nullptr;
}

TEST_F(PlayerCharacterTest, ASelectedCharacterOutsideTheCostumeListWearsTheFirstCostume)
{
    ::MonoBehaviour& native = AddScript(NewGameObject("Profile"), "ProfileStore");
    auto* store = static_cast<ProfileStore*>(native.GetInstance());
    // Called by hand, before the loop asks the store for a profile.
    store->Start();
    PlayerCharacter* player = NewPlayer();
    KemraEngine::GameObject* first = player->costumeObject.Get();
    ASSERT_NE(nullptr, first);
    // Index 1 is in the costume list; -1, 2 and 7 are outside it and fall back to 0. The order
    // matters: -1 and 2 come while the first costume is still worn, so the same object must stay.
    // By 7 the second costume has replaced it, so only the index is compared with the first.
    for (int32_t selected : {-1, 2, 1, 7})
    {
        store->GetOrCreateProfile(1)->selectedCharacter = selected;
        player->CallResetForRun();
        const int32_t expected = selected == 1 ? 1 : 0;
        EXPECT_EQ(expected, player->characterIndex) << selected;
        EXPECT_EQ(expected, player->loadedCharacterIndex) << selected;
        ASSERT_TRUE(static_cast<bool>(player->costumeObject)) << selected;
        EXPECT_EQ(4u, Materials(player).size());
        EXPECT_TRUE(player->waitingToStart);
        // An index out of range keeps the first costume: nothing is reloaded.
        if (selected == -1 || selected == 2)
        {
            EXPECT_EQ(first, player->costumeObject.Get()) << selected;
        }
    }
}
}

#include "Game/Gameplay/OrbitingProjectile.h"
#include "Game/Gameplay/PartsEntity.h"
#include "Game/Gameplay/RunCamera.h"
#include "ScriptAPI/core/Screen.h"
#include "ScriptAPI/rendering/Camera.h"

namespace gameplay
{
namespace
{
// Prepares a character that can throw at once: a projectile on its anchor, a camera behind and
// above it, and an empty target list. Tests add targets with Target and find the result with
// Thrown.
class ThrowTest : public PlayerCharacterTest
{
public:
    void SetUp() override
    {
        // Must come first, since the lines after it use the world that the base fixture builds.
        PlayerCharacterTest::SetUp();
        m_Player = NewPlayer();
        m_Player->PlaceAt(0.0f, 0.0f, 0.0f);
        KemraEngine::GameObject* anchor = MakeObject(PlayerCharacter::kThrowAnchorA, m_Player->costumeObject.Get());
        m_Projectile = Add<OrbitingProjectile>(anchor);
        m_Player->projectileAnchorA = anchor;
        KemraEngine::GameObject* cameraObject = MakeObject("RunCamera");
        Add<KemraEngine::Camera>(cameraObject);
        m_Camera = Add<RunCamera>(cameraObject);
        TransformOf(m_Camera)->set_position(Vector3(0.0f, 10.0f, -30.0f));
        m_Run->runCamera = m_Camera;
        m_Run->targets = covane::ListNew(covane::ClassFromFullName("System.Collections.Generic.List`1<GameEntity>"));
        // Readiness is normally worked out by a frame's update. Setting it here lets a test throw
        // without running a frame, and a clock of 1 makes its reset to 0 visible.
        m_Player->timeSinceThrow = 1.0f;
        m_Player->actionReady = true;
    }
    GameEntity* Target(const char* name, Vector3 at)
    {
        GameEntity* target = MakeWith<PartsEntity>(name);
        TransformOf(target)->set_position(at);
        // The list takes the address of the element, so this passes a pointer to the local
        // pointer. The list has to exist already, which SetUp sees to.
        covane::ListAdd(m_Run->targets, &target);
        return target;
    }
    // Taps are given as fractions of this, because the half of the screen that was tapped decides
    // the side a throw goes to.
    float Width() { return static_cast<float>(KemraEngine::Screen::get_width()); }
    // The flying projectile a throw made from the anchor's, or null.
    OrbitingProjectile* Thrown()
    {
        // The anchor's own projectile is a template and is skipped, and released ones no longer
        // fly. With several in flight the first one found is returned, so a test releases one
        // before looking for the next.
        covane::Array* all = KemraEngine::Object::FindObjectsOfType<OrbitingProjectile>();
        for (size_t i = 0; all != nullptr && i < covane::ArrayLength(all); ++i)
            if (auto* one = static_cast<OrbitingProjectile*>(covane::ArrayGetObject(all, i));
                one != m_Projectile && one->IsFlying())
                return one;
        return nullptr;
    }

    PlayerCharacter* m_Player = nullptr;
    OrbitingProjectile* m_Projectile = nullptr;
    RunCamera* m_Camera = nullptr;
};
}

TEST_F(ThrowTest, AThrowNeedsReadinessAndATargetListOutsideTheZone)
{
    m_Player->actionReady = false;
    m_Player->Throw(10.0f, nullptr);
    // GetThrows counts calls, not projectiles: a call without readiness is counted although
    // nothing flies and the clock stays at 1.
    EXPECT_EQ(1, m_Player->GetThrows());
    EXPECT_EQ(1.0f, m_Player->timeSinceThrow);
    m_Player->actionReady = true;
    m_Player->Throw(10.0f, nullptr);
    EXPECT_EQ(2, m_Player->GetThrows());
    EXPECT_EQ(1.0f, m_Player->timeSinceThrow);
    // Ready this time, but outside the zone and with an empty list there is nothing to throw at.
    EXPECT_EQ(nullptr, Thrown()) << "nothing thrown";
    m_Run->downBranch = true;
    m_Player->Throw(10.0f, nullptr);
    // On a down branch the call returns before it is even counted.
    EXPECT_EQ(2, m_Player->GetThrows());
}

TEST_F(ThrowTest, ATapOnOneHalfIgnoresANearerTargetOnTheOther)
{
    // With a width of 0 both taps would land on x = 0 and the halves could not be told apart.
    ASSERT_GT(Width(), 0.0f);
    GameEntity* nearRight = Target("NearRight", Vector3(20.0f, 0.0f, 60.0f));
    GameEntity* farLeft = Target("FarLeft", Vector3(-25.0f, 0.0f, 90.0f));
    // The closest of the three at about 40 units, and on the left half too, but behind the
    // character. The left tap has to pass it over for FarLeft, some 93 units ahead.
    Target("Behind", Vector3(-5.0f, 0.0f, -40.0f));
    m_Run->holdForTarget = true;
    m_Player->Throw(Width() * 0.25f, nullptr);
    EXPECT_EQ(0.0f, m_Player->timeSinceThrow);
    EXPECT_FALSE(m_Run->holdForTarget);
    ASSERT_NE(nullptr, Thrown());
    EXPECT_EQ(farLeft, Thrown()->target.Get());
    EXPECT_EQ(360.0f, Thrown()->spinRate) << "not mirrored";
    // Takes the first projectile out of flight, so that Thrown finds the second. Readiness is set
    // again by hand because no frame runs between the two throws.
    Thrown()->Release();
    m_Player->actionReady = true;
    m_Player->Throw(Width() * 0.75f, nullptr);
    ASSERT_NE(nullptr, Thrown());
    EXPECT_EQ(nearRight, Thrown()->target.Get());
    EXPECT_EQ(-360.0f, Thrown()->spinRate) << "mirrored";
    EXPECT_EQ(2, m_Audio->throwSounds);
}

TEST_F(ThrowTest, ATouchTargetTapThrowsAtTheTargetOnItsHalfAndEndsTheHold)
{
    ASSERT_GT(Width(), 0.0f);
    Target("Left", Vector3(-20.0f, 0.0f, 60.0f));
    GameEntity* right = Target("Right", Vector3(20.0f, 0.0f, 60.0f));
    m_Run->inZone = true;
    m_Run->holdForTarget = true;
    m_Player->CallTouchTarget(KemraEngine::Vector2(Width() * 0.75f, 40.0f));
    EXPECT_EQ(1, m_Player->GetThrows());
    EXPECT_FALSE(m_Run->holdForTarget);
    ASSERT_NE(nullptr, Thrown());
    EXPECT_EQ(right, Thrown()->target.Get());
    // The same touch again in this frame, as the mouse reports it too: no
    // second throw.
    OrbitingProjectile* first = Thrown();
    m_Player->CallTouchTarget(KemraEngine::Vector2(Width() * 0.75f, 40.0f));
    // Thrown alone could return the first of two projectiles, so the sound count after it is what
    // rules out a second throw.
    EXPECT_EQ(first, Thrown());
    EXPECT_EQ(1, m_Audio->throwSounds);
}

TEST_F(ThrowTest, WithoutATargetTheAimTurnsAtMostFiveDegreesTowardsTheTap)
{
    // In the zone a throw goes ahead even with no target, along an aim worked out from the tap.
    m_Run->inZone = true;
    m_Player->Throw(Width(), nullptr);
    ASSERT_NE(nullptr, Thrown());
    ASSERT_TRUE(Thrown()->IsFlying());
    const Vector3 from = TransformOf(m_Projectile)->get_position();
    // The aim point lies 10 above the line from the projectile; taking that off leaves the level
    // aim. Its angle from straight ahead is positive to the right: a tap at the right edge gives
    // the full 5 degrees, about 13.1 across and 149.4 ahead for a length of 150.
    const Vector3 aim = Thrown()->aimPoint - from - Vector3(0.0f, 10.0f, 0.0f);
    const float degrees = std::atan2(aim.x, aim.z) * 180.0f / 3.14159265f;
    EXPECT_NEAR(5.0f, degrees, 1e-3f);
    EXPECT_NEAR(150.0f, aim.get_magnitude(), 1e-3f);
}
}

#include "Runtime/Player/Managers/InputManager.h"
#include "ScriptAPI/input/Input.h"

namespace gameplay
{
TEST_F(PlayerCharacterTest, TheKKeySendsTheCharacterDownWithReasonTwelve)
{
    PlayerCharacter* player = NewPlayer();
    ScopedInputManager scoped;
    ::InputManager* input = &scoped.Get();
    // A frame without the key shows that nothing else in the setup sends the character down.
    RunFrames(1);
    EXPECT_FALSE(player->isDown);
    // The native manager has its own KeyCode type, hence the cast. The state is read by the next
    // frame's update.
    input->SetKeyState(static_cast<KeyCode>(KemraEngine::KeyCode::K), 1);
    RunFrames(1);
    EXPECT_TRUE(player->isDown);
    EXPECT_EQ(12, player->downReason);
    input->SetKeyState(static_cast<KeyCode>(KemraEngine::KeyCode::K), 0);
}
}


#include "Game/Gameplay/PrefabCache.h"
#include "Game/Gameplay/PreloadMarker.h"

namespace gameplay
{
TEST_F(PlayerCharacterTest, ThePreloadMakesTheFirstCostumeTheFirstRunWearsAndFillsThePoolsWithTheirCounts)
{
    PlayerCharacter* player = NewPlayer();
    KemraEngine::GameObject* worn = player->costumeObject.Get();
    ASSERT_NE(nullptr, worn);
    PrefabLoader* entities = PrefabLoader::ForPool(covane::StringNew(PrefabLoader::kPooledEntityPool));
    PrefabLoader* sections = PrefabLoader::ForPool(covane::StringNew(SectionGenerator::kSectionPoolName));
    KemraEngine::GameObject* coin = MakeObject("CoinPrefab");
    AddResource("Pickups/PickupCoinPrefab", coin);
    // The section prefab the world's fixture gives.
    const int32_t sectionsBefore = sections->FreeCount();
    // The free instances of one prefab in a pool.
    const auto freeOf = [](PrefabLoader* pool, KemraEngine::Object* prefab) {
        for (int32_t i = 0; i < pool->pools->_count; ++i)
            if (covane::ArrayGetObject(pool->pools->_keys, i) == prefab)
                return static_cast<covane::ListObject*>(covane::ArrayGetObject(pool->pools->_values, i))->_size;
        return 0;
    };

    // Cleared first, so that the check after the call proves that this preload set it.
    m_Run->preloaded = false;
    m_Run->PreloadPrefabs(false);
    ASSERT_TRUE(m_Run->preloaded);
    // The table's one coin and the 116 of the pickups' own list: one of them
    // is the pickup spawned under the hidden object.
    EXPECT_EQ(1, entities->CountInUse(coin));
    EXPECT_EQ(116, freeOf(entities, coin));
    // Compared with the count from before, as the fixture may already have put instances in the
    // pool.
    EXPECT_EQ(sectionsBefore + 50, sections->FreeCount());
    KemraEngine::GameObject* hidden = m_Run->preloadObject.Get();
    ASSERT_NE(nullptr, hidden);
    PreloadMarker* marker = hidden->GetComponent<PreloadMarker>();
    ASSERT_NE(nullptr, marker);
    EXPECT_TRUE(marker->marked);

    // The costume made for the first character replaced the one worn and is
    // worn now, under the character: the hidden object goes without it.
    KemraEngine::GameObject* made = player->costumeObject.Get();
    ASSERT_NE(nullptr, made);
    EXPECT_NE(worn, made);
    // The replaced costume is checked after a frame has passed; from here on its pointer serves
    // only as a handle for IsLive.
    RunFrames(1);
    EXPECT_FALSE(Game::IsLive(worn));
    EXPECT_EQ(made, player->loadedCostume.Get());
    EXPECT_EQ(0, player->loadedCharacterIndex);
    EXPECT_EQ(TransformOf(player), TransformOf(made)->get_parent());
    EXPECT_EQ(4u, Materials(player).size());
    // Destroying the hidden object takes its children along. The new costume survives because it
    // now hangs under the character.
    KemraEngine::Object::DestroyNow(hidden);
    m_Run->preloadObject = nullptr;
    RunFrames(1);
    ASSERT_FALSE(Game::IsLive(hidden));
    ASSERT_TRUE(Game::IsLive(made));
    player->CallResetForRun();
    EXPECT_EQ(made, player->costumeObject.Get()) << "the first run's reset puts the preloaded costume on";
}

TEST_F(PlayerCharacterTest, MarkingMovesOnlyTheMarkedTreesToTheDefaultLayer)
{
    KemraEngine::GameObject* root = MakeObject("Root");
    KemraEngine::GameObject* marked = MakeObject("Marked", root);
    KemraEngine::GameObject* below = MakeObject("Below", marked);
    KemraEngine::GameObject* markedBelow = MakeObject("MarkedBelow", below);
    KemraEngine::GameObject* other = MakeObject("Other", root);
    KemraEngine::GameObject* otherChild = MakeObject("OtherChild", other);
    PreloadMarker* first = Add<PreloadMarker>(marked);
    PreloadMarker* second = Add<PreloadMarker>(markedBelow);
    // A null object is accepted and does nothing.
    m_Run->SetLayerRecursively(nullptr, 3);
    m_Run->SetLayerRecursively(root, 5);
    for (KemraEngine::GameObject* each : {root, marked, below, markedBelow, other, otherChild})
        EXPECT_EQ(5, each->get_layer()) << "every object of the tree";

    // The walk doesn't stop at the first marker: it clears the layer of everything below and still
    // flags the marker two levels further down. Root lies above the markers and Other beside them,
    // so both keep layer 5.
    m_Run->MarkAndClearLayers(root);
    EXPECT_TRUE(first->marked);
    EXPECT_TRUE(second->marked) << "a marker below a marked object is flagged too";
    for (KemraEngine::GameObject* each : {marked, below, markedBelow})
        EXPECT_EQ(0, each->get_layer());
    for (KemraEngine::GameObject* each : {root, other, otherChild})
        EXPECT_EQ(5, each->get_layer()) << "no marker at or above it";
}
}

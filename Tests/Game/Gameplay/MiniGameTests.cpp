/*
 * The tests drive the fixture's mini-game controller through a whole game: tokens become free
 * tries, a press spends a try or buys one with coins, a target flies through its phases, and the
 * close settles what was opened. Score, tokens and coins live on the shared player and profile
 * store, so each test sets them before starting the game that reads them. Prize draws use small
 * hand-built tables. Some tests call the controller directly and set target states by hand, while
 * the phase test lets frames run. Smaller cases check price rounding, camera fitting and the scale
 * of a target's body.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/MiniGameTarget.h"
#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Screens/StoreScreen.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UIRect.h"
#include "ScriptAPI/core/Transform.h"
#include "Tests/Game/Gameplay/RunFixture.h"
#include "Tests/Support/LogCapture.h"

namespace gameplay
{
namespace
{
struct PrizeRow
{
    int32_t kind;
    float amount;
    float weight;
};

// Row order is kept and matters: a draw that runs past the summed weights lands on the last row,
// so swapping rows changes what the broken-table test expects.
covane::Array* PrizeTable(std::initializer_list<PrizeRow> rows)
{
    covane::Array* table = covane::ArrayNew(covane::ClassFromFullName(MiniGamePrize::kScriptTypeName), rows.size());
    size_t i = 0;
    for (const PrizeRow& row : rows)
        covane::ArraySetObject(table, i++, MiniGamePrize::New(row.kind, row.amount, row.weight));
    return table;
}

// The list holds object references, so the element address points to a pointer and is dereferenced
// once before the prize is read. Each slot must already carry a prize.
std::vector<int32_t> Kinds(covane::ListObject* slots)
{
    std::vector<int32_t> kinds;
    for (int32_t i = 0; i < slots->_size; ++i)
        kinds.push_back((*static_cast<MiniGameTargetLabel**>(covane::ListElementAddress(slots, i)))->prize->kind);
    return kinds;
}
}

// The mini-game of a run whose player fell: its prize table is the content's
// (points 500, 1000, 2500, a multiplier 2, items of kind 1 and 3).
class MiniGameTest : public RunTest
{
public:
    void SetUp() override
    {
        // The base set-up comes first, since the controller and player used below belong to it.
        RunTest::SetUp();
        m_Store = ProfileStore::Instance;
        // A fatal failure here keeps the test body from running, so no test goes on with a null
        // store.
        ASSERT_NE(nullptr, m_Store);
        // The weights add up to 1.0, and 0.70 of that lies on the three points rows, the one kind
        // that may fill more than one slot.
        m_MiniGame->prizeTable = PrizeTable({{4, 500.0f, 0.35f}, {4, 1000.0f, 0.25f}, {4, 2500.0f, 0.1f},
            {2, 2.0f, 0.15f}, {1, 0.0f, 0.1f}, {3, 0.0f, 0.05f}});
        // The profile starts empty, so a test that counts coins sees just what it put there
        // itself.
        SetCoins(0);
    }
    void SetCoins(int32_t coins) { m_Store->SetCoins(ProfileSelection::GetCurrentProfileId(), coins); }
    int32_t Coins() { return m_Store->GetCoins(ProfileSelection::GetCurrentProfileId()); }
    // Builds a target wired to the controller by method name, with its prize given directly; the
    // weight is 0 because no draw takes place. The state is left as made, so a test that presses
    // the target must first bring it to Idle.
    MiniGameTarget* AddTarget(const char* name, int32_t kind, float amount)
    {
        MiniGameTarget* target = MakeWith<MiniGameTarget>(name);
        target->Subscribe(m_MiniGame, "OnTargetPressed", "OnTargetHitFinished", "OnTargetCentered",
        "OnTargetReachedCounter");
        target->prizeSlot = MiniGameTargetLabel::New(MiniGamePrize::New(kind, amount, 0.0f));
        covane::ListAdd(m_MiniGame->targets, &target);
        return target;
    }

    ProfileStore* m_Store = nullptr;
};

TEST_F(MiniGameTest, PricesRoundToTheirLeadingDigitWithHalvesToEven)
{
    // Only the leading digit survives. 1500 is 1.5 thousands and goes to the even 2, while 2500 is
    // 2.5 and also goes to 2. 99999 carries into the next digit and becomes 100000. Anything under
    // 10, zero included, becomes 10, so a price is never free.
    const struct
    {
        int32_t in;
        int32_t out;
    } rows[] = {{1500, 2000}, {2500, 2000}, {1234, 1000}, {25, 20}, {0, 10}, {9, 10}, {150, 200}, {250, 200},
        {35, 40}, {99999, 100000}, {15, 20}, {45, 40}};
    for (const auto& row : rows)
        EXPECT_EQ(row.out, MiniGamePriceLadder::RoundPrice(row.in)) << row.in;
}

TEST_F(MiniGameTest, TheTokensGiveUpToThreeFreeTriesAndTheRestArePaidPicks)
{
    // Tries are the tokens capped at 3, and the paid limit is what remains of six picks: 5 tokens
    // give 3 tries and 6 - 3 = 3 paid picks.
    const struct
    {
        int32_t tokens;
        int32_t tries;
        int32_t limit;
    } rows[] = {{0, 0, 6}, {1, 1, 5}, {5, 3, 3}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.tokens);
        m_Player->statEventTokens = row.tokens;
        EXPECT_TRUE(m_MiniGame->StartTargetGame(0));
        EXPECT_EQ(row.tries, m_MiniGame->GetFreeTries());
        EXPECT_EQ(row.limit, m_MiniGame->priceLadder->paidLimit);
        EXPECT_FALSE(m_MiniGame->IsIdle());
        // Back to idle, so that the next row's check that the game is no longer idle says
        // something about its own start.
        m_MiniGame->MarkIdle();
    }
}

TEST_F(MiniGameTest, AGameWithoutTriesEndsTheRunAtItsOpen)
{
    m_Run->StartRun();
    RunFrames(2);
    // SetUp has emptied the profile as well, so the game begins with neither a token nor profile
    // coins.
    m_Player->statEventTokens = 0;
    m_MiniGame->StartTargetGame(0);
    m_MiniGame->Open();
    // The open must undo itself completely: the controller is idle, the clock is running again and
    // the run is over, all within the call and without a further frame.
    EXPECT_TRUE(m_MiniGame->IsIdle());
    EXPECT_FALSE(FrameTime::frozen);
    EXPECT_TRUE(m_Run->runOver);
}

TEST_F(MiniGameTest, APaidPickTakesTheRunCoinsFirstAndThenTheProfiles)
{
    // For 500 + 30 at a price of 100, the run gives its 30 and the profile the other 70, leaving
    // 430. In the last row 50 + 40 is only 90, so the payment is refused and neither purse is
    // touched, not even the run's share.
    const struct
    {
        int32_t profile;
        int32_t run;
        int32_t price;
        bool paid;
        int32_t profileAfter;
        int32_t runAfter;
    } rows[] = {
        {0, 100, 100, true, 0, 0},
        {60, 40, 100, true, 0, 0},
        {500, 30, 100, true, 430, 0},
        {0, 300, 100, true, 0, 200},
        {50, 40, 100, false, 50, 40},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.profile) + " + " + std::to_string(row.run));
        // Both purses are set again for each row, because a paid row leaves them changed.
        SetCoins(row.profile);
        m_Player->statCoinsHeld = row.run;
        EXPECT_EQ(row.paid, m_MiniGame->PayCoins(row.price));
        EXPECT_EQ(row.profileAfter, Coins());
        EXPECT_EQ(row.runAfter, m_Player->statCoinsHeld);
    }
}

TEST_F(MiniGameTest, APressWithoutTriesBuysOneAtTheLadderPrice)
{
    m_Player->statEventTokens = 0;
    SetCoins(0);
    m_Player->statCoinsHeld = 1000;
    // The game is started but not opened, so the press reaches a controller that has no tries and
    // has not ended the run.
    m_MiniGame->StartTargetGame(0);
    MiniGameTarget* target = AddTarget("Target", 4, 500.0f);
    // Set by hand, as no frame runs here that would take the target to Idle.
    target->state = MiniGameTarget::Idle;
    // The first paid pick costs 5 % of 1000: 50.
    EXPECT_EQ(50, m_MiniGame->priceLadder->GetPrice());
    m_MiniGame->OnTargetPressed(target);
    EXPECT_TRUE(target->opened);
    EXPECT_EQ(MiniGameTarget::Thrown, target->state);
    // The whole 50 comes out of the run's 1000 coins, since those are spent before the profile's.
    // The bought try is used by the same press, which is why the free tries still read 0 below.
    EXPECT_EQ(950, m_Player->statCoinsHeld);
    EXPECT_EQ(1, m_MiniGame->priceLadder->paidCount);
    EXPECT_EQ(0, m_MiniGame->GetFreeTries());

    // An opened target neither pays nor takes a try.
    m_MiniGame->OnTargetPressed(target);
    EXPECT_EQ(950, m_Player->statCoinsHeld);
    EXPECT_EQ(1, m_MiniGame->priceLadder->paidCount);
    // The flag is looked at when the price is asked for, so it takes effect in the middle of a
    // game and replaces the ladder's price with 10.
    m_Run->debugPricing = true;
    EXPECT_EQ(10, m_MiniGame->priceLadder->GetPrice());
    m_Run->debugPricing = false;
}

TEST_F(MiniGameTest, ThePrizeDrawFillsSixSlotsWithOneOfEachKindButPoints)
{
    // The draw is random, so the rule is checked over thirty builds instead of one exact result.
    // With kinds 1, 2 and 3 at most once each, at least three of the six slots hold points.
    for (int32_t game = 0; game < 30; ++game)
    {
        const std::vector<int32_t> kinds = Kinds(m_MiniGame->BuildPrizes());
        ASSERT_EQ(6u, kinds.size());
        for (int32_t kind : {1, 2, 3})
            EXPECT_LE(std::count(kinds.begin(), kinds.end(), kind), 1) << kind;
    }
    // Kind by kind: 0 has no row here, so the slots hold 1, 2, 3 and then 4.
    m_MiniGame->prizeMode = 0;
    m_MiniGame->prizeTable = PrizeTable({{1, 0.0f, 1.5f}, {2, 2.0f, 1.5f}, {3, 0.0f, 1.5f}, {4, 500.0f, 1.5f}});
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 4, 4}), Kinds(m_MiniGame->BuildPrizes()));
}

TEST_F(MiniGameTest, ABrokenPrizeTableStillFillsItsSlotsWithOneError)
{
    const struct
    {
        const char* name;
        covane::Array* table;
        int32_t errors;
        // The kind expected in the last slot, where the filling ends; -1 skips that check, because
        // in the first table chance decides what lands there.
        int32_t fillKind;
    } rows[] = {
        // Draws above 0.9 take the last row; the slots still fill.
        {"weights summing to 0.9", PrizeTable({{4, 500.0f, 0.5f}, {2, 2.0f, 0.4f}}), 0, -1},
        // Both kinds once, then the last row fills the rest.
        {"no points row", PrizeTable({{1, 0.0f, 0.5f}, {3, 0.0f, 0.5f}}), 1, 3},
        // Drawn nine times in ten, refused each time with one error.
        {"kind 7", PrizeTable({{7, 1.0f, 0.9f}, {4, 500.0f, 0.1f}}), 1, 4},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_MiniGame->prizeTable = row.table;
        // Made anew for each row just before the build, so the count below covers this build's
        // messages alone.
        LogCapture log;
        const std::vector<int32_t> kinds = Kinds(m_MiniGame->BuildPrizes());
        ASSERT_EQ(6u, kinds.size());
        if (row.fillKind >= 0)
        {
            EXPECT_EQ(row.fillKind, kinds.back());
        }
        // This matters most for the first table, whose last row is kind 2: draws beyond 0.9 land
        // on it again and again, yet it may be handed out only once.
        EXPECT_LE(std::count(kinds.begin(), kinds.end(), 2), 1);
        EXPECT_EQ(0, std::count(kinds.begin(), kinds.end(), 7));
        // One message for the whole build, however many draws were refused.
        EXPECT_EQ(static_cast<size_t>(row.errors), log.CountContaining("mini-game prize"));
    }
}

TEST_F(MiniGameTest, ClosingAppliesTheOpenedPrizesOnceAndNothingOfTheUnopened)
{
    m_Player->statEventTokens = 3;
    m_MiniGame->StartTargetGame(0);
    m_Player->statScore = 1000;
    m_Player->statPlainPoints = 0;
    MiniGameTarget* counted = AddTarget("Counted", 2, 2.0f);
    MiniGameTarget* flying = AddTarget("Flying", 4, 500.0f);
    MiniGameTarget* closed = AddTarget("Closed", 4, 2500.0f);
    MiniGameTarget* item = AddTarget("Item", 1, 0.0f);
    counted->opened = true;
    counted->state = MiniGameTarget::Done;
    // Applies the multiplier ahead of the close, as for a target that has already finished: 1000
    // becomes 2000.
    MiniGameController::ApplyPrize(counted);
    EXPECT_EQ(2000, m_Player->statScore);
    flying->opened = true;
    flying->state = MiniGameTarget::ToCounter;
    // The close adds the flying target's 500 to reach 2500. Applying the multiplier again would
    // give at least 4000, and multiplying the points would give 3000.
    m_MiniGame->Close();
    EXPECT_EQ(2500, m_Player->statScore) << "the multiplier once, the points once";
    EXPECT_EQ(500, m_Player->statPlainPoints);
    EXPECT_FLOAT_EQ(2.0f, m_Player->statScoreMultiplier);
    EXPECT_FALSE(closed->applied);
    EXPECT_FALSE(item->applied);
    EXPECT_EQ(MiniGameTarget::Done, flying->state);
    // A second close must find everything applied and leave the score as it is.
    m_MiniGame->Close();
    EXPECT_EQ(2500, m_Player->statScore);
}

TEST_F(MiniGameTest, AnOpenedItemPrizeJoinsTheWonItemsAtTheClose)
{
    m_Player->statEventTokens = 1;
    m_MiniGame->StartTargetGame(0);
    MiniGameTarget* item = AddTarget("Item", 3, 0.0f);
    // Being opened is enough for the close to apply the prize; the state is left as it was made.
    item->opened = true;
    ASSERT_NE(nullptr, m_Player->wonItems);
    // Emptied first, because the check below expects exactly one entry.
    covane::ListClear(m_Player->wonItems);
    m_MiniGame->Close();
    ASSERT_EQ(1, m_Player->wonItems->_size);
    // This list stores plain integers, so the element address is read directly, unlike the
    // references in Kinds. The entry is the prize's kind itself.
    EXPECT_EQ(3, *static_cast<int32_t*>(covane::ListElementAddress(m_Player->wonItems, 0)));
    EXPECT_TRUE(item->applied);
}

TEST_F(MiniGameTest, ATargetIgnoresPressesWhileWaitingOrHit)
{
    m_Player->statEventTokens = 3;
    m_MiniGame->StartTargetGame(0);
    MiniGameTarget* target = AddTarget("Target", 4, 500.0f);
    for (int32_t state : {MiniGameTarget::Waiting, MiniGameTarget::Hit})
    {
        target->state = state;
        // Goes through the target's own press, which filters by state and then reaches the
        // controller by the subscribed name. A refused press must cost no try, so the count stays
        // at 3 until the Idle press takes it to 2.
        target->OnPressed();
        EXPECT_FALSE(target->opened) << state;
        EXPECT_EQ(3, m_MiniGame->GetFreeTries());
    }
    target->state = MiniGameTarget::Idle;
    target->OnPressed();
    EXPECT_TRUE(target->opened);
    EXPECT_EQ(2, m_MiniGame->GetFreeTries());
}

TEST_F(MiniGameTest, TheCameraFitterKeepsTheDesignWidthOnNarrowScreens)
{
    // Half the design width divided by the aspect gives the size needed. At 240x480 that is 320 /
    // 0.5 = 640, and at 320x960 it is 960. The first row needs only 240 but gets 320, half of 641
    // rounded down. The second also needs 240 and keeps its larger current size of 300.
    const struct
    {
        float current;
        float pixelHeight;
        float design;
        float height;
        float width;
        float size;
    } rows[] = {
        {100.0f, 641.0f, 640.0f, 240.0f, 320.0f, 320.0f},
        {300.0f, 0.0f, 640.0f, 240.0f, 320.0f, 300.0f},
        {100.0f, 0.0f, 640.0f, 480.0f, 240.0f, 640.0f},
        {100.0f, 640.0f, 640.0f, 960.0f, 320.0f, 960.0f},
    };
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(row.size,
            MiniGameCameraFitter::FittedSize(row.current, row.pixelHeight, row.design, row.height, row.width))
            << row.pixelHeight << " " << row.height << "x" << row.width;
}
}

namespace gameplay
{
// One opened target through its phases: the controller hears each end and
// sends it on, as in a game.
TEST_F(MiniGameTest, AnOpenedTargetRunsThroughItsPhasesAndTellsTheControllerInOrder)
{
    m_Player->statEventTokens = 1;
    m_Player->statScore = 100;
    m_MiniGame->StartTargetGame(0);
    UIRect* area = MakeWith<UIRect>("PlayArea");
    area->SetSize(KemraEngine::Vector2(640.0f, 480.0f));
    m_MiniGame->playArea = area;
    m_MiniGame->counterEffect = MakeObject("Counter")->get_transform();
    KemraEngine::GameObject* body = MakeObject("Body");
    // Built by hand instead of with AddTarget, because the flight needs a body, a projectile and a
    // label. They are all assigned before the first frame.
    MiniGameTarget* target = MakeWith<MiniGameTarget>("Target");
    target->body = body;
    target->projectile = MakeObject("Projectile", target->get_gameObject());
    target->labelAnchor = MakeObject("Anchor", target->get_gameObject());
    UILabel* label = MakeWith<UILabel>("Label", target->labelAnchor.Get());
    target->Subscribe(m_MiniGame, "OnTargetPressed", "OnTargetHitFinished", "OnTargetCentered",
        "OnTargetReachedCounter");
    target->prizeSlot = MiniGameTargetLabel::New(MiniGamePrize::New(4, 500.0f, 1.0f));
    target->prizeSlot->label = label;
    covane::ListAdd(m_MiniGame->targets, &target);
    // The first frame takes the target to Idle, which a press requires.
    RunFrames(1);
    ASSERT_EQ(MiniGameTarget::Idle, target->state);

    // Each pair holds the state entered and the frames spent in the state before it. So phases[1]
    // tells how long the throw lasted, not how long the hit did.
    std::vector<std::pair<int32_t, int32_t>> phases;
    int32_t frames = 0;
    // Read before the press, so that the change the press makes at once is recorded too, with 0
    // frames.
    int32_t last = target->state;
    m_MiniGame->OnTargetPressed(target);
    // The bound of 400 frames ends the loop if the target gets stuck; the comparison of states
    // then fails instead of the test hanging.
    for (int32_t i = 0; i < 400 && phases.size() < 5; ++i)
    {
        if (target->state != last)
        {
            phases.emplace_back(target->state, frames);
            last = target->state;
            frames = 0;
        }
        RunFrames(1);
        ++frames;
    }
    if (target->state != last)
        phases.emplace_back(target->state, frames);
    std::vector<int32_t> states;
    for (const auto& phase : phases)
        states.push_back(phase.first);
    // Each end passes through 4 (done) within its frame: the hit's end sends
    // it to the centre, the centre's end to the counter, and reaching the
    // counter leaves it done.
    EXPECT_EQ((std::vector<int32_t>{2, 3, 5, 6, 4}), states);
    ASSERT_EQ(5u, phases.size());
    // 16 frames for 0.25 s and 64 for one second both mean a step of 1/64 s; another step in the
    // fixture would change these counts.
    EXPECT_EQ(16, phases[1].second) << "the throw takes 0.25 s";
    EXPECT_EQ(1, phases[2].second) << "no hit clip to wait for";
    EXPECT_EQ(64, phases[3].second) << "centred for a second";
    EXPECT_TRUE(label->get_enabled()) << "shown by the hit";
    EXPECT_TRUE(target->applied);
    // 100 + 500, added on reaching the counter, as no close is called here.
    EXPECT_EQ(600, m_Player->statScore);
}
}

namespace gameplay
{
TEST_F(MiniGameTest, AnOpenFreezesTheGameClockShowsTheScreenAndTheStoreReturnsToIt)
{
    m_Player->statEventTokens = 2;
    KemraEngine::GameObject* panel = MakeObject("ShowPanel", m_MiniGame->get_gameObject());
    m_MiniGame->showPanel = panel;
    StoreScreen* store = MakeWith<StoreScreen>("Store");
    // Making the store registers it as the instance, which is how the controller finds it in
    // OpenStore.
    ASSERT_EQ(store, StoreScreen::Instance);
    EXPECT_FALSE(store->get_gameObject()->get_active()) << "hidden until opened";
    m_MiniGame->StartTargetGame(0);
    m_MiniGame->Open();
    EXPECT_TRUE(FrameTime::frozen);
    EXPECT_TRUE(m_MiniGame->get_gameObject()->get_active());
    // No frame has run since the open, so the panel is still at the start of its slide.
    EXPECT_FLOAT_EQ(1120.0f, static_cast<KemraEngine::Transform*>(panel->get_transform())->get_localPosition().y)
        << "slides in from above";
    const std::vector<int32_t> effects = Effects();
    // Exactly one, so an effect triggered twice fails as well.
    EXPECT_EQ(1, std::count(effects.begin(), effects.end(), 58));

    m_MiniGame->OpenStore();
    EXPECT_FALSE(m_MiniGame->get_gameObject()->get_active());
    EXPECT_TRUE(store->get_gameObject()->get_active());
    EXPECT_EQ(m_MiniGame, store->previous);
    EXPECT_FALSE(m_MiniGame->IsIdle()) << "the game waits for the store's back";
    // Ending the game while the store is in front must still release the clock and finish the run.
    m_MiniGame->EndTargetGame();
    EXPECT_FALSE(FrameTime::frozen);
    EXPECT_TRUE(m_Run->runOver);
    // The static outlives this test and would otherwise hand its store to the next one.
    StoreScreen::Instance = nullptr;
}
}

namespace gameplay
{
TEST_F(MiniGameTest, ATargetScaledBeforeItsStartKeepsItsBodysScale)
{
    KemraEngine::GameObject* body = MakeObject("Body");
    static_cast<KemraEngine::Transform*>(body->get_transform())->set_localScale(KemraEngine::Vector3(60.0f, 60.0f, 60.0f));
    MiniGameTarget* target = MakeWith<MiniGameTarget>("Target");
    target->body = body;
    // Called before the first frame, so the target has to read the body's 60 here: 60 * 0.5 = 30.
    target->SetScaleFactor(0.5f);
    EXPECT_EQ(KemraEngine::Vector3(30.0f, 30.0f, 30.0f), static_cast<KemraEngine::Transform*>(body->get_transform())->get_localScale());
    // The target starts in this frame. Were the base scale read again now, it would be 30, and a
    // factor of 1 would give 30 instead of 60.
    RunFrames(1);
    target->SetScaleFactor(1.0f);
    EXPECT_EQ(KemraEngine::Vector3(60.0f, 60.0f, 60.0f), static_cast<KemraEngine::Transform*>(body->get_transform())->get_localScale())
        << "the base scale is the body's own, read once";
}
}

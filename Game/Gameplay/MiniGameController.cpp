/*
 * Runs a mini-game in which the player opens targets for prizes, first with free tries and then
 * for coins. StartTargetGame draws the prizes, builds the targets and sets the tries and the price
 * ladder, so it has to come before OpenFrom, which freezes the game clock and shows the screen. A
 * press goes through OnTargetPressed, and the target's callbacks then carry it to the centre and
 * on to the counter or the collection column. ApplyPrize credits points and multipliers, Close
 * settles opened targets still unapplied, and EndTargetGame unfreezes the clock and ends the run.
 */
#include "Game/Gameplay/MiniGameController.h"

#include <cmath>
#include <string>

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/ConfigTable.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/MiniGameTarget.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/HudScreen.h"
#include "Game/Screens/ScreenAction.h"
#include "Game/Screens/StoreScreen.h"
#include "Game/Screens/UiHelper.h"
#include "Game/Services/AnalyticsTracker.h"
#include "Game/UIKit/TweenPosition.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UIRect.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/Resources.h"
#include "ScriptAPI/core/Time.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/particles/Particles.h"

// Set in Awake. The price ladder reads it to reach the percentages, and without it the ladder
// falls back to the lowest price.
MiniGameController* MiniGameController::Instance = nullptr;

namespace
{
using KemraEngine::Vector3;

constexpr const char* kTargetListClass = "System.Collections.Generic.List`1<MiniGameTarget>";
constexpr const char* kSlotListClass = "System.Collections.Generic.List`1<MiniGameTargetLabel>";
// The paid picks cost these percentages of the coins the player could spend
// at the game's start.
constexpr float kPricePercentages[] = {5.0f, 10.0f, 20.0f, 35.0f, 50.0f};
// Anchors of the pyramid: x and y as fractions of the play area from its
// left and top, z a depth factor.
constexpr float kAnchors[MiniGameController::TargetCount][3] = {
    {0.5f, 0.25f, 1.0f}, {0.35f, 0.5f, 0.5f}, {0.65f, 0.5f, 0.5f},
    {0.2f, 0.75f, 0.0f}, {0.5f, 0.75f, 0.0f}, {0.8f, 0.75f, 0.0f}};
// A fraction of the play area, like the anchors: in an area 1000 wide a target moves at most 10 to
// either side.
constexpr float kAnchorJitter = 0.01f;
constexpr int32_t kPayEffect = 5;
constexpr int32_t kThrowEffectFirst = 43;
constexpr int32_t kThrowEffectEnd = 45;
constexpr int32_t kCollectEffect = 47;
constexpr int32_t kShowEffect = 58;
// Indexed by a prize's soundClass: 1 plays 45 and 2 plays 46. Entry 0 only fills the place, since
// SendToCollection accepts 1 and 2 alone.
constexpr int32_t kSoundClassEffects[] = {0, 45, 46};
constexpr const char* kPriceTextKey = "MiniGamePrice";
constexpr const char* kShortTitleKey = "MiniGameShortTitle";
constexpr const char* kShortTextKey = "MiniGameShortText";
constexpr const char* kShortConfirmKey = "MiniGameShortConfirm";
constexpr const char* kShortCancelKey = "MiniGameShortCancel";
constexpr const char* kAnalyticsCategory = "MiniGame";
constexpr const char* kPaidLabel = "Paid";
constexpr const char* kFreeLabel = "Free";
constexpr const char* kPrizeAction = "Prize";
constexpr const char* kPickAction = "Pick";
constexpr const char* kBadKindError = "A mini-game prize has a kind outside 0 to 4 and is skipped";
constexpr const char* kRefusedDrawsError = "The mini-game prize table cannot fill its slots; the rest take its last row";

covane::String* Text(const char* text)
{
    return covane::StringNew(text);
}

covane::String* Number(int32_t value)
{
    return covane::StringNew(std::to_string(value).c_str());
}

// Raises a null reference when there is no live run or no player, so callers use the result
// unchecked. After it has returned, RunController::Instance is known to be live as well.
PlayerCharacter* RunPlayer()
{
    RunController* run = Game::IsLive(RunController::Instance) ? RunController::Instance : nullptr;
    PlayerCharacter* player = run != nullptr ? run->GetPlayer() : nullptr;
    if (player == nullptr)
        Game::RaiseNullReference();
    return player;
}

ProfileStore* Store()
{
    if (!Game::IsLive(ProfileStore::Instance))
        Game::RaiseNullReference();
    return ProfileStore::Instance;
}

// Sound is optional: without a live audio controller the game goes on silently.
void PlayEffect(int32_t id)
{
    if (Game::IsLive(AudioController::Instance))
        AudioController::Instance->PlayEffectAtVolume(id, 1.0f);
}

MiniGameTarget* TargetAt(covane::ListObject* list, int32_t index)
{
    return *static_cast<MiniGameTarget**>(covane::ListElementAddress(list, index));
}
}

// ---- Prize, slot and ladder ----

MiniGamePrize* MiniGamePrize::New(int32_t kind, float amount, float weight)
{
    auto* prize = static_cast<MiniGamePrize*>(covane::NewObject(covane::ClassFromFullName(kScriptTypeName)));
    prize->kind = kind;
    prize->amount = amount;
    prize->weight = weight;
    return prize;
}

// The slot is returned in every case. Its label stays unset when the prize is null, has no label
// prefab, or the copy carries no UILabel, so users of a slot have to test the label first.
MiniGameTargetLabel* MiniGameTargetLabel::New(MiniGamePrize* prize)
{
    auto* slot = static_cast<MiniGameTargetLabel*>(covane::NewObject(covane::ClassFromFullName(kScriptTypeName)));
    slot->prize = prize;
    if (prize == nullptr || !prize->labelPrefab)
        return slot;
    auto* copy = static_cast<KemraEngine::Component*>(KemraEngine::Object::Instantiate(prize->labelPrefab.Get()));
    UILabel* label = copy != nullptr ? copy->GetComponent<UILabel>() : nullptr;
    if (label == nullptr)
        return slot;
    // The text shows whole numbers: an amount of 250 reads "250" for points and 2 reads "x2" for a
    // multiplier. Labels of other kinds keep the text of their prefab.
    if (prize->kind == MiniGamePrize::kPointsKind)
        label->SetText(Number(static_cast<int32_t>(prize->amount)));
    else if (prize->kind == MiniGamePrize::kMultiplierKind)
        label->SetText(covane::StringNew(("x" + std::to_string(static_cast<int32_t>(prize->amount))).c_str()));
    // Disabled from the start, so that placing the label on a target does not show the prize at
    // once.
    label->set_enabled(false);
    slot->label = label;
    return slot;
}

MiniGamePriceLadder* MiniGamePriceLadder::New()
{
    return static_cast<MiniGamePriceLadder*>(covane::NewObject(covane::ClassFromFullName(kScriptTypeName)));
}

// The base is fixed for the whole game, so spending coins on one pick does not lower the price of
// the next.
void MiniGamePriceLadder::Reset(int32_t limit, float base)
{
    paidCount = 0;
    paidLimit = limit;
    basePrice = base;
}

// Keeps one leading digit and returns at least 10. 1234 gives 1000, 960 gives 1000, 250 gives 200
// and 350 gives 400, the two halves going to the even digit. 0 and 7 both give 10. The largest
// int32_t gives 2000000000, which still fits the result.
int32_t MiniGamePriceLadder::RoundPrice(int32_t v)
{
    // Exact in integers: the leading digit's place m, v / m rounded with
    // halves to even.
    const std::string digits = std::to_string(v);
    int64_t m = 1;
    for (size_t i = 1; i < digits.size(); ++i)
        m *= 10;
    const int64_t value = v;
    int64_t q = value / m;
    const int64_t r = value % m;
    if (2 * r > m || (2 * r == m && q % 2 != 0))
        ++q;
    const int64_t result = q * m;
    return static_cast<int32_t>(result < 10 ? 10 : result);
}

// With a base of 1234 the first pick is 5 percent, 61.7, rounded to 62 and then to 60. The third
// is 20 percent, 246.8, rounded to 247 and then to 200.
int32_t MiniGamePriceLadder::GetPrice()
{
    MiniGameController* game = MiniGameController::Instance;
    RunController* run = Game::IsLive(RunController::Instance) ? RunController::Instance : nullptr;
    float percentage = 0.0f;
    // An exhausted ladder, debug pricing, a missing controller or a count past the end of the
    // table leaves the percentage at zero. The price is then 10, not 0, so an exhausted ladder has
    // to be recognised by IsExhausted and not by its price.
    if (paidCount != paidLimit && !(run != nullptr && run->debugPricing) && game != nullptr &&
        game->pricePercentages != nullptr && paidCount < static_cast<int32_t>(covane::ArrayLength(game->pricePercentages)))
        percentage = reinterpret_cast<float*>(covane::ArrayElements(game->pricePercentages))[paidCount] * 0.01f;
    return RoundPrice(static_cast<int32_t>(std::lround(percentage * basePrice)));
}

// Moves on to the next price and refuses at the limit. OnTargetPressed calls it after the coins
// are paid, so a refused payment leaves the price as it was.
bool MiniGamePriceLadder::TryAdvance()
{
    if (paidCount == paidLimit)
        return false;
    ++paidCount;
    return true;
}

// ---- Controller ----

void MiniGameController::Construct()
{
    // Mode 1 draws from the whole prize table; other values take the walk by kind in BuildPrizes.
    prizeMode = 1;
    pricePercentages = covane::ArrayNew(covane::ClassFromFullName("System.Single"), std::size(kPricePercentages));
    for (size_t i = 0; i < std::size(kPricePercentages); ++i)
        reinterpret_cast<float*>(covane::ArrayElements(pricePercentages))[i] = kPricePercentages[i];
    targets = covane::ListNew(covane::ClassFromFullName(kTargetListClass));
    // Idle keeps Update from touching labels and panels until StartTargetGame has set up a game.
    idle = true;
    freshGame = true;
}

void MiniGameController::Awake()
{
    ScreenBase::Awake();
    Instance = this;
    // A resource that is not found leaves the prefab unset, and StartTargetGame then builds no
    // targets. One of the wrong type raises an exception instead, because the cast below would not
    // notice it.
    if (!targetPrefab)
    {
        KemraEngine::Object* loaded = KemraEngine::Resources::Load(Text(kTargetPrefabPath));
        if (loaded != nullptr)
        {
            static covane::Class* gameObjectClass = covane::ClassFromFullName("KemraEngine.GameObject");
            if (!covane::ObjectIsInstanceOf(loaded, gameObjectClass))
                covane::RaiseNew("System", "InvalidCastException", "The mini-game target is not a game object");
            targetPrefab = static_cast<KemraEngine::GameObject*>(loaded);
        }
    }
    if (payPanel)
    {
        // The panel's position at this moment becomes its home, and Update later slides it between
        // here and the hidden position.
        payPanelHome = static_cast<KemraEngine::Transform*>(payPanel->get_transform())->get_localPosition();
        payPanelHidden = payPanelHome + Vector3(0.0f, kPayPanelLift, 0.0f);
    }
    // A root that is not set gives no label. The code that writes the labels tests each one, so a
    // layout may leave some out.
    const auto labelOf = [](KemraEngine::Ref<KemraEngine::GameObject>& root) -> UILabel* {
        return root ? root->GetComponentInChildren<UILabel>(true) : nullptr;
    };
    scoreLabel = labelOf(scoreLabelRoot);
    coinLabel = labelOf(coinLabelRoot);
    priceLabel = labelOf(buyPanel);
    triesLabel = labelOf(freeTriesPanel);
    // StartTargetGame calls Reset on the ladder without a null check, so it has to exist from here
    // on.
    priceLadder = MiniGamePriceLadder::New();
    idle = true;
    CallHide();
}

int32_t MiniGameController::PrizeCount()
{
    return prizeTable != nullptr ? static_cast<int32_t>(covane::ArrayLength(prizeTable)) : 0;
}

// The index must lie within 0 to PrizeCount() - 1, as a missing table is not checked for here. The
// row itself may be null, and the callers test for that.
MiniGamePrize* MiniGameController::PrizeAt(int32_t index)
{
    return static_cast<MiniGamePrize*>(covane::ArrayGetObject(prizeTable, index));
}

// Returns one slot for each prize drawn. In mode 1 points prizes may repeat, while any other kind
// appears at most once in the drawing. An empty table gives an empty list, and mode 0 may return
// fewer than TargetCount slots, so the caller compares its index with the size.
covane::ListObject* MiniGameController::BuildPrizes()
{
    covane::ListObject* slots = covane::ListNew(covane::ClassFromFullName(kSlotListClass));
    const int32_t rows = PrizeCount();
    if (rows == 0)
        return slots;
    const auto take = [&](MiniGamePrize* prize) {
        MiniGameTargetLabel* slot = MiniGameTargetLabel::New(prize);
        covane::ListAdd(slots, &slot);
    };
    // The same bad row can be drawn many times, so the error is logged once per build.
    bool badKindLogged = false;
    const auto validKind = [&](MiniGamePrize* prize) {
        if (prize->kind >= 0 && prize->kind < MiniGamePrize::kKindCount)
            return true;
        if (!badKindLogged)
            KemraEngine::Debug::LogErrorMessage(Text(kBadKindError));
        badKindLogged = true;
        return false;
    };
    if (prizeMode == 1)
    {
        bool used[MiniGamePrize::kKindCount] = {};
        int32_t refused = 0;
        while (slots->_size < TargetCount)
        {
            // Refusals are counted over the whole build and not in a row. Without this limit a
            // table holding a single multiplier row would fill one slot and then be refused for
            // ever.
            if (refused >= kMaxRefusedDraws)
            {
                // The table cannot fill the slots by drawing: the rest take
                // its last points row, else its last row.
                KemraEngine::Debug::LogErrorMessage(Text(kRefusedDrawsError));
                // The search below runs from the end, so its first match is the last points row.
                // If there is none, the last row stays, even a null one, which
                // MiniGameTargetLabel::New accepts.
                MiniGamePrize* fill = PrizeAt(rows - 1);
                for (int32_t i = rows - 1; i >= 0; --i)
                    if (PrizeAt(i) != nullptr && PrizeAt(i)->kind == MiniGamePrize::kPointsKind)
                    {
                        fill = PrizeAt(i);
                        break;
                    }
                while (slots->_size < TargetCount)
                    take(fill);
                break;
            }
            // Each row is picked in proportion to its weight. With weights 0.5, 0.3 and 0.2 and a
            // draw of 0.6, the first row leaves 0.1 and the second takes it below zero, so the
            // second is picked. A null row counts as weight zero.
            float r = KemraEngine::Random::Range(0.0f, 1.0f);
            // The walk stops at the last row even when the weights sum below r.
            int32_t pick = rows - 1;
            for (int32_t i = 0; i < rows; ++i)
            {
                r -= PrizeAt(i) != nullptr ? PrizeAt(i)->weight : 0.0f;
                if (r < 0.0f)
                {
                    pick = i;
                    break;
                }
            }
            MiniGamePrize* prize = PrizeAt(pick);
            // The kind has to be checked before it indexes the used array below, which has just
            // kKindCount entries.
            if (prize == nullptr || !validKind(prize))
            {
                ++refused;
                continue;
            }
            if (prize->kind != MiniGamePrize::kPointsKind)
            {
                if (used[prize->kind])
                {
                    ++refused;
                    continue;
                }
                used[prize->kind] = true;
            }
            take(prize);
        }
        return slots;
    }
    // Mode 0: kinds 0, 1, 2, 3 and then 4 until the slots are full; a round
    // that reaches no candidate is skipped.
    int32_t kind = 0;
    // Bounds the loop when the last kind has no rows or very small weights. The list is then
    // returned with fewer slots than targets.
    int32_t rounds = 0;
    while (slots->_size < TargetCount && rounds < kMaxRefusedDraws)
    {
        ++rounds;
        float r = KemraEngine::Random::Range(0.0f, 1.0f);
        for (int32_t i = 0; i < rows; ++i)
        {
            MiniGamePrize* prize = PrizeAt(i);
            if (prize == nullptr || prize->kind != kind || !validKind(prize))
                continue;
            // Only rows of the current kind reduce the draw. If their weights sum to 0.25, the
            // round gives a prize about one time in four and otherwise leaves the slot for a later
            // kind.
            r -= prize->weight;
            if (r < 0.0f)
            {
                take(prize);
                break;
            }
        }
        // The kind moves on whether or not a prize was taken, so each kind before points gets one
        // round. Points then repeat until the slots are full.
        if (kind < MiniGamePrize::kPointsKind)
            ++kind;
    }
    return slots;
}

// Adds the coins stored in the profile to those collected in this run. PayCoins spends from the
// same two amounts.
int32_t MiniGameController::GetSpendableCoins()
{
    return Store()->GetCoins(ProfileSelection::GetCurrentProfileId()) + RunPlayer()->statCoinsHeld;
}

// Builds a new game from scratch and may be called while targets of an earlier one still exist. It
// ends with the tries, the ladder and the flags that Update and OpenFrom rely on.
bool MiniGameController::StartTargetGame(int32_t)
{
    ++targetGamesStarted;
    if (targetContainer)
        KemraEngine::Object::DestroyNow(targetContainer.Get());
    targetContainer = nullptr;
    // The list points at targets inside the container just destroyed, so it has to be emptied
    // before the new ones are added.
    covane::ListClear(targets);
    covane::ListObject* prizes = BuildPrizes();
    if (targetPrefab)
    {
        UIRect* area = static_cast<UIRect*>(playArea.Get());
        if (!targetParent || area == nullptr)
            Game::RaiseNullReference();
        targetContainer = KemraEngine::GameObject::New(Text("Targets"));
        auto* container = static_cast<KemraEngine::Transform*>(targetContainer->get_transform());
        container->set_parent(static_cast<KemraEngine::Transform*>(targetParent->get_transform()));
        container->set_localPosition(Vector3(0.0f, 0.0f, 0.0f));
        // The edges read below depend on this, so it has to come first.
        area->Recalculate();
        const float left = area->GetLeft();
        const float top = area->GetTop();
        const float width = area->GetRight() - left;
        const float height = top - area->GetBottom();
        RunController* run = Game::IsLive(RunController::Instance) ? RunController::Instance : nullptr;
        for (int32_t i = 0; i < TargetCount; ++i)
        {
            auto* object = static_cast<KemraEngine::GameObject*>(KemraEngine::Object::Instantiate(targetPrefab.Get()));
            auto* transform = static_cast<KemraEngine::Transform*>(object->get_transform());
            transform->set_parent(container);
            const float x = left + width * (kAnchors[i][0] + KemraEngine::Random::Range(-kAnchorJitter, kAnchorJitter));
            const float y = top - height * (kAnchors[i][1] + KemraEngine::Random::Range(-kAnchorJitter, kAnchorJitter));
            // Depth factor 1 puts the top target at -250 from the container, 0.5 the middle row at
            // -75 and 0 the bottom row at +100. In x, a left edge of -400, a width of 800 and an
            // anchor of 0.35 give -120 before the jitter.
            transform->set_position(Vector3(x, y, container->get_position().z + 100.0f - 350.0f * kAnchors[i][2]));
            MiniGameTarget* target = object->GetComponent<MiniGameTarget>();
            if (target == nullptr)
                Game::RaiseNullReference();
            // The handlers are passed by name and registered under the same names in kMethods, so
            // renaming one means changing both places.
            target->Subscribe(this, "OnTargetPressed", "OnTargetHitFinished", "OnTargetCentered",
                "OnTargetReachedCounter");
            target->SetScaleFactor(1.0f);
            target->SetProjectileValue(run != nullptr ? run->targetHitPoints : 0);
            // Targets beyond the last prize get no slot here, which the press and collection code
            // accepts.
            if (i < prizes->_size)
            {
                target->prizeSlot = *static_cast<MiniGameTargetLabel**>(covane::ListElementAddress(prizes, i));
                if (target->prizeSlot->label && target->labelAnchor)
                {
                    auto* label = static_cast<KemraEngine::Transform*>(target->prizeSlot->label->get_transform());
                    // Read before the parent changes and written back afterwards, so the label
                    // sits at its own offset from the anchor.
                    const Vector3 local = label->get_localPosition();
                    label->set_parent(static_cast<KemraEngine::Transform*>(target->labelAnchor->get_transform()));
                    label->set_localPosition(local);
                    label->set_localEulerAngles(Vector3(0.0f, 0.0f, 0.0f));
                }
            }
            covane::ListAdd(targets, &target);
        }
    }
    freeTries = std::min(RunPlayer()->statEventTokens, static_cast<int32_t>(MaxFreeTries));
    UpdateTriesLabel();
    // Free and paid picks together make TargetCount: with 2 free tries the ladder allows
    // TargetCount - 2 paid ones. The tries must be known before this call, and the price label is
    // written after it because it reads the ladder.
    priceLadder->Reset(TargetCount - freeTries, static_cast<float>(GetSpendableCoins()));
    UpdatePriceLabel();
    UpdateTriesLabel();
    collectedCount = 0;
    if (leftover)
        KemraEngine::Object::DestroyNow(leftover.Get());
    leftover = nullptr;
    idle = false;
    freshGame = true;
    return true;
}

// A game that has just been started with no free tries ends at once without being shown. Once
// shown, freshGame is false, so the same game can be opened again at zero tries, when the player
// may still pay for picks.
void MiniGameController::OpenFrom(ScreenBase* caller)
{
    ++opens;
    if (Game::IsLive(AudioController::Instance))
        AudioController::Instance->PlayMiniGameMusic();
    if (freshGame && freeTries < 1)
    {
        EndTargetGame();
        return;
    }
    // Set after the early return above, so a game that is never shown does not freeze the clock
    // here.
    FrameTime::frozen = true;
    ScreenBase::OpenFrom(caller);
    CallShow();
    Game::StartCoroutine(this, ShowRoutine());
    for (int32_t i = 0; i < targets->_size; ++i)
        TargetAt(targets, i)->PlayRestAnimation();
    freshGame = false;
}

covane::CoroutineEnumerator* MiniGameController::ShowRoutine()
{
    if (Game::IsLive(HudScreen::Instance))
        HudScreen::Instance->CallHide();
    CallShow();
    if (showPanel)
    {
        // The start position is set before the tween begins, so the panel slides from there to the
        // origin.
        static_cast<KemraEngine::Transform*>(showPanel->get_transform())
            ->set_localPosition(Vector3(0.0f, kShowPanelStart, 0.0f));
        TweenPosition* tween = TweenPosition::Begin(showPanel.Get(), kShowSeconds, Vector3(0.0f, 0.0f, 0.0f));
        tween->easing = UITweener::kEaseIn;
    }
    PlayEffect(kShowEffect);
    co_yield Game::WaitSeconds(kShowSettleSeconds);
    AnalyticsTracker::LogButtonEvent(Text(""), nullptr);
}

void MiniGameController::SetFreeTries(int32_t value)
{
    freeTries = value;
    UpdateTriesLabel();
}

void MiniGameController::UpdateTriesLabel()
{
    if (triesLabel)
        triesLabel->SetText(Number(freeTries));
}

void MiniGameController::UpdatePriceLabel()
{
    if (!priceLabel)
        return;
    // An exhausted ladder would still return 10 from GetPrice, so the label is cleared instead of
    // offering a pick that cannot be bought.
    if (priceLadder->IsExhausted())
    {
        priceLabel->SetText(Text(""));
        return;
    }
    std::string text = covane::StringToUTF8(ConfigTable::GetText(Text(kPriceTextKey)));
    const std::string price = std::to_string(priceLadder->GetPrice());
    const size_t at = text.find("{0}");
    // A text without the placeholder is replaced by the bare price, so the amount is shown in any
    // case.
    text = at == std::string::npos ? price : text.replace(at, 3, price);
    priceLabel->SetText(covane::StringNew(text.c_str()));
}

void MiniGameController::RefreshPrice()
{
    UpdatePriceLabel();
}

// Takes the run's coins first and the rest from the profile. For a price of 60 with 45 in the run
// and 100 in the profile, the run goes to 0 and the profile to 85. When both together are too few,
// nothing is taken, the player is asked about the store and the result is false.
bool MiniGameController::PayCoins(int32_t price)
{
    ProfileStore* store = Store();
    const int32_t profileId = ProfileSelection::GetCurrentProfileId();
    PlayerCharacter* player = RunPlayer();
    const int32_t profile = store->GetCoins(profileId);
    const int32_t run = player->statCoinsHeld;
    // Added in 64 bits, so two large balances cannot overflow the comparison.
    if (static_cast<int64_t>(profile) + run < price)
    {
        if (Game::IsLive(UiHelper::Instance))
            UiHelper::Instance->ShowQuestion(ConfigTable::GetText(Text(kShortTitleKey)),
                ConfigTable::GetText(Text(kShortTextKey)), ConfigTable::GetText(Text(kShortConfirmKey)),
                ConfigTable::GetText(Text(kShortCancelKey)), ScreenAction::New(this, "OpenStore"), nullptr, false);
        return false;
    }
    int32_t remaining = run - price;
    if (remaining < 0)
    {
        store->SetCoins(profileId, profile + remaining);
        remaining = 0;
    }
    player->statCoinsHeld = remaining;
    PlayEffect(kPayEffect);
    // Used without a check because RunPlayer above has already raised if there is no live run.
    RunController::Instance->UpdateAchievements(true, true);
    return true;
}

int32_t MiniGameController::CountUnopenedTargets()
{
    int32_t unopened = 0;
    for (int32_t i = 0; i < targets->_size; ++i)
        unopened += TargetAt(targets, i)->opened ? 0 : 1;
    return unopened;
}

// Spends one try on an unopened target, buying that try first if none is left. Opened is set
// before the target is thrown or collected, so a second press on it returns early and costs
// nothing.
void MiniGameController::OnTargetPressed(MiniGameTarget* target)
{
    // Read before the ladder advances, because afterwards GetPrice gives the next price while the
    // analytics event below needs the one paid.
    const int32_t price = priceLadder->GetPrice();
    bool paid = false;
    // PayCoins comes last in the condition, so coins are taken only for an unopened target, with
    // no free try left and a paid pick still available.
    if (!target->opened && freeTries <= 0 && !priceLadder->IsExhausted() && PayCoins(price))
    {
        priceLadder->TryAdvance();
        // The bought try is used up by this same press: the count goes from 0 to 1 here and back
        // to 0 below.
        freeTries += 1;
        UpdateTriesLabel();
        UpdatePriceLabel();
        paid = true;
    }
    if (freeTries < 1 || target->opened)
        return;
    // Counted before this target is marked as opened: the first press gives 1, and with two
    // already opened the next gives 3.
    const int32_t pick = TargetCount - CountUnopenedTargets() + 1;
    target->opened = true;
    // A busy target skips the throw, so its prize is collected and applied here instead of through
    // the later callbacks.
    if (target->IsBusy())
    {
        SendToCollection(target);
        ApplyPrize(target);
    }
    else
    {
        PlayEffect(KemraEngine::Random::Range(kThrowEffectFirst, kThrowEffectEnd));
        target->Throw();
    }
    freeTries -= 1;
    UpdateTriesLabel();
    covane::String* category = Text(kAnalyticsCategory);
    // The price is logged as a negative value, with the balance left after paying.
    if (paid)
        AnalyticsTracker::LogValueEvent(-price, Number(pick), Text(kPaidLabel), category, GetSpendableCoins());
    AnalyticsTracker::LogGameEvent(category, Text(kPickAction), Number(pick), Text(paid ? kPaidLabel : kFreeLabel));
    MiniGamePrize* prize = target->prizeSlot != nullptr ? target->prizeSlot->prize : nullptr;
    AnalyticsTracker::LogGameEvent(category, Text(kPrizeAction), prize != nullptr ? prize->name : nullptr, nullptr);
}

void MiniGameController::OnTargetHitFinished(MiniGameTarget* target)
{
    if (!target->opened)
        return;
    UIRect* area = static_cast<UIRect*>(playArea.Get());
    if (area == nullptr)
        Game::RaiseNullReference();
    target->FlyToCenter(Vector3((area->GetLeft() + area->GetRight()) * 0.5f,
        (area->GetTop() + area->GetBottom()) * 0.5f, kFlightDepth));
}

// Points and multipliers go on to the counter, where OnTargetReachedCounter applies them. Other
// kinds are sent to the collection column and are not applied here.
void MiniGameController::OnTargetCentered(MiniGameTarget* target)
{
    const int32_t kind = target->PrizeKind();
    if (kind == MiniGamePrize::kMultiplierKind || kind == MiniGamePrize::kPointsKind)
    {
        if (!counterEffect)
            Game::RaiseNullReference();
        const Vector3 counter = static_cast<KemraEngine::Transform*>(counterEffect->get_transform())->get_position();
        target->FlyToCounter(counter + Vector3(0.0f, 0.0f, -5.0f));
    }
    SendToCollection(target);
}

void MiniGameController::SendToCollection(MiniGameTarget* target)
{
    MiniGamePrize* prize = target->prizeSlot != nullptr ? target->prizeSlot->prize : nullptr;
    if (prize != nullptr && prize->soundClass >= 1 && prize->soundClass <= 2)
        PlayEffect(kSoundClassEffects[prize->soundClass]);
    const int32_t kind = target->PrizeKind();
    // For these kinds the sound above is all that happens: they take no place in the column and do
    // not raise collectedCount.
    if (kind == MiniGamePrize::kMultiplierKind || kind == MiniGamePrize::kPointsKind)
        return;
    UIRect* column = static_cast<UIRect*>(collectionArea.Get());
    if (column != nullptr)
        target->StartCollect(
            Vector3(column->GetLeft(), column->GetTop() - kCollectionStep * collectedCount, kFlightDepth),
            kCollectSeconds);
    PlayEffect(kCollectEffect);
    collectedCount += 1;
}

void MiniGameController::OnTargetReachedCounter(MiniGameTarget* target)
{
    if (counterEffect)
        if (auto* particles = counterEffect->GetComponent<KemraEngine::ParticleSystem>())
            particles->Play();
    SendToCollection(target);
    ApplyPrize(target);
}

// Handles points and multipliers only. Other kinds return with applied still false, which is how
// Close finds the item prizes it has to hand over.
void MiniGameController::ApplyPrize(MiniGameTarget* target)
{
    // A prize is applied once, whoever asks again.
    if (target == nullptr || target->applied)
        return;
    PlayerCharacter* player = RunPlayer();
    const int32_t kind = target->PrizeKind();
    const float amount = target->PrizeAmount();
    if (kind == MiniGamePrize::kPointsKind)
    {
        const int32_t n = static_cast<int32_t>(amount);
        // An amount below 1 adds nothing, yet the target still counts as applied.
        if (n >= 1)
        {
            player->statPlainPoints += n;
            player->statScore += n;
        }
        target->applied = true;
    }
    else if (kind == MiniGamePrize::kMultiplierKind)
    {
        player->statScoreMultiplier = amount;
        // The multiplier acts on the score as it stands, so the order of prizes matters. From
        // 1000, x2 and then 500 points gives 2500, while the points first and then x2 gives 3000.
        // Fractions are cut off.
        player->statScore = static_cast<int32_t>(player->statScore * amount);
        target->applied = true;
    }
}

void MiniGameController::Update()
{
    if (idle)
        return;
    PlayerCharacter* player = RunPlayer();
    if (scoreLabel)
        scoreLabel->SetText(Number(player->statScore));
    if (coinLabel)
        coinLabel->SetText(Number(GetSpendableCoins()));
    // The buy panel and the free-tries panel take turns: one is active at zero tries, the other
    // above zero.
    if (buyPanel)
        buyPanel->set_active(freeTries <= 0);
    if (freeTriesPanel)
        UiTools::SetActive(freeTriesPanel.Get(), freeTries > 0);
    if (payPanel)
    {
        auto* transform = static_cast<KemraEngine::Transform*>(payPanel->get_transform());
        const Vector3 goal = freeTries <= 0 ? payPanelHidden : payPanelHome;
        // Makes the slide independent of the frame rate: after one second 2 percent of the
        // distance is left, whether it took one step or many. Two steps of half a second leave
        // about 14 percent each, which again makes 2 percent.
        const float f = std::pow(0.02f, KemraEngine::Time::get_smoothDeltaTime());
        transform->set_localPosition(transform->get_localPosition() * f + goal * (1.0f - f));
    }
}

// Settles a game that may be closed while targets are still in flight. Points and multipliers that
// have not reached the counter are credited here, and the applied flag keeps those that have from
// counting twice.
void MiniGameController::Close()
{
    for (int32_t i = 0; i < targets->_size; ++i)
    {
        MiniGameTarget* target = TargetAt(targets, i);
        target->Finish();
        // Only opened targets give their prize, each once.
        if (!target->opened || target->applied)
            continue;
        const int32_t kind = target->PrizeKind();
        if (kind == MiniGamePrize::kItemKindA || kind == MiniGamePrize::kItemKindB)
        {
            PlayerCharacter* player = RunPlayer();
            // The list holds the kinds themselves as integers, so the address of the local value
            // is passed.
            if (player->wonItems != nullptr)
                covane::ListAdd(player->wonItems, &kind);
            target->applied = true;
        }
        ApplyPrize(target);
    }
    UiTools::SetActive(get_gameObject(), false);
}

// RunPlayer raises before anything is changed if the run is gone, which also covers the use of
// RunController::Instance at the end. The clock is released before GameOver is called.
void MiniGameController::EndTargetGame()
{
    PlayerCharacter* player = RunPlayer();
    if (player->wonItems != nullptr)
        covane::ListClear(player->wonItems);
    FrameTime::frozen = false;
    idle = true;
    CallHide();
    RunController::Instance->GameOver(0.5f, false);
}

void MiniGameController::EndIfNoTries()
{
    if (freeTries <= 0)
        EndTargetGame();
}

// Runs as the confirm action of the question in PayCoins, which refers to it by name. This screen
// hides first and passes itself to the store as the caller.
void MiniGameController::OpenStore()
{
    CallHide();
    if (!Game::IsLive(StoreScreen::Instance))
        Game::RaiseNullReference();
    StoreScreen::Instance->CallOpenFrom(this);
}

namespace
{
using namespace covane;

// None of these rows is flagged kFieldNotSerialized, and the class is declared serializable,
// unlike the slot and the ladder, which are made anew in code.
constexpr FieldDef kPrizeFields[] = {
    COVANE_FIELD(MiniGamePrize, name, kFieldPublic),
    COVANE_FIELD(MiniGamePrize, kind, kFieldPublic),
    COVANE_FIELD(MiniGamePrize, soundClass, kFieldPublic),
    COVANE_FIELD(MiniGamePrize, amount, kFieldPublic),
    COVANE_FIELD(MiniGamePrize, weight, kFieldPublic),
    COVANE_FIELD(MiniGamePrize, labelPrefab, kFieldPublic),
};
constexpr FieldDef kSlotFields[] = {
    COVANE_FIELD(MiniGameTargetLabel, prize, kFieldPublic),
    COVANE_FIELD(MiniGameTargetLabel, label, kFieldPublic),
};
constexpr FieldDef kLadderFields[] = {
    COVANE_FIELD(MiniGamePriceLadder, paidCount, kFieldPublic),
    COVANE_FIELD(MiniGamePriceLadder, paidLimit, kFieldPublic),
    COVANE_FIELD(MiniGamePriceLadder, basePrice, kFieldPublic),
};
constexpr MethodDef kLadderMethods[] = {
    COVANE_METHOD(MiniGamePriceLadder, Reset, kMethodPublic),
    COVANE_METHOD(MiniGamePriceLadder, GetPrice, kMethodPublic),
    COVANE_METHOD(MiniGamePriceLadder, TryAdvance, kMethodPublic),
    COVANE_METHOD(MiniGamePriceLadder, IsExhausted, kMethodPublic),
    COVANE_METHOD(MiniGamePriceLadder, RoundPrice, kMethodPublic | kMethodStatic),
};
// The prize table and the scene references are the serialised part. The labels, targets, tries and
// ladder are flagged because Awake and StartTargetGame set them.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(MiniGameController, prizeMode, kFieldPublic),
    COVANE_FIELD_TYPED(MiniGameController, pricePercentages, "System.Single[]", kFieldPrivate),
    COVANE_FIELD_TYPED(MiniGameController, prizeTable, "MiniGamePrize[]", kFieldPublic),
    COVANE_FIELD(MiniGameController, showPanel, kFieldPublic),
    COVANE_FIELD(MiniGameController, payPanel, kFieldPublic),
    COVANE_FIELD(MiniGameController, scoreLabelRoot, kFieldPublic),
    COVANE_FIELD(MiniGameController, coinLabelRoot, kFieldPublic),
    COVANE_FIELD(MiniGameController, buyPanel, kFieldPublic),
    COVANE_FIELD(MiniGameController, freeTriesPanel, kFieldPublic),
    COVANE_FIELD(MiniGameController, scoreLabel, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameController, coinLabel, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameController, priceLabel, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameController, triesLabel, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameController, counterEffect, kFieldPublic),
    COVANE_FIELD(MiniGameController, targetParent, kFieldPublic),
    COVANE_FIELD(MiniGameController, playArea, kFieldPublic),
    COVANE_FIELD(MiniGameController, collectionArea, kFieldPublic),
    COVANE_FIELD(MiniGameController, targetContainer, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(MiniGameController, targets, kTargetListClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameController, targetPrefab, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameController, leftover, kFieldPublic),
    COVANE_FIELD(MiniGameController, freeTries, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameController, priceLadder, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameController, idle, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameController, payPanelHidden, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameController, payPanelHome, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameController, collectedCount, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameController, freshGame, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameController, targetGamesStarted, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameController, opens, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(MiniGameController, Instance, kFieldPublic),
};
// OpenFrom and Open are both registered as "Open", so script code sees two overloads where C++ has
// two names. Handlers passed by name, such as OnTargetPressed and OpenStore, have their rows here
// too.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &MiniGameController::Construct, kMethodPublic),
    COVANE_METHOD(MiniGameController, Awake, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(MiniGameController, Hide, kMethodPublic | kMethodVirtual),
    COVANE_METHOD_NAMED("Open", &MiniGameController::OpenFrom, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(MiniGameController, ShowRoutine, kMethodPrivate),
    COVANE_METHOD(MiniGameController, Update, kMethodPrivate),
    COVANE_METHOD(MiniGameController, IsIdle, kMethodPublic),
    COVANE_METHOD(MiniGameController, MarkIdle, kMethodPublic),
    COVANE_METHOD(MiniGameController, StartTargetGame, kMethodPublic),
    COVANE_METHOD_NAMED("Open", &MiniGameController::Open, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(MiniGameController, Reopen, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(MiniGameController, GetFreeTries, kMethodPublic),
    COVANE_METHOD(MiniGameController, SetFreeTries, kMethodPublic),
    COVANE_METHOD(MiniGameController, EndTargetGame, kMethodPublic),
    COVANE_METHOD(MiniGameController, EndIfNoTries, kMethodPublic),
    COVANE_METHOD(MiniGameController, RefreshPrice, kMethodPublic),
    COVANE_METHOD(MiniGameController, OpenStore, kMethodPublic),
    COVANE_METHOD(MiniGameController, GetSpendableCoins, kMethodPublic),
    COVANE_METHOD(MiniGameController, OnTargetPressed, kMethodPublic),
    COVANE_METHOD(MiniGameController, OnTargetHitFinished, kMethodPublic),
    COVANE_METHOD(MiniGameController, OnTargetCentered, kMethodPublic),
    COVANE_METHOD(MiniGameController, OnTargetReachedCounter, kMethodPublic),
    COVANE_METHOD(MiniGameController, ApplyPrize, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(MiniGamePrizeClass, WithFields(Game::DeclareGameClass("MiniGamePrize", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(MiniGamePrize)), kPrizeFields))
KEMRA_GAME_CLASS(MiniGameTargetLabelClass, WithFields(Game::DeclareGameClass("MiniGameTargetLabel", "System.Object",
    kTypePublic, sizeof(MiniGameTargetLabel)), kSlotFields))
KEMRA_GAME_CLASS(MiniGamePriceLadderClass, With(Game::DeclareGameClass("MiniGamePriceLadder", "System.Object",
    kTypePublic, sizeof(MiniGamePriceLadder)), kLadderFields, kLadderMethods))
KEMRA_GAME_CLASS(MiniGameControllerClass, With(Game::DeclareGameClass("MiniGameController",
    "ScreenBase", kTypePublic | kTypeSerializable, sizeof(MiniGameController)), kFields, kMethods))
}

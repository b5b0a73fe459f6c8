#pragma once

#include "Game/GameAssembly.h"
#include "Game/Screens/ScreenBase.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/math/MathValueTypes.h"

struct MiniGameTarget;
struct UILabel;

// One row of the mini-game's prize table: kind 1 and 3 are items granted at
// the end, 2 a score multiplier, 4 points; 0 has no effect of its own.
struct MiniGamePrize : covane::Object
{
    static constexpr const char* kScriptTypeName = "MiniGamePrize";
    static constexpr int32_t kKindCount = 5;
    static constexpr int32_t kItemKindA = 1;
    static constexpr int32_t kMultiplierKind = 2;
    static constexpr int32_t kItemKindB = 3;
    static constexpr int32_t kPointsKind = 4;

    covane::String* name;
    int32_t kind;
    int32_t soundClass;
    float amount;
    float weight;
    KemraEngine::Ref<KemraEngine::Component> labelPrefab;

    static MiniGamePrize* New(int32_t kind, float amount, float weight);
};

// The prize slot of one target: its prize and the label that shows it once
// the target is hit.
struct MiniGameTargetLabel : covane::Object
{
    static constexpr const char* kScriptTypeName = "MiniGameTargetLabel";

    MiniGamePrize* prize;
    KemraEngine::Ref<UILabel> label;

    static MiniGameTargetLabel* New(MiniGamePrize* prize);
};

// What the paid picks of one game cost: a percentage of the coins the
// player could spend when the game started, rising with each pick.
struct MiniGamePriceLadder : covane::Object
{
    static constexpr const char* kScriptTypeName = "MiniGamePriceLadder";

    int32_t paidCount;
    int32_t paidLimit;
    float basePrice;

    static MiniGamePriceLadder* New();
    void Reset(int32_t limit, float base);
    int32_t GetPrice();
    bool TryAdvance();
    bool IsExhausted() { return paidCount == paidLimit; }
    // v to its leading digit, halves to even, never below 10.
    static int32_t RoundPrice(int32_t v);
};

// The target game after a fall no revive continues: six targets in a
// pyramid hide prizes drawn from the prize table; free tries (the run's event
// tokens, at most three) and then coins open them; the prizes apply when
// the player leaves, and the run then ends.
struct MiniGameController : ScreenBase
{
    static constexpr const char* kScriptTypeName = "MiniGameController";
    static constexpr const char* kTargetPrefabPath = "MiniGame/Target";
    static constexpr int32_t MaxFreeTries = 3;
    static constexpr int32_t TargetCount = 6;
    static constexpr float kPayPanelLift = 320.0f;
    static constexpr float kFlightDepth = -445.0f;
    static constexpr float kCollectionStep = 75.0f;
    static constexpr float kCollectSeconds = 1.0f;
    static constexpr float kShowPanelStart = 1120.0f;
    static constexpr float kShowSeconds = 0.5f;
    static constexpr float kShowSettleSeconds = 0.75f;
    // Refused draws after which mode 1 fills the rest without drawing.
    static constexpr int32_t kMaxRefusedDraws = 1000;

    int32_t prizeMode;
    // System.Single[5]: the percentage of the base price of paid picks 1 to 5.
    covane::Array* pricePercentages;
    // MiniGamePrize[]
    covane::Array* prizeTable;
    KemraEngine::Ref<KemraEngine::GameObject> showPanel;
    KemraEngine::Ref<KemraEngine::GameObject> payPanel;
    KemraEngine::Ref<KemraEngine::GameObject> scoreLabelRoot;
    KemraEngine::Ref<KemraEngine::GameObject> coinLabelRoot;
    KemraEngine::Ref<KemraEngine::GameObject> buyPanel;
    KemraEngine::Ref<KemraEngine::GameObject> freeTriesPanel;
    KemraEngine::Ref<UILabel> scoreLabel;
    KemraEngine::Ref<UILabel> coinLabel;
    KemraEngine::Ref<UILabel> priceLabel;
    KemraEngine::Ref<UILabel> triesLabel;
    KemraEngine::Ref<KemraEngine::Component> counterEffect;
    KemraEngine::Ref<KemraEngine::GameObject> targetParent;
    KemraEngine::Ref<KemraEngine::Component> playArea;
    KemraEngine::Ref<KemraEngine::Component> collectionArea;
    KemraEngine::Ref<KemraEngine::GameObject> targetContainer;
    // List`1<MiniGameTarget>
    covane::ListObject* targets;
    KemraEngine::Ref<KemraEngine::GameObject> targetPrefab;
    KemraEngine::Ref<KemraEngine::GameObject> leftover;
    int32_t freeTries;
    MiniGamePriceLadder* priceLadder;
    bool idle;
    KemraEngine::Vector3 payPanelHidden;
    KemraEngine::Vector3 payPanelHome;
    int32_t collectedCount;
    bool freshGame;
    // Counted for the run's checks: games started and opens.
    int32_t targetGamesStarted;
    int32_t opens;

    static MiniGameController* Instance;

    void Construct();
    void Awake();
    bool IsIdle() { return idle; }
    void MarkIdle() { idle = true; }
    bool StartTargetGame(int32_t mode);
    // The argument-free open the run controller calls after a start.
    void Open() { OpenFrom(nullptr); }
    // The screen's open: `caller` is the screen a later back returns to.
    void OpenFrom(ScreenBase* caller);
    void Reopen() { OpenFrom(nullptr); }
    // Hiding the screen closes the game's targets first.
    void Hide() { Close(); }
    covane::CoroutineEnumerator* ShowRoutine();
    void Update();
    int32_t GetFreeTries() { return freeTries; }
    void SetFreeTries(int32_t value);
    void EndTargetGame();
    void EndIfNoTries();
    void RefreshPrice();
    void OpenStore();
    // Applies the prizes of the opened targets not yet applied, then hides.
    void Close();

    // MiniGameTargetLabel list of TargetCount slots drawn from prizeTable.
    covane::ListObject* BuildPrizes();
    // The profile's coins and the run's held coins.
    int32_t GetSpendableCoins();
    bool PayCoins(int32_t price);
    int32_t CountUnopenedTargets();

    void OnTargetPressed(MiniGameTarget* target);
    void OnTargetHitFinished(MiniGameTarget* target);
    void OnTargetCentered(MiniGameTarget* target);
    void OnTargetReachedCounter(MiniGameTarget* target);
    void SendToCollection(MiniGameTarget* target);
    static void ApplyPrize(MiniGameTarget* target);

private:
    void UpdateTriesLabel();
    void UpdatePriceLabel();
    MiniGamePrize* PrizeAt(int32_t index);
    int32_t PrizeCount();
};

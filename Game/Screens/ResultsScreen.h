#pragma once

#include "Game/Screens/ScreenAction.h"
#include "Game/Screens/ScreenBase.h"
#include "ScriptAPI/core/TextAsset.h"

struct TransformAnimator;
struct UILabel;
struct UITexture;

// One candidate picture of the results screen: its resource name.
struct PictureEntry : covane::Object
{
    static constexpr const char* kScriptTypeName = "PictureEntry";

    covane::String* resourceName;
};

// The end-of-run summary: reports the run once, fills the totals, slides
// its panels in, counts the coin balance up and shows a picture picked for
// the character and situation; its buttons lead to the menu, a new run, the
// store, the leaderboard and sharing. The objectives screen hands over to it
// through ShowAfterObjectives.
struct ResultsScreen : ScreenBase
{
    static constexpr const char* kScriptTypeName = "ResultsScreen";
    // The picture table's keywords and messages.
    static constexpr const char* kCharacterKeyword = "character";
    static constexpr const char* kSituationKeyword = "situation";
    static constexpr const char* kPictureKeyword = "picture";
    static constexpr const char* kBadLineFormat = "Result pictures, line %d: '%s' is not a picture table line";
    static constexpr const char* kRepeatedKeyFormat = "Result pictures, line %d: key %d is already in the table";
    static constexpr const char* kMissingPictureFormat = "Result pictures: no picture for character %d, situation %d";
    // Picture names may carry their file's suffix; the resources load without it.
    static constexpr const char* kRemovedNameText = ".png";
    static constexpr const char* kPicturePathFormat = "ResultPictures/%s";
    // Configuration keys of the totals' fixed texts.
    static constexpr const char* kTotalTextKey = "ResultsTotal";
    static constexpr const char* kLevelTextKey = "ResultsLevel";
    static constexpr const char* kAlreadySharedKey = "ResultsAlreadyShared";
    static constexpr const char* kOkButtonKey = "ButtonOk";
    // The preference that turns the automatic share off, and its value.
    static constexpr const char* kAutoSharePrefKey = "AutoShare";
    static constexpr const char* kAutoShareOffValue = "off";
    static constexpr const char* kShareText = "ResultsShare";
    static constexpr const char* kShowRoutineName = "ShowRoutine";
    static constexpr float kPanelRise = 660.0f;
    static constexpr float kContentSeconds = 0.5f;
    static constexpr float kPanelSeconds = 0.25f;
    static constexpr float kSlideWaitSeconds = 0.75f;
    static constexpr float kCountWaitSeconds = 0.7f;
    static constexpr float kReopenDelaySeconds = 0.5f;
    static constexpr int32_t kSlideEffect = 58;
    static constexpr int32_t kLeaderboardAllTime = 2;
    static constexpr float kDefaultCountSeconds = 3.0f;

    // Dictionary`2<System.Int32,Dictionary`2<System.Int32,List`1<PictureEntry>>>
    covane::DictionaryObject* pictureTable;
    KemraEngine::Ref<KemraEngine::TextAsset> pictureTableAsset;
    KemraEngine::Ref<KemraEngine::GameObject> contentRoot;
    KemraEngine::Ref<UILabel> scoreLabel;
    KemraEngine::Ref<UILabel> statTextLabel;
    KemraEngine::Ref<UILabel> totalLabel;
    KemraEngine::Ref<UILabel> distanceLabel;
    KemraEngine::Ref<UILabel> levelLabel;
    KemraEngine::Ref<UILabel> coinsLabel;
    KemraEngine::Ref<KemraEngine::GameObject> headerPanel;
    KemraEngine::Ref<KemraEngine::GameObject> sidePanelA;
    KemraEngine::Ref<KemraEngine::GameObject> sidePanelB;
    KemraEngine::Ref<KemraEngine::GameObject> gameServicePanel;
    int32_t displayedCoins;
    int32_t coinsToAdd;
    KemraEngine::Ref<UITexture> pictureWidget;
    KemraEngine::Ref<KemraEngine::GameObject> slideItemPrefab;
    KemraEngine::Ref<KemraEngine::Transform> slideItemParent;
    KemraEngine::Ref<KemraEngine::GameObject> affordableBadge;
    KemraEngine::Ref<UILabel> affordableLabel;
    bool returning;
    KemraEngine::Vector3 headerHome;
    KemraEngine::Vector3 gameServiceHome;
    KemraEngine::Vector3 sidePanelBHome;
    int32_t updateState;
    // List`1<TransformAnimator>
    covane::ListObject* slideItems;
    int32_t slideIndex;
    float countDuration;
    bool showFinished;

    static ResultsScreen* Instance;
    // The one-button message's callback, made once.
    static ScreenAction* alreadySharedAction;

    void Construct();
    void Awake();
    void Update();
    void Hide() { ScreenBase::Hide(); }
    void Reopen();
    void OpenFrom(ScreenBase* from);

    void ShowAfterObjectives(bool returningFlag);
    void Continue();
    void Restart();
    void OpenStore();
    static void ShowLeaderboard();
    static void ShareResult();
    void RefreshChildren(bool state);
    void FinishShowing();

    covane::CoroutineEnumerator* ShowRoutine();
    covane::CoroutineEnumerator* CountRoutine(float duration, int32_t amount);
    covane::CoroutineEnumerator* WaitRoutine();
    covane::CoroutineEnumerator* ControllerRoutine();
    void FillTotals();
    void PickPicture();
    // Reads `pictureTableAsset` into `pictureTable` (the format in ResultPictures.txt).
    void LoadPictureTable();
    void PreparePictureWidget();
    void CreateSlideItem();
    void AutoShareOnce();
    static void AutoShare();
    void OnAlreadySharedClosed();
};

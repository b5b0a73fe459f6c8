#pragma once

#include "Game/Screens/ScreenBase.h"
#include "Game/UIKit/UIWidget.h"

struct ObjectiveLevel;
struct ObjectiveListItem;
struct UIDraggablePanel;
struct UILabel;
struct UILocalize;
struct UITweener;

// The objectives of one objective level at a time, in a dragged list, with
// the level's slots filled for the objectives met. Between runs the player
// browses the levels; at the end of a run it presents, level by level, the
// objectives the run completed (each slides into the list and fills its
// slot), credits a completed level's reward and then hands over to the
// results screen.
//
// The slots are the kit's loaded elements, reached through their script
// operations by name (reset, clear, the filled query, the flag, fill and the
// show sequence for a level), so any element with those operations serves.
struct ObjectivesScreen : ScreenBase
{
    static constexpr const char* kScriptTypeName = "ObjectivesScreen";
    static constexpr const char* kLevelTextKey = "LevelLabel";
    static constexpr const char* kRunEndHeaderKey = "ObjectivesRunEnd";
    static constexpr const char* kBrowseHeaderKey = "ObjectivesBrowse";
    static constexpr const char* kScreenEvent = "ObjectivesScreen";
    static constexpr const char* kRewardText = "Level up! +";
    static constexpr const char* kCoinFormat = "N0";
    static constexpr const char* kItemNameSeparator = "_";
    static constexpr const char* kInsertedItemPrefix = "099_";
    static constexpr int32_t kFirstItemNumber = 100;
    static constexpr float kItemSpacing = 145.0f;
    static constexpr float kFirstItemY = -5.0f;
    static constexpr float kInsertStartX = 450.0f;

    KemraEngine::Ref<KemraEngine::Camera> edgeCamera;
    KemraEngine::Ref<KemraEngine::GameObject> dropPanel;
    KemraEngine::Ref<KemraEngine::GameObject> runEndDecor;
    KemraEngine::Ref<UILabel> levelTitleLabel;
    KemraEngine::Ref<UIWidget> prevArrow;
    KemraEngine::Ref<UIWidget> nextArrow;
    KemraEngine::Ref<UILocalize> headerText;
    KemraEngine::Ref<KemraEngine::GameObject> itemPrefab;
    covane::Array* levels;  // ObjectiveLevel[]
    KemraEngine::Ref<UIWidget> levelArt;
    covane::Array* slots;  // MonoBehaviour[]: the slot elements
    KemraEngine::Ref<KemraEngine::Behaviour> noProgressHint;
    int32_t levelIndex;
    covane::Array* runEndPanels;  // UIPanel[], by filled slot count
    covane::Array* browsePanels;  // UIPanel[], by filled slot count
    KemraEngine::Ref<UIPanel> completedPanel;
    KemraEngine::Ref<UIWidget> levelNameLabel;
    KemraEngine::Ref<UIWidget> badgeWidget;
    KemraEngine::Ref<UILabel> coinsLabel;
    KemraEngine::Ref<UILabel> rewardLabel;
    KemraEngine::Ref<KemraEngine::Behaviour> rewardExtra;
    bool listBuilt;
    bool debugAllComplete;
    bool runEnd;
    KemraEngine::Ref<KemraEngine::Transform> itemParent;
    covane::Array* runEndTweeners;  // UITweener[]
    int32_t levelNumber;
    covane::ListObject* pendingIds;  // List`1<System.Int32>
    KemraEngine::Color badgeColour;
    KemraEngine::Vector3 badgeScale;
    int32_t coins;
    int32_t reward;
    KemraEngine::Ref<UIPanel> currentPanel;
    KemraEngine::Ref<UIDraggablePanel> currentPanelDrag;
    KemraEngine::Ref<UIPanel> arrowsPanel;
    // How often the screen was opened (the run's end is one opening).
    int32_t opens;

    static ObjectivesScreen* Instance;
    static int32_t levelReward;

    void Awake();
    void Start() { ScreenBase::Start(); }
    void Hide();
    void OpenFrom(ScreenBase* from);

    void SetCategory(int32_t number) { levelNumber = number; }
    void Open(bool runEndFlag, bool fromRun);
    void OpenFromMenu();
    void PrevLevel();
    void NextLevel();
    void Close() { CloseWith(false); }
    void BackKey();
    void HideOnly() { CallHide(); }
    void LayoutAndDisable();
    void AdvanceLevelNumber();
    covane::String* LevelSpriteFor(int32_t objectiveId);

    void ChoosePanel();
    void LayoutList();
    void SetupItems();
    void ClearItems();
    int32_t BuildList(bool completed);
    void ShowLevel(bool completed, int32_t metCount);
    void UpdateArrows();
    bool LevelHasPending();
    bool LevelCompletedThisRun();
    void CloseWith(bool fromRun);

    covane::CoroutineEnumerator* OpenRoutine();
    covane::CoroutineEnumerator* RefreshRoutine();
    covane::CoroutineEnumerator* FillRoutine();
    covane::CoroutineEnumerator* BadgeRoutine();
    covane::CoroutineEnumerator* SlotRoutine(KemraEngine::MonoBehaviour* slot);
    covane::CoroutineEnumerator* CoinRoutine(float duration);

private:
    ObjectiveLevel* CurrentLevel();
    bool IsMet(int32_t objectiveId);
    float ProgressOf(int32_t objectiveId);
    bool IsPending(int32_t objectiveId);
    void ResetSlotsAndBadge();
    void WriteLevelTitle();
    void SetRewardShown(bool shown);
    void RestartNamed(const char* routine);
    void StopNamedRoutines();
    covane::ListObject* SortedItems();
    ObjectiveListItem* NewItem(ObjectiveLevel* level, int32_t objectiveId, bool met);
};

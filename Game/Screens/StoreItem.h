#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"

struct ScreenAction;
struct UIAtlas;
struct UIDraggableCamera;
struct UILabel;
struct UILocalize;
struct UISprite;
struct UIWidget;

// One row of the store's list: an item type of the profile with its icon,
// name, description, price and owned state. A first tap selects the row, a
// tap on the selected row buys it with coins, or, when it cannot be bought
// any more, does the kind's own action. The variants override the virtual
// rows below by name; calls that must reach an override go through Call*.
//
// Virtual rows, in slot order: IsAvailable, KindName, NoteSelection,
// GetAtlas, Refresh, SetLevel, UpdateName, UpdateDescription,
// GetDescriptionKey, UpdatePrice, OnActivate, Press, OnCannotBuy, OnBought,
// LogPurchase.
struct StoreItem : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "StoreItem";
    static constexpr int32_t kNoItem = 34;
    static constexpr int32_t kTableSize = 29;
    static constexpr int32_t kPurchaseEffect = 5;
    // Texts of the script data.
    static constexpr const char* kBuyableDescriptionKey = "StoreDescriptionBuy";
    static constexpr const char* kOwnedDescriptionKey = "StoreDescriptionOwned";
    static constexpr const char* kSelectedButtonSprite = "check";
    static constexpr const char* kIdleButtonSprite = "white";
    static constexpr const char* kPurchaseCategory = "Store";
    static constexpr const char* kTooFewTitleKey = "StoreTooFewCoinsTitle";
    static constexpr const char* kTooFewMessageKey = "StoreTooFewCoinsMessage";
    static constexpr const char* kTooFewCoinsButtonKey = "StoreTooFewCoinsGetCoins";
    static constexpr const char* kTooFewCloseButtonKey = "StoreTooFewCoinsClose";
    static constexpr const char* kBoughtMessage = "OnItemBought";
    static constexpr const char* kNoSelectionLog = "StoreItem: no profile selection to read the count from";

    int32_t itemType;
    KemraEngine::Ref<UIAtlas> atlas;
    KemraEngine::Ref<UILabel> priceLabel;
    KemraEngine::Ref<UISprite> buttonSprite;
    KemraEngine::Ref<UIWidget> priceIcon;
    KemraEngine::Ref<UILabel> nameLabel;
    KemraEngine::Ref<UILocalize> descriptionLocalize;
    KemraEngine::Ref<UISprite> iconSprite;
    int32_t level;
    int32_t price;
    bool wasSelected;

    // String[29] each, filled on first use.
    static covane::Array* nameKeys;
    static covane::Array* iconNames;
    static ScreenAction* coinTabAction;

    void Construct() { itemType = kNoItem; }

    // Base rows of the virtual slots.
    bool IsAvailable() { return true; }
    covane::String* KindName() { return covane::StringNew(""); }
    void NoteSelection();
    UIAtlas* GetAtlas() { return atlas.Get(); }
    void Refresh();
    bool SetLevel(int32_t newLevel, bool force);
    void UpdateName();
    void UpdateDescription();
    covane::String* GetDescriptionKey();
    void UpdatePrice();
    void OnActivate(bool selected);
    void Press();
    void OnCannotBuy() {}
    void OnBought() {}
    void LogPurchase(int32_t remainingCoins);

    // The slots through the runtime: a variant's override runs.
    bool CallIsAvailable();
    covane::String* CallKindName();
    void CallNoteSelection();
    UIAtlas* CallGetAtlas();
    void CallRefresh();
    bool CallSetLevel(int32_t newLevel, bool force);
    void CallUpdateName();
    void CallUpdateDescription();
    covane::String* CallGetDescriptionKey();
    void CallUpdatePrice();
    void CallPress();
    void CallOnCannotBuy();
    void CallOnBought();
    void CallLogPurchase(int32_t remainingCoins);

    int32_t GetItemType() { return itemType; }
    void SetItemType(int32_t type);
    int32_t GetLevel() { return level; }
    // The end of a tap: a press when the row was selected as it began.
    void Activate();
    void SetIcon(int32_t type);
    void SetDragCamera(UIDraggableCamera* camera);
    void TryBuy();
    void AttachToItem(KemraEngine::Transform* t, bool on) { SetAttached(t, GetTransform(), on); }
    // Shows `t` under `parent` when `on`, else detaches and hides it; its
    // local position is kept. Nothing when it already shows as asked.
    static void SetAttached(KemraEngine::Transform* t, KemraEngine::Transform* parent, bool on);
    static void GoToCoinTab();

    // Fills nameKeys and iconNames on first use.
    static void EnsureTables();
    // The item type's name (analytics labels and row names).
    static const char* TypeName(int32_t type);
    KemraEngine::Transform* GetTransform() { return static_cast<KemraEngine::Transform*>(get_transform()); }
};

// A label with the number of upgrades the player could buy now.
struct AffordableCountLabel : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "AffordableCountLabel";
    static constexpr const char* kDebugFormat = "AffordableCountLabel: %d affordable";

    KemraEngine::Ref<UILabel> countLabel;
    KemraEngine::Ref<KemraEngine::Behaviour> background;

    void Refresh();
    // The label follows the profile every frame (a purchase anywhere shows).
    void Update() { Refresh(); }
};

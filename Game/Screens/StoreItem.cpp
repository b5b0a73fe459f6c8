/*
 * Runs a store row from tap to purchase and keeps its widgets in step with the profile. Refresh
 * reads the item's count from the profile store and hands it to SetLevel, which rewrites name,
 * description and price from it. For a tap, NoteSelection has to run before Activate, which may
 * lead to Press and from there to TryBuy or OnCannotBuy. Steps a variant can replace are reached
 * through the Call members. The text tables and the coin tab action are static and shared by the
 * rows. A separate small component shows how many upgrades are affordable.
 */
#include "Game/Screens/StoreItem.h"

#include <cstdio>
#include <string>

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/ConfigTable.h"
#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/ScreenAction.h"
#include "Game/Screens/ScreenText.h"
#include "Game/Screens/StoreScreen.h"
#include "Game/Screens/UiHelper.h"
#include "Game/Services/AnalyticsTracker.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UIAtlas.h"
#include "Game/UIKit/UICheckbox.h"
#include "Game/UIKit/UIDragCamera.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UILocalize.h"
#include "Game/UIKit/UILocalizeScale.h"
#include "Game/UIKit/UISprite.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Debug.h"

// Both tables stay null until EnsureTables has run, so code that reads them calls it first.
covane::Array* StoreItem::nameKeys = nullptr;
covane::Array* StoreItem::iconNames = nullptr;
ScreenAction* StoreItem::coinTabAction = nullptr;

namespace
{
using KemraEngine::Transform;

// By item type 0..28; empty where the store shows no such item.
constexpr const char* kNameKeys[StoreItem::kTableSize] = {"ItemHeadStart", "ItemMegaStart", "ItemRevive", "", "",
    "ItemMagnet", "ItemShield", "ItemBoost", "ItemDoubler", "ItemAttractor", "ItemCharge", "", "", "", "", "",
    "ItemCharacterA", "ItemCharacterB", "ItemCharacterC", "ItemCharacterD", "ItemCharacterE", "ItemWallpaperA",
    "ItemWallpaperB", "ItemWallpaperC", "ItemWallpaperD", "ItemWallpaperE", "ItemCharacterF", "ItemMultiplier", ""};
// Same index as kNameKeys: the five wallpapers, types 21 to 25, have their own names but share one
// icon. A new type needs an entry at the same place in both lists.
constexpr const char* kIconNames[StoreItem::kTableSize] = {"icon-headstart", "icon-megastart", "icon-revive", "", "",
    "icon-magnet", "icon-shield", "icon-boost", "icon-doubler", "icon-attractor", "icon-charge", "", "", "", "", "",
    "icon-character-a", "icon-character-b", "icon-character-c", "icon-character-d", "icon-character-e",
    "icon-wallpaper", "icon-wallpaper", "icon-wallpaper", "icon-wallpaper", "icon-wallpaper", "icon-character-f",
    "icon-multiplier", ""};
// Covers types 0 to 33, five more than the two tables above, so types without a store text still
// have a name for the log.
constexpr const char* kTypeNames[StoreItem::kNoItem] = {"HeadStart", "MegaStart", "Revive", "Type3", "Type4",
    "Magnet", "Shield", "Boost", "Doubler", "Attractor", "Charge", "Type11", "Type12", "Type13", "Type14", "Type15",
    "CharacterA", "CharacterB", "CharacterC", "CharacterD", "CharacterE", "WallpaperA", "WallpaperB", "WallpaperC",
    "WallpaperD", "WallpaperE", "CharacterF", "Multiplier", "Type28", "Type29", "Type30", "Type31", "Type32",
    "Type33"};

// The array reference fixes the length at 29. An initialiser list with fewer texts would still
// compile and leave null pointers at its end, which would then go to StringNew.
covane::Array* TextTable(const char* const (&texts)[StoreItem::kTableSize])
{
    covane::Array* table = covane::ArrayNew(covane::ClassFromFullName("System.String"), StoreItem::kTableSize);
    for (int32_t i = 0; i < StoreItem::kTableSize; ++i)
        covane::ArraySetObject(table, size_t(i), covane::StringNew(texts[i]));
    return table;
}

// Types 29 to 33 and kNoItem lie past the table and get an empty text instead of a read outside
// the array. The table itself must already be filled.
covane::String* TableEntry(covane::Array* table, int32_t type)
{
    if (type < 0 || type >= StoreItem::kTableSize)
        return covane::StringNew("");
    return static_cast<covane::String*>(covane::ArrayGetObject(table, size_t(type)));
}

// Folds a destroyed store into null, so callers need only one null test.
ProfileStore* LiveStore()
{
    return Game::IsLive(ProfileStore::Instance) ? ProfileStore::Instance : nullptr;
}

// The lookup goes by name and parameter count, so both must match a row of kMethods below.
const covane::Method* Slot(const char* name, int32_t paramCount)
{
    return Game::FindScriptMethod(StoreItem::kScriptTypeName, name, paramCount);
}
}

// Finds the method that this object's script class runs for a slot. Each Call member expands it
// once and so has its own `declared` and `cache`, looked up on first use and kept for later rows.
// When `actual` equals `declared` no variant overrides the slot, and the C++ body is called
// directly instead of through the runtime.
#define STORE_SLOT(name, count)                                   \
    static const covane::Method* declared = Slot(name, count);    \
    static Game::VirtualCache cache;                               \
    const covane::Method* actual = Game::ResolveVirtual(this, declared, cache)

bool StoreItem::CallIsAvailable()
{
    STORE_SLOT("IsAvailable", 0);
    return actual == declared ? IsAvailable() : Game::CallVirtualValue<bool>(this, declared, nullptr);
}

covane::String* StoreItem::CallKindName()
{
    STORE_SLOT("KindName", 0);
    return actual == declared ? KindName() : static_cast<covane::String*>(Game::CallVirtual(this, declared, nullptr));
}

void StoreItem::CallNoteSelection()
{
    STORE_SLOT("NoteSelection", 0);
    actual == declared ? NoteSelection() : void(Game::CallVirtual(this, declared, nullptr));
}

UIAtlas* StoreItem::CallGetAtlas()
{
    STORE_SLOT("GetAtlas", 0);
    return actual == declared ? GetAtlas() : static_cast<UIAtlas*>(Game::CallVirtual(this, declared, nullptr));
}

void StoreItem::CallRefresh()
{
    STORE_SLOT("Refresh", 0);
    actual == declared ? Refresh() : void(Game::CallVirtual(this, declared, nullptr));
}

bool StoreItem::CallSetLevel(int32_t newLevel, bool force)
{
    STORE_SLOT("SetLevel", 2);
    if (actual == declared)
        return SetLevel(newLevel, force);
    // The runtime takes the addresses of the arguments, in the order of the parameters; the
    // parameters themselves stay alive until the call returns.
    void* args[] = {&newLevel, &force};
    return Game::CallVirtualValue<bool>(this, declared, args);
}

void StoreItem::CallUpdateName()
{
    STORE_SLOT("UpdateName", 0);
    actual == declared ? UpdateName() : void(Game::CallVirtual(this, declared, nullptr));
}

void StoreItem::CallUpdateDescription()
{
    STORE_SLOT("UpdateDescription", 0);
    actual == declared ? UpdateDescription() : void(Game::CallVirtual(this, declared, nullptr));
}

covane::String* StoreItem::CallGetDescriptionKey()
{
    STORE_SLOT("GetDescriptionKey", 0);
    return actual == declared ? GetDescriptionKey()
                              : static_cast<covane::String*>(Game::CallVirtual(this, declared, nullptr));
}

void StoreItem::CallUpdatePrice()
{
    STORE_SLOT("UpdatePrice", 0);
    actual == declared ? UpdatePrice() : void(Game::CallVirtual(this, declared, nullptr));
}

void StoreItem::CallPress()
{
    STORE_SLOT("Press", 0);
    actual == declared ? Press() : void(Game::CallVirtual(this, declared, nullptr));
}

void StoreItem::CallOnCannotBuy()
{
    STORE_SLOT("OnCannotBuy", 0);
    actual == declared ? OnCannotBuy() : void(Game::CallVirtual(this, declared, nullptr));
}

void StoreItem::CallOnBought()
{
    STORE_SLOT("OnBought", 0);
    actual == declared ? OnBought() : void(Game::CallVirtual(this, declared, nullptr));
}

void StoreItem::CallLogPurchase(int32_t remainingCoins)
{
    STORE_SLOT("LogPurchase", 1);
    if (actual == declared)
        return LogPurchase(remainingCoins);
    void* args[] = {&remainingCoins};
    Game::CallVirtual(this, declared, args);
}

void StoreItem::EnsureTables()
{
    // Testing nameKeys alone is enough because both tables are filled in the same call.
    if (nameKeys != nullptr)
        return;
    nameKeys = TextTable(kNameKeys);
    iconNames = TextTable(kIconNames);
}

const char* StoreItem::TypeName(int32_t type)
{
    return type >= 0 && type < kNoItem ? kTypeNames[type] : "None";
}

void StoreItem::NoteSelection()
{
    UICheckbox* checkbox = GetComponent<UICheckbox>();
    // Remembers the state before the tap changes it. A row without a live checkbox counts as not
    // selected, so Activate does nothing on it.
    wasSelected = Game::IsLive(checkbox) && checkbox->IsChecked();
}

void StoreItem::SetItemType(int32_t type)
{
    // Setting the same type again does not reread the count; call Refresh for that.
    if (type == itemType)
        return;
    itemType = type;
    CallRefresh();
}

void StoreItem::Refresh()
{
    SetIcon(itemType);
    // Without a profile selection only the icon has been updated; level, texts and price keep
    // their former values.
    if (!Game::IsLive(ProfileSelection::Instance))
    {
        Game::LogDebug(kNoSelectionLog);
        return;
    }
    ProfileStore* store = LiveStore();
    // A missing store counts as owning none, so the row is still filled, at level 0.
    const int32_t count = store != nullptr ? store->GetItemCount(ProfileSelection::GetCurrentProfileId(), itemType) : 0;
    // Forced because a new type may have the same count as the old one. Going from one item at
    // level 0 to another at level 0 would otherwise leave the old name and price standing.
    CallSetLevel(count, true);
}

bool StoreItem::SetLevel(int32_t newLevel, bool force)
{
    // The result tells whether the row was rewritten: false only for an unforced call with the
    // level it already has.
    if (!force && newLevel == level)
        return false;
    // Stored first, since the three updates below read `level` and not the parameter.
    level = newLevel;
    CallUpdateName();
    CallUpdateDescription();
    CallUpdatePrice();
    return true;
}

void StoreItem::UpdateName()
{
    EnsureTables();
    if (!nameLabel)
        return;
    UILocalize* localize = nameLabel->GetComponent<UILocalize>();
    if (!Game::IsLive(localize))
        return;
    // The level is part of the key, so each level can have its own name: type 5 at level 2 asks
    // for "ItemMagnet2".
    const std::string key = covane::StringToUTF8(TableEntry(nameKeys, itemType)) + std::to_string(level);
    localize->key = covane::StringNew(key.c_str());
    // Without a live Localization the key is still set, but the label's text is not renewed here.
    if (Game::IsLive(Localization::s_Instance))
        localize->CallLocalize(Localization::s_Instance);
}

void StoreItem::UpdateDescription()
{
    if (!descriptionLocalize)
        return;
    // Fetched through the slot, so a variant can change the key without replacing the whole
    // update.
    descriptionLocalize->key = CallGetDescriptionKey();
    if (Game::IsLive(Localization::s_Instance))
        descriptionLocalize->CallLocalize(Localization::s_Instance);
    if (UILocalizeScale* scale = descriptionLocalize->GetComponent<UILocalizeScale>(); Game::IsLive(scale))
        scale->ApplyTable();
}

covane::String* StoreItem::GetDescriptionKey()
{
    return covane::StringNew(ProfileStore::CanBuyMore(itemType, level) ? kBuyableDescriptionKey : kOwnedDescriptionKey);
}

void StoreItem::UpdatePrice()
{
    // One answer drives both widgets: label and icon are attached to the row while another level
    // can be bought, and detached and hidden once none can.
    const bool buyable = ProfileStore::CanBuyMore(itemType, level);
    if (priceLabel)
        SetAttached(static_cast<Transform*>(priceLabel->get_transform()), GetTransform(), buyable);
    if (priceIcon)
        SetAttached(static_cast<Transform*>(priceIcon->get_transform()), GetTransform(), buyable);
    // `price` keeps its last value when nothing more can be bought. Press tests CanBuyMore before
    // it calls TryBuy, so that old value is not charged on this path.
    if (!buyable)
        return;
    // The price depends on the current level, so it has to be read again after every level change.
    price = ProfileStore::GetItemPrice(itemType, level);
    ScreenText::SetNumber(priceLabel.Get(), price);
}

void StoreItem::OnActivate(bool selected)
{
    if (buttonSprite)
        buttonSprite->SetSpriteName(covane::StringNew(selected ? kSelectedButtonSprite : kIdleButtonSprite));
    CallUpdatePrice();
}

void StoreItem::Press()
{
    // Asks again at the moment of the press instead of relying on what the row shows. Both ways
    // out can lead to variant code, the second directly through OnCannotBuy.
    if (ProfileStore::CanBuyMore(itemType, level))
        TryBuy();
    else
        CallOnCannotBuy();
}

void StoreItem::LogPurchase(int32_t remainingCoins)
{
    // The price is logged as a negative value because the coins leave the player: a purchase for
    // 200 out of 500 logs -200 with 300 remaining.
    AnalyticsTracker::LogValueEvent(-price, CallKindName(), covane::StringNew(TypeName(itemType)),
        covane::StringNew(kPurchaseCategory), remainingCoins);
}

void StoreItem::Activate()
{
    // Uses the state noted earlier, not the checkbox's current one. On a first tap wasSelected is
    // false and nothing is bought; on the next tap it is true and the press goes ahead.
    if (wasSelected)
        CallPress();
}

void StoreItem::SetIcon(int32_t type)
{
    // A row without an item keeps the icon it has. Types 29 to 33 pass this test and get an empty
    // sprite name from TableEntry.
    if (type == kNoItem || !iconSprite)
        return;
    EnsureTables();
    iconSprite->SetAtlas(CallGetAtlas());
    iconSprite->SetSpriteName(TableEntry(iconNames, type));
    iconSprite->CallMakePixelPerfect();
}

void StoreItem::SetDragCamera(UIDraggableCamera* camera)
{
    covane::Array* forwarders = GetComponentsInChildren<UIDragCamera>(false);
    for (size_t i = 0; i < covane::ArrayLength(forwarders); ++i)
        static_cast<UIDragCamera*>(covane::ArrayGetObject(forwarders, i))->targetCamera = camera;
}

// Charges `price` for one level of the item. It does not ask whether the item can still be bought;
// Press does that first, and other callers need to do the same.
void StoreItem::TryBuy()
{
    ProfileStore* store = LiveStore();
    if (store == nullptr)
    {
        Game::LogDebug("StoreItem: no profile store to buy from");
        return;
    }
    const int32_t profileId = ProfileSelection::GetCurrentProfileId();
    const int32_t coins = store->GetCoins(profileId);
    // Having exactly the price is enough: 200 coins at a price of 200 go on to the purchase and
    // leave 0.
    if (coins < price)
    {
        if (!Game::IsLive(UiHelper::Instance))
        {
            Game::LogDebug("StoreItem: no dialog to say the coins are too few");
            return;
        }
        covane::Class* stringClass = covane::ClassFromFullName("System.String");
        covane::Array* labels = covane::ArrayNew(stringClass, 2);
        covane::ArraySetObject(labels, 0, ScreenText::Localized(kTooFewCoinsButtonKey));
        covane::ArraySetObject(labels, 1, ScreenText::Localized(kTooFewCloseButtonKey));
        // Made once and reused by later dialogs of any row. GoToCoinTab is static, so the action
        // needs no particular row to be alive.
        if (coinTabAction == nullptr)
            coinTabAction = ScreenAction::NewStatic(kScriptTypeName, "GoToCoinTab");
        // Only the first slot is given an action; nothing is stored for the close button.
        covane::Array* actions = covane::ArrayNew(covane::ClassFromFullName(ScreenAction::kScriptTypeName), 2);
        covane::ArraySetObject(actions, 0, coinTabAction);
        UiHelper::Instance->Present(ScreenText::Localized(kTooFewTitleKey), ScreenText::Localized(kTooFewMessageKey), 1,
            labels, actions, 1);
        return;
    }
    // The log and the coin balance must come before CallSetLevel, which replaces `price` with that
    // of the next level. With 500 coins and a price of 200, both use 300; after the update the
    // subtraction would use the new price.
    CallLogPurchase(coins - price);
    store->SetCoins(profileId, coins - price);
    store->SetItemCount(profileId, itemType, level + 1);
    // The new level always differs from the old one, so no force is needed to rewrite the row. The
    // profile has the new count by now, so overrides that read it see the purchase.
    CallSetLevel(level + 1, false);
    // Tells the objects above the row; with ReceiverOptional it is no error when none of them
    // listens.
    SendMessageUpwards(covane::StringNew(kBoughtMessage), nullptr, KemraEngine::SendMessageOptions::ReceiverOptional);
    AudioController::PlayEffectIfPresent(kPurchaseEffect);
    CallOnBought();
    if (Game::IsLive(RunController::Instance))
        RunController::Instance->UpdateAchievements(true, true);
}

void StoreItem::SetAttached(Transform* t, Transform* parent, bool on)
{
    if (!Game::IsLive(t))
        return;
    KemraEngine::GameObject* object = t->get_gameObject();
    // The active flag alone decides whether there is work. An object that is already active is not
    // moved, even if it hangs under another parent.
    if (object->get_active() == on)
        return;
    // Read before the parent changes and written back afterwards, so an object at local (10, -5,
    // 0) has the same local numbers under its new parent. Swapping these steps could save a
    // position already changed by the move.
    const KemraEngine::Vector3 position = t->get_localPosition();
    t->set_parent(on ? parent : nullptr);
    t->set_localPosition(position);
    UiTools::SetActive(object, on);
}

// Static and without parameters because the dialog's action finds it by name, possibly after the
// row that opened the dialog is gone.
void StoreItem::GoToCoinTab()
{
    if (!Game::IsLive(StoreScreen::Instance))
    {
        Game::LogDebug("StoreItem: no store to show the coins in");
        return;
    }
    StoreScreen::Instance->SelectCoinTab();
}

// With no live store the label and background stay as they were. A count of 0 hides both, and the
// text is left alone until there is a number to show.
void AffordableCountLabel::Refresh()
{
    ProfileStore* store = LiveStore();
    if (store == nullptr)
        return;
    const int32_t count = store->CountAffordableUpgrades(ProfileSelection::GetCurrentProfileId());
    if (KemraEngine::Debug::get_isDebugBuild())
    {
        // The fixed text and the longest int32_t fit well within 96 characters, and snprintf would
        // cut a longer format rather than overrun the buffer.
        char text[96];
        std::snprintf(text, sizeof text, kDebugFormat, count);
        Game::LogDebug(text);
    }
    if (countLabel)
    {
        countLabel->set_enabled(count != 0);
        if (count != 0)
            countLabel->SetText(covane::StringNew(std::to_string(count).c_str()));
    }
    if (background)
        background->set_enabled(count != 0);
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
// The two text tables are written out in full to name their element type, which a plain
// covane::Array pointer does not carry.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(StoreItem, itemType, kFieldPublic),
    COVANE_FIELD(StoreItem, atlas, kFieldPublic),
    COVANE_FIELD(StoreItem, priceLabel, kFieldPublic),
    COVANE_FIELD(StoreItem, buttonSprite, kFieldPublic),
    COVANE_FIELD(StoreItem, priceIcon, kFieldPublic),
    COVANE_FIELD(StoreItem, nameLabel, kFieldPublic),
    COVANE_FIELD(StoreItem, descriptionLocalize, kFieldPublic),
    COVANE_FIELD(StoreItem, iconSprite, kFieldPublic),
    COVANE_FIELD(StoreItem, level, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(StoreItem, price, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(StoreItem, wasSelected, kFieldPrivate | kFieldNotSerialized),
    ::covane::FieldDef{"nameKeys", "System.String[]", 0, static_cast<uint16_t>(kFieldPublic | kFieldStatic),
        &StoreItem::nameKeys, nullptr},
    ::covane::FieldDef{"iconNames", "System.String[]", 0, static_cast<uint16_t>(kFieldPublic | kFieldStatic),
        &StoreItem::iconNames, nullptr},
    COVANE_STATIC_FIELD(StoreItem, coinTabAction, kFieldPrivate),
};
// The names here are what Slot and the coin tab action search for, so renaming a row means
// changing those strings too. The virtual rows follow the slot order given in the header.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &StoreItem::Construct, kMethodPublic),
    COVANE_METHOD(StoreItem, IsAvailable, kVirtual),
    COVANE_METHOD(StoreItem, KindName, kVirtual),
    COVANE_METHOD(StoreItem, NoteSelection, kVirtual),
    COVANE_METHOD(StoreItem, GetAtlas, kVirtual),
    COVANE_METHOD(StoreItem, Refresh, kVirtual),
    COVANE_METHOD(StoreItem, SetLevel, kVirtual),
    COVANE_METHOD(StoreItem, UpdateName, kVirtual),
    COVANE_METHOD(StoreItem, UpdateDescription, kVirtual),
    COVANE_METHOD(StoreItem, GetDescriptionKey, kVirtual),
    COVANE_METHOD(StoreItem, UpdatePrice, kVirtual),
    COVANE_METHOD(StoreItem, OnActivate, kVirtual),
    COVANE_METHOD(StoreItem, Press, kVirtual),
    COVANE_METHOD(StoreItem, OnCannotBuy, kVirtual),
    COVANE_METHOD(StoreItem, OnBought, kVirtual),
    COVANE_METHOD(StoreItem, LogPurchase, kVirtual),
    COVANE_METHOD(StoreItem, CallNoteSelection, kMethodPublic),
    COVANE_METHOD(StoreItem, GetItemType, kMethodPublic),
    COVANE_METHOD(StoreItem, SetItemType, kMethodPublic),
    COVANE_METHOD(StoreItem, GetLevel, kMethodPublic),
    COVANE_METHOD(StoreItem, Activate, kMethodPublic),
    COVANE_METHOD(StoreItem, TryBuy, kMethodPublic),
    COVANE_METHOD(StoreItem, GoToCoinTab, kMethodPublic | kMethodStatic),
};
// Marked abstract, so the rows in use are variants that derive from this class and override its
// slots.
KEMRA_GAME_CLASS(StoreItemClass, With(Game::DeclareGameClass("StoreItem", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable | kTypeAbstract, sizeof(StoreItem)), kFields, kMethods))

constexpr FieldDef kLabelFields[] = {
    COVANE_FIELD(AffordableCountLabel, countLabel, kFieldPublic),
    COVANE_FIELD(AffordableCountLabel, background, kFieldPublic),
};
constexpr MethodDef kLabelMethods[] = {
    COVANE_METHOD(AffordableCountLabel, Refresh, kMethodPublic),
    COVANE_METHOD(AffordableCountLabel, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(AffordableCountLabelClass, With(Game::DeclareGameClass("AffordableCountLabel",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(AffordableCountLabel)), kLabelFields,
    kLabelMethods))
}

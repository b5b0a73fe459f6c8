/*
 * Gives four kinds of store row their own behaviour on top of the shared StoreItem flow, by
 * overriding its steps for level, price, description and purchase. Overrides that extend a step
 * call the base first and then refresh their own widgets, since those read the fields the base
 * works on. Ownership, counts and the selected character live in ProfileStore under the current
 * profile, and rows read them from there. The outcome of a tap differs by kind: characters get
 * selected, consumables may show help, and an owned wallpaper opens its link. The tables at the
 * end register the classes and their members with the script runtime.
 */
#include "Game/Screens/StoreItemVariants.h"

#include <string>

#include "Game/Gameplay/ConfigTable.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/ScreenText.h"
#include "Game/Screens/StoreScreen.h"
#include "Game/Screens/UiHelper.h"
#include "Game/Services/AnalyticsTracker.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UILocalize.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/Device.h"

namespace
{
using KemraEngine::Transform;

// Turns a store that is gone into a plain null, so callers need just one null check.
ProfileStore* LiveStore()
{
    return Game::IsLive(ProfileStore::Instance) ? ProfileStore::Instance : nullptr;
}

Transform* TransformOf(KemraEngine::Component* component)
{
    return static_cast<Transform*>(component->get_transform());
}

// Applies a key that was just changed. Without a live localization the text waits, though the key
// is already stored.
void Relocalize(UILocalize* localize)
{
    if (Game::IsLive(localize) && Game::IsLive(Localization::s_Instance))
        localize->CallLocalize(Localization::s_Instance);
}

// Shared by characters and wallpapers: the action is the same for both, and the category tells
// them apart.
void LogUnlock(const char* category, int32_t type)
{
    AnalyticsTracker::LogGameEvent(covane::StringNew(category), covane::StringNew(CharacterStoreItem::kEventAction),
        covane::StringNew(StoreItem::TypeName(type)), covane::StringNew(""));
}

// The help of the first unit of types 0, 1 and 2: title and text keys.
constexpr const char* kHelpKeys[3][2] = {{"HelpHeadStartTitle", "HelpHeadStartText"},
    {"HelpMegaStartTitle", "HelpMegaStartText"}, {"HelpReviveTitle", "HelpReviveText"}};
// The download file of wallpaper types 21, 22 and 23.
constexpr const char* kWallpaperFiles[3] = {"wallpaper-a.png", "wallpaper-b.png", "wallpaper-c.png"};
// Wallpaper types are turned into file indexes by subtracting this, so type 22 gives index 1,
// wallpaper-b.png. New files must continue the run of types without a gap.
constexpr int32_t kFirstWallpaperType = 21;
// Languages of the localization and their link folders, in one order.
constexpr const char* kLanguages[11] = {"English", "French", "German", "Italian", "Spanish", "Portuguese", "Russian",
    "Japanese", "Korean", "ChineseSimplified", "ChineseTraditional"};
// Paired with kLanguages by index, so an entry added to one needs its partner at the same place in
// the other, and the loop bound in LanguageFolder must grow with them.
constexpr const char* kLanguageFolders[11] = {"en", "fr", "de", "it", "es", "pt", "ru", "ja", "ko", "zh-hans",
    "zh-hant"};
}

// ---- Character ----

void CharacterStoreItem::UpdateDescription()
{
    if (!descriptionLocalize)
        return;
    descriptionLocalize->key = covane::StringNew(kDescriptionKey);
    Relocalize(descriptionLocalize.Get());
}

// Once the character can no longer be bought, price keeps its last value. The parent of the
// description, not the description alone, is attached or detached, so whatever else sits under
// that parent goes with it.
void CharacterStoreItem::UpdatePrice()
{
    const bool buyable = ProfileStore::CanBuyMore(itemType, level);
    // No price text, but the price the purchase takes.
    if (buyable)
        price = ProfileStore::GetItemPrice(itemType, level);
    if (descriptionLocalize)
        SetAttached(TransformOf(descriptionLocalize.Get())->get_parent(), GetTransform(), buyable);
}

void CharacterStoreItem::OnActivate(bool selected)
{
    StoreItem::OnActivate(selected);
    UpdateSelectedMarker();
}

// The description is refreshed through the Call form, and the marker last, from what the store
// holds at that moment.
void CharacterStoreItem::NoteSelection()
{
    StoreItem::NoteSelection();
    CallUpdateDescription();
    UpdateSelectedMarker();
}

void CharacterStoreItem::LogPurchase(int32_t remainingCoins)
{
    StoreItem::LogPurchase(remainingCoins);
    LogUnlock(kEventCategory, itemType);
}

// Compares character indexes, not item types: the type table maps this row's type to the index
// that the store saves per profile. Without a live store no character counts as selected.
bool CharacterStoreItem::IsSelectedCharacter()
{
    ProfileStore* store = LiveStore();
    return store != nullptr &&
        store->GetSelectedCharacter(ProfileSelection::GetCurrentProfileId()) == ProfileStore::GetTypeTableValue(itemType);
}

void CharacterStoreItem::UpdateSelectedMarker()
{
    if (selectedMarker)
        SetAttached(TransformOf(selectedMarker.Get()), GetTransform(), IsSelectedCharacter());
}

// Reached from both OnBought and OnCannotBuy, so buying a character selects it, and so does
// tapping one that is already owned. Selecting the current character again returns early and
// avoids a needless save.
void CharacterStoreItem::SelectCharacter()
{
    ProfileStore* store = LiveStore();
    if (store == nullptr || IsSelectedCharacter())
        return;
    const int32_t index = ProfileStore::GetTypeTableValue(itemType);
    // The player character may not exist while the store is open. The choice is still saved below,
    // and the live character is told only when there is one.
    if (Game::IsLive(PlayerCharacter::Instance))
        PlayerCharacter::Instance->characterIndex = index;
    store->SetSelectedCharacter(ProfileSelection::GetCurrentProfileId(), index);
    store->Save();
    // This must follow SetSelectedCharacter, because the marker asks the store who is selected.
    // Only this row's marker is refreshed here; other rows refresh theirs in OnActivate or
    // NoteSelection.
    UpdateSelectedMarker();
}

// ---- Power-up ----

bool PowerupStoreItem::SetLevel(int32_t newLevel, bool force)
{
    if (!StoreItem::SetLevel(newLevel, force))
        return false;
    UpdatePips();
    return true;
}

// One item type takes its icon from a separate atlas; all others use the atlas of the base row.
UIAtlas* PowerupStoreItem::GetAtlas()
{
    return itemType == kSecondAtlasType ? secondAtlas.Get() : atlas.Get();
}

// Pip i, counted from 0, shows when level is above i: at level 3 the first three pips are attached
// and the fourth is not. The top marker needs level 5 and joins the four pips instead of replacing
// them. Each widget is optional, and an unset one is passed over.
void PowerupStoreItem::UpdatePips()
{
    KemraEngine::Ref<UIWidget>* pips[] = {&pip1, &pip2, &pip3, &pip4};
    for (int32_t i = 0; i < 4; ++i)
        if (*pips[i])
            SetAttached(TransformOf(pips[i]->Get()), pipParent.Get(), level > i);
    if (maxMarker)
        SetAttached(TransformOf(maxMarker.Get()), pipParent.Get(), level > 4);
}

// ---- Utility ----

bool UtilityStoreItem::SetLevel(int32_t newLevel, bool force)
{
    if (!StoreItem::SetLevel(newLevel, force))
        return false;
    UpdateCount();
    return true;
}

void UtilityStoreItem::UpdateName()
{
    if (!nameLabel)
        return;
    UILocalize* localize = nameLabel->GetComponent<UILocalize>();
    // The key table must exist before it is indexed below. A type outside the table never reaches
    // ArrayGetObject.
    EnsureTables();
    if (Game::IsLive(localize))
        localize->key = itemType >= 0 && itemType < kTableSize
            ? static_cast<covane::String*>(covane::ArrayGetObject(nameKeys, size_t(itemType)))
            : covane::StringNew("");
}

void UtilityStoreItem::UpdateCount()
{
    // Only the text is capped: a level of 12000 shows 9999, while level keeps the real count for
    // SyncCount to compare.
    if (countLabel)
        countLabel->SetText(covane::StringNew(std::to_string(std::min(level, kMaxShownCount)).c_str()));
}

// Update calls this every frame, so the equality test matters: text is rebuilt only on frames
// where the stored count differs from level. A change goes through CallSetLevel, the same path as
// other level changes, and so also refreshes the label.
void UtilityStoreItem::SyncCount()
{
    ProfileStore* store = LiveStore();
    if (store == nullptr || itemType == kNoItem)
        return;
    const int32_t count = store->GetItemCount(ProfileSelection::GetCurrentProfileId(), itemType);
    if (count != level)
        CallSetLevel(count, false);
}

void UtilityStoreItem::ShowFirstUseHelp()
{
    // Help shows only when the purchase left exactly one unit. The type check also guards the
    // lookup below, where the type is the row index of kHelpKeys: type 1 takes the HelpMegaStart
    // pair.
    if (level != 1 || itemType < 0 || itemType > 2)
        return;
    if (!Game::IsLive(UiHelper::Instance))
    {
        Game::LogDebug("UtilityStoreItem: no dialog for the help");
        return;
    }
    UiHelper::Instance->ShowMessage(ScreenText::Localized(kHelpKeys[itemType][0]),
        ScreenText::Localized(kHelpKeys[itemType][1]), ScreenText::Localized(kHelpButtonKey), nullptr);
}

// ---- Wallpaper ----

covane::String* WallpaperStoreItem::GetDescriptionKey()
{
    return covane::StringNew(ProfileStore::CanBuyMore(itemType, level) ? CharacterStoreItem::kDescriptionKey
                                                                         : kOwnedDescriptionKey);
}

void WallpaperStoreItem::LogPurchase(int32_t remainingCoins)
{
    StoreItem::LogPurchase(remainingCoins);
    LogUnlock(kKindName, itemType);
}

// The folder names are set on the store screen, so with no live screen, or with a field unset, the
// result is an empty string, not null, and the link can still be joined.
covane::String* WallpaperStoreItem::DeviceFolder()
{
    StoreScreen* store = Game::IsLive(StoreScreen::Instance) ? StoreScreen::Instance : nullptr;
    covane::String* phone = store != nullptr && store->phoneFolder != nullptr ? store->phoneFolder : covane::StringNew("");
    covane::String* tablet =
        store != nullptr && store->tabletFolder != nullptr ? store->tabletFolder : covane::StringNew("");
    const int32_t generation = KemraEngine::iOS::Device::get_generation();
    switch (generation)
    {
    case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 9: case 11:
        return phone;
    case 7: case 10: case 12: case 15: case 16:
        return tablet;
    // A generation not listed above is logged and treated as a phone, so a newer device still gets
    // a link.
    default:
        KemraEngine::Debug::LogWarningMessage(
            covane::StringNew(("WallpaperStoreItem: unknown device generation " + std::to_string(generation)).c_str()));
        return phone;
    }
}

// The match is exact and case-sensitive. With no live localization, no current language or a name
// outside the table, the loop finds nothing and the default folder is used.
covane::String* WallpaperStoreItem::LanguageFolder()
{
    Localization* localization = Localization::s_Instance;
    const std::string language = Game::IsLive(localization) && localization->GetCurrentLanguage() != nullptr
        ? covane::StringToUTF8(localization->GetCurrentLanguage())
        : std::string();
    for (int32_t i = 0; i < 11; ++i)
        if (language == kLanguages[i])
            return covane::StringNew(kLanguageFolders[i]);
    return covane::StringNew(kDefaultLanguageFolder);
}

covane::String* WallpaperStoreItem::WallpaperLink()
{
    const int32_t index = itemType - kFirstWallpaperType;
    if (index < 0 || index > 2)
        KemraEngine::Debug::LogWarningMessage(
            covane::StringNew(("WallpaperStoreItem: no wallpaper file for type " + std::to_string(itemType)).c_str()));
    // A type outside the three known ones was logged above and falls back to the first file, which
    // keeps the index inside the table.
    const char* file = kWallpaperFiles[index >= 0 && index <= 2 ? index : 0];
    StoreScreen* store = Game::IsLive(StoreScreen::Instance) ? StoreScreen::Instance : nullptr;
    const std::string base = store != nullptr && store->wallpaperBaseUrl != nullptr
        ? covane::StringToUTF8(store->wallpaperBaseUrl)
        : std::string();
    // For type 23 in German with the device folder "phone", this gives the base followed by
    // phone/de/wallpaper-c.png. No separator is added between the base and the device folder, so a
    // slash needed there must come from the configured values.
    const std::string link = base + covane::StringToUTF8(DeviceFolder()) + kSeparator +
        covane::StringToUTF8(LanguageFolder()) + kSeparator + file;
    return covane::StringNew(link.c_str());
}

// Runs when an owned wallpaper is tapped, through OnCannotBuy. The link is built once, so the
// logged one is the one that was opened.
void WallpaperStoreItem::OpenWallpaperLink()
{
    covane::String* link = WallpaperLink();
    KemraEngine::Application::OpenURL(link);
    AnalyticsTracker::LogButtonEvent(covane::StringNew(kLinkEvent), link);
}

namespace
{
using namespace covane;

// Marks the methods that can be overridden by kind; helpers such as SyncCount and UpdatePips are
// registered without it.
constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
constexpr uint32_t kTypeFlags = kTypePublic | kTypeSerializable;

constexpr FieldDef kCharacterFields[] = {COVANE_FIELD(CharacterStoreItem, selectedMarker, kFieldPublic)};
constexpr MethodDef kCharacterMethods[] = {
    COVANE_METHOD(CharacterStoreItem, KindName, kVirtual),
    COVANE_METHOD(CharacterStoreItem, UpdateDescription, kVirtual),
    COVANE_METHOD(CharacterStoreItem, UpdatePrice, kVirtual),
    COVANE_METHOD(CharacterStoreItem, OnActivate, kVirtual),
    COVANE_METHOD(CharacterStoreItem, NoteSelection, kVirtual),
    COVANE_METHOD(CharacterStoreItem, OnCannotBuy, kVirtual),
    COVANE_METHOD(CharacterStoreItem, OnBought, kVirtual),
    COVANE_METHOD(CharacterStoreItem, LogPurchase, kVirtual),
    COVANE_METHOD(CharacterStoreItem, IsSelectedCharacter, kMethodPublic),
    COVANE_METHOD(CharacterStoreItem, SelectCharacter, kMethodPublic),
};
KEMRA_GAME_CLASS(CharacterStoreItemClass, With(Game::DeclareGameClass("CharacterStoreItem", "StoreItem", kTypeFlags,
    sizeof(CharacterStoreItem)), kCharacterFields, kCharacterMethods))

constexpr FieldDef kPowerupFields[] = {
    COVANE_FIELD(PowerupStoreItem, secondAtlas, kFieldPublic),
    COVANE_FIELD(PowerupStoreItem, pipParent, kFieldPublic),
    COVANE_FIELD(PowerupStoreItem, pip1, kFieldPublic),
    COVANE_FIELD(PowerupStoreItem, pip2, kFieldPublic),
    COVANE_FIELD(PowerupStoreItem, pip3, kFieldPublic),
    COVANE_FIELD(PowerupStoreItem, pip4, kFieldPublic),
    COVANE_FIELD(PowerupStoreItem, maxMarker, kFieldPublic),
};
constexpr MethodDef kPowerupMethods[] = {
    COVANE_METHOD(PowerupStoreItem, KindName, kVirtual),
    COVANE_METHOD(PowerupStoreItem, SetLevel, kVirtual),
    COVANE_METHOD(PowerupStoreItem, GetAtlas, kVirtual),
    COVANE_METHOD(PowerupStoreItem, UpdatePips, kMethodPublic),
};
KEMRA_GAME_CLASS(PowerupStoreItemClass, With(Game::DeclareGameClass("PowerupStoreItem", "StoreItem", kTypeFlags,
    sizeof(PowerupStoreItem)), kPowerupFields, kPowerupMethods))

constexpr FieldDef kUtilityFields[] = {COVANE_FIELD(UtilityStoreItem, countLabel, kFieldPublic)};
constexpr MethodDef kUtilityMethods[] = {
    COVANE_METHOD(UtilityStoreItem, KindName, kVirtual),
    COVANE_METHOD(UtilityStoreItem, SetLevel, kVirtual),
    COVANE_METHOD(UtilityStoreItem, UpdateName, kVirtual),
    COVANE_METHOD(UtilityStoreItem, GetDescriptionKey, kVirtual),
    COVANE_METHOD(UtilityStoreItem, OnBought, kVirtual),
    COVANE_METHOD(UtilityStoreItem, SyncCount, kMethodPublic),
    COVANE_METHOD(UtilityStoreItem, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(UtilityStoreItemClass, With(Game::DeclareGameClass("UtilityStoreItem", "StoreItem", kTypeFlags,
    sizeof(UtilityStoreItem)), kUtilityFields, kUtilityMethods))

constexpr MethodDef kWallpaperMethods[] = {
    COVANE_METHOD(WallpaperStoreItem, KindName, kVirtual),
    COVANE_METHOD(WallpaperStoreItem, OnCannotBuy, kVirtual),
    COVANE_METHOD(WallpaperStoreItem, GetDescriptionKey, kVirtual),
    COVANE_METHOD(WallpaperStoreItem, LogPurchase, kVirtual),
    COVANE_METHOD(WallpaperStoreItem, OpenWallpaperLink, kMethodPublic),
};
// Uses WithMethods because this kind adds no fields of its own to register.
KEMRA_GAME_CLASS(WallpaperStoreItemClass, WithMethods(Game::DeclareGameClass("WallpaperStoreItem", "StoreItem",
    kTypeFlags, sizeof(WallpaperStoreItem)), kWallpaperMethods))
}

#pragma once

#include "Game/Screens/StoreItem.h"

// The store rows of the four item kinds: each overrides the virtual rows of
// StoreItem that its kind changes.

// A character: bought once, then selected; a marker shows the selected one.
struct CharacterStoreItem : StoreItem
{
    static constexpr const char* kScriptTypeName = "CharacterStoreItem";
    static constexpr const char* kKindName = "Character";
    static constexpr const char* kDescriptionKey = "StoreCharacterDescription";
    static constexpr const char* kEventCategory = "Store";
    static constexpr const char* kEventAction = "Unlock";

    KemraEngine::Ref<UIWidget> selectedMarker;

    covane::String* KindName() { return covane::StringNew(kKindName); }
    void UpdateDescription();
    void UpdatePrice();
    void OnActivate(bool selected);
    void NoteSelection();
    void OnCannotBuy() { SelectCharacter(); }
    void OnBought() { SelectCharacter(); }
    void LogPurchase(int32_t remainingCoins);

    bool IsSelectedCharacter();
    void UpdateSelectedMarker();
    void SelectCharacter();
};

// A power-up of five levels: a pip per level and a marker at the top.
struct PowerupStoreItem : StoreItem
{
    static constexpr const char* kScriptTypeName = "PowerupStoreItem";
    static constexpr const char* kKindName = "Powerup";
    static constexpr int32_t kSecondAtlasType = 27;

    KemraEngine::Ref<UIAtlas> secondAtlas;
    KemraEngine::Ref<KemraEngine::Transform> pipParent;
    KemraEngine::Ref<UIWidget> pip1;
    KemraEngine::Ref<UIWidget> pip2;
    KemraEngine::Ref<UIWidget> pip3;
    KemraEngine::Ref<UIWidget> pip4;
    KemraEngine::Ref<UIWidget> maxMarker;

    covane::String* KindName() { return covane::StringNew(kKindName); }
    bool SetLevel(int32_t newLevel, bool force);
    UIAtlas* GetAtlas();
    void UpdatePips();
};

// A consumable: its count, and a help message on the first unit.
struct UtilityStoreItem : StoreItem
{
    static constexpr const char* kScriptTypeName = "UtilityStoreItem";
    static constexpr const char* kKindName = "Utility";
    static constexpr const char* kDescriptionKey = "StoreUtilityDescription";
    static constexpr int32_t kMaxShownCount = 9999;
    static constexpr const char* kHelpButtonKey = "ButtonOk";

    KemraEngine::Ref<UILabel> countLabel;

    covane::String* KindName() { return covane::StringNew(kKindName); }
    bool SetLevel(int32_t newLevel, bool force);
    void UpdateName();
    covane::String* GetDescriptionKey() { return covane::StringNew(kDescriptionKey); }
    void OnBought() { ShowFirstUseHelp(); }

    void UpdateCount();
    // Counts spent in a run reach the row (run every frame).
    void SyncCount();
    void Update() { SyncCount(); }
    void ShowFirstUseHelp();
};

// A wallpaper: bought once, then its download link opens.
struct WallpaperStoreItem : StoreItem
{
    static constexpr const char* kScriptTypeName = "WallpaperStoreItem";
    static constexpr const char* kKindName = "Wallpaper";
    static constexpr const char* kOwnedDescriptionKey = "StoreWallpaperDescription";
    static constexpr const char* kSeparator = "/";
    static constexpr const char* kDefaultLanguageFolder = "en";
    static constexpr const char* kLinkEvent = "WallpaperLink";

    covane::String* KindName() { return covane::StringNew(kKindName); }
    void OnCannotBuy() { OpenWallpaperLink(); }
    covane::String* GetDescriptionKey();
    void LogPurchase(int32_t remainingCoins);

    void OpenWallpaperLink();
    // The link's folder of the device (by its generation) and of the language.
    static covane::String* DeviceFolder();
    static covane::String* LanguageFolder();
    // The whole link of the item.
    covane::String* WallpaperLink();
};

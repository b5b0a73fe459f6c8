#pragma once

#include "Game/UIKit/UICheckbox.h"

struct StoreItemList;
struct UISprite;
struct UIWidget;

// A category of the store: a checkbox of the tabs' radio group; on, it fills
// the list with its groups' items and selects the remembered one; off, it
// remembers the selection and empties the list again. Its badge counts the
// items of the tab the player can buy now.
struct CategoryTab : UICheckbox
{
    static constexpr const char* kScriptTypeName = "CategoryTab";
    static constexpr int32_t kNoItem = 34;
    static constexpr int32_t kBadgeFixedCount = 99;
    static constexpr const char* kBadgeFixedText = "99+";
    static constexpr const char* kLogPrefix = "CategoryTab ";

    // The prefab of a group's rows and their item types (System.Int32[]), in list order.
    struct ItemGroup : covane::Object
    {
        static constexpr const char* kScriptTypeName = "CategoryTab/ItemGroup";

        KemraEngine::Ref<KemraEngine::GameObject> prefab;
        covane::Array* types;
    };

    KemraEngine::Ref<UISprite> tabSprite;
    KemraEngine::Ref<UIWidget> activeMarker;
    covane::String* activeSpriteName;
    covane::String* inactiveSpriteName;
    KemraEngine::Ref<UIWidget> tabLabel;
    KemraEngine::Ref<KemraEngine::GameObject> badge;
    KemraEngine::Ref<StoreItemList> itemList;
    int32_t defaultItemType;
    // List`1<CategoryTab/ItemGroup>
    covane::ListObject* groups;
    int32_t badgeCount;
    int32_t rememberedItemType;

    void Construct();
    void OnActivate(bool on);
    void RefreshBadge() { UpdateBadge(); }
    void UpdateBadge();
    bool ContainsType(covane::Object* item);
    void SetAttached(KemraEngine::Transform* t, bool on);
    // The badge follows the profile every frame (it is written only on a change).
    void Update() { RefreshBadge(); }

    int32_t GroupCount();
    ItemGroup* GroupAt(int32_t index);
};

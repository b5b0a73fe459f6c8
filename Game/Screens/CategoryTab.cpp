/*
 * Runs one tab of a store screen that shares its item list with other tabs. Activating the tab
 * adds its groups' items to the list and restores its last selection; deactivating it notes the
 * selection and takes the items out again. Separately, the tab counts the affordable items across
 * its groups and shows the number on a badge. Marker and badge are detached from the tab while
 * hidden, and their local positions are carried across each change of parent.
 */
#include "Game/Screens/CategoryTab.h"

#include <string>
#include <vector>

#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/StoreItem.h"
#include "Game/Screens/StoreItemList.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UISprite.h"
#include "Game/UIKit/UiTools.h"

namespace
{
constexpr const char* kGroupListClass = "System.Collections.Generic.List`1<CategoryTab/ItemGroup>";

// Copies the elements out of the runtime array. A null array gives an empty vector, so callers can
// loop or count without a test of their own.
std::vector<int32_t> TypesOf(covane::Array* types)
{
    const int32_t* first = types != nullptr ? reinterpret_cast<int32_t*>(covane::ArrayElements(types)) : nullptr;
    return first != nullptr ? std::vector<int32_t>(first, first + covane::ArrayLength(types)) : std::vector<int32_t>();
}
}

// The base part is built first. The remembered type and the badge count are not serialized, so
// these are their starting values: -1 can't equal a count of zero or more, so even a first result
// of 0 gets past the unchanged test in UpdateBadge.
void CategoryTab::Construct()
{
    UICheckbox::Construct();
    defaultItemType = kNoItem;
    badgeCount = -1;
    rememberedItemType = kNoItem;
    groups = covane::ListNew(covane::ClassFromFullName(kGroupListClass));
}

// A missing list counts as empty, which keeps the loops from reaching GroupAt.
int32_t CategoryTab::GroupCount()
{
    return groups != nullptr ? groups->_size : 0;
}

// The index must lie within GroupCount, as the list isn't tested here. The slot itself may hold
// null, so callers check the result.
CategoryTab::ItemGroup* CategoryTab::GroupAt(int32_t index)
{
    return *static_cast<ItemGroup**>(covane::ListElementAddress(groups, index));
}

// Without an item list the tab's look doesn't change either, nor is anything logged.
void CategoryTab::OnActivate(bool on)
{
    if (!itemList)
        return;
    if (on)
    {
        // A group needs a prefab to build its items from; one without is passed over here, though
        // its types are still handed to RemoveItems on deactivation.
        for (int32_t i = 0; i < GroupCount(); ++i)
            if (ItemGroup* group = GroupAt(i); group != nullptr && group->prefab)
                itemList->AddItems(group->types, group->prefab.Get());
        if (tabSprite)
        {
            tabSprite->SetSpriteName(activeSpriteName);
            // The active tab takes depth 1 against 0 for an inactive one.
            tabSprite->SetDepth(1);
        }
        if (activeMarker)
            SetAttached(static_cast<KemraEngine::Transform*>(activeMarker->get_transform()), true);
        if (tabLabel)
            tabLabel->SetColor(Game::MakeColor(1.0f, 1.0f, 1.0f, 1.0f));
        // Applies until a deactivation has remembered something. The selection comes after the
        // groups are added, so that the item is in the list by then.
        if (rememberedItemType == kNoItem)
            rememberedItemType = defaultItemType;
        itemList->SelectItem(rememberedItemType);
    }
    else
    {
        StoreItem* selected = itemList->GetSelectedItem();
        // Read before the items are removed, while the selected one is still there. The list is
        // shared, so a selection outside this tab's groups, or none at all, falls back to the
        // default.
        rememberedItemType = ContainsType(selected) ? selected->GetItemType() : defaultItemType;
        for (int32_t i = 0; i < GroupCount(); ++i)
            if (ItemGroup* group = GroupAt(i); group != nullptr)
                itemList->RemoveItems(group->types);
        if (tabSprite)
        {
            tabSprite->SetSpriteName(inactiveSpriteName);
            tabSprite->SetDepth(0);
        }
        if (activeMarker)
            SetAttached(static_cast<KemraEngine::Transform*>(activeMarker->get_transform()), false);
        if (tabLabel)
            tabLabel->SetColor(Game::MakeColor(0.8f, 0.8f, 0.8f, 1.0f));
    }
    // Runs after either branch, so that it works on the sprite name just set.
    if (tabSprite)
        tabSprite->CallMakePixelPerfect();
    const std::string line = std::string(kLogPrefix) + covane::StringToUTF8(get_gameObject()->get_name()) +
        (on ? " on" : " off");
    Game::LogDebug(line.c_str());
}

// Adds up the affordable items group by group, so groups with 3 and 2 give 5, and a type listed in
// two groups counts in both.
void CategoryTab::UpdateBadge()
{
    if (!badge || !Game::IsLive(ProfileStore::Instance))
        return;
    int32_t sum = 0;
    for (int32_t i = 0; i < GroupCount(); ++i)
    {
        const std::vector<int32_t> types = TypesOf(GroupAt(i) != nullptr ? GroupAt(i)->types : nullptr);
        sum += ProfileStore::Instance->CountAffordableInList(types.data(), static_cast<int32_t>(types.size()));
    }
    // An unchanged sum ends here, which spares the reparenting and the label text.
    if (sum == badgeCount)
        return;
    badgeCount = sum;
    auto* badgeTransform = static_cast<KemraEngine::Transform*>(badge->get_transform());
    // Taken before the parent changes and written back at the end, so the badge keeps the same
    // offset from the tab each time it returns.
    const KemraEngine::Vector3 position = badgeTransform->get_localPosition();
    if (sum <= 0)
    {
        badgeTransform->set_parent(nullptr);
        UiTools::SetActive(badge.Get(), false);
    }
    else
    {
        badgeTransform->set_parent(static_cast<KemraEngine::Transform*>(get_transform()));
        UiTools::SetActive(badge.Get(), true);
        // One particular count shows a fixed text instead of its digits; another, such as 7, shows
        // as "7". The to_string temporary lives until the whole statement ends, so its pointer
        // holds while StringNew reads it.
        if (UILabel* label = badge->GetComponentInChildren<UILabel>(); Game::IsLive(label))
            label->SetText(covane::StringNew(sum == kBadgeFixedCount ? kBadgeFixedText : std::to_string(sum).c_str()));
    }
    badgeTransform->set_localPosition(position);
}

// The cast is unchecked, so the candidate must be a StoreItem or null. Null or a dead item gives
// false, which lets OnActivate pass the selection straight in.
bool CategoryTab::ContainsType(covane::Object* candidate)
{
    auto* item = static_cast<StoreItem*>(candidate);
    if (!Game::IsLive(item))
        return false;
    for (int32_t i = 0; i < GroupCount(); ++i)
        for (int32_t type : TypesOf(GroupAt(i) != nullptr ? GroupAt(i)->types : nullptr))
            if (type == item->GetItemType())
                return true;
    return false;
}

// Keeps the local position numerically the same under either parent: a marker at (10, 0, 0) on the
// tab still reads (10, 0, 0) when detached and lands on the same spot when attached again.
void CategoryTab::SetAttached(KemraEngine::Transform* t, bool on)
{
    const KemraEngine::Vector3 position = t->get_localPosition();
    t->set_parent(on ? static_cast<KemraEngine::Transform*>(get_transform()) : nullptr);
    t->set_localPosition(position);
    UiTools::SetActive(t->get_gameObject(), on);
}

namespace
{
using namespace covane;

// The types row names its runtime type by hand, because the C++ field is a plain array pointer
// that doesn't tell the element type.
constexpr FieldDef kGroupFields[] = {
    COVANE_FIELD(CategoryTab::ItemGroup, prefab, kFieldPublic),
    COVANE_FIELD_TYPED(CategoryTab::ItemGroup, types, "System.Int32[]", kFieldPublic),
};
// This name has to agree with the element type inside kGroupListClass, which Construct uses to
// make the list.
KEMRA_GAME_CLASS(CategoryTabItemGroupClass, WithFields(Game::DeclareGameClass("CategoryTab/ItemGroup",
    "System.Object", kTypePublic | kTypeSerializable, sizeof(CategoryTab::ItemGroup)), kGroupFields))

constexpr FieldDef kFields[] = {
    COVANE_FIELD(CategoryTab, tabSprite, kFieldPublic),
    COVANE_FIELD(CategoryTab, activeMarker, kFieldPublic),
    COVANE_FIELD(CategoryTab, activeSpriteName, kFieldPublic),
    COVANE_FIELD(CategoryTab, inactiveSpriteName, kFieldPublic),
    COVANE_FIELD(CategoryTab, tabLabel, kFieldPublic),
    COVANE_FIELD(CategoryTab, badge, kFieldPublic),
    COVANE_FIELD(CategoryTab, itemList, kFieldPublic),
    COVANE_FIELD(CategoryTab, defaultItemType, kFieldPublic),
    COVANE_FIELD_TYPED(CategoryTab, groups, kGroupListClass, kFieldPublic),
    COVANE_FIELD(CategoryTab, badgeCount, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CategoryTab, rememberedItemType, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &CategoryTab::Construct, kMethodPublic),
    COVANE_METHOD(CategoryTab, OnActivate, kMethodPublic),
    COVANE_METHOD(CategoryTab, RefreshBadge, kMethodPublic),
    COVANE_METHOD(CategoryTab, UpdateBadge, kMethodPublic),
    COVANE_METHOD(CategoryTab, ContainsType, kMethodPublic),
    COVANE_METHOD(CategoryTab, SetAttached, kMethodPublic),
    COVANE_METHOD(CategoryTab, Update, kMethodPrivate),
};
// The runtime base matches the C++ one whose Construct is called first.
KEMRA_GAME_CLASS(CategoryTabClass, With(Game::DeclareGameClass("CategoryTab", "UICheckbox",
    kTypePublic | kTypeSerializable, sizeof(CategoryTab)), kFields, kMethods))
}

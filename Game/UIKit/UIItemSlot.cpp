/*
 * Lets items be picked up, carried on the cursor and put down between slots. The item in hand is
 * the static `carriedItem`, shared by all slots; clicks, drags and drops swap it with a slot's
 * content through `Replace` and then refresh the cursor. The base slot knows nothing of where
 * items live: `GetObservedItem` and `Replace` are abstract script methods, which the equipment and
 * storage slots forward to their owner. `Update` compares the observed item with the one last
 * drawn and redraws on a change. `UIItemStorage` holds a list of items and builds the grid of
 * slots that show it.
 */
#include "Game/UIKit/UIItemSlot.h"

#include <algorithm>
#include <string>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/Equipment.h"
#include "Game/UIKit/Inventory.h"
#include "Game/UIKit/UICamera.h"
#include "Game/UIKit/UICursor.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UISprite.h"
#include "Game/UIKit/UITooltip.h"
#include "Game/UIKit/UiTools.h"
#include "Game/UIKit/UIWidget.h"

using KemraEngine::Vector3;

namespace
{
constexpr const char* kItemList = "System.Collections.Generic.List`1<InventoryGameItem>";

// Finds a method declared on the base slot by name and parameter count. The callers keep the
// result in a static, so each lookup runs once.
const covane::Method* Slot(const char* name, int32_t count)
{
    return Game::FindScriptMethod(UIItemSlot::kScriptTypeName, name, count);
}

void Play(const KemraEngine::Ref<KemraEngine::AudioClip>& clip)
{
    UiTools::PlaySoundOnce(clip.Get());
}

// Returns a reference into the list's own storage, so assigning to it changes the list. Do not
// hold it across an add, which may move the elements.
InventoryGameItem*& ItemAt(InventoryGameItemList* items, int32_t index)
{
    return *static_cast<InventoryGameItem**>(covane::ListElementAddress(items, index));
}

// The tooltip of an item: its name in its quality's colour, its level and
// slot, each stat it brings and the base item's description.
std::string TooltipOf(InventoryGameItem* item, InventoryBaseItem* base)
{
    std::string text = "[" + covane::StringToUTF8(UiTools::EncodeColor(item->GetColor())) + "]" +
        covane::StringToUTF8(item->GetName()) + "[-]\n";
    text += "[AFAFAF]Level " + std::to_string(item->itemLevel) + " " + InventoryBaseItem::SlotName(base->slot);
    InventoryStatList* stats = item->ComputeStats();
    for (int32_t i = 0; i < stats->_size; ++i)
    {
        auto* stat = *static_cast<InventoryStat**>(covane::ListElementAddress(stats, i));
        // Stats that come to zero are left out.
        if (stat->amount == 0)
            continue;
        // A negative number brings its own sign, so only the positive branch adds one: 5 percent
        // prints as "+5%" in green, -3 as "-3" in red.
        text += stat->amount < 0 ? "\n[FF0000]" : "\n[00FF00]+";
        text += std::to_string(stat->amount);
        if (stat->modifier == InventoryStat::Percent)
            text += "%";
        text += std::string(" ") + InventoryStat::GetName(stat->id) + "[-]";
    }
    if (covane::StringLength(base->description) > 0)
        text += "\n[FF9900]" + covane::StringToUTF8(base->description);
    return text;
}
}

InventoryGameItem* UIItemSlot::carriedItem = nullptr;

// Dispatches through the script runtime rather than C++, so the override of the object's actual
// class runs, including one written in script.
InventoryGameItem* UIItemSlot::CallGetObservedItem()
{
    static const covane::Method* declared = Slot("GetObservedItem", 0);
    return static_cast<InventoryGameItem*>(Game::CallVirtual(this, declared, nullptr));
}

InventoryGameItem* UIItemSlot::CallReplace(InventoryGameItem* replacement)
{
    static const covane::Method* declared = Slot("Replace", 1);
    void* args[] = {replacement};
    return static_cast<InventoryGameItem*>(Game::CallVirtual(this, declared, args));
}

// Call after each change of `carriedItem`; nothing else here keeps the cursor in step. An item
// without a base item clears the cursor just as an empty hand does.
void UIItemSlot::UpdateCursor()
{
    InventoryBaseItem* base = carriedItem != nullptr ? carriedItem->GetBaseItem() : nullptr;
    if (base != nullptr)
        UICursor::Set(base->iconAtlas.Get(), base->iconSprite);
    else
        UICursor::Clear();
}

void UIItemSlot::Update()
{
    InventoryGameItem* observed = CallGetObservedItem();
    // Compares references: the widgets are redrawn when a different item appears, not when the
    // same item's name or colour changes.
    if (observed == item)
        return;
    item = observed;
    InventoryBaseItem* base = observed != nullptr ? observed->GetBaseItem() : nullptr;
    if (Game::IsLive(label))
    {
        // Saves the label's own text before an item name first overwrites it, so it can be put
        // back when the slot empties.
        if (covane::StringLength(text) == 0)
            text = label->GetText();
        label->SetText(observed != nullptr ? observed->GetName() : text);
    }
    if (Game::IsLive(icon))
    {
        // An item lacking a base item or a live atlas hides the icon, though its name and colour
        // are still shown.
        const bool shown = base != nullptr && Game::IsLive(base->iconAtlas);
        if (shown)
        {
            icon->SetAtlas(base->iconAtlas.Get());
            icon->SetSpriteName(base->iconSprite);
            icon->MakePixelPerfect();
        }
        icon->set_enabled(shown);
    }
    if (Game::IsLive(background))
        background->SetColor(observed != nullptr ? observed->GetColor() : Game::MakeColor(1.0f, 1.0f, 1.0f, 1.0f));
}

// Offers the carried item to the slot and carries whatever comes back. An empty slot returns null
// and plays `placeSound`; a slot holding another item returns that one, which is now in hand, with
// `grabSound`. Getting the same item back means the slot refused it, so `errorSound` plays and
// nothing has moved.
void UIItemSlot::Drop()
{
    InventoryGameItem* back = CallReplace(carriedItem);
    if (back == carriedItem)
        Play(errorSound);
    else
        Play(back != nullptr ? grabSound : placeSound);
    carriedItem = back;
    UpdateCursor();
}

void UIItemSlot::OnClick()
{
    if (carriedItem != nullptr)
    {
        Drop();
        return;
    }
    // An empty slot is left alone, so clicking it with an empty hand plays no sound.
    if (CallGetObservedItem() == nullptr)
        return;
    carriedItem = CallReplace(nullptr);
    if (carriedItem != nullptr)
        Play(grabSound);
    UpdateCursor();
}

void UIItemSlot::OnDrag(KemraEngine::Vector2)
{
    // Drag events keep coming while the pointer moves; once the first has picked the item up, the
    // rest stop here.
    if (carriedItem != nullptr || CallGetObservedItem() == nullptr)
        return;
    if (UICamera::currentTouch != nullptr)
        UICamera::currentTouch->clickNotification = UICamera::BasedOnDelta;
    carriedItem = CallReplace(nullptr);
    Play(grabSound);
    UpdateCursor();
}

// The dropped object is ignored, because what is being carried is already in `carriedItem`.
void UIItemSlot::OnDrop(KemraEngine::GameObject*)
{
    Drop();
}

void UIItemSlot::OnTooltip(bool show)
{
    // Uses the item `Update` last drew, so the tooltip matches what the slot shows. Hiding, an
    // empty slot and a missing base item all send a null text.
    InventoryBaseItem* base = show && item != nullptr ? item->GetBaseItem() : nullptr;
    if (base == nullptr)
    {
        UITooltip::ShowText(nullptr);
        return;
    }
    UITooltip::ShowText(covane::StringNew(TooltipOf(item, base).c_str()));
}

InventoryGameItem* UIEquipmentSlot::GetObservedItem()
{
    return Game::IsLive(equipment) ? equipment->GetItem(slot) : nullptr;
}

// With no equipment the replacement is handed straight back. `Drop` reads that as a refusal, so
// the carried item stays in hand instead of being lost.
InventoryGameItem* UIEquipmentSlot::Replace(InventoryGameItem* replacement)
{
    return Game::IsLive(equipment) ? equipment->Replace(slot, replacement) : replacement;
}

InventoryGameItem* UIStorageSlot::GetObservedItem()
{
    return Game::IsLive(storage) ? storage->GetItem(slot) : nullptr;
}

// Follows the same rule as the equipment slot: no storage means the item is returned to the
// caller.
InventoryGameItem* UIStorageSlot::Replace(InventoryGameItem* replacement)
{
    return Game::IsLive(storage) ? storage->Replace(slot, replacement) : replacement;
}

// The defaults allow 16 cells in a 4 by 4 grid but only 8 items, so `Start` builds two full rows.
void UIItemStorage::Construct()
{
    maxItemCount = 8;
    maxRows = 4;
    maxColumns = 4;
    spacing = 128;
    padding = 10;
    items = static_cast<InventoryGameItemList*>(covane::ListNew(covane::ClassFromFullName(kItemList)));
}

// Builds the cells row by row until the grid or `maxItemCount` runs out. Without a template no
// cells appear, but the item list still works.
void UIItemStorage::Start()
{
    if (!Game::IsLive(cellTemplate))
        return;
    const float pad = static_cast<float>(padding), step = static_cast<float>(spacing);
    Vector3 extent(0.0f, 0.0f, 0.0f);
    int32_t count = 0;
    for (int32_t y = 0; y < maxRows && count < maxItemCount; ++y)
        for (int32_t x = 0; x < maxColumns && count < maxItemCount; ++x)
        {
            KemraEngine::GameObject* cell = UiTools::AddChildOf(get_gameObject(), cellTemplate.Get());
            // Places the cell's centre, with y running downwards as negative values. With the
            // defaults, column 1 of row 0 lands at x = 10 + 1.5 * 128 = 202 and y = -10 - 64 =
            // -74.
            static_cast<KemraEngine::Transform*>(cell->get_transform())
                ->set_localPosition(Vector3(pad + (static_cast<float>(x) + 0.5f) * step,
                    -pad - (static_cast<float>(y) + 0.5f) * step, 0.0f));
            if (auto* slot = cell->GetComponent<UIStorageSlot>(); Game::IsLive(slot))
            {
                slot->storage = this;
                // The running count doubles as the list index: with four columns, column 2 of row
                // 1 is slot 6.
                slot->slot = count;
            }
            // Grows to enclose the cells actually made, with padding on both sides. Two full
            // default rows give 20 + 512 = 532 wide and -(20 + 256) = -276 high, which is why the
            // height uses `min` and is negated for the scale below.
            extent.x = std::max(extent.x, 2.0f * pad + static_cast<float>(x + 1) * step);
            extent.y = std::min(extent.y, -2.0f * pad - static_cast<float>(y + 1) * step);
            ++count;
        }
    if (Game::IsLive(background))
        static_cast<KemraEngine::Transform*>(background->get_transform())
            ->set_localScale(Vector3(extent.x, -extent.y, 0.0f));
}

// Pads the list with nulls up to `maxItemCount`, so every slot index has an element. It never
// shortens a list that is already longer.
InventoryGameItemList* UIItemStorage::GetItems()
{
    while (items->_size < maxItemCount)
    {
        InventoryGameItem* none = nullptr;
        covane::ListAdd(items, &none);
    }
    return items;
}

// Reads without padding: an index past the stored items gives null, the same as an empty slot.
InventoryGameItem* UIItemStorage::GetItem(int32_t index)
{
    return index >= 0 && index < items->_size ? ItemAt(items, index) : nullptr;
}

InventoryGameItem* UIItemStorage::Replace(int32_t index, InventoryGameItem* replacement)
{
    // An index outside the storage returns the replacement, which callers treat as a refusal.
    if (index < 0 || index >= maxItemCount)
        return replacement;
    // Must come before the element is addressed: it makes the index exist and does any growing
    // first. Storing at 5 in a new default storage pads it to 8 nulls, writes element 5 and
    // returns null.
    GetItems();
    InventoryGameItem* previous = ItemAt(items, index);
    ItemAt(items, index) = replacement;
    return previous;
}

namespace
{
using namespace covane;

constexpr uint32_t kSlot = kMethodPublic | kMethodVirtual | kMethodAbstract;
constexpr uint32_t kOverride = kMethodPublic | kMethodVirtual;
const char* const kItemParam[] = {"InventoryGameItem"};

constexpr FieldDef kSlotFields[] = {
    COVANE_STATIC_FIELD(UIItemSlot, carriedItem, kFieldPrivate),
    COVANE_FIELD(UIItemSlot, icon, kFieldPublic),
    COVANE_FIELD(UIItemSlot, background, kFieldPublic),
    COVANE_FIELD(UIItemSlot, label, kFieldPublic),
    COVANE_FIELD(UIItemSlot, grabSound, kFieldPublic),
    COVANE_FIELD(UIItemSlot, placeSound, kFieldPublic),
    COVANE_FIELD(UIItemSlot, errorSound, kFieldPublic),
    COVANE_FIELD(UIItemSlot, item, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIItemSlot, text, kFieldPrivate | kFieldNotSerialized),
};
// The two abstract entries carry no function. Their names and parameter counts must match what
// `CallGetObservedItem` and `CallReplace` look up.
constexpr MethodDef kSlotMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIItemSlot::Construct, kMethodPublic),
    MethodDef{"GetObservedItem", "InventoryGameItem", nullptr, 0, kSlot, nullptr, nullptr},
    MethodDef{"Replace", "InventoryGameItem", kItemParam, 1, kSlot, nullptr, nullptr},
    COVANE_METHOD(UIItemSlot, Update, kMethodPrivate),
    COVANE_METHOD(UIItemSlot, OnClick, kMethodPrivate),
    COVANE_METHOD(UIItemSlot, OnDrag, kMethodPrivate),
    COVANE_METHOD(UIItemSlot, OnDrop, kMethodPrivate),
    COVANE_METHOD(UIItemSlot, OnTooltip, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIItemSlotClass, With(Game::DeclareGameClass("UIItemSlot", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable | kTypeAbstract, sizeof(UIItemSlot)), kSlotFields, kSlotMethods))

constexpr FieldDef kEquipmentSlotFields[] = {
    COVANE_FIELD(UIEquipmentSlot, equipment, kFieldPublic),
    COVANE_FIELD(UIEquipmentSlot, slot, kFieldPublic),
};
// Virtual but not abstract, under the same names as the base entries, so the runtime's virtual
// call lands here.
constexpr MethodDef kEquipmentSlotMethods[] = {
    COVANE_METHOD(UIEquipmentSlot, GetObservedItem, kOverride),
    COVANE_METHOD(UIEquipmentSlot, Replace, kOverride),
};
KEMRA_GAME_CLASS(UIEquipmentSlotClass, With(Game::DeclareGameClass("UIEquipmentSlot", "UIItemSlot",
    kTypePublic | kTypeSerializable, sizeof(UIEquipmentSlot)), kEquipmentSlotFields, kEquipmentSlotMethods))

constexpr FieldDef kStorageSlotFields[] = {
    COVANE_FIELD(UIStorageSlot, storage, kFieldPublic),
    COVANE_FIELD(UIStorageSlot, slot, kFieldPublic),
};
constexpr MethodDef kStorageSlotMethods[] = {
    COVANE_METHOD(UIStorageSlot, GetObservedItem, kOverride),
    COVANE_METHOD(UIStorageSlot, Replace, kOverride),
};
KEMRA_GAME_CLASS(UIStorageSlotClass, With(Game::DeclareGameClass("UIStorageSlot", "UIItemSlot",
    kTypePublic | kTypeSerializable, sizeof(UIStorageSlot)), kStorageSlotFields, kStorageSlotMethods))

constexpr FieldDef kStorageFields[] = {
    COVANE_FIELD(UIItemStorage, maxItemCount, kFieldPublic),
    COVANE_FIELD(UIItemStorage, maxRows, kFieldPublic),
    COVANE_FIELD(UIItemStorage, maxColumns, kFieldPublic),
    // "template" is a C++ keyword: the member has another name.
    FieldDef{"template", "KemraEngine.GameObject", detail::BoxedOffset<UIItemStorage>(offsetof(UIItemStorage, cellTemplate)),
        kFieldPublic, nullptr, nullptr},
    COVANE_FIELD(UIItemStorage, background, kFieldPublic),
    COVANE_FIELD(UIItemStorage, spacing, kFieldPublic),
    COVANE_FIELD(UIItemStorage, padding, kFieldPublic),
    COVANE_FIELD_TYPED(UIItemStorage, items, kItemList, kFieldPublic),
};
constexpr MethodDef kStorageMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIItemStorage::Construct, kMethodPublic),
    COVANE_METHOD(UIItemStorage, Start, kMethodPrivate),
    COVANE_METHOD_NAMED("get_items", &UIItemStorage::GetItems, kMethodPublic),
    COVANE_METHOD(UIItemStorage, GetItem, kMethodPublic),
    COVANE_METHOD(UIItemStorage, Replace, kMethodPublic),
};
KEMRA_GAME_CLASS(UIItemStorageClass, With(Game::DeclareGameClass("UIItemStorage", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIItemStorage)), kStorageFields, kStorageMethods))
}

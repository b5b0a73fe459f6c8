/*
 * Shows one objective level at a time as a list with a row of slots, either for browsing or at a
 * run's end. Open picks the mode and level, and OpenRoutine slides the screen in. Browsing runs
 * RefreshRoutine, which builds the list and fills the slots; a run's end runs FillRoutine, which
 * presents the ids in pendingIds one by one. CloseWith goes back, moves on to the next level with
 * pending ids or hands over to the results screen. LayoutList has to follow a change of slots,
 * since the number of filled slots decides which panel holds the list.
 */
#include "Game/Screens/ObjectivesScreen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/ConfigTable.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/ObjectiveLevel.h"
#include "Game/Screens/ObjectiveListItem.h"
#include "Game/Services/AnalyticsTracker.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/TweenColor.h"
#include "Game/UIKit/TweenPosition.h"
#include "Game/UIKit/TweenScale.h"
#include "Game/UIKit/UIDragPanelContents.h"
#include "Game/UIKit/UIDraggablePanel.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UILocalize.h"
#include "Game/UIKit/UITweener.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/Resources.h"
#include "ScriptAPI/core/Time.h"
#include "ScriptAPI/rendering/Camera.h"

ObjectivesScreen* ObjectivesScreen::Instance = nullptr;
// Used twice: CoinRoutine counts this amount up on the label, and CloseWith credits it to the
// profile. Changing it between the two would make the shown and stored coins differ.
int32_t ObjectivesScreen::levelReward = 1000;

namespace
{
using KemraEngine::Color;
using KemraEngine::Vector3;

constexpr int32_t kProfile = 1;
constexpr float kMet = 100.0f;
constexpr const char* kFillRoutine = "FillRoutine";
constexpr const char* kRefreshRoutine = "RefreshRoutine";
constexpr const char* kBadgeRoutine = "BadgeRoutine";
constexpr const char* kSlotRoutine = "SlotRoutine";
constexpr const char* kCoinRoutine = "CoinRoutine";
// The routines CloseWith stops at a run's end. They are started and stopped by string, so a name
// here must match its entry in kMethods, and a new named routine has to be added here to be
// stopped as well.
constexpr const char* kNamedRoutines[] = {kFillRoutine, kRefreshRoutine, kBadgeRoutine, kSlotRoutine, kCoinRoutine};
// Outlasts the 2-second coin count and the 1.5-second fade-out that follow it in FillRoutine, so
// the label is still scaling while it disappears.
constexpr float kRewardTweenSeconds = 4.0f;

// The cast is unchecked: the caller has to name the class the array really holds.
template<class T>
T* At(covane::Array* array, size_t index)
{
    return static_cast<T*>(covane::ArrayGetObject(array, index));
}

using Game::LiveOrRaise;

int32_t IntAt(covane::ListObject* list, int32_t index)
{
    return *static_cast<int32_t*>(covane::ListElementAddress(list, index));
}

// Points into the level's current array, which ResizeIds replaces. The loops here ask for it again
// on each pass instead of keeping the pointer across a wait.
const int32_t* Ids(ObjectiveLevel* level)
{
    return reinterpret_cast<const int32_t*>(covane::ArrayElements(level->GetIds()));
}

size_t IdCount(ObjectiveLevel* level)
{
    return covane::ArrayLength(level->GetIds());
}

std::string NameOf(KemraEngine::Object* object)
{
    covane::String* name = object->get_name();
    return name != nullptr ? covane::StringToUTF8(name) : std::string();
}

// ---- The slot elements, through their script operations ----
covane::Object* CallSlot(KemraEngine::MonoBehaviour* slot, const char* name, int32_t paramCount, void** args)
{
    // Slots can be of different script classes, so the operation is looked up by name and
    // parameter count on the slot's own class. An object argument is passed as its pointer, a
    // value as the address of the value; compare FillSlot with SetSlotFlag.
    const covane::Method* method = covane::ClassGetMethod(LiveOrRaise(slot)->m_Class, name, paramCount);
    if (method == nullptr)
        covane::RaiseNew("System", "MissingMethodException", name);
    return Game::CallVirtual(slot, method, args);
}

// What a slot's fill and show take: the level, or the level's component of
// the parameter's class when the slot asks for something else than a level.
covane::Object* LevelArgumentFor(KemraEngine::MonoBehaviour* slot, const char* name, ObjectiveLevel* level)
{
    const covane::Method* method = covane::ClassGetMethod(slot->m_Class, name, 1);
    // Without such a method the level is returned as it is, and the CallSlot that follows raises
    // the missing-method error.
    if (method == nullptr)
        return level;
    covane::Class* wanted = covane::TypeGetClassOrElementClass(method->params[0]);
    if (wanted == nullptr || covane::ClassIsSubclassOf(level->m_Class, wanted))
        return level;
    return level->get_gameObject()->GetComponent(KemraEngine::TypeOfName(wanted->fullName.c_str()));
}

void ResetSlot(KemraEngine::MonoBehaviour* slot)
{
    CallSlot(slot, "Reset", 0, nullptr);
}

void EmptySlot(KemraEngine::MonoBehaviour* slot)
{
    CallSlot(slot, "Clear", 0, nullptr);
}

void FillSlot(KemraEngine::MonoBehaviour* slot, ObjectiveLevel* level)
{
    void* args[] = {LevelArgumentFor(slot, "Load", level)};
    CallSlot(slot, "Load", 1, args);
}

void SetSlotFlag(KemraEngine::MonoBehaviour* slot, bool flag)
{
    void* args[] = {&flag};
    CallSlot(slot, "SetFlag", 1, args);
}

bool SlotFilled(KemraEngine::MonoBehaviour* slot)
{
    covane::Object* boxed = CallSlot(slot, "HasContent", 0, nullptr);
    if (boxed != nullptr && *static_cast<bool*>(covane::UnboxValue(boxed)))
        return true;
    // A slot without content still counts as filled while its bool field "flag" is set. A slot
    // class without that field is judged by HasContent alone.
    covane::Field* flag = covane::ClassGetFieldByName(slot->m_Class, "flag");
    return flag != nullptr && *reinterpret_cast<bool*>(reinterpret_cast<char*>(slot) + flag->offset);
}

// The slot's show sequence as an enumerator of any script class: a
// sequence that is enumerable is asked for its enumerator first.
covane::Object* SlotShow(KemraEngine::MonoBehaviour* slot, ObjectiveLevel* level)
{
    void* args[] = {LevelArgumentFor(slot, "ShowRoutine", level)};
    covane::Object* show = CallSlot(slot, "ShowRoutine", 1, args);
    if (show == nullptr)
        return nullptr;
    // A result without GetEnumerator is taken to be the enumerator itself.
    const covane::Method* enumerate = covane::ClassGetMethod(show->m_Class, "GetEnumerator", 0);
    return enumerate != nullptr ? Game::CallVirtual(show, enumerate, nullptr) : show;
}

// One step of a script enumerator through its class's MoveNext and Current.
bool StepEnumerator(covane::Object* enumerator)
{
    bool moved = false;
    KemraEngine::SetupCoroutine::InvokeMoveNext(reinterpret_cast<KemraEngine::EnumeratorReference*>(enumerator), &moved);
    return moved;
}

covane::Object* EnumeratorCurrent(covane::Object* enumerator)
{
    const covane::Method* current = covane::ClassGetMethod(enumerator->m_Class, "get_Current", 0);
    if (current == nullptr)
        covane::RaiseNew("System", "MissingMethodException", "get_Current");
    return Game::CallVirtual(enumerator, current, nullptr);
}

void SetEnabled(KemraEngine::Behaviour* behaviour, bool enabled)
{
    if (Game::IsLive(behaviour))
        behaviour->set_enabled(enabled);
}

Vector3 Scaled(Vector3 v, float factor)
{
    return Vector3(v.x * factor, v.y * factor, v.z * factor);
}

// Moves a list item under another panel's content: its widgets leave the
// old panel's draw calls for the new one's.
void MoveItem(ObjectiveListItem* item, KemraEngine::Transform* content, UIDraggablePanel* drag)
{
    // The drag target, the parent and the widgets must move together. CheckParent comes after the
    // new parent is set, since it has to see the new panel above the widget; the search includes
    // inactive children, so hidden widgets follow too.
    if (item->dragContents)
        item->dragContents->targetPanel = drag;
    static_cast<KemraEngine::Transform*>(item->get_transform())->set_parent(content);
    covane::Array* widgets = item->GetComponentsInChildren<UIWidget>(true);
    for (size_t i = 0; i < covane::ArrayLength(widgets); ++i)
        At<UIWidget>(widgets, i)->CheckParent();
}

covane::String* FormatNumber(const char* prefix, int32_t value)
{
    // The buffer holds 63 characters and the end mark; a longer prefix is cut and can push the
    // number out.
    char text[64];
    std::snprintf(text, sizeof(text), "%s%d", prefix, value);
    return covane::StringNew(text);
}
}

// ---- Screen-base slots ----

void ObjectivesScreen::Awake()
{
    ScreenBase::Awake();
    // When this reaches Hide, itemParent is not set yet, so ClearItems destroys nothing and the
    // items placed in the scene survive for SetupItems. Calling it after SetupItems would remove
    // them.
    CallHide();
    Instance = this;
    SetupItems();
    SetEnabled(currentPanel.Get(), true);
    if (badgeWidget)
    {
        // Remembers the badge's resting look before a routine animates it. The scale is taken from
        // the badge's parent, because BadgeRoutine scales the parent; ResetSlotsAndBadge puts both
        // values back.
        badgeColour = badgeWidget->GetColor();
        auto* parent = static_cast<KemraEngine::Transform*>(badgeWidget->get_transform())->get_parent();
        if (parent != nullptr)
            badgeScale = parent->get_localScale();
    }
}

void ObjectivesScreen::Hide()
{
    ScreenBase::Hide();
    // Turns off the drag panels below a list panel as well as the panel itself; panels that are
    // gone are skipped.
    auto quiet = [](UIPanel* listPanel) {
        if (!Game::IsLive(listPanel))
            return;
        covane::Array* drags = listPanel->GetComponentsInChildren<UIDraggablePanel>(true);
        for (size_t i = 0; i < covane::ArrayLength(drags); ++i)
            At<UIDraggablePanel>(drags, i)->set_enabled(false);
        listPanel->set_enabled(false);
    };
    for (covane::Array* panels : {runEndPanels, browsePanels})
        for (size_t i = 0; i < covane::ArrayLength(panels); ++i)
            quiet(At<UIPanel>(panels, i));
    quiet(completedPanel.Get());
    ClearItems();
    SetEnabled(completedPanel.Get(), false);
}

void ObjectivesScreen::OpenFrom(ScreenBase* from)
{
    ScreenBase::OpenFrom(from);
    CallShow();
    WriteLevelTitle();
    // Started directly and not by name, so StopNamedRoutines does not reach it.
    Game::StartCoroutine(this, OpenRoutine());
}

// ---- Operations ----

void ObjectivesScreen::Open(bool runEndFlag, bool fromRun)
{
    ++opens;
    runEnd = runEndFlag;
    SetRewardShown(false);
    ProfileStore* store = ProfileStore::Instance;
    // A snapshot for display: CoinRoutine counts up from it. It is read again at each opening,
    // after CloseWith has credited the previous level's reward.
    coins = Game::IsLive(store) ? store->GetCoins(kProfile) : 0;
    if (!runEnd)
        AnalyticsTracker::LogButtonEvent(covane::StringNew(kScreenEvent), covane::StringNew(""));
    else
    {
        // True for the first level of a run's end. CloseWith reopens the screen with false for the
        // later levels, which keeps levelIndex and pendingIds as they are.
        if (fromRun)
        {
            levelIndex = 0;
            // This is the run controller's own list, not a copy, so the stored ids added below end
            // up in that list too. Duplicates do no harm to the presentation: FillRoutine walks
            // the level's ids and asks whether each is pending.
            pendingIds = LiveOrRaise(RunController::Instance)->reachedObjectives;
            if (pendingIds == nullptr)
                Game::RaiseNullReference();
            covane::ListObject* stored = LiveOrRaise(store)->runObjectives;
            for (int32_t i = 0; stored != nullptr && i < stored->_size; ++i)
            {
                const int32_t id = IntAt(stored, i);
                covane::ListAdd(pendingIds, &id);
            }
        }
        if (pendingIds == nullptr || pendingIds->_size == 0)
        {
            // With nothing to present, CloseWith finds no pending ids, pays no reward and goes on
            // to the results screen.
            CloseWith(fromRun);
            return;
        }
        const int32_t count = static_cast<int32_t>(covane::ArrayLength(levels));
        // Passes over levels without pending ids: if just the third level has one, the index goes
        // from 0 to 2. The bound is tested first because LevelHasPending raises when the index
        // names no level.
        while (levelIndex < count && !LevelHasPending())
            ++levelIndex;
        if (levelIndex >= count)
        {
            CloseWith(fromRun);
            return;
        }
    }
    LayoutList();
    // The screen is already up from the previous level, so the slide-in is left out: the old items
    // go, and filling starts at once.
    if (runEnd && !fromRun)
    {
        ClearItems();
        LayoutList();
        StartCoroutineNamedNoValue(covane::StringNew(kFillRoutine));
        return;
    }
    CallOpen();
}

void ObjectivesScreen::OpenFromMenu()
{
    // Reset here because Open goes back to the first level just for a fresh run's end.
    levelIndex = 0;
    Open(false, false);
    UpdateArrows();
}

void ObjectivesScreen::PrevLevel()
{
    if (levelIndex <= 0)
        return;
    --levelIndex;
    // The old level's items are destroyed before the layout, so that they are not carried over to
    // the panel chosen for the new level.
    ClearItems();
    LayoutList();
    RestartNamed(kRefreshRoutine);
}

void ObjectivesScreen::NextLevel()
{
    // The length is made signed before 1 is subtracted. With no levels the test reads 0 >= -1 and
    // returns; unsigned, the subtraction would wrap to a huge number.
    if (levelIndex >= static_cast<int32_t>(covane::ArrayLength(levels)) - 1)
        return;
    ++levelIndex;
    ClearItems();
    LayoutList();
    RestartNamed(kRefreshRoutine);
}

void ObjectivesScreen::BackKey()
{
    // The key does nothing at a run's end, so it cannot cut the presentation short.
    if (!runEnd)
        CloseWith(false);
}

void ObjectivesScreen::LayoutAndDisable()
{
    LayoutList();
    SetRewardShown(false);
}

void ObjectivesScreen::AdvanceLevelNumber()
{
    // Counted apart from levelIndex: PrevLevel and NextLevel do not change the number in the
    // title.
    ++levelNumber;
    WriteLevelTitle();
}

covane::String* ObjectivesScreen::LevelSpriteFor(int32_t objectiveId)
{
    // The first level containing the id decides. An id found in no level is logged and gets the
    // first level's sprite.
    for (size_t i = 0; i < covane::ArrayLength(levels); ++i)
        if (At<ObjectiveLevel>(levels, i)->ContainsId(objectiveId))
            return At<ObjectiveLevel>(levels, i)->openSpriteName;
    char text[96];
    std::snprintf(text, sizeof(text), "ObjectivesScreen: the objective %d is in no level", objectiveId);
    KemraEngine::Debug::LogWarningMessage(covane::StringNew(text));
    return LiveOrRaise(At<ObjectiveLevel>(levels, 0))->openSpriteName;
}

// ---- The list ----

void ObjectivesScreen::ChoosePanel()
{
    SetEnabled(currentPanel.Get(), false);
    ObjectiveLevel* level = CurrentLevel();
    UIPanel* chosen = nullptr;
    if (level != nullptr && level->completed)
        chosen = completedPanel.Get();
    else
    {
        // The number of filled slots is the index of the panel, so an open level needs one panel
        // more than it has slots: three slots can give 0, 1, 2 or 3 filled and need four panels. A
        // shorter array raises the index error below.
        int32_t filled = 0;
        for (size_t i = 0; i < covane::ArrayLength(slots); ++i)
            if (Game::IsLive(At<KemraEngine::MonoBehaviour>(slots, i)) && SlotFilled(At<KemraEngine::MonoBehaviour>(slots, i)))
                ++filled;
        covane::Array* panels = runEnd ? runEndPanels : browsePanels;
        if (panels == nullptr)
            Game::RaiseNullReference();
        if (static_cast<size_t>(filled) >= covane::ArrayLength(panels))
            covane::RaiseNew("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
        chosen = At<UIPanel>(panels, static_cast<size_t>(filled));
    }
    currentPanel = LiveOrRaise(chosen);
    currentPanelDrag = chosen->GetComponent<UIDraggablePanel>();
    // Dragging starts switched off on a newly chosen panel; FillRoutine enables it once its items
    // are in place.
    SetEnabled(currentPanelDrag.Get(), false);
    auto* panelTransform = static_cast<KemraEngine::Transform*>(chosen->get_transform());
    // The panel's first child carries the items. A panel without children leaves itemParent where
    // it was.
    if (panelTransform->get_childCount() > 0)
        itemParent = panelTransform->GetChild(0);
    chosen->set_enabled(true);
    chosen->RestoreOffset();
}

covane::ListObject* ObjectivesScreen::SortedItems()
{
    covane::ListObject* items = covane::ListNew(covane::ClassFromFullName("System.Collections.Generic.List`1<ObjectiveListItem>"));
    if (!itemParent)
        return items;
    std::vector<std::pair<std::string, ObjectiveListItem*>> found;
    for (int32_t i = 0; i < itemParent->get_childCount(); ++i)
    {
        ObjectiveListItem* item = itemParent->GetChild(i)->GetComponent<ObjectiveListItem>();
        if (Game::IsLive(item))
            found.emplace_back(NameOf(item->get_gameObject()), item);
    }
    // Names compare as text, not as numbers: "10" sorts before "9". The leading numbers therefore
    // need the same digit count to keep their order. Equal names stay in child order.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& entry : found)
        covane::ListAdd(items, &entry.second);
    return items;
}

void ObjectivesScreen::LayoutList()
{
    // The items are collected before ChoosePanel, which can point itemParent at another panel.
    // Collected afterwards, the items still under the old panel would be missed.
    covane::ListObject* items = SortedItems();
    UIPanel* before = currentPanel.Get();
    ChoosePanel();
    for (int32_t i = 0; i < items->_size; ++i)
    {
        auto* item = *static_cast<ObjectiveListItem**>(covane::ListElementAddress(items, i));
        auto* itemTransform = static_cast<KemraEngine::Transform*>(item->get_transform());
        // Reparenting is needed just when the panel changed; positions are set in both cases. Item
        // 0 sits at kFirstItemY and item 2 two spacings below it.
        if (currentPanel.Get() != before)
            MoveItem(item, itemParent.Get(), currentPanelDrag.Get());
        itemTransform->set_localPosition(Vector3(0.0f, kFirstItemY - kItemSpacing * static_cast<float>(i), 0.0f));
    }
    // The old panel has lost its widgets and is refreshed to drop them.
    if (currentPanel.Get() != before && Game::IsLive(before))
        before->Refresh();
}

void ObjectivesScreen::SetupItems()
{
    if (covane::ArrayLength(browsePanels) == 0 || !Game::IsLive(At<UIPanel>(browsePanels, 0)))
        return;
    // Items placed in the scene are expected under the first browse panel. Pointing itemParent
    // there first lets SortedItems find them before ChoosePanel picks the panel they move to.
    auto* first = static_cast<KemraEngine::Transform*>(At<UIPanel>(browsePanels, 0)->get_transform());
    if (first->get_childCount() > 0)
        itemParent = first->GetChild(0);
    covane::ListObject* items = SortedItems();
    ChoosePanel();
    for (int32_t i = 0; i < items->_size; ++i)
    {
        MoveItem(*static_cast<ObjectiveListItem**>(covane::ListElementAddress(items, i)), itemParent.Get(),
            currentPanelDrag.Get());
    }
    At<UIPanel>(browsePanels, 0)->Refresh();
}

void ObjectivesScreen::ClearItems()
{
    if (itemParent)
    {
        // The children are gathered first, because detaching empties the list that GetChild
        // indexes. Detaching before destroying leaves itemParent empty for the items built next.
        std::vector<KemraEngine::GameObject*> children;
        for (int32_t i = 0; i < itemParent->get_childCount(); ++i)
            children.push_back(itemParent->GetChild(i)->get_gameObject());
        itemParent->DetachChildren();
        for (KemraEngine::GameObject* child : children)
            KemraEngine::Object::DestroyNow(child);
    }
    listBuilt = false;
}

ObjectiveListItem* ObjectivesScreen::NewItem(ObjectiveLevel* level, int32_t objectiveId, bool met)
{
    // Needs itemParent and currentPanelDrag from an earlier ChoosePanel; the new item hangs under
    // the one and drags the other. Callers skip ids without a definition before they come here.
    KemraEngine::GameObject* made = UiTools::AddChildOf(LiveOrRaise(itemParent.Get())->get_gameObject(), LiveOrRaise(itemPrefab.Get()));
    ObjectiveListItem* item = LiveOrRaise(made->GetComponent<ObjectiveListItem>());
    ObjectiveDefinition* definition = ProfileStore::Instance->FindObjectiveDefinition(objectiveId);
    item->Setup(definition, met, met ? level->metSpriteName : level->openSpriteName, true);
    if (item->dragContents)
        item->dragContents->targetPanel = currentPanelDrag.Get();
    return item;
}

int32_t ObjectivesScreen::BuildList(bool completed)
{
    ResetSlotsAndBadge();
    ProfileStore* store = LiveOrRaise(ProfileStore::Instance);
    ObjectiveLevel* level = LiveOrRaise(CurrentLevel());
    int32_t number = kFirstItemNumber;
    int32_t met = 0;
    for (size_t i = 0; i < IdCount(level); ++i)
    {
        const int32_t id = Ids(level)[i];
        if (store->FindObjectiveDefinition(id) == nullptr)
            continue;
        const bool itemMet = ProgressOf(id) >= kMet;
        ObjectiveListItem* item = NewItem(level, id, itemMet);
        // The leading number gives SortedItems the level's own order. Ids without a definition are
        // passed over above and use up no number.
        item->get_gameObject()->set_name(covane::StringNew(
            (std::to_string(number++) + kItemNameSeparator + std::to_string(id)).c_str()));
        if (itemMet)
            ++met;
    }
    UpdateArrows();
    LayoutList();
    SetEnabled(noProgressHint.Get(), false);
    for (size_t i = 0; i < covane::ArrayLength(slots); ++i)
        EmptySlot(At<KemraEngine::MonoBehaviour>(slots, i));
    // The result is the number of slots ShowLevel will fill. A completed level reports 0 so that
    // its slots stay empty, even though its met objectives are listed.
    return completed ? 0 : met;
}

void ObjectivesScreen::ShowLevel(bool completed, int32_t metCount)
{
    ObjectiveLevel* level = LiveOrRaise(CurrentLevel());
    if (levelArt)
    {
        levelArt->set_enabled(!completed);
        if (!completed)
            level->ApplyMaterial(levelArt.Get());
    }
    // The hint needs the completed test as well, because BuildList reports 0 for a completed level
    // too.
    SetEnabled(noProgressHint.Get(), metCount == 0 && !completed);
    for (size_t i = 0; i < covane::ArrayLength(slots); ++i)
    {
        auto* slot = At<KemraEngine::MonoBehaviour>(slots, i);
        // With two met objectives and three slots, slots 0 and 1 are filled and slot 2 is emptied.
        // A count above the number of slots just fills them all.
        if (static_cast<int32_t>(i) < metCount)
            FillSlot(slot, level);
        else
            EmptySlot(slot);
    }
    level->ShowTitle();
    // Comes after the slots are filled, because the panel is chosen by counting them.
    LayoutList();
    listBuilt = true;
}

void ObjectivesScreen::UpdateArrows()
{
    if (arrowsPanel)
        arrowsPanel->Refresh();
    const int32_t count = static_cast<int32_t>(covane::ArrayLength(levels));
    // Arrows belong to browsing and vanish at either end: with three levels, index 0 shows next,
    // index 1 both and index 2 prev.
    const bool prevShown = !runEnd && levelIndex > 0;
    const bool nextShown = !runEnd && levelIndex < count - 1;
    if (prevArrow)
        UiTools::SetActive(prevArrow->get_gameObject(), prevShown);
    if (nextArrow)
        UiTools::SetActive(nextArrow->get_gameObject(), nextShown);
    if (!edgeCamera)
        return;
    KemraEngine::Camera* camera = edgeCamera.Get();
    auto keepInside = [camera](UIWidget* arrow, bool right) {
        auto* arrowTransform = static_cast<KemraEngine::Transform*>(arrow->get_transform());
        const Vector3 position = arrowTransform->get_position();
        const Vector3 screen = camera->WorldToScreenPoint(position);
        // Pulls an arrow back when its position lies outside the view. At a width of 800 pixels a
        // right arrow at 830 moves to 800 and one at 790 stays; a left arrow at -20 moves to 0.
        // The screen depth is handed back unchanged so the point is converted at the same
        // distance, and just x is written.
        const float edge = right ? static_cast<float>(camera->get_pixelWidth()) : 0.0f;
        if (right ? screen.x <= edge : screen.x >= edge)
            return;
        const Vector3 world = camera->ScreenToWorldPoint(Vector3(edge, screen.y, screen.z));
        arrowTransform->set_position(Vector3(world.x, position.y, position.z));
    };
    if (nextShown && nextArrow)
        keepInside(nextArrow.Get(), true);
    if (prevShown && prevArrow)
        keepInside(prevArrow.Get(), false);
}

bool ObjectivesScreen::LevelHasPending()
{
    if (debugAllComplete)
        return true;
    ObjectiveLevel* level = LiveOrRaise(CurrentLevel());
    for (size_t i = 0; i < IdCount(level); ++i)
        if (IsPending(Ids(level)[i]))
            return true;
    return false;
}

bool ObjectivesScreen::LevelCompletedThisRun()
{
    ObjectiveLevel* level = CurrentLevel();
    // Happens when Open ran past the last level without finding pending ids and called CloseWith;
    // no reward is due then.
    if (level == nullptr)
    {
        if (KemraEngine::Debug::get_isDebugBuild())
        {
            char text[96];
            std::snprintf(text, sizeof(text), "ObjectivesScreen: level %d of %zu", levelIndex, covane::ArrayLength(levels));
            Game::LogDebug(text);
        }
        return false;
    }
    int32_t met = 0;
    bool anyPending = false;
    for (size_t i = 0; i < IdCount(level); ++i)
    {
        const int32_t id = Ids(level)[i];
        if (!IsMet(id))
            continue;
        ++met;
        anyPending = anyPending || IsPending(id);
    }
    // Enough objectives must be met to fill the slots, and at least one of them must be pending.
    // With three slots, three met and one pending gives true; three met and none pending gives
    // false, so a level finished in earlier runs is not paid again.
    return anyPending && met >= static_cast<int32_t>(covane::ArrayLength(slots));
}

void ObjectivesScreen::CloseWith(bool fromRun)
{
    if (!fromRun)
        KemraEngine::Resources::UnloadUnusedAssets();
    if (pendingIds != nullptr && pendingIds->_size > 0)
        for (size_t i = 0; i < covane::ArrayLength(slots); ++i)
            EmptySlot(At<KemraEngine::MonoBehaviour>(slots, i));
    if (!runEnd)
    {
        Back();
        return;
    }
    // FillRoutine may still be waiting between items; it has to stop before the next level starts
    // its own or the screen hides.
    StopNamedRoutines();
    // This is where the coins are really credited; the count on the label is display only. The
    // check reads the current level, so it must come before levelIndex moves on.
    if (LevelCompletedThisRun())
        LiveOrRaise(ProfileStore::Instance)->AddCoins(kProfile, levelReward);
    ++levelIndex;
    // Open and CloseWith can call each other here, but levelIndex grows on each round, so the
    // chain ends at the last level at the latest.
    if (levelIndex < static_cast<int32_t>(covane::ArrayLength(levels)) && pendingIds != nullptr && pendingIds->_size > 0)
    {
        Open(true, false);
        return;
    }
    CallHide();
    // The results screen is reached by its class's name: it follows this
    // screen at a run's end but is not part of it.
    covane::Object* results = Game::InstanceOfClass("ResultsScreen");
    // Looked up by name and parameter count; the lookup is skipped when there is no results
    // screen, and both cases fall into the branch below.
    const covane::Method* next =
        results != nullptr ? covane::ClassGetMethod(results->m_Class, "ShowAfterObjectives", 1) : nullptr;
    if (next == nullptr)
    {
        // The results screen reports the run when it shows; without one the
        // run's results are still reported (and saved) once.
        Game::LogDebug("ObjectivesScreen: no results screen to hand over to");
        if (Game::IsLive(RunController::Instance))
            RunController::Instance->ReportRunResults();
        return;
    }
    bool showShare = false;
    void* args[] = {&showShare};
    Game::CallVirtual(results, next, args);
}

// ---- Routines ----

covane::CoroutineEnumerator* ObjectivesScreen::OpenRoutine()
{
    ClearItems();
    if (!runEnd)
        RestartNamed(kRefreshRoutine);
    CallShow();
    UpdateArrows();
    if (runEndDecor)
        UiTools::SetActive(runEndDecor.Get(), runEnd);
    if (headerText)
    {
        // The key is set and applied at once, so the header matches the mode before the panel
        // slides in.
        headerText->key = covane::StringNew(runEnd ? kRunEndHeaderKey : kBrowseHeaderKey);
        headerText->CallLocalize(LiveOrRaise(Localization::get_Instance()));
    }
    if (dropPanel)
    {
        // The panel is put at its start height, then tweened down to y = 0. The wait below lasts
        // as long as the tween, so at a run's end filling begins when the panel has arrived.
        static_cast<KemraEngine::Transform*>(dropPanel->get_transform())
            ->set_localPosition(Vector3(0.0f, kSlideStartHeight, kSlideDepth));
        TweenPosition::Begin(dropPanel.Get(), kSlideSeconds, Vector3(0.0f, 0.0f, kSlideDepth))->easing = UITweener::kEaseIn;
    }
    AudioController::PlayEffectIfPresent(AudioController::kSlideInEffect);
    co_yield Game::WaitSeconds(kSlideSeconds);
    if (runEnd)
        StartCoroutineNamedNoValue(covane::StringNew(kFillRoutine));
}

covane::CoroutineEnumerator* ObjectivesScreen::RefreshRoutine()
{
    ObjectiveLevel* level = LiveOrRaise(CurrentLevel());
    // The count is taken before the wait and used after it. PrevLevel and NextLevel restart this
    // routine, so a count for the old level is not applied to the new one.
    const int32_t met = BuildList(level->completed);
    co_yield Game::WaitSeconds(0.2f);
    ShowLevel(level->completed, met);
}

covane::CoroutineEnumerator* ObjectivesScreen::FillRoutine()
{
    ResetSlotsAndBadge();
    ObjectiveLevel* level = LiveOrRaise(CurrentLevel());
    const bool open = !level->completed;
    if (levelArt)
    {
        levelArt->set_enabled(open);
        if (open)
            level->ApplyMaterial(levelArt.Get());
    }
    runEndTweeners = runEndDecor ? runEndDecor->GetComponentsInChildren<UITweener>(true) : nullptr;

    ProfileStore* store = LiveOrRaise(ProfileStore::Instance);
    // Counts the slots earned before this run. Pending ids are left out because they are presented
    // below: with three met objectives, one of them pending, filled starts at 2 and the pending
    // one goes to slot 2.
    int32_t filled = 0;
    for (size_t i = 0; i < IdCount(level); ++i)
    {
        const int32_t id = Ids(level)[i];
        if (store->FindObjectiveDefinition(id) == nullptr || IsPending(id))
            continue;
        // Follows the same modes as ProgressOf: 2 counts everything as met, 1 nothing, and other
        // values use the stored progress.
        const bool metBefore = store->objectiveMode == 2 || (store->objectiveMode != 1 && ProgressOf(id) >= kMet);
        if ((open && metBefore) || debugAllComplete)
            ++filled;
    }
    SetEnabled(noProgressHint.Get(), false);
    for (size_t i = 0; i < covane::ArrayLength(slots); ++i)
    {
        auto* slot = At<KemraEngine::MonoBehaviour>(slots, i);
        if (static_cast<int32_t>(i) < filled && open)
        {
            FillSlot(slot, level);
            // The title appears with the first filled slot. If none is filled yet, BadgeRoutine
            // shows it when the first one is presented.
            if (i == 0)
                level->ShowTitle();
        }
        else
            EmptySlot(slot);
    }
    WriteLevelTitle();
    co_yield Game::WaitSeconds(1.0f);

    // The ids are copied out up front, so the loop with its long waits does not depend on the
    // pending list or the level's array staying the same.
    std::vector<int32_t> presented;
    for (size_t i = 0; i < IdCount(level); ++i)
        if (IsPending(Ids(level)[i]))
            presented.push_back(Ids(level)[i]);
    std::vector<UIWidget*> fades;
    for (int32_t id : presented)
    {
        // Makes sure itemParent and the drag panel belong to the panel that fits the slots as they
        // are now, before NewItem uses them.
        LayoutList();
        if (store->FindObjectiveDefinition(id) == nullptr)
            continue;
        ObjectiveListItem* item = NewItem(level, id, true);
        if (UIWidget* fade = item->GetComponent<UIWidget>(); Game::IsLive(fade))
        {
            // The item's own widget stays off during the presentation and comes back with the
            // others after the loop.
            fade->set_enabled(false);
            fades.push_back(fade);
        }
        // The new item goes to the top: every other item moves one number on.
        for (int32_t c = 0; c < itemParent->get_childCount(); ++c)
        {
            KemraEngine::GameObject* other = itemParent->GetChild(c)->get_gameObject();
            if (other == item->get_gameObject())
                continue;
            const std::string name = NameOf(other);
            const size_t cut = name.find(kItemNameSeparator);
            // Raises the number in front of the separator and keeps the rest: 12 becomes 13 and
            // the id behind it is unchanged. A name without a separator is replaced by its number
            // plus one, and text that is no number counts as 0.
            const int32_t number = std::atoi(name.substr(0, cut).c_str()) + 1;
            other->set_name(covane::StringNew((std::to_string(number) + name.substr(cut == std::string::npos ? name.size() : cut)).c_str()));
        }
        item->get_gameObject()->set_name(covane::StringNew((kInsertedItemPrefix + std::to_string(id)).c_str()));
        // Flags the slot about to be filled ahead of its show, so that the layout below can
        // already count it when choosing the panel.
        if (open && static_cast<size_t>(filled) < covane::ArrayLength(slots))
            SetSlotFlag(At<KemraEngine::MonoBehaviour>(slots, static_cast<size_t>(filled)), true);
        LayoutList();
        SetEnabled(currentPanelDrag.Get(), false);
        auto* itemTransform = static_cast<KemraEngine::Transform*>(item->get_transform());
        // Must follow LayoutList, which has just put the item at its final place. From here it
        // slides in from the side to the top row; the wait is half the 0.6-second slide, so the
        // effects start while it is moving.
        itemTransform->set_localPosition(Vector3(kInsertStartX, kFirstItemY, 0.0f));
        TweenPosition::Begin(item->get_gameObject(), 0.6f, Vector3(0.0f, kFirstItemY, 0.0f))->easing = UITweener::kEaseOut;
        co_yield Game::WaitSeconds(0.3f);

        for (size_t t = 0; t < covane::ArrayLength(runEndTweeners); ++t)
        {
            UITweener* tween = At<UITweener>(runEndTweeners, t);
            tween->set_enabled(true);
            tween->Reset();
            tween->Play(true);
        }
        // The badge animates beside the slot's show: this routine does not wait for it.
        if (filled == 0)
            StartCoroutineNamedNoValue(covane::StringNew(kBadgeRoutine));
        // A completed level, or one whose slots are full, has no slot to animate; the item is just
        // left on view for two seconds.
        if (!open || static_cast<size_t>(filled) >= covane::ArrayLength(slots))
        {
            co_yield Game::WaitSeconds(2.0f);
            continue;
        }
        auto* slot = At<KemraEngine::MonoBehaviour>(slots, static_cast<size_t>(filled));
        // Waits until the slot's whole show has run, then resets the slot.
        co_yield StartCoroutineNamed(covane::StringNew(kSlotRoutine), slot);
        ResetSlot(slot);
        // With three slots, filled is 2 here when the last one has just been shown, and the
        // level's reward follows.
        if (filled + 1 == static_cast<int32_t>(covane::ArrayLength(slots)))
        {
            SetEnabled(rewardExtra.Get(), true);
            SetEnabled(coinsLabel.Get(), true);
            if (coinsLabel)
                coinsLabel->SetText(FormatNumber("", coins));
            if (rewardLabel)
            {
                SetEnabled(rewardLabel.Get(), true);
                rewardLabel->SetText(FormatNumber(kRewardText, levelReward));
                UITweener::Begin<TweenScale>(rewardLabel->get_gameObject(), kRewardTweenSeconds)->easing = UITweener::kEaseIn;
                // Starts fully transparent so that the tween can fade the label in.
                rewardLabel->SetColor(Color{0.96f, 0.84f, 0.0f, 0.0f});
                TweenColor::Begin(rewardLabel->get_gameObject(), 2.5f, Color{0.96f, 0.84f, 0.0f, 1.0f})->easing =
                    UITweener::kEaseIn;
            }
            // The duration is boxed because a routine started by name takes its argument as an
            // object. The yield holds the fade-out back until the count has finished.
            co_yield StartCoroutineNamed(covane::StringNew(kCoinRoutine), Game::Box(2.0f));
            if (rewardLabel)
                TweenColor::Begin(rewardLabel->get_gameObject(), 1.5f, Color{0.96f, 0.84f, 0.0f, 0.0f})->easing =
                    UITweener::kEaseOut;
            co_yield Game::WaitSeconds(1.5f);
        }
        else
            ++filled;
    }
    for (UIWidget* fade : fades)
        SetEnabled(fade, true);
    // Dragging comes back after the last item, since a list moved during the presentation would
    // disturb the slides.
    SetEnabled(currentPanelDrag.Get(), true);
    LiveOrRaise(RunController::Instance)->ReportRunResults();
}

covane::CoroutineEnumerator* ObjectivesScreen::BadgeRoutine()
{
    ObjectiveLevel* level = LiveOrRaise(CurrentLevel());
    level->ShowTitle();
    UIWidget* badge = LiveOrRaise(badgeWidget.Get());
    auto* parent = static_cast<KemraEngine::Transform*>(badge->get_transform())->get_parent();
    // A completed level skips the animation and shows the resting look at once.
    if (level->completed)
    {
        badge->SetColor(badgeColour);
        if (parent != nullptr)
            parent->set_localScale(badgeScale);
        co_return;
    }
    badge->SetColor(Color{1.0f, 1.0f, 0.0f, 0.0f});
    KemraEngine::GameObject* parentObject = parent != nullptr ? parent->get_gameObject() : badge->get_gameObject();
    // The parent's scale goes from half to 1.15 times the resting scale and then back to it: a
    // resting scale of 2 runs 1, 2.3, 2. The 1.1-second wait lets the one-second tweens end before
    // the second pair starts.
    if (parent != nullptr)
        parent->set_localScale(Scaled(badgeScale, 0.5f));
    TweenColor::Begin(parentObject, 1.0f, Color{1.0f, 1.0f, 0.0f, 1.0f})->easing = UITweener::kEaseOut;
    TweenScale::Begin(parentObject, 1.0f, Scaled(badgeScale, 1.15f))->easing = UITweener::kEaseOut;
    co_yield Game::WaitSeconds(1.1f);
    TweenColor::Begin(parentObject, 0.5f, badgeColour)->easing = UITweener::kEaseIn;
    TweenScale::Begin(parentObject, 0.5f, badgeScale)->easing = UITweener::kEaseOut;
}

covane::CoroutineEnumerator* ObjectivesScreen::SlotRoutine(KemraEngine::MonoBehaviour* slot)
{
    covane::Object* show = SlotShow(slot, LiveOrRaise(CurrentLevel()));
    // Passes on whatever the slot's sequence yields, so its own waits take effect here. A slot
    // that returns no sequence ends the routine at once.
    while (show != nullptr && StepEnumerator(show))
        co_yield EnumeratorCurrent(show);
}

covane::CoroutineEnumerator* ObjectivesScreen::CoinRoutine(float duration)
{
    reward = levelReward;
    const int32_t from = coins;
    const int32_t target = coins + reward;
    float t = 0.0f;
    // From 500 coins with a reward of 1000 and steps of 0.25, the label reads 500, 750, 1000, 1250
    // and 1500, and the loop ends. Limiting t to 1 keeps the count from passing the target; a
    // reward of 0 skips the loop.
    while (coins < target)
    {
        const float clamped = std::clamp(t, 0.0f, 1.0f);
        coins = static_cast<int32_t>(static_cast<float>(from) + static_cast<float>(target - from) * clamped);
        if (coinsLabel)
            coinsLabel->SetText(FormatNumber("", coins));
        const float step = KemraEngine::Time::get_deltaTime() / duration;
        t += step;
        co_yield Game::WaitSeconds(step);
    }
}

// ---- Helpers ----

ObjectiveLevel* ObjectivesScreen::CurrentLevel()
{
    // The sign is checked before the cast. Null stands for "no such level", and callers that need
    // one wrap the call in LiveOrRaise.
    if (levelIndex < 0 || static_cast<size_t>(levelIndex) >= covane::ArrayLength(levels))
        return nullptr;
    return At<ObjectiveLevel>(levels, static_cast<size_t>(levelIndex));
}

float ObjectivesScreen::ProgressOf(int32_t objectiveId)
{
    ProfileStore* store = LiveOrRaise(ProfileStore::Instance);
    // The debug switch and mode 2 override stored progress, and the debug switch also beats mode
    // 1. An objective without a stored entry counts as 0.
    if (debugAllComplete || store->objectiveMode == 2)
        return kMet;
    if (store->objectiveMode == 1)
        return 0.0f;
    ObjectiveProgress* progress = store->FindObjectiveProgress(kProfile, objectiveId);
    return progress != nullptr ? progress->progress : 0.0f;
}

bool ObjectivesScreen::IsMet(int32_t objectiveId)
{
    return ProgressOf(objectiveId) >= kMet;
}

bool ObjectivesScreen::IsPending(int32_t objectiveId)
{
    for (int32_t i = 0; pendingIds != nullptr && i < pendingIds->_size; ++i)
        if (IntAt(pendingIds, i) == objectiveId)
            return true;
    return false;
}

void ObjectivesScreen::ResetSlotsAndBadge()
{
    for (size_t i = 0; i < covane::ArrayLength(slots); ++i)
        ResetSlot(At<KemraEngine::MonoBehaviour>(slots, i));
    if (badgeWidget)
    {
        badgeWidget->SetColor(badgeColour);
        auto* parent = static_cast<KemraEngine::Transform*>(badgeWidget->get_transform())->get_parent();
        if (parent != nullptr)
            parent->set_localScale(badgeScale);
    }
    // ClearBadgeText raises if the screen's badge parts are missing, so it is called just when
    // there is a level to show.
    if (CurrentLevel() != nullptr)
        ObjectiveLevel::ClearBadgeText();
}

void ObjectivesScreen::WriteLevelTitle()
{
    if (!levelTitleLabel)
        return;
    covane::String* text = ConfigTable::GetText(covane::StringNew(kLevelTextKey));
    // A missing text leaves the prefix empty, and the title is then the number alone.
    const std::string prefix = text != nullptr ? covane::StringToUTF8(text) : std::string();
    levelTitleLabel->SetText(FormatNumber(prefix.c_str(), levelNumber));
}

void ObjectivesScreen::SetRewardShown(bool shown)
{
    SetEnabled(rewardLabel.Get(), shown);
    SetEnabled(coinsLabel.Get(), shown);
    SetEnabled(rewardExtra.Get(), shown);
}

void ObjectivesScreen::RestartNamed(const char* routine)
{
    // Stopping first keeps a second run of the same routine from building the list alongside the
    // first when an arrow is pressed quickly.
    StopCoroutine(covane::StringNew(routine));
    StartCoroutineNamedNoValue(covane::StringNew(routine));
}

void ObjectivesScreen::StopNamedRoutines()
{
    for (const char* routine : kNamedRoutines)
        StopCoroutine(covane::StringNew(routine));
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
// References and settings are public and serialized; the private entries are run-time state and
// marked as not serialized.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(ObjectivesScreen, edgeCamera, kFieldPublic),
    COVANE_FIELD(ObjectivesScreen, dropPanel, kFieldPublic),
    COVANE_FIELD(ObjectivesScreen, runEndDecor, kFieldPublic),
    COVANE_FIELD(ObjectivesScreen, levelTitleLabel, kFieldPublic),
    COVANE_FIELD(ObjectivesScreen, prevArrow, kFieldPublic),
    COVANE_FIELD(ObjectivesScreen, nextArrow, kFieldPublic),
    COVANE_FIELD(ObjectivesScreen, headerText, kFieldPublic),
    COVANE_FIELD(ObjectivesScreen, itemPrefab, kFieldPublic),
    COVANE_FIELD_TYPED(ObjectivesScreen, levels, "ObjectiveLevel[]", kFieldPublic),
    COVANE_FIELD(ObjectivesScreen, levelArt, kFieldPublic),
    COVANE_FIELD_TYPED(ObjectivesScreen, slots, "KemraEngine.MonoBehaviour[]", kFieldPublic),
    COVANE_FIELD(ObjectivesScreen, noProgressHint, kFieldPublic),
    COVANE_FIELD(ObjectivesScreen, levelIndex, kFieldPublic),
    COVANE_FIELD_TYPED(ObjectivesScreen, runEndPanels, "UIPanel[]", kFieldPublic),
    COVANE_FIELD_TYPED(ObjectivesScreen, browsePanels, "UIPanel[]", kFieldPublic),
    COVANE_FIELD(ObjectivesScreen, completedPanel, kFieldPublic),
    COVANE_FIELD(ObjectivesScreen, levelNameLabel, kFieldPublic),
    COVANE_FIELD(ObjectivesScreen, badgeWidget, kFieldPublic),
    COVANE_FIELD(ObjectivesScreen, coinsLabel, kFieldPublic),
    COVANE_FIELD(ObjectivesScreen, rewardLabel, kFieldPublic),
    COVANE_FIELD(ObjectivesScreen, rewardExtra, kFieldPublic),
    COVANE_FIELD(ObjectivesScreen, listBuilt, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ObjectivesScreen, debugAllComplete, kFieldPublic),
    COVANE_FIELD(ObjectivesScreen, runEnd, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ObjectivesScreen, itemParent, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(ObjectivesScreen, runEndTweeners, "UITweener[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ObjectivesScreen, levelNumber, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(ObjectivesScreen, pendingIds, "System.Collections.Generic.List`1<System.Int32>",
        kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ObjectivesScreen, badgeColour, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ObjectivesScreen, badgeScale, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ObjectivesScreen, coins, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ObjectivesScreen, reward, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ObjectivesScreen, currentPanel, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ObjectivesScreen, currentPanelDrag, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(ObjectivesScreen, arrowsPanel, kFieldPublic),
    COVANE_FIELD(ObjectivesScreen, opens, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(ObjectivesScreen, Instance, kFieldPublic),
    COVANE_STATIC_FIELD(ObjectivesScreen, levelReward, kFieldPublic),
};
// Two entries share the name "Open" and differ in their parameters: the virtual one takes the
// previous screen, the other the two flags. The routines are listed because they are started by
// name.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(ObjectivesScreen, Awake, kVirtual),
    COVANE_METHOD(ObjectivesScreen, Start, kVirtual),
    COVANE_METHOD(ObjectivesScreen, Hide, kVirtual),
    COVANE_METHOD_NAMED("Open", &ObjectivesScreen::OpenFrom, kVirtual),
    COVANE_METHOD(ObjectivesScreen, SetCategory, kMethodPublic),
    COVANE_METHOD_NAMED("Open", &ObjectivesScreen::Open, kMethodPublic),
    COVANE_METHOD(ObjectivesScreen, OpenFromMenu, kMethodPublic),
    COVANE_METHOD(ObjectivesScreen, PrevLevel, kMethodPublic),
    COVANE_METHOD(ObjectivesScreen, NextLevel, kMethodPublic),
    COVANE_METHOD(ObjectivesScreen, Close, kMethodPublic),
    COVANE_METHOD(ObjectivesScreen, BackKey, kMethodPublic),
    COVANE_METHOD(ObjectivesScreen, HideOnly, kMethodPublic),
    COVANE_METHOD(ObjectivesScreen, LayoutAndDisable, kMethodPublic),
    COVANE_METHOD(ObjectivesScreen, AdvanceLevelNumber, kMethodPublic),
    COVANE_METHOD(ObjectivesScreen, LevelSpriteFor, kMethodPublic),
    COVANE_METHOD(ObjectivesScreen, OpenRoutine, kMethodPrivate),
    COVANE_METHOD(ObjectivesScreen, RefreshRoutine, kMethodPrivate),
    COVANE_METHOD(ObjectivesScreen, FillRoutine, kMethodPrivate),
    COVANE_METHOD(ObjectivesScreen, BadgeRoutine, kMethodPrivate),
    COVANE_METHOD(ObjectivesScreen, SlotRoutine, kMethodPrivate),
    COVANE_METHOD(ObjectivesScreen, CoinRoutine, kMethodPrivate),
};
KEMRA_GAME_CLASS(ObjectivesScreenClass, With(Game::DeclareGameClass("ObjectivesScreen", "ScreenBase",
    kTypePublic | kTypeSerializable, sizeof(ObjectivesScreen)), kFields, kMethods))
}

/*
 * Passes press, drag and scroll notifications to a draggable panel, taken from legacyPanel on
 * Awake or else looked up among the parents on Start, and drops them while the component is
 * disabled, inactive or without a panel.
 */
#include "Game/UIKit/UIDragPanelContents.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UIDraggablePanel.h"
#include "Game/UIKit/UIPanel.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/GameObject.h"

// A targetPanel that is already set wins unless `force` is given. legacyPanel is cleared either
// way, so a second call does nothing until it is set again.
void UIDragPanelContents::SetPanel(bool force)
{
    if (!legacyPanel)
        return;
    if (!targetPanel || force)
    {
        targetPanel = UiTools::GetOrAddComponent<UIDraggablePanel>(legacyPanel->get_gameObject());
    }
    legacyPanel = nullptr;
}

void UIDragPanelContents::Start()
{
    // Awake has had its turn by now, so this search is the fallback for items that named no panel.
    if (!targetPanel)
        targetPanel = UiTools::FindInParents<UIDraggablePanel>(get_gameObject());
}

bool UIDragPanelContents::Forwards()
{
    // Start may find no panel either, so the handlers must pass this test before they use
    // targetPanel.
    return get_enabled() && get_gameObject()->get_active() && targetPanel;
}

void UIDragPanelContents::OnPress(bool isPressed)
{
    if (Forwards())
        targetPanel->PressContents(isPressed);
}

void UIDragPanelContents::OnDrag(KemraEngine::Vector2 delta)
{
    if (Forwards())
        targetPanel->DragContents(delta);
}

void UIDragPanelContents::OnScroll(float delta)
{
    if (Forwards())
        targetPanel->WheelContents(delta);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIDragPanelContents, targetPanel, kFieldPublic),
    COVANE_FIELD(UIDragPanelContents, legacyPanel, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(UIDragPanelContents, SetPanel, kMethodPublic),
    COVANE_METHOD(UIDragPanelContents, Awake, kMethodPrivate),
    COVANE_METHOD(UIDragPanelContents, Start, kMethodPrivate),
    COVANE_METHOD(UIDragPanelContents, OnPress, kMethodPrivate),
    COVANE_METHOD(UIDragPanelContents, OnDrag, kMethodPrivate),
    COVANE_METHOD(UIDragPanelContents, OnScroll, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIDragPanelContentsClass, With(Game::DeclareGameClass("UIDragPanelContents",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(UIDragPanelContents)), kFields, kMethods))
}

/*
 * Moves the event camera's selected object from button to button. The navigation state is that one
 * selection in UICamera; a component here holds just the links to its neighbours. Start may claim
 * the selection, and OnClick and OnKey then hand it on to a linked button's game object. A link
 * that is not set leaves the selection where it is.
 */
#include "Game/UIKit/UIButtonKeys.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UICamera.h"
#include "ScriptAPI/input/Input.h"

namespace
{
constexpr int32_t kKeyTab = 9;
constexpr int32_t kKeyUp = 273;
constexpr int32_t kKeyDown = 274;
constexpr int32_t kKeyRight = 275;
constexpr int32_t kKeyLeft = 276;
constexpr int32_t kKeyRightShift = 303;
constexpr int32_t kKeyLeftShift = 304;

void Select(const KemraEngine::Ref<UIButtonKeys>& keys)
{
    UICamera::SetSelectedObject(keys->get_gameObject());
}

// Selects the first neighbour that is set; false when none is.
bool SelectFirst(std::initializer_list<const KemraEngine::Ref<UIButtonKeys>*> order)
{
    for (const KemraEngine::Ref<UIButtonKeys>* keys : order)
        if (Game::IsLive(*keys))
        {
            Select(*keys);
            return true;
        }
    return false;
}
}

void UIButtonKeys::Start()
{
    KemraEngine::GameObject* selected = UICamera::GetSelectedObject();
    // Takes the selection only when nobody usable holds it. If two active buttons have
    // `startsSelected`, the one whose Start runs first keeps it.
    if (startsSelected && (!Game::IsLive(selected) || !selected->get_active()))
        UICamera::SetSelectedObject(get_gameObject());
}

void UIButtonKeys::OnClick()
{
    if (get_enabled() && Game::IsLive(selectOnClick))
        Select(selectOnClick);
}

void UIButtonKeys::OnKey(int32_t key)
{
    if (!get_enabled() || !get_gameObject()->get_active())
        return;
    switch (key)
    {
    // An arrow has a single candidate and no fallback, so the result of SelectFirst is not needed.
    case kKeyUp: SelectFirst({&selectOnUp}); break;
    case kKeyDown: SelectFirst({&selectOnDown}); break;
    case kKeyLeft: SelectFirst({&selectOnLeft}); break;
    case kKeyRight: SelectFirst({&selectOnRight}); break;
    // Tab tries right, down, up, left, and Shift reverses that order. With just `selectOnDown` and
    // `selectOnLeft` set, Tab goes down and Shift+Tab goes left.
    case kKeyTab:
        if (KemraEngine::Input::GetKeyInt(kKeyLeftShift) || KemraEngine::Input::GetKeyInt(kKeyRightShift))
            SelectFirst({&selectOnLeft, &selectOnUp, &selectOnDown, &selectOnRight});
        else
            SelectFirst({&selectOnRight, &selectOnDown, &selectOnUp, &selectOnLeft});
        break;
    default: break;
    }
}

namespace
{
using namespace covane;

constexpr FieldDef kKeysFields[] = {
    COVANE_FIELD(UIButtonKeys, startsSelected, kFieldPublic),
    COVANE_FIELD(UIButtonKeys, selectOnClick, kFieldPublic),
    COVANE_FIELD(UIButtonKeys, selectOnUp, kFieldPublic),
    COVANE_FIELD(UIButtonKeys, selectOnDown, kFieldPublic),
    COVANE_FIELD(UIButtonKeys, selectOnLeft, kFieldPublic),
    COVANE_FIELD(UIButtonKeys, selectOnRight, kFieldPublic),
};
constexpr MethodDef kKeysMethods[] = {
    COVANE_METHOD(UIButtonKeys, Start, kMethodPrivate),
    COVANE_METHOD(UIButtonKeys, OnClick, kMethodPrivate),
    COVANE_METHOD(UIButtonKeys, OnKey, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIButtonKeysClass, With(Game::DeclareGameClass("UIButtonKeys", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIButtonKeys)), kKeysFields, kKeysMethods))
}

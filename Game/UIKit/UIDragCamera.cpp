/*
 * Passes touch notifications from one object to a draggable camera. Awake settles the target, then
 * each handler asks Forwards before calling the camera, so a disabled or inactive object or a lost
 * target drops the notification.
 */
#include "Game/UIKit/UIDragCamera.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UIDraggableCamera.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/GameObject.h"

void UIDragCamera::Awake()
{
    if (legacyCamera)
    {
        // An assigned target outranks the older reference, which is cleared either way so that it
        // is converted only once.
        if (!targetCamera)
        {
            // The older reference may name any component; its game object gets a draggable camera
            // if it has none.
            targetCamera = UiTools::GetOrAddComponent<UIDraggableCamera>(legacyCamera->get_gameObject());
        }
        legacyCamera = nullptr;
    }
    else if (!targetCamera)
        targetCamera = UiTools::FindInParents<UIDraggableCamera>(get_gameObject());
}

bool UIDragCamera::Forwards()
{
    return get_enabled() && get_gameObject()->get_active() && targetCamera;
}

void UIDragCamera::OnPress(bool isPressed)
{
    if (Forwards())
        targetCamera->PressContents(isPressed);
}

void UIDragCamera::OnDrag(KemraEngine::Vector2 delta)
{
    if (Forwards())
        targetCamera->DragContents(delta);
}

void UIDragCamera::OnScroll(float delta)
{
    if (Forwards())
        targetCamera->WheelContents(delta);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIDragCamera, targetCamera, kFieldPublic),
    COVANE_FIELD_TYPED(UIDragCamera, legacyCamera, "KemraEngine.Component", kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(UIDragCamera, Awake, kMethodPrivate),
    COVANE_METHOD(UIDragCamera, OnPress, kMethodPrivate),
    COVANE_METHOD(UIDragCamera, OnDrag, kMethodPrivate),
    COVANE_METHOD(UIDragCamera, OnScroll, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIDragCameraClass, With(Game::DeclareGameClass("UIDragCamera", "IgnoreTimeScale",
    kTypePublic | kTypeSerializable, sizeof(UIDragCamera)), kFields, kMethods))
}

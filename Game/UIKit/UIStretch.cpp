/*
 * Recomputes an object's local scale from a camera's viewport at each update, so that it follows
 * changes of resolution or view size. Awake caches the transform and Start picks a camera if none
 * was assigned; Update needs a live camera and a style other than None, and otherwise leaves the
 * scale alone.
 */
#include "Game/UIKit/UIStretch.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/GameObject.h"

using KemraEngine::Vector3;

void UIStretch::Construct()
{
    // Update does nothing until a style is chosen.
    style = None;
    relativeSize = KemraEngine::Vector2(1.0f, 1.0f);
}

void UIStretch::Awake()
{
    cachedTransform = static_cast<KemraEngine::Transform*>(get_transform());
}

void UIStretch::Start()
{
    // An assigned camera wins; otherwise the object's layer decides. This is not repeated later,
    // so Update idles if the camera goes away.
    if (!Game::IsLive(uiCamera))
        uiCamera = UiTools::CameraForLayer(get_gameObject()->get_layer());
}

void UIStretch::Update()
{
    if (!Game::IsLive(uiCamera) || style == None)
        return;
    // A viewport with no height has no pixel to measure the view by: the
    // scale stays as it was rather than turning into NaN for every widget below.
    const int32_t pixelHeight = uiCamera->get_pixelHeight();
    if (pixelHeight <= 0)
        return;
    if (!Game::IsLive(cachedTransform))
        cachedTransform = static_cast<KemraEngine::Transform*>(get_transform());
    // With an orthographic size of 1 and a viewport of 900 by 600 pixels, the ratio is 1/600; a
    // relative size of 1 then gives 1.5 for x and 1 for y.
    const float ratio = uiCamera->get_orthographicSize() / static_cast<float>(pixelHeight);
    const KemraEngine::Rect r = uiCamera->get_pixelRect();
    const Vector3 before = cachedTransform->get_localScale();
    // Starting from the current scale keeps z, and the axis that the style leaves out, as they
    // were.
    Vector3 scale = before;
    if (style == Horizontal || style == Both)
        scale.x = ratio * r.width * relativeSize.x;
    if (style == Vertical || style == Both)
        scale.y = ratio * r.height * relativeSize.y;
    // The transform is written only when the result differs.
    if (Vector3::op_Inequality(before, scale))
        cachedTransform->set_localScale(scale);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIStretch, uiCamera, kFieldPublic),
    COVANE_FIELD(UIStretch, style, kFieldPublic),
    COVANE_FIELD(UIStretch, relativeSize, kFieldPublic),
    COVANE_FIELD(UIStretch, cachedTransform, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIStretch::Construct, kMethodPublic),
    COVANE_METHOD(UIStretch, Awake, kMethodPrivate),
    COVANE_METHOD(UIStretch, Start, kMethodPrivate),
    COVANE_METHOD(UIStretch, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIStretchClass, With(Game::DeclareGameClass("UIStretch", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIStretch)), kFields, kMethods))
}

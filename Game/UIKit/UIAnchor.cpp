/*
 * Holds an object at a chosen point of a camera's view and follows that point when the view
 * changes. Start settles the camera and whether the platform needs a half pixel shift. Each Update
 * then lets ScreenPoint work out the point in pixels, has the camera turn it into a world position
 * and moves the object there. Without a live camera, Update does nothing.
 */
#include "Game/UIKit/UIAnchor.h"

#include <cmath>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UIStretch.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/GameObject.h"

using KemraEngine::Rect;
using KemraEngine::Vector3;

namespace
{
// The platforms whose pixels are sampled at their corners.
bool NeedsHalfPixel(KemraEngine::RuntimePlatform platform)
{
    const int32_t id = static_cast<int32_t>(platform);
    return id == 2 || id == 5 || id == 7;
}
}

void UIAnchor::Construct()
{
    side = Center;
    halfPixelOffset = true;
}

void UIAnchor::Awake()
{
    cachedTransform = static_cast<KemraEngine::Transform*>(get_transform());
}

void UIAnchor::Start()
{
    // The old option is converted once and its flag cleared. The camera is passed on before the
    // lookup below, so the stretch receives only a camera that was set beforehand.
    if (stretchToFill)
    {
        stretchToFill = false;
        UIStretch* stretch = get_gameObject()->AddComponent<UIStretch>();
        stretch->style = UIStretch::Both;
        stretch->uiCamera = uiCamera.Get();
    }
    halfPixelPlatform = NeedsHalfPixel(KemraEngine::Application::get_platform());
    if (!Game::IsLive(uiCamera))
        uiCamera = UiTools::CameraForLayer(get_gameObject()->get_layer());
}

Vector3 UIAnchor::ScreenPoint()
{
    const Rect r = uiCamera->get_pixelRect();
    const float centreX = (r.get_xMin() + r.get_xMax()) * 0.5f;
    const float centreY = (r.get_yMin() + r.get_yMax()) * 0.5f;
    // The point starts at the centre and each axis is then moved on its own: Top changes only y,
    // Left only x, and Center neither. depthOffset goes into z, which ScreenToWorldPoint takes as
    // the distance from the camera.
    Vector3 p(centreX, centreY, depthOffset);
    if (side == BottomLeft || side == Left || side == TopLeft)
        p.x = r.get_xMin();
    else if (side == TopRight || side == Right || side == BottomRight)
        p.x = r.get_xMax();
    if (side == TopLeft || side == Top || side == TopRight)
        p.y = r.get_yMax();
    else if (side == BottomLeft || side == BottomRight || side == Bottom)
        p.y = r.get_yMin();
    // The offset is a fraction of the view: 0.1 in x moves the point 80 pixels to the right in a
    // view 800 wide.
    p.x += r.width * relativeOffset.x;
    p.y += r.height * relativeOffset.y;
    if (uiCamera->get_orthographic())
    {
        // Rounding to whole pixels comes before the half pixel shift, because the other order
        // would round the shift away. An x of 400.3 becomes 400 and then, where the shift applies,
        // 399.5.
        p.x = std::nearbyint(p.x);
        p.y = std::nearbyint(p.y);
        if (halfPixelOffset && halfPixelPlatform)
        {
            p.x -= 0.5f;
            p.y += 0.5f;
        }
    }
    return p;
}

void UIAnchor::Update()
{
    if (!Game::IsLive(uiCamera))
        return;
    if (!Game::IsLive(cachedTransform))
        cachedTransform = static_cast<KemraEngine::Transform*>(get_transform());
    const Vector3 world = uiCamera->ScreenToWorldPoint(ScreenPoint());
    // Writing only on a difference leaves the transform untouched while the view stays the same.
    if (Vector3::op_Inequality(cachedTransform->get_position(), world))
        cachedTransform->set_position(world);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIAnchor, uiCamera, kFieldPublic),
    COVANE_FIELD(UIAnchor, side, kFieldPublic),
    COVANE_FIELD(UIAnchor, halfPixelOffset, kFieldPublic),
    COVANE_FIELD(UIAnchor, depthOffset, kFieldPublic),
    COVANE_FIELD(UIAnchor, relativeOffset, kFieldPublic),
    COVANE_FIELD(UIAnchor, stretchToFill, kFieldPublic),
    COVANE_FIELD(UIAnchor, cachedTransform, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIAnchor, halfPixelPlatform, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIAnchor::Construct, kMethodPublic),
    COVANE_METHOD(UIAnchor, ScreenPoint, kMethodPublic),
    COVANE_METHOD(UIAnchor, Awake, kMethodPrivate),
    COVANE_METHOD(UIAnchor, Start, kMethodPrivate),
    COVANE_METHOD(UIAnchor, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIAnchorClass, With(Game::DeclareGameClass("UIAnchor", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIAnchor)), kFields, kMethods))
}

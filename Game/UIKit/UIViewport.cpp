/*
 * Fits a camera's viewport to the screen area between two world points and scales its orthographic
 * size with the area's height. Both components go through ScreenArea for the rectangle and Apply
 * for writing it, and both do nothing while a reference they need is not live. UIViewport derives
 * the size from its own settings, whereas UIViewportCamera starts from the source camera's size
 * and cuts the area off at the top of the screen.
 */
#include "Game/UIKit/UIViewport.h"

#include <algorithm>

#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Screen.h"

using KemraEngine::Rect;
using KemraEngine::Vector3;

// By default the size equals the area's height fraction, with no minimum.
void UIViewport::Construct()
{
    fullSize = 1.0f;
    minimumSize = -1.0f;
}

void UIViewport::Start()
{
    cachedCamera = GetComponent<KemraEngine::Camera>();
    // A source camera set beforehand is kept; the main camera only fills the gap.
    if (!Game::IsLive(sourceCamera))
        sourceCamera = KemraEngine::Camera::get_main();
}

Rect UIViewport::ScreenArea(KemraEngine::Camera* source, KemraEngine::Transform* topLeft,
    KemraEngine::Transform* bottomRight)
{
    // The rectangle starts at the bottom edge, so y comes from the bottom right point. On a 1000
    // by 500 screen, points (100, 400) and (600, 100) give x 0.1, y 0.2, width 0.5 and height 0.6.
    const Vector3 tl = source->WorldToScreenPoint(topLeft->get_position());
    const Vector3 br = source->WorldToScreenPoint(bottomRight->get_position());
    const float width = static_cast<float>(KemraEngine::Screen::get_width());
    const float height = static_cast<float>(KemraEngine::Screen::get_height());
    return Rect{tl.x / width, br.y / height, (br.x - tl.x) / width, (tl.y - br.y) / height};
}

void UIViewport::Apply(KemraEngine::Camera* camera, Rect rect, float size)
{
    if (Rect::op_Inequality(camera->get_rect(), rect))
        camera->set_rect(rect);
    if (camera->get_orthographicSize() != size)
        camera->set_orthographicSize(size);
}

void UIViewport::LateUpdate()
{
    if (!Game::IsLive(topLeft) || !Game::IsLive(bottomRight) || !Game::IsLive(sourceCamera) ||
        !Game::IsLive(cachedCamera))
        return;
    const Rect rect = ScreenArea(sourceCamera.Get(), topLeft.Get(), bottomRight.Get());
    float size = fullSize * rect.height;
    // With a full size of 5 and a height of 0.6 the size is 3; a minimum of 4 would raise it to 4.
    if (minimumSize != -1.0f)
        size = std::max(size, minimumSize);
    Apply(cachedCamera.Get(), rect, size);
}

void UIViewportCamera::Start()
{
    cachedCamera = GetComponent<KemraEngine::Camera>();
}

void UIViewportCamera::Fit()
{
    if (!Game::IsLive(topLeft) || !Game::IsLive(bottomRight) || !Game::IsLive(sourceCamera))
        return;
    // Fit is public and can be called before Start has looked up the camera.
    if (!Game::IsLive(cachedCamera))
        cachedCamera = GetComponent<KemraEngine::Camera>();
    if (!Game::IsLive(cachedCamera))
        return;
    // The source's size is set first because the last line reads it back and multiplies it.
    // Starting from it on each call keeps the reduction from compounding.
    cachedCamera->set_orthographicSize(sourceCamera->get_orthographicSize());
    Rect rect = UIViewport::ScreenArea(sourceCamera.Get(), topLeft.Get(), bottomRight.Get());
    // Lowering the top also reduces the height used below: an area from 0.5 to 1.2 is cut to 0.5
    // to 1, so the size is halved.
    rect.set_yMax(std::min(rect.get_yMax(), 1.0f));
    UIViewport::Apply(cachedCamera.Get(), rect, cachedCamera->get_orthographicSize() * rect.height);
}

namespace
{
using namespace covane;

// The camera on the object itself is not serialized, since Start looks it up.
constexpr FieldDef kViewportFields[] = {
    COVANE_FIELD(UIViewport, sourceCamera, kFieldPublic),
    COVANE_FIELD(UIViewport, topLeft, kFieldPublic),
    COVANE_FIELD(UIViewport, bottomRight, kFieldPublic),
    COVANE_FIELD(UIViewport, fullSize, kFieldPublic),
    COVANE_FIELD(UIViewport, minimumSize, kFieldPublic),
    COVANE_FIELD(UIViewport, cachedCamera, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kViewportMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIViewport::Construct, kMethodPublic),
    COVANE_METHOD(UIViewport, Start, kMethodPrivate),
    COVANE_METHOD(UIViewport, LateUpdate, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIViewportClass, With(Game::DeclareGameClass("UIViewport", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIViewport)), kViewportFields, kViewportMethods))

constexpr FieldDef kViewportCameraFields[] = {
    COVANE_FIELD(UIViewportCamera, cachedCamera, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIViewportCamera, sourceCamera, kFieldPublic),
    COVANE_FIELD(UIViewportCamera, topLeft, kFieldPublic),
    COVANE_FIELD(UIViewportCamera, bottomRight, kFieldPublic),
};
constexpr MethodDef kViewportCameraMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIViewportCamera::Construct, kMethodPublic),
    COVANE_METHOD(UIViewportCamera, Start, kMethodPrivate),
    COVANE_METHOD(UIViewportCamera, LateUpdate, kMethodPrivate),
    COVANE_METHOD(UIViewportCamera, Fit, kMethodPublic),
};
KEMRA_GAME_CLASS(UIViewportCameraClass, With(Game::DeclareGameClass("UIViewportCamera", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIViewportCamera)), kViewportCameraFields, kViewportCameraMethods))
}

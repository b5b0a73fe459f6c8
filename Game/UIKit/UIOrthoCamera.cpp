/*
 * Keeps a camera's orthographic size in step with the height of its viewport in pixels. Start
 * caches the camera and transform and switches the camera to orthographic; Update then works out
 * the size anew and does nothing while either of them is gone.
 */
#include "Game/UIKit/UIOrthoCamera.h"

#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/GameObject.h"
#include "Game/Screens/ResolutionFitter.h"
#include "ScriptAPI/math/Mathf.h"

void UIOrthoCamera::Start()
{
    cachedCamera = GetComponent<KemraEngine::Camera>();
    cachedTransform = static_cast<KemraEngine::Transform*>(get_transform());
    if (Game::IsLive(cachedCamera))
        cachedCamera->set_orthographic(true);
}

void UIOrthoCamera::Update()
{
    if (!Game::IsLive(cachedCamera) || !Game::IsLive(cachedTransform))
        return;
    const KemraEngine::Rect viewport = cachedCamera->get_rect();
    // A full-height viewport on a 720 pixel screen with scale 1 gives 1 * 720 * 0.5 = 360, and a
    // viewport of half the height gives 180.
    const float size = (viewport.get_yMax() - viewport.get_yMin()) *
        static_cast<float>(ResolutionFitter::GetScreenHeight()) * 0.5f * cachedTransform->get_lossyScale().y;
    // The camera is written to only when the size really differs, not for rounding noise.
    if (!KemraEngine::Mathf::Approximately(cachedCamera->get_orthographicSize(), size))
        cachedCamera->set_orthographicSize(size);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIOrthoCamera, cachedCamera, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIOrthoCamera, cachedTransform, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIOrthoCamera::Construct, kMethodPublic),
    COVANE_METHOD(UIOrthoCamera, Start, kMethodPrivate),
    COVANE_METHOD(UIOrthoCamera, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIOrthoCameraClass, With(Game::DeclareGameClass("UIOrthoCamera", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIOrthoCamera)), kFields, kMethods))
}

/*
 * Sets the orthographic size of the camera on the same object from the wanted world width and the
 * screen's aspect, once at Start or whenever Fit is called.
 */
#include "Game/Screens/OrthoSizeFitter.h"

#include "Game/ScriptCalls.h"
#include "Game/Screens/ResolutionFitter.h"

void OrthoSizeFitter::Fit()
{
    targetCamera = GetComponent<KemraEngine::Camera>();
    const int32_t width = ResolutionFitter::GetScreenWidth();
    const int32_t height = ResolutionFitter::GetScreenHeight();
    // Tested before the division below, which needs a height above zero.
    if (width <= 0 || height <= 0 || !targetCamera)
        return;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    // Both steps drop fractions. With targetWidth 1002 on an 800 x 400 screen the aspect is 2, h
    // is 501 and the size becomes 250, not 250.5.
    const int32_t h = static_cast<int32_t>(targetWidth / aspect);
    const float size = static_cast<float>(h / 2);
    if (targetCamera->get_orthographicSize() != size)
        targetCamera->set_orthographicSize(size);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(OrthoSizeFitter, targetCamera, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(OrthoSizeFitter, targetWidth, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(OrthoSizeFitter, Fit, kMethodPublic),
    COVANE_METHOD(OrthoSizeFitter, Start, kMethodPrivate),
};
KEMRA_GAME_CLASS(OrthoSizeFitterClass, With(Game::DeclareGameClass("OrthoSizeFitter", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(OrthoSizeFitter)), kFields, kMethods))
}

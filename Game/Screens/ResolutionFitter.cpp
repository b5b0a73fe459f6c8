/*
 * Reads the screen size, lowers the rendering resolution by a divisor and hides the component's
 * parent object once that has been applied. Start only registers the instance; after that Update
 * drives FrameStep, whose frame counter decides what happens when. The divisor and the instance
 * are static and so shared by all users, and the size getters also serve other components.
 */
#include "Game/Screens/ResolutionFitter.h"

#include <cstdio>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/Screen.h"
#include "ScriptAPI/core/Transform.h"

float ResolutionFitter::resolutionDivisor = 1.0f;
ResolutionFitter* ResolutionFitter::Instance = nullptr;

namespace
{
// Hiding the parent deactivates the fitter along with it. An object without a parent is only
// logged.
void HideParentOf(ResolutionFitter* fitter)
{
    auto* parent = static_cast<KemraEngine::Transform*>(fitter->get_transform())->get_parent();
    if (Game::IsLive(parent))
        UiTools::SetActive(parent->get_gameObject(), false);
    else
        Game::LogDebug("ResolutionFitter: no parent object to hide");
}
}

int32_t ResolutionFitter::GetScreenWidth()
{
    return KemraEngine::Screen::get_width();
}

int32_t ResolutionFitter::GetScreenHeight()
{
    return KemraEngine::Screen::get_height();
}

// `divisor` must be above zero. With 4, a screen of 1366 x 768 becomes 341 x 192, because the
// 341.5 loses its fraction.
void ResolutionFitter::SetScaledResolution(float divisor)
{
    const int32_t width = GetScreenWidth();
    const int32_t height = GetScreenHeight();
    if (KemraEngine::Debug::get_isDebugBuild())
    {
        // snprintf cuts a longer text to fit the buffer and still terminates it.
        char text[96];
        std::snprintf(text, sizeof text, kLogFormat, width, height, static_cast<double>(divisor));
        Game::LogDebug(text);
    }
    KemraEngine::Screen::SetResolutionAnyRate(static_cast<int32_t>(static_cast<float>(width) / divisor),
        static_cast<int32_t>(static_cast<float>(height) / divisor), true);
}

void ResolutionFitter::RegisterAndHide()
{
    Instance = this;
    HideParentOf(this);
}

// Count 0 sets the resolution, count 1 does nothing and count 2 hides the parent, which leaves a
// full frame between the two steps.
void ResolutionFitter::FrameStep()
{
    if (frameCount == 0)
        SetScaledResolution(resolutionDivisor);
    else if (frameCount == 2)
        HideParentOf(this);
    // The counter is never set back, so an object that is activated again later repeats neither
    // step.
    ++frameCount;
}

namespace
{
using namespace covane;

// The counter is not serialized, as it belongs to one run of the component and not to its stored
// setup.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(ResolutionFitter, frameCount, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(ResolutionFitter, resolutionDivisor, kFieldPublic),
    COVANE_STATIC_FIELD(ResolutionFitter, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(ResolutionFitter, GetScreenWidth, kMethodPublic | kMethodStatic),
    COVANE_METHOD(ResolutionFitter, GetScreenHeight, kMethodPublic | kMethodStatic),
    COVANE_METHOD(ResolutionFitter, SetScaledResolution, kMethodPublic | kMethodStatic),
    COVANE_METHOD(ResolutionFitter, RegisterAndHide, kMethodPublic),
    COVANE_METHOD(ResolutionFitter, FrameStep, kMethodPublic),
    COVANE_METHOD(ResolutionFitter, ApplySetting, kMethodPublic),
    COVANE_METHOD(ResolutionFitter, Start, kMethodPrivate),
    COVANE_METHOD(ResolutionFitter, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(ResolutionFitterClass, With(Game::DeclareGameClass("ResolutionFitter", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(ResolutionFitter)), kFields, kMethods))
}

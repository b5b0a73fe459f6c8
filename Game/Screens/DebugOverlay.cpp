/*
 * Draws each listed resolution's lower right corner as a small box with the size written beside
 * it, then the current screen size. OnGUI passes through DrawGuide, which supplies the running
 * platform, to DrawGuideOn, which draws nothing outside the two editor platforms.
 */
#include "Game/Screens/DebugOverlay.h"

#include <string>

#include "ScriptAPI/core/Screen.h"
#include "ScriptAPI/gui/GUILayout.h"

namespace
{
using KemraEngine::Rect;

struct Resolution
{
    int32_t width;
    int32_t height;
};

// The array size comes from kResolutionCount, so the two must change together: too many entries do
// not compile, and missing ones become 0 by 0 sizes that would still be drawn.
constexpr Resolution kResolutions[DebugOverlay::kResolutionCount] = {{320, 240}, {400, 240}, {800, 480}, {854, 480},
    {960, 540}, {1024, 600}, {800, 600}, {1200, 800}, {1200, 800}, {1024, 768}, {960, 640}, {640, 960}};

bool IsEditor(KemraEngine::RuntimePlatform platform)
{
    return platform == KemraEngine::RuntimePlatform::OSXEditor ||
        platform == KemraEngine::RuntimePlatform::WindowsEditor;
}

covane::String* SizeText(int32_t width, int32_t height)
{
    return covane::StringNew((std::to_string(width) + DebugOverlay::kSeparator + std::to_string(height)).c_str());
}

Rect MakeRect(float x, float y, float width, float height)
{
    return Rect{x, y, width, height};
}
}

void DebugOverlay::DrawGuide()
{
    DrawGuideOn(KemraEngine::Application::get_platform());
}

void DebugOverlay::DrawGuideOn(KemraEngine::RuntimePlatform platform)
{
    if (!IsEditor(platform))
        return;
    KemraEngine::GUIStyle* style = KemraEngine::GUIStyle::New();
    style->set_alignment(KemraEngine::TextAnchor::LowerRight);
    static covane::Class* optionClass = covane::ClassFromFullName(KemraEngine::GUILayoutOption::kScriptTypeName);
    covane::String* empty = covane::StringNew("");
    for (const Resolution& size : kResolutions)
    {
        const float w = static_cast<float>(size.width);
        const float h = static_cast<float>(size.height);
        // For 800 by 480 the text area spans x 745 to 795 and y 465 to 480, and the box spans 793
        // to 798 and 473 to 478, 2 units inside the corner.
        KemraEngine::GUILayout::BeginArea(MakeRect(w - 55.0f, h - 15.0f, 50.0f, 15.0f));
        covane::Array* options = covane::ArrayNew(optionClass, 1);
        // The label is asked to fill the area's height, so its lower right alignment puts the text
        // at the bottom, next to the box.
        covane::ArraySetObject(options, 0, KemraEngine::GUILayout::ExpandHeight(true));
        KemraEngine::GUILayout::LabelStyled(SizeText(size.width, size.height), style, options);
        KemraEngine::GUILayout::EndArea();
        KemraEngine::GUI::Box(MakeRect(w - 7.0f, h - 7.0f, 5.0f, 5.0f), empty);
    }
    KemraEngine::GUI::Label(MakeRect(0.0f, 0.0f, 50.0f, 20.0f),
        SizeText(KemraEngine::Screen::get_width(), KemraEngine::Screen::get_height()));
}

namespace
{
using namespace covane;

constexpr MethodDef kMethods[] = {
    COVANE_METHOD(DebugOverlay, OnGUI, kMethodPrivate),
    COVANE_METHOD(DebugOverlay, DrawGuide, kMethodPublic),
};
KEMRA_GAME_CLASS(DebugOverlayClass, WithMethods(Game::DeclareGameClass("DebugOverlay", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(DebugOverlay)), kMethods))
}

/*
 * Draws an immediate-mode button and a press counter, with presses as the only state kept between
 * OnGUI calls.
 */
#include "Game/Screens/GuiCheckPanel.h"

#include <cstdio>

#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/gui/GUI.h"

void GuiCheckPanel::OnGUI()
{
    const KemraEngine::Rect button{20.0f, 20.0f, 160.0f, 40.0f};
    if (KemraEngine::GUI::Button(button, covane::StringNew("Press me")))
    {
        ++presses;
        // The longest text is 19 characters plus an 11-character negative number and the
        // terminator, 31 bytes in all.
        char line[48];
        std::snprintf(line, sizeof(line), "gui-check: pressed %d", static_cast<int>(presses));
        KemraEngine::Debug::Log(covane::StringNew(line));
    }
    // Formatted after the button branch, so a click already shows in the label drawn by the same
    // call.
    char label[48];
    std::snprintf(label, sizeof(label), "Presses: %d", static_cast<int>(presses));
    KemraEngine::GUI::Label(KemraEngine::Rect{20.0f, 80.0f, 200.0f, 30.0f}, covane::StringNew(label));
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {COVANE_FIELD(GuiCheckPanel, presses, kFieldPrivate | kFieldNotSerialized)};
constexpr MethodDef kMethods[] = {COVANE_METHOD(GuiCheckPanel, OnGUI, kMethodPrivate)};
KEMRA_GAME_CLASS(GuiCheckPanelClass, With(Game::DeclareGameClass("GuiCheckPanel", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(GuiCheckPanel)), kFields, kMethods))
}

/*
 * Writes input state to the log as text. Start opens the keyboard and keeps its handle; Update
 * formats every line in one stack buffer and polls that handle until the text can be reported. The
 * frame count ties together the lines of one Update, and textReported ends the polling.
 */
#include "Game/Gameplay/InputCheckProbe.h"

#include <cstdio>
#include <string>
#include <utility>

#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/input/Input.h"

void InputCheckProbe::Start()
{
    keyboard = KemraEngine::TouchScreenKeyboard::Open(covane::StringNew("start"),
        KemraEngine::TouchScreenKeyboardType::Default);
}

void InputCheckProbe::Update()
{
    // Counted before anything is logged, so all lines of this call carry the same number.
    ++frame;
    const KemraEngine::Vector3 a = KemraEngine::Input::get_acceleration();
    const bool pause = KemraEngine::Input::GetKey(KemraEngine::KeyCode::JoystickButton0);
    const bool buttonA = KemraEngine::Input::GetKey(KemraEngine::KeyCode::JoystickButton14);
    char line[200];
    std::snprintf(line, sizeof line, "input-check: frame %d accel (%.2f, %.2f, %.2f) button0 %d button14 %d", frame,
        a.x, a.y, a.z, pause ? 1 : 0, buttonA ? 1 : 0);
    KemraEngine::Debug::Log(covane::StringNew(line));
    // Keyboard keys: F1 on the frame it goes down, Z while it is held.
    for (const auto& [key, held] : {std::pair{KemraEngine::KeyCode::F1, false}, std::pair{KemraEngine::KeyCode::Z, true}})
        if (held ? KemraEngine::Input::GetKey(key) : KemraEngine::Input::GetKeyDown(key))
        {
            std::snprintf(line, sizeof line, "input-check: frame %d key %d %s", frame, static_cast<int>(key),
                held ? "held" : "down");
            KemraEngine::Debug::Log(covane::StringNew(line));
        }
    // The null test comes first because get_done is called through the pointer; once the text is
    // reported the keyboard is no longer asked.
    if (keyboard == nullptr || textReported || !keyboard->get_done())
        return;
    textReported = true;
    // Held in a local so that the pointer from c_str stays valid while the line is formatted.
    const std::string text = covane::StringToUTF8(keyboard->get_text());
    // snprintf cuts the line at 199 characters plus the terminator, so a long text is logged
    // shortened instead of overrunning the buffer.
    std::snprintf(line, sizeof line, "input-check: frame %d typed '%s'", frame, text.c_str());
    KemraEngine::Debug::Log(covane::StringNew(line));
}

namespace
{
using namespace covane;

// Run-time state only, so no field is serialized.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(InputCheckProbe, frame, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(InputCheckProbe, textReported, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(InputCheckProbe, keyboard, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(InputCheckProbe, Start, kMethodPrivate),
    COVANE_METHOD(InputCheckProbe, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(InputCheckProbeClass, With(Game::DeclareGameClass("InputCheckProbe", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(InputCheckProbe)), kFields, kMethods))
}

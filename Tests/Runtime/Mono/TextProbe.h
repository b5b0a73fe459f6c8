#pragma once

#include "ScriptAPI/core/Behaviours.h"

// A script component of "KemraTests.dll" that prints what a game widget
// shows, so that a player run of a game scene can be checked from its
// output: at its first Update (every Start of the scene has run) it logs
// "TextProbe <object>: <text>" with the answer of the target's GetText.
namespace kemratests
{
struct TextProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.TextProbe";
    KemraEngine::Object* target;
    bool logged;

    void Update();
};
}

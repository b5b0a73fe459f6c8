#pragma once

#include "Game/GameAssembly.h"

// An action without arguments that a screen runs for a button or the back
// message (a delegate of the game's scripts).
struct ScreenAction : covane::Delegate
{
    static constexpr const char* kScriptTypeName = "ScreenAction";

    // Runs the action; a null action does nothing. What it raises reaches
    // the caller.
    static void Run(ScreenAction* action);
    // An action calling the parameterless instance method `method` of
    // `target`'s script class.
    static ScreenAction* New(covane::Object* target, const char* method);
    // An action calling the parameterless static method `method` of the
    // script class `classFullName`.
    static ScreenAction* NewStatic(const char* classFullName, const char* method);
};

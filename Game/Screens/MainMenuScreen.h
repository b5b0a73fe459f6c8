#pragma once

#include "Game/Screens/ScreenBase.h"

// The main menu: where every screen without a previous one goes back to.
// (Its buttons and opening routine come with the main menu's own issue.)
struct MainMenuScreen : ScreenBase
{
    static constexpr const char* kScriptTypeName = "MainMenuScreen";

    static MainMenuScreen* Instance;

    void Awake();
    void OpenFrom(ScreenBase* from);
};

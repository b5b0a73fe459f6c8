#pragma once

#include "Game/Screens/ScreenBase.h"

// A static page of texts, opened from the link screen.
// (Its buttons and opening routine come with the static page's own issue.)
struct StaticPageScreen : ScreenBase
{
    static constexpr const char* kScriptTypeName = "StaticPageScreen";

    static StaticPageScreen* Instance;

    void Awake();
    void OpenFrom(ScreenBase* from);
};

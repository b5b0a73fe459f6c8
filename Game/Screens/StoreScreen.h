#pragma once

#include "Game/Screens/ScreenBase.h"

// The store. This form is what the target game asks of it: the instance,
// its open (ShowFrom remembers the screen to go back to) and a rebuild of its
// entries (the entries come with the store's own work).
struct StoreScreen : ScreenBase
{
    static constexpr const char* kScriptTypeName = "StoreScreen";

    int32_t rebuilds;

    static StoreScreen* Instance;

    void Awake();
    void Rebuild() { ++rebuilds; }
};

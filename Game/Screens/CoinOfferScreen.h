#pragma once

#include "Game/Screens/ScreenBase.h"

// The coin offer. This form is what the run asks of it: the instance,
// its open (ShowFrom remembers the screen to go back to) and a rebuild of its
// offers (the offers come with the screen's own work).
struct CoinOfferScreen : ScreenBase
{
    static constexpr const char* kScriptTypeName = "CoinOfferScreen";

    int32_t rebuilds;

    static CoinOfferScreen* Instance;

    void Awake();
    void Rebuild() { ++rebuilds; }
};

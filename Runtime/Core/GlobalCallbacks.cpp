#include "Runtime/Core/GlobalCallbacks.h"

GlobalCallbacks& GlobalCallbacks::Get()
{
    // Constant-initialised, so modules may register from static initialisers.
    static constinit GlobalCallbacks s_Callbacks;
    return s_Callbacks;
}

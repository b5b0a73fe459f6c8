#include "Classes/Kemra/KemraShellServices.h"

namespace
{
KemraShellServiceCounts s_Counts = {};
bool s_KeyboardShown = false;
}

extern "C" void KemraNotifyGfxInited(void)
{
    ++s_Counts.gfxInited;
}

extern "C" void KemraStartMotionSensors(void)
{
    ++s_Counts.motionSensorsStarted;
}

extern "C" void KemraUpdateGyroscopeData(int)
{
    ++s_Counts.gyroscopeUpdates;
}

extern "C" void KemraShowKeyboard(void)
{
    ++s_Counts.keyboardShows;
    s_KeyboardShown = true;
}

extern "C" void KemraHideKeyboard(void)
{
    ++s_Counts.keyboardHides;
    s_KeyboardShown = false;
}

extern "C" int KemraIsKeyboardShown(void)
{
    return s_KeyboardShown ? 1 : 0;
}

extern "C" KemraShellServiceCounts KemraGetShellServiceCounts(void)
{
    return s_Counts;
}

extern "C" void KemraResetShellServiceCounts(void)
{
    s_Counts = {};
    s_KeyboardShown = false;
}

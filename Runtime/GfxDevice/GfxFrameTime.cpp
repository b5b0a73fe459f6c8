/*
 * Holds the latest restart time and a mark that stays set after the first restart; later restarts
 * replace the time.
 */
#include "Runtime/GfxDevice/GfxFrameTime.h"

namespace
{
bool s_RestartMarked = false;
double s_RestartTime = 0.0;
}

void RestartGfxFrameTime(double timeSinceStartup)
{
    s_RestartMarked = true;
    s_RestartTime = timeSinceStartup;
}

bool IsGfxFrameTimeRestartMarked()
{
    return s_RestartMarked;
}

double GetGfxFrameTimeRestartTime()
{
    return s_RestartTime;
}

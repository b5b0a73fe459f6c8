#include "Runtime/Player/CameraPlayerHooks.h"

#include "Classes/Kemra/KemraApplication.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Player/Managers/PlayerSettings.h"

namespace
{
constexpr int kForwardPath = 1;

// This player renders with the mobile path setting.
int DefaultRenderingPath()
{
    const PlayerSettings* settings = GetPlayerSettings2();
    return settings != nullptr ? settings->GetMobileRenderingPath() : kForwardPath;
}

// The main display is always there, also before the shell connected it.
unsigned DisplayCount()
{
    const unsigned count = KemraGetDisplayCount();
    return count != 0 ? count : 1u;
}

bool DisplayRenderingSize(int display, int& width, int& height)
{
    const KemraDisplayResolution* resolution = KemraGetDisplaySystemResolution(display);
    if (resolution == nullptr)
        return false;
    width = resolution->width;
    height = resolution->height;
    return true;
}

const CameraHooks kCameraHooks = {&DefaultRenderingPath, &DisplayCount, &DisplayRenderingSize};
}

void InstallCameraPlayerHooks()
{
    SetCameraHooks(&kCameraHooks);
}

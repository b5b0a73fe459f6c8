#include "Runtime/Graphics/ScreenManager.h"

#include "Runtime/Core/MemoryManager.h"

namespace
{
ScreenManager* s_ScreenManager = nullptr;
}

ScreenManager::ScreenManager()
    : m_Width(kDefaultWidth), m_Height(kDefaultHeight), m_FullScreen(true), m_AllowedOrientations(0),
      m_RequestedOrientation(0), m_IsFocused(true), m_CursorInside(true), m_CursorLocked(false), m_ShowCursor(true)
{
}

void ScreenManager::RequestResolution(int width, int height, bool fullScreen, int preferredRefreshRate)
{
    (void)preferredRefreshRate;
    if (width <= 0 || height <= 0)
        return;
    m_Width = width;
    m_Height = height;
    m_FullScreen = fullScreen;
}

void ScreenManager::ResetCursorState()
{
    m_CursorLocked = false;
    m_ShowCursor = true;
}

void InitScreenManager()
{
    if (s_ScreenManager == nullptr)
        s_ScreenManager = KEMRA_NEW(ScreenManager, kMemManager)();
}

void ReleaseScreenManager()
{
    KEMRA_DELETE(s_ScreenManager, kMemManager);
    s_ScreenManager = nullptr;
}

ScreenManager& GetScreenManager()
{
    return *s_ScreenManager;
}

ScreenManager* GetScreenManagerPtr()
{
    return s_ScreenManager;
}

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

void ScreenManager::StorePendingResolution(int width, int height, bool fullScreen, int preferredRefreshRate)
{
    m_Pending = ResolutionRequest{width, height, fullScreen ? 1 : 0, preferredRefreshRate};
}

void ScreenManager::RequestResolution(int width, int height, bool fullScreen, int preferredRefreshRate)
{
    StorePendingResolution(width, height, fullScreen, preferredRefreshRate);
    ApplyPendingResolution();
}

bool ScreenManager::SetResolutionImmediate(int width, int height, bool fullScreen, int)
{
    if (width <= 0 || height <= 0)
        return false;
    m_Width = width;
    m_Height = height;
    m_FullScreen = fullScreen;
    return true;
}

void ScreenManager::ApplyPendingResolution()
{
    if (m_Pending.width == -1 && m_Pending.height == -1)
        return;
    const ResolutionRequest request = m_Pending;
    if (SetResolutionImmediate(request.width, request.height, request.fullScreen == 1, request.refreshRate))
        m_Pending = ResolutionRequest{-1, -1, -1, -1};
}

void ScreenManager::SetAllowedOrientation(int bit, bool allowed)
{
    m_AllowedOrientations = allowed ? (m_AllowedOrientations | bit) : (m_AllowedOrientations & ~bit);
}

void ScreenManager::ResetCursorState()
{
    m_CursorLocked = false;
    m_ShowCursor = true;
}

void InitScreenManager(ScreenManager* (*create)())
{
    if (s_ScreenManager == nullptr)
        s_ScreenManager = create != nullptr ? create() : KEMRA_NEW(ScreenManager, kMemManager)();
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

/*
 * Keeps the state of the one application object: the key window, the status bar's orientation and
 * the running background tasks. Scripted touches find their view through the key window.
 * Background tasks are held in order of their start until they are ended by identifier, expired
 * together or reset.
 */
#include "Platform/UIKit/UIApplication.h"

#include <cstdlib>

#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

UIApplication& UIApplication::Shared()
{
    static UIApplication s_Application;
    return s_Application;
}

int UIApplication::GetStatusBarOrientation() const
{
    // 0 means not set yet. A square screen counts as upright and gives 1.
    if (m_StatusBarOrientation != 0)
        return m_StatusBarOrientation;
    const CGSize screen = UIScreen::MainScreen()->GetBoundsSize();
    return screen.width > screen.height ? 3 : 1;
}

void UIApplication::SetKeyWindow(UIWindow* window)
{
    // Retained before the old one is released, so setting the same window again cannot drop its
    // last reference.
    if (window != nullptr)
        window->Retain();
    if (m_KeyWindow != nullptr)
        m_KeyWindow->Release();
    m_KeyWindow = window;
}

UIView* UIApplication::GetTouchView() const
{
    if (m_KeyWindow == nullptr)
        return nullptr;
    if (UIViewController* root = m_KeyWindow->GetRootViewController())
    {
        // What HitTest answers is returned as it is; the window is the fallback only without a
        // controller or view.
        if (UIView* view = root->GetView())
            return view->HitTest();
    }
    return m_KeyWindow;
}

UIApplication::BackgroundTaskIdentifier UIApplication::BeginBackgroundTask(std::function<void()> expirationHandler)
{
    const BackgroundTaskIdentifier identifier = m_NextBackgroundTask++;
    m_BackgroundTasks.push_back(BackgroundTask{identifier, std::move(expirationHandler)});
    return identifier;
}

void UIApplication::EndBackgroundTask(BackgroundTaskIdentifier identifier)
{
    for (auto it = m_BackgroundTasks.begin(); it != m_BackgroundTasks.end(); ++it)
    {
        if (it->identifier == identifier)
        {
            m_BackgroundTasks.erase(it);
            return;
        }
    }
}

void UIApplication::ExpireBackgroundTasks()
{
    // Handlers end tasks (their own or others) while this runs: walk a copy.
    const std::vector<BackgroundTask> expiring = m_BackgroundTasks;
    for (const BackgroundTask& task : expiring)
    {
        if (task.expirationHandler)
            task.expirationHandler();
        // Does nothing when the handler has already ended its task. Tasks begun by a handler are
        // not in the copy and keep running.
        EndBackgroundTask(task.identifier);
    }
}

unsigned UIApplication::GetEnabledRemoteNotificationTypes() const
{
    const char* text = std::getenv("KEMRA_REMOTE_NOTIFICATION_TYPES");
    if (text == nullptr || *text == '\0')
        return 0;
    char* end = nullptr;
    const unsigned long mask = std::strtoul(text, &end, 10);
    // The whole text must be a number: "7" gives 7, "7x" gives 0.
    return *end == '\0' ? (unsigned)mask : 0;
}

void UIApplication::ResetBackgroundTasks()
{
    m_BackgroundTasks.clear();
    m_NextBackgroundTask = 1;
}

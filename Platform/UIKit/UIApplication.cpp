#include "Platform/UIKit/UIApplication.h"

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
    if (m_StatusBarOrientation != 0)
        return m_StatusBarOrientation;
    const CGSize screen = UIScreen::MainScreen()->GetBoundsSize();
    return screen.width > screen.height ? 3 : 1;
}

void UIApplication::SetKeyWindow(UIWindow* window)
{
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
        if (UIView* view = root->GetView())
            return view->HitTest();
    }
    return m_KeyWindow;
}

/*
 * Swaps a window's root controller with paired appearance calls, and asks the shared application
 * which window is key, so no key flag is kept here.
 */
#include "Platform/UIKit/UIWindow.h"

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIViewController.h"

UIWindow::~UIWindow()
{
    // Goes through the normal swap, so the last controller hears that it disappears and its
    // reference is released.
    SetRootViewController(nullptr);
}

void UIWindow::SetRootViewController(UIViewController* controller)
{
    UIViewController* previous = m_RootViewController;
    if (controller == previous)
        return;
    // Retained before any callback runs, so the newcomer outlives whatever those callbacks
    // release.
    if (controller != nullptr)
        controller->Retain();
    if (previous != nullptr)
        previous->ViewWillDisappear(false);
    if (controller != nullptr)
        controller->ViewWillAppear(false);
    m_RootViewController = controller;
    if (previous != nullptr)
    {
        previous->ViewDidDisappear(false);
        previous->Release();
    }
    if (controller != nullptr)
        controller->ViewDidAppear(false);
}

void UIWindow::MakeKeyAndVisible()
{
    m_Hidden = false;
    UIApplication::Shared().SetKeyWindow(this);
}

bool UIWindow::IsKeyWindow() const
{
    return UIApplication::Shared().GetKeyWindow() == this;
}

UIScreen* UIWindow::GetScreen() const
{
    return m_ScreenSet ? m_Screen : UIScreen::MainScreen();
}

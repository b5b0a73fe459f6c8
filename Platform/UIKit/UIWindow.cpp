#include "Platform/UIKit/UIWindow.h"

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIViewController.h"

UIWindow::~UIWindow()
{
    SetRootViewController(nullptr);
}

void UIWindow::SetRootViewController(UIViewController* controller)
{
    if (controller != nullptr)
        controller->Retain();
    if (m_RootViewController != nullptr)
        m_RootViewController->Release();
    m_RootViewController = controller;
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

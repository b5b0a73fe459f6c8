#include "Platform/UIKit/UIViewController.h"

#include "Platform/UIKit/UITouch.h"

UIViewController* UIViewController::Create()
{
    return new UIViewController();
}

UIViewController::~UIViewController()
{
    DismissViewController(false);
    SetView(nullptr);
}

void UIViewController::SetView(UIView* view)
{
    if (view != nullptr)
        view->Retain();
    if (m_View != nullptr)
        m_View->Release();
    m_View = view;
}

bool UIViewController::PresentViewController(UIViewController* controller, bool animated)
{
    if (controller == nullptr || m_Presented != nullptr || controller->m_Presenting != nullptr)
        return false;
    controller->Retain();
    controller->m_Presenting = this;
    m_Presented = controller;
    ++m_Presentations;
    m_LastAnimated = animated;
    return true;
}

void UIViewController::DismissViewController(bool animated)
{
    UIViewController* shown = m_Presented;
    if (shown == nullptr)
        return;
    m_Presented = nullptr;
    shown->m_Presenting = nullptr;
    m_LastAnimated = animated;
    shown->Release();
}

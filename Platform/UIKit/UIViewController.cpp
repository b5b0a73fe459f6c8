/*
 * Keeps a controller's view and the one controller shown above it, and carries an interface
 * rotation through the key window. The view and the shown controller are each held by a reference,
 * while the link back to the presenter is a plain pointer cleared on dismissal. A rotation is
 * checked completely first, then announced, applied and completed in that order.
 */
#include "Platform/UIKit/UIViewController.h"

#include <cmath>
#include <utility>

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIWindow.h"

namespace
{
// The angle an orientation turns the interface by from portrait.
double OrientationAngle(int orientation)
{
    switch (orientation)
    {
        case 2: return M_PI;
        case 3: return M_PI / 2;
        case 4: return -M_PI / 2;
        default: return 0.0;
    }
}

bool IsLandscape(int orientation)
{
    return orientation == 3 || orientation == 4;
}
}

void UIViewControllerTransitionCoordinator::Complete()
{
    // Swapping the list out lets a completion register another without disturbing this loop; the
    // new one waits for a further Complete, and none runs twice.
    std::vector<std::function<void()>> completions;
    completions.swap(m_Completions);
    for (const std::function<void()>& completion : completions)
        completion();
}

UIViewController* UIViewController::Create()
{
    return new UIViewController();
}

UIViewController::~UIViewController()
{
    // Dismissing also clears the shown controller's pointer back to this one, which would
    // otherwise dangle if others still hold it.
    DismissViewController(false);
    SetView(nullptr);
}

void UIViewController::SetView(UIView* view)
{
    // Retaining first keeps the view alive when the same one is set again.
    if (view != nullptr)
        view->Retain();
    if (m_View != nullptr)
        m_View->Release();
    m_View = view;
}

UIView* UIViewController::LoadViewIfNeeded()
{
    if (m_View != nullptr)
        return m_View;
    LoadView();
    // An override of LoadView may set nothing; an empty view then ensures ViewDidLoad and the
    // caller find one.
    if (m_View == nullptr)
    {
        UIView* view = UIView::Create(0.0, 0.0);
        SetView(view);
        view->Release();
    }
    ViewDidLoad();
    return m_View;
}

void UIViewController::LoadView()
{
    const UIScreen* screen = UIScreen::MainScreen();
    const CGSize size = screen != nullptr ? screen->GetBoundsSize() : CGSize{0.0, 0.0};
    UIView* view = UIView::Create(size.width, size.height);
    SetView(view);
    view->Release();
}

bool UIViewController::PresentViewController(UIViewController* controller, bool animated)
{
    // A controller already shown above another is refused too, since it can record only one
    // presenter.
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

bool UIApplicationRotateInterface(int orientation)
{
    UIWindow* window = UIApplication::Shared().GetKeyWindow();
    UIViewController* controller = window != nullptr ? window->GetRootViewController() : nullptr;
    if (controller == nullptr || orientation < 1 || orientation > 4)
        return false;
    // The default mask 30 has bits 1 to 4 set; orientation 3 tests bit value 8.
    if ((controller->SupportedInterfaceOrientations() & (1 << orientation)) == 0)
        return false;
    // An unset orientation counts as 1, so asking for 1 then returns false.
    int from = controller->GetInterfaceOrientation();
    if (from < 1 || from > 4)
        from = 1;
    if (from == orientation)
        return false;
    CGSize size = window->GetBoundsSize();
    // From 1 to 3, 320 by 480 becomes 480 by 320; from 3 to 4 the size stays.
    if (IsLandscape(from) != IsLandscape(orientation))
        std::swap(size.width, size.height);
    // From 3 to 4 the angle is -90 - 90 = -180 degrees.
    UIViewControllerTransitionCoordinator coordinator(
        CGAffineTransformMakeRotation(OrientationAngle(orientation) - OrientationAngle(from)));
    controller->WillRotateToInterfaceOrientation(orientation, 0.0);
    controller->ViewWillTransitionToSize(size, coordinator);
    // Both announcements above ran with the old orientation and sizes still in place. The
    // orientation changes before the sizes, so layout caused by the resize already sees the new
    // one.
    controller->SetInterfaceOrientation(orientation);
    UIApplication::Shared().SetStatusBarOrientation(orientation);
    window->SetBoundsSize(size);
    if (UIView* view = controller->GetView())
        view->SetBoundsSize(size);
    coordinator.Complete();
    controller->DidRotateFromInterfaceOrientation(from);
    return true;
}

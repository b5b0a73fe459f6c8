#pragma once

#include <functional>
#include <vector>

#include "Platform/UIKit/UITouch.h"

// What an interface rotation's transition tells the controllers: the
// transform it turns the interface by, and the completions to run once it
// has ended.
// Thread safety: main thread only.
class UIViewControllerTransitionCoordinator
{
public:
    explicit UIViewControllerTransitionCoordinator(const CGAffineTransform& target) : m_Target(target) {}
    const CGAffineTransform& GetTargetTransform() const { return m_Target; }
    // No alongside animation on this host: the completion only.
    void AnimateAlongsideTransition(std::function<void()> completion) { m_Completions.push_back(std::move(completion)); }
    // The transition has ended: each completion once, in order.
    void Complete();

private:
    CGAffineTransform m_Target;
    std::vector<std::function<void()>> m_Completions;
};

// A view controller as far as the engine presents over one: it shows at most
// one controller above itself, retained while shown. On this host nothing is
// drawn; the presentation is recorded so the shell and tests can see it.
// Thread safety: main thread only.
class UIViewController : public UIObject
{
public:
    static UIViewController* Create();

    // Shows `controller` above this one (retained); a second presentation while
    // one is shown is refused, as the window system does.
    bool PresentViewController(UIViewController* controller, bool animated);
    // Takes the shown controller away and releases it; nothing when none.
    void DismissViewController(bool animated);

    // The controller's view (retained while set); null until one is given.
    UIView* GetView() const { return m_View; }
    void SetView(UIView* view);
    // The view as a controller's first access to it sees it: when none is
    // set yet, LoadView makes one and ViewDidLoad follows, once.
    UIView* LoadViewIfNeeded();
    bool IsViewLoaded() const { return m_View != nullptr; }

    UIViewController* GetPresentedViewController() const { return m_Presented; }
    // The controller this one is shown above, or null.
    UIViewController* GetPresentingViewController() const { return m_Presenting; }
    int GetPresentationCount() const { return m_Presentations; }
    // The orientation the controller's interface shows (1-4; 0 unknown).
    int GetInterfaceOrientation() const { return m_InterfaceOrientation; }
    void SetInterfaceOrientation(int orientation) { m_InterfaceOrientation = orientation; }
    bool WasLastChangeAnimated() const { return m_LastAnimated; }

    // The orientations the controller's interface may take, as a mask (bit
    // 1 << orientation); every one by default.
    virtual int SupportedInterfaceOrientations() const { return 30; }
    // The appearance callbacks: the window calls them as its root
    // controller changes.
    // A view of the main screen's size by default.
    virtual void LoadView();
    virtual void ViewDidLoad() {}
    virtual void ViewWillAppear(bool) {}
    virtual void ViewDidAppear(bool) {}
    virtual void ViewWillDisappear(bool) {}
    virtual void ViewDidDisappear(bool) {}
    virtual void ViewDidLayoutSubviews() {}
    // The rotation protocols: the transition to a new size (with a
    // coordinator) and the older pair around it. UIViewController's own do
    // nothing.
    virtual void ViewWillTransitionToSize(CGSize, UIViewControllerTransitionCoordinator&) {}
    virtual void WillRotateToInterfaceOrientation(int, double) {}
    virtual void DidRotateFromInterfaceOrientation(int) {}

protected:
    UIViewController() = default;
    ~UIViewController() override;

private:
    UIView* m_View = nullptr;
    UIViewController* m_Presented = nullptr;
    UIViewController* m_Presenting = nullptr;
    int m_Presentations = 0;
    bool m_LastAnimated = false;
    int m_InterfaceOrientation = 0;
};

// Turns the key window's interface to `orientation` (1-4) as a turn of the
// device does, when its root controller supports it: the controller hears
// both rotation protocols (the older will-rotate first, then the transition
// with a coordinator turning by the difference), takes the orientation, and
// the window and the controller's view take the rotated size (width and
// height swapped on a quarter turn) before the coordinator completes and the
// older did-rotate follows. False, with nothing changed, without a root
// controller, for its own orientation or one it does not support.
bool UIApplicationRotateInterface(int orientation);

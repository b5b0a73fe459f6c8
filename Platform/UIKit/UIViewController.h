#pragma once

#include "Platform/UIKit/UIObject.h"

class UIView;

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

    UIViewController* GetPresentedViewController() const { return m_Presented; }
    // The controller this one is shown above, or null.
    UIViewController* GetPresentingViewController() const { return m_Presenting; }
    int GetPresentationCount() const { return m_Presentations; }
    // The orientation the controller's interface shows (1-4; 0 unknown).
    int GetInterfaceOrientation() const { return m_InterfaceOrientation; }
    void SetInterfaceOrientation(int orientation) { m_InterfaceOrientation = orientation; }
    bool WasLastChangeAnimated() const { return m_LastAnimated; }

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

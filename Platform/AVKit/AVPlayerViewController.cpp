/*
 * Shows a movie as a view controller's view and registers a class for it in the Objective-C
 * runtime. The view owns the player layer; the controller's player and gravity calls pass through
 * to it, and a picture is made when the view is asked for one. Supported orientations are looked
 * up in the runtime class, which AVKitInstallSystemFramework sets up, with a fixed answer if it
 * did not.
 */
#include "Platform/AVKit/AVPlayerViewController.h"

#include <cstdlib>

#include "Platform/AVFoundation/AVPlayer.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/ObjC/ObjCRuntime.h"

namespace
{
constexpr const char* kClassName = "AVPlayerViewController";
constexpr int kAllOrientations = 0x1E;

// The view: the player layer's frame, else the background colour.
class PlayerControllerView : public UIView
{
public:
    PlayerControllerView() : UIView(CGSize{0, 0}) {}
    // Mutable because GetPicture is const, while copying a frame moves the layer's decoder
    // forward.
    mutable AVPlayerLayer layer;
    bool GetPicture(const std::vector<uint8_t>** rgba, int* width, int* height) const override
    {
        layer.CopyPicture(GetBackgroundColor(), &m_Frame, width, height);
        *rgba = &m_Frame;
        return true;
    }

private:
    // GetPicture hands out a pointer to this, so its contents last only until the next call.
    mutable std::vector<uint8_t> m_Frame;
};

void* NoSymbols(const char*)
{
    return nullptr;
}

int AllOrientations(const AVPlayerViewController*)
{
    return kAllOrientations;
}
}

AVPlayerViewController* AVPlayerViewController::Create()
{
    return new AVPlayerViewController();
}

AVPlayerViewController::AVPlayerViewController()
{
    PlayerControllerView* view = new PlayerControllerView();
    SetView(view);
    view->Release();
}

AVPlayerLayer& AVPlayerViewController::Layer() const
{
    // The cast is unchecked: the view must remain the one set in the constructor, or the player
    // and gravity calls would read a wrong object.
    return static_cast<PlayerControllerView*>(GetView())->layer;
}

const std::shared_ptr<AVPlayer>& AVPlayerViewController::GetPlayer() const
{
    return Layer().GetPlayer();
}

void AVPlayerViewController::SetPlayer(std::shared_ptr<AVPlayer> player)
{
    Layer().SetPlayer(std::move(player));
}

const std::string& AVPlayerViewController::GetVideoGravity() const
{
    return Layer().GetVideoGravity();
}

void AVPlayerViewController::SetVideoGravity(const std::string& gravity)
{
    Layer().SetVideoGravity(gravity);
}

void AVPlayerViewController::Dismiss(bool animated)
{
    UIViewController* presenter = GetPresentingViewController();
    if (presenter == nullptr || m_BeingDismissed)
        return;
    // Stops a delegate that calls Dismiss from its callback from starting a second round.
    m_BeingDismissed = true;
    // The callback or the presenter may drop the last other reference; this one keeps the object
    // alive until the flag is reset.
    Retain();
    if (m_TransitioningDelegate != nullptr)
        m_TransitioningDelegate->animationControllerForDismissedController(this);
    // The delegate may have dismissed it already.
    if (GetPresentingViewController() == presenter)
        presenter->DismissViewController(animated);
    m_BeingDismissed = false;
    Release();
}

int AVPlayerViewController::SupportedInterfaceOrientations() const
{
    typedef int (*Answer)(const AVPlayerViewController*);
    const ObjCClass* cls = ObjCGetClass(kClassName);
    // Going through the runtime lets a method installed on the class under this name decide the
    // answer.
    Answer answer = cls != nullptr ? ObjCGetImplementation<Answer>(cls, "supportedInterfaceOrientations") : nullptr;
    return answer != nullptr ? answer(this) : kAllOrientations;
}

void AVKitInstallSystemFramework()
{
    // This variable leaves the framework itself unregistered, while the one below keeps the
    // framework and leaves out just the class and its method.
    if (std::getenv("KEMRA_NO_AVKIT") != nullptr)
        return;
    NSBundle::RegisterFramework(kAVKitFrameworkPath, &NoSymbols);
    if (std::getenv("KEMRA_NO_AVKIT_CLASS") != nullptr)
        return;
    ObjCClass* cls = ObjCRegisterClass(kClassName, ObjCRegisterClass("UIViewController", nullptr));
    ObjCAddMethod(cls, "supportedInterfaceOrientations", reinterpret_cast<ObjCIMP>(&AllOrientations), "Q16@0:8");
}

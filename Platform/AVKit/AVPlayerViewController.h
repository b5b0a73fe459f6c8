#pragma once

#include <memory>
#include <string>

#include "Platform/AVFoundation/AVPlayerLayer.h"
#include "Platform/UIKit/UIViewController.h"

class AVPlayer;

constexpr const char* kAVKitFrameworkPath = "/System/Library/Frameworks/AVKit.framework";

// What a presented controller asks of its transitioning delegate when it is
// dismissed: the animation to use, none for the default.
class UIViewControllerTransitioningDelegate
{
public:
    virtual ~UIViewControllerTransitioningDelegate() = default;
    virtual void* animationControllerForDismissedController(UIViewController* dismissed) = 0;
};

// The player controller: its view shows the player's current frame over its
// background colour. Dismissed through Dismiss (the done button or a
// caller), it asks its transitioning delegate first.
// Thread safety: main thread only.
class AVPlayerViewController : public UIViewController
{
public:
    static AVPlayerViewController* Create();

    const std::shared_ptr<AVPlayer>& GetPlayer() const;
    void SetPlayer(std::shared_ptr<AVPlayer> player);
    bool GetShowsPlaybackControls() const { return m_ShowsPlaybackControls; }
    void SetShowsPlaybackControls(bool shows) { m_ShowsPlaybackControls = shows; }
    const std::string& GetVideoGravity() const;
    void SetVideoGravity(const std::string& gravity);
    // Borrowed.
    void SetTransitioningDelegate(UIViewControllerTransitioningDelegate* delegate) { m_TransitioningDelegate = delegate; }
    bool IsBeingPresented() const { return false; }
    bool IsBeingDismissed() const { return m_BeingDismissed; }
    // The presenter takes it away; nothing when it is not presented.
    void Dismiss(bool animated);
    // The class's "supportedInterfaceOrientations" of the object runtime,
    // which the shell may replace.
    int SupportedInterfaceOrientations() const override;

private:
    AVPlayerViewController();
    AVPlayerLayer& Layer() const;
    bool m_ShowsPlaybackControls = true;
    bool m_BeingDismissed = false;
    UIViewControllerTransitioningDelegate* m_TransitioningDelegate = nullptr;
};

// Puts the framework on the system (the player's start-up): the bundle at
// kAVKitFrameworkPath with the class "AVPlayerViewController". KEMRA_NO_AVKIT
// leaves both out, KEMRA_NO_AVKIT_CLASS the class alone.
void AVKitInstallSystemFramework();

#pragma once

#include <functional>
#include <string>

#include "Classes/Kemra/RenderPluginDelegate.h"
#include "Classes/UI/KemraViewControllerBase.h"
#include "Platform/UIKit/UIApplicationDelegate.h"

class CADisplayLink;
class DisplayConnection;
class EAGLContext;
class KemraView;
class UIView;
class UIViewController;
class UIWindow;
struct KemraDisplaySurfaceBase;
struct RenderingSurfaceParams;
typedef struct KemraFrameStats KemraFrameStats;

// The shell's file-level state, shared by the life cycle, the frame and the
// views (all false at start). `quitting` is entered by KemraQuitApplication
// with a quit handler, after the engine was cleaned up: nothing leaves it, and
// no engine entry is called any more.
struct KemraShellState
{
    bool appReady = false;
    bool renderingInited = false;
    bool inactive = false;
    bool pausedBeforeResign = false;
    bool startScheduled = false;
    bool noPresent = false;
    bool quitting = false;
};
KemraShellState& GetKemraShellState();
// Back to the start (tests of a new application in the same process).
void ResetKemraShellState();

// The application delegate: turns the application's life cycle into the
// engine's C entries in their fixed orders, owns the window, the game view,
// the root view controller and the main display connection, and, in its
// rendering half (KemraAppControllerRendering.cpp), chooses the rendering API
// and runs one engine frame per display-link tick. It reaches the engine only
// through the engine's C entries, and the engine reaches it through the
// shell's C entries (KemraApplication.h), whose hooks it installs at launch.
// Thread safety: main thread only.
class KemraAppController : public UIApplicationDelegate, public KemraOrientationHandler
{
public:
    KemraAppController();
    ~KemraAppController() override;

    // The base initialiser's checks: each retired hook that the object's
    // class (GetObjCClassName) answers is reported through the assertion
    // handler. The application calls it once the object is made.
    void Init();
    // The name of the object's class in the object runtime; a subclass that
    // registers its own class answers its name.
    virtual const char* GetObjCClassName() const { return "KemraAppController"; }
    // Registers "KemraAppController" with the object runtime and, under that
    // name, with the application (a factory making this class, or `make`).
    static void RegisterClass(UIApplicationDelegateFactory make = nullptr);

    // The application's life cycle.
    bool WillFinishLaunching(UIApplication& application, const UILaunchOptions& options) override;
    bool DidFinishLaunching(UIApplication& application, const UILaunchOptions& options) override;
    void DidBecomeActive(UIApplication& application) override;
    void WillResignActive(UIApplication& application) override;
    void DidEnterBackground(UIApplication& application) override;
    void WillEnterForeground(UIApplication& application) override;
    void DidReceiveMemoryWarning(UIApplication& application) override;
    void WillTerminate(UIApplication& application) override;
    bool OpenURL(UIApplication& application, const char* url, const char* sourceApplication,
        const PropertyListValue* annotation) override;
    void DidReceiveLocalNotification(UIApplication& application, const UILocalNotification& notification) override;
    void DidReceiveRemoteNotification(UIApplication& application, const PropertyListValue& userInfo) override;
    // The fetch-completion variant: as the plain one, then `completion` with
    // result 1 (no new data) when given.
    void DidReceiveRemoteNotification(
        UIApplication& application, const PropertyListValue& userInfo, const std::function<void(int)>& completion);
    // Runs the class's "application:didRegisterForRemoteNotificationsWithDeviceToken:"
    // method of the object runtime, which plug-ins may have chained after the
    // shell's own handling (ShellDidRegisterForRemoteNotifications).
    void DidRegisterForRemoteNotifications(UIApplication& application, const std::string& deviceToken) override;
    // The shell's handling: the notification for plug-ins, then the engine.
    void ShellDidRegisterForRemoteNotifications(const std::string& deviceToken);
    void DidFailToRegisterForRemoteNotifications(UIApplication& application, const NSError& error) override;
    int SupportedInterfaceOrientations(UIApplication& application) override;

    // Scheduled by the first activation: starts graphics, the first scene and
    // the display link.
    void StartKemra();
    // Hooks for subclasses: during launch, and from the graphics start.
    virtual void PreStartKemra() {}
    virtual void ShouldAttachRenderDelegate() {}

    // The engine's pause state; only exactly 1 (YES) pauses.
    bool IsPaused() const;
    void SetPaused(int paused);

    // Sets the inactive flag; the quit handler when set (the application
    // then stays quitting), else exits with KemraGetQuitExitCode() (0 unless
    // the run was found failed).
    void QuitApplication();
    void SetQuitHandler(std::function<void()> handler) { m_QuitHandler = std::move(handler); }
    const std::function<void()>& GetQuitHandler() const { return m_QuitHandler; }
    void SetRenderDelegate(RenderPluginDelegate* delegate) { m_RenderDelegate = delegate; }
    RenderPluginDelegate* GetRenderDelegate() const { return m_RenderDelegate; }

    UIWindow* GetWindow() const { return m_Window; }
    KemraView* GetKemraView() const { return m_KemraView; }
    UIView* GetRootView() const { return m_RootView; }
    UIViewController* GetRootViewController() const { return m_RootController; }
    DisplayConnection* GetMainDisplay() const { return m_MainDisplay; }
    int GetInterfaceOrientation() const { return m_CurOrientation; }
    UIView* GetSnapshotView() const { return m_SnapshotView; }
    // Never set: the frame's own link is the display link.
    CADisplayLink* GetKemraDisplayLink() const { return nullptr; }

    // The rendering half.
    void SelectRenderingAPI();
    // The selected API; before a successful choice reports its assertion
    // (kRenderingAPIBeforeSelectAssertionLine) and answers 0.
    int GetRenderingAPI() const;
    int GetSelectedRenderingAPI() const { return m_SelectedAPI; }
    EAGLContext* GetInitialGLESContext() const { return m_InitialContext; }
    void* GetMetalDevice() const { return m_MetalDevice; }
    bool WasMetalTried() const { return m_MetalTried; }
    void CreateDisplayLink();
    CADisplayLink* GetDisplayLink() const { return m_DisplayLink; }
    bool AcceptsInputEveryFrame() const { return m_AcceptInputEveryFrame; }
    void RepaintDisplayLink();
    virtual void Repaint();
    // One engine frame (the input update, the player loop, the frame's end),
    // with the main display's context current.
    virtual void RunFrame();
    // One frame that presents nothing, unless the engine is paused.
    void RunFrameWithoutPresent();
    void CallbackGfxInited();
    void CallbackPresent(const KemraFrameStats* stats);
    void CallbackFramerateChange(int framesPerSecond);

    // The view handling's controllers. The root controller for an
    // orientation (1-4) is made on first use and kept; any other value is
    // reported through the assertion handler and gives null.
    KemraViewControllerBase* CreateAutorotatingKemraViewController();
    KemraViewControllerBase* CreateRootViewControllerForOrientation(int orientation);
    // The autorotating controller while scripts ask for autorotation, else
    // the one locked to the requested orientation.
    KemraViewControllerBase* CreateRootViewController();
    // The last controller presented over the window's root.
    UIViewController* TopMostController() const;
    // The game view becomes the controller's view.
    void WillStartWithViewController(UIViewController* controller);
    void WillTransitionToViewController(UIViewController* to, UIViewController* from);
    // The controller becomes the root (the window's too) with the game view.
    void TransitionToViewController(UIViewController* controller);
    void InterfaceWillChangeOrientationTo(int orientation) override;
    void InterfaceDidChangeOrientationFrom(int orientation) override;
    void UpdateAppOrientation(int orientation) override;
    // At every repaint: follows the scripts' orientation request.
    void CheckOrientationRequest();
    // The root controller locked to the orientation, the view rotated to it.
    void OrientInterface(int orientation);
    void OrientKemra(int orientation) { OrientInterface(orientation); }

    // The shared application's delegate when it is a controller, else null.
    static KemraAppController* Current();

protected:
    // The game view from the main screen.
    virtual KemraView* CreateKemraView();
    // At launch: the root controller with the game view, the key window, the
    // splash screen and its activity indicator.
    virtual void CreateUI();
    // Shows the game's view in place of the launch screen, sets app-ready
    // and draws the first frames.
    virtual void ShowGameUI();
    // With iOS 8 or later a view showing the root view's picture; else null.
    UIView* CreateSnapshotView();

private:
    void SetRootController(UIViewController* controller);
    void InstallShellHooks();
    // The media classes' root view and controllers (Classes/Media).
    void InstallMediaHooks();
    void ReleaseRendering();

    KemraView* m_KemraView = nullptr;
    CADisplayLink* m_DisplayLink = nullptr;
    UIWindow* m_Window = nullptr;
    UIView* m_RootView = nullptr;
    UIViewController* m_RootController = nullptr;
    UIView* m_SnapshotView = nullptr;
    DisplayConnection* m_MainDisplay = nullptr;
    int m_CurOrientation = 0;
    // Index 0 the autorotating controller, 1-4 the locked ones.
    KemraViewControllerBase* m_ViewControllerForOrientation[5] = {};
    RenderPluginDelegate* m_RenderDelegate = nullptr;
    std::function<void()> m_QuitHandler;

    int m_SelectedAPI = 0;
    EAGLContext* m_InitialContext = nullptr;
    bool m_MetalTried = false;
    void* m_MetalDevice = nullptr;
    bool m_AcceptInputEveryFrame = false;
    bool m_FirstFrameTaken = false;
    double m_FirstFrameTime = 0.0;
};

// The assertion texts of the controller, with their source file and lines.
extern const char* const kKemraAppControllerFile;
extern const char* const kKemraAppControllerRenderingFile;
extern const char* const kKemraViewHandlingFile;
// The lines those assertions report with their file: fixed texts of the
// shell's diagnostics, whatever the layout of the code that raises them.
constexpr int kStartKemraAfterInitAssertionLine = 115;
constexpr int kSelectRenderingAPITwiceAssertionLine = 104;
constexpr int kRenderingAPIBeforeSelectAssertionLine = 110;
constexpr int kFrameIntervalAssertionLine = 37;

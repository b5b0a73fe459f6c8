/*
 * Turns the application's life-cycle calls into engine calls, steered by one file-level state
 * record. Launch starts the engine without graphics and makes the window, view and UI; the first
 * activation schedules StartKemra, which brings up graphics and the first level. Later activations
 * and resignations resume and pause the engine. Plug-ins are notified before the engine hears of
 * an event, except at launch, where the post comes last. Once quitting is set, the activation,
 * resign, notification and terminate handlers keep away from the engine.
 */
#include "Classes/Host/KemraAppController.h"

#include <cstdio>
#include <cstdlib>

#include "Classes/Display/DisplayManager.h"
#include "Classes/Host/KemraView.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/Kemra/KemraApplication.h"
#include "Classes/Kemra/KemraFrameCallbacks.h"
#include "Classes/Kemra/KemraOSVersion.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/Kemra/KemraPaths.h"
#include "Classes/Kemra/KemraShellServices.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/ObjC/ObjCRuntime.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"
#include "Runtime/iOS/IOSNotifications.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/ScreenManagerIPhone.h"

const char* const kKemraAppControllerFile = "Classes/KemraAppController";

namespace
{
KemraShellState s_State;


// Flushed at once, so the line is out even if the process ends abruptly afterwards.
void Say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

UIApplicationDelegate* MakeController()
{
    return new KemraAppController();
}

// The application's notification for plug-ins, posted with the delegate.
void PostApplicationNotification(const char* name, const void* delegate)
{
    NSNotificationCenter::Default().Post(name, delegate);
}

// Installed as the class's runtime method, which lets plug-ins chain around the shell's handling;
// deviceToken must not be null.
void ShellDeviceTokenHandler(UIApplicationDelegate* self, UIApplication*, const std::string* deviceToken)
{
    static_cast<KemraAppController*>(self)->ShellDidRegisterForRemoteNotifications(*deviceToken);
}

// A selector the shell no longer calls, with the line and text to report when a class still
// answers it.
struct RetiredHook
{
    const char* selector;
    int line;
    const char* text;
};

const RetiredHook kRetiredHooks[] = {
    {"createKemraViewImpl", 93, "createKemraViewImpl is deprecated and will not be called. Override createKemraView"},
    {"createViewHierarchyImpl", 96,
        "createViewHierarchyImpl is deprecated and will not be called. Override willStartWithViewController"},
    {"createViewHierarchy", 99, "createViewHierarchy is deprecated and will not be implemented. Use createUI"},
};
}

KemraShellState& GetKemraShellState()
{
    return s_State;
}

void ResetKemraShellState()
{
    s_State = KemraShellState();
}

KemraAppController::KemraAppController() = default;

KemraAppController::~KemraAppController()
{
    // Only the controller that is the current delegate clears the hooks, so destroying another one
    // leaves them in place.
    if (KemraGetAppHooks() != nullptr && Current() == this)
        KemraSetAppHooks(nullptr);
    // Rendering is released while the view and the window still exist.
    ReleaseRendering();
    if (m_SnapshotView != nullptr)
        m_SnapshotView->Release();
    if (m_RootController != nullptr)
        m_RootController->Release();
    for (KemraViewControllerBase*& controller : m_ViewControllerForOrientation)
    {
        if (controller != nullptr)
            controller->Release();
        controller = nullptr;
    }
    if (m_KemraView != nullptr)
        m_KemraView->Release();
    if (m_Window != nullptr)
        m_Window->Release();
}

void KemraAppController::RegisterClass(UIApplicationDelegateFactory make)
{
    ObjCClass* cls = ObjCRegisterClass("KemraAppController", ObjCRegisterClass("NSObject", nullptr));
    // The method must be in place before ObjCClassDidLoad, where plug-ins may start to chain onto
    // it.
    ObjCAddMethod(cls, kUIApplicationDidRegisterForRemoteNotificationsSelector,
        reinterpret_cast<ObjCIMP>(&ShellDeviceTokenHandler), "v@:@@");
    // Plug-ins extend the class from here on (their class loads).
    ObjCClassDidLoad(cls);
    UIApplicationRegisterDelegateClass("KemraAppController", make != nullptr ? make : &MakeController);
}

void KemraAppController::Init()
{
    // The lookup goes by the virtual class name, so a subclass registered under its own name is
    // checked with its own methods.
    const ObjCClass* cls = ObjCGetClass(GetObjCClassName());
    for (const RetiredHook& hook : kRetiredHooks)
    {
        if (ObjCRespondsToSelector(cls, hook.selector))
            NSHandleAssertionFailure(kKemraAppControllerFile, hook.line, hook.text);
    }
}

KemraAppController* KemraAppController::Current()
{
    return dynamic_cast<KemraAppController*>(UIApplication::Shared().GetDelegate());
}

bool KemraAppController::WillFinishLaunching(UIApplication&, const UILaunchOptions&)
{
    return true;
}

bool KemraAppController::DidFinishLaunching(UIApplication&, const UILaunchOptions& options)
{
    Say("-> applicationDidFinishLaunching()");
    // The hooks go in before the engine starts, because the engine reaches the shell through them.
    InstallShellHooks();
    InstallMediaHooks();
    if (options.localNotification != nullptr)
        LocalNotificationCreateFromDictionary(options.localNotification);
    if (options.remoteNotification != nullptr)
        RemoteNotificationCreateFromDictionary(options.remoteNotification);
    // This host's device has no orientation notifications to start.
    KemraInitEngineNoGraphics(KemraGetBundlePath());
    // The order matters: GetRenderingAPI reports an assertion until an API is selected, and the
    // view class is set up for that API before CreateKemraView makes a view.
    SelectRenderingAPI();
    KemraView::InitializeForAPI(GetRenderingAPI());
    const CGSize screen = UIScreen::MainScreen()->GetBoundsSize();
    m_Window = UIWindow::Create(screen.width, screen.height);
    m_KemraView = CreateKemraView();
    KemraSetMainView(m_KemraView);
    DisplayManager::Initialize();
    m_MainDisplay = DisplayManager::Instance().GetMainDisplay();
    m_MainDisplay->CreateWithWindowAndView(m_Window, m_KemraView);
    CreateUI();
    PreStartKemra();
    // Once per process: a second controller of one process (tests) keeps it.
    if (!KeyboardDelegate::IsInitialized())
        KeyboardDelegate::Initialize();
    // Posted last, so listeners find the window, the view and the keyboard in place.
    PostApplicationNotification(kUIApplicationDidFinishLaunchingNotification, this);
    return true;
}

void KemraAppController::DidBecomeActive(UIApplication&)
{
    Say("-> applicationDidBecomeActive()");
    PostApplicationNotification(kUIApplicationDidBecomeActiveNotification, this);
    // The picture put up on resigning is taken away first, so the live view shows again.
    if (m_SnapshotView != nullptr)
    {
        m_SnapshotView->RemoveFromSuperview();
        m_SnapshotView->Release();
        m_SnapshotView = nullptr;
    }
    // The engine is gone: the quitting application stays inactive.
    if (s_State.quitting)
        return;
    if (s_State.appReady)
    {
        // Undoes only the pause made by WillResignActive: a game that was already paused before
        // resigning stays paused.
        if (KemraIsPaused() && !s_State.pausedBeforeResign)
        {
            KemraPause(0);
            KemraDidBecomeActive();
        }
        KemraNotifyFocusChanged(1);
    }
    else if (!s_State.startScheduled)
    {
        // Keeps a second activation that arrives before the start from scheduling StartKemra
        // again.
        s_State.startScheduled = true;
        // A delay of 0 lets this call return and runs the start on a later turn of the run loop.
        // The controller is looked up again then, as the delegate may have changed.
        NSRunLoop::Main().PerformAfterDelay([] {
            if (KemraAppController* controller = Current())
                controller->StartKemra();
        }, 0.0);
    }
    s_State.inactive = false;
}

void KemraAppController::StartKemra()
{
    if (s_State.appReady)
        NSHandleAssertionFailure(kKemraAppControllerFile, kStartKemraAfterInitAssertionLine,
            "[KemraAppController startKemra:] called after Kemra has been initialized");
    // Graphics must be up before the display list and the first level. ShowGameUI draws the first
    // frames before the display link is created.
    KemraInitEngineGraphics();
    DisplayManager::Instance().UpdateDisplayListInKemra();
    KemraLoadFirstLevel();
    ShowGameUI();
    CreateDisplayLink();
    KemraNotifyFocusChanged(1);
}

void KemraAppController::WillResignActive(UIApplication&)
{
    Say("-> applicationWillResignActive()");
    PostApplicationNotification(kUIApplicationWillResignActiveNotification, this);
    if (s_State.appReady && !s_State.quitting)
    {
        KemraNotifyFocusChanged(0);
        // Read before KemraPause(1), after which the game's own pause could not be told from this
        // one.
        s_State.pausedBeforeResign = KemraIsPaused() != 0;
        const int behaviour = KemraGetAppInBackgroundBehavior();
        // Other behaviours, and a game already paused, get only the loss of focus.
        if (!s_State.pausedBeforeResign && (behaviour == 0 || behaviour == 1))
        {
            KemraWillResignActive();
            // The last repaint comes before the pause, so its frame can still show what the game
            // did in answer to KemraWillResignActive.
            Repaint();
            KemraPause(1);
            // The block runs after this method has returned, so inactive is already true unless an
            // activation came in between.
            NSRunLoop::Main().DispatchAsync([this] {
                // An activation that came first keeps the running game
                // uncovered: a stale picture would hide it and take its touches.
                if (!s_State.inactive || m_SnapshotView != nullptr || m_RootView == nullptr)
                    return;
                m_SnapshotView = CreateSnapshotView();
                if (m_SnapshotView != nullptr)
                    m_RootView->AddSubview(m_SnapshotView);
            });
        }
    }
    s_State.inactive = true;
}

void KemraAppController::DidEnterBackground(UIApplication&)
{
    Say("-> applicationDidEnterBackground()");
    PostApplicationNotification(kUIApplicationDidEnterBackgroundNotification, this);
}

void KemraAppController::WillEnterForeground(UIApplication&)
{
    Say("-> applicationWillEnterForeground()");
    PostApplicationNotification(kUIApplicationWillEnterForegroundNotification, this);
    if (s_State.appReady)
        m_KemraView->RecreateGLESSurfaceIfNeeded();
}

void KemraAppController::DidReceiveMemoryWarning(UIApplication&)
{
    Say("WARNING -> applicationDidReceiveMemoryWarning()");
}

void KemraAppController::WillTerminate(UIApplication&)
{
    Say("-> applicationWillTerminate()");
    PostApplicationNotification(kUIApplicationWillTerminateNotification, this);
    // A quit with a handler cleaned the engine up already.
    if (s_State.quitting)
        return;
    // The quit notice comes while the engine still answers.
    KemraNotifyApplicationQuit();
    KemraCleanupEngine();
    KemraStopMotionSensors();
}

bool KemraAppController::OpenURL(
    UIApplication&, const char* url, const char* sourceApplication, const PropertyListValue* annotation)
{
    // Holds only the arguments that were given: a url alone makes a dictionary with one entry. It
    // is a local, so a listener that needs it later must copy it.
    PropertyListValue info;
    info.kind = PropertyListValue::kDictionary;
    if (url != nullptr)
        info.dictionary.emplace_back("url", PropertyListValue::String(url));
    if (sourceApplication != nullptr)
        info.dictionary.emplace_back("sourceApplication", PropertyListValue::String(sourceApplication));
    if (annotation != nullptr)
        info.dictionary.emplace_back("annotation", *annotation);
    NSNotificationCenter::Default().Post(kKemraOnOpenURL, this, &info);
    return true;
}

void KemraAppController::DidReceiveLocalNotification(UIApplication&, const UILocalNotification& notification)
{
    NSNotificationCenter::Default().Post(kKemraDidReceiveLocalNotification, this, &notification);
    // Tested after the post, so a listener that quits the application also stops the engine call.
    if (!s_State.quitting)
        LocalNotificationCreateFromDictionary(&notification);
}

void KemraAppController::DidReceiveRemoteNotification(UIApplication&, const PropertyListValue& userInfo)
{
    NSNotificationCenter::Default().Post(kKemraDidReceiveRemoteNotification, this, &userInfo);
    if (!s_State.quitting)
        RemoteNotificationCreateFromDictionary(&userInfo);
}

void KemraAppController::DidReceiveRemoteNotification(
    UIApplication& application, const PropertyListValue& userInfo, const std::function<void(int)>& completion)
{
    DidReceiveRemoteNotification(application, userInfo);
    // Runs after the engine was told, and while quitting too. An empty function is skipped, as
    // calling one throws.
    if (completion)
        completion(1);
}

void KemraAppController::DidRegisterForRemoteNotifications(UIApplication& application, const std::string& deviceToken)
{
    // Falls back twice: an unregistered subclass name uses the base class, and a class without the
    // method goes straight to the shell's handling.
    const ObjCClass* cls = ObjCGetClass(GetObjCClassName());
    if (cls == nullptr)
        cls = ObjCGetClass("KemraAppController");
    if (auto handler =
            ObjCGetImplementation<UIDeviceTokenHandler>(cls, kUIApplicationDidRegisterForRemoteNotificationsSelector))
        handler(this, &application, &deviceToken);
    else
        ShellDidRegisterForRemoteNotifications(deviceToken);
}

void KemraAppController::ShellDidRegisterForRemoteNotifications(const std::string& deviceToken)
{
    NSNotificationCenter::Default().Post(kKemraDidRegisterForRemoteNotificationsWithDeviceToken, this, &deviceToken);
    // Passed as bytes with a length, so a zero byte inside the token does not cut it short.
    if (!s_State.quitting)
        KemraRegisteredForRemoteNotifications(deviceToken.data(), (int)deviceToken.size());
}

void KemraAppController::DidFailToRegisterForRemoteNotifications(UIApplication&, const NSError& error)
{
    NSNotificationCenter::Default().Post(kKemraDidFailToRegisterForRemoteNotificationsWithError, this, &error);
    if (!s_State.quitting)
        KemraFailedToRegisterForRemoteNotifications(&error);
}

int KemraAppController::SupportedInterfaceOrientations(UIApplication&)
{
    // The sum 2 + 4 + 8 + 16 of UIKit's orientation mask bits: portrait, upside down and both
    // landscapes are allowed.
    return 30;
}

bool KemraAppController::IsPaused() const
{
    // While quitting the answer is false without asking the engine.
    return !s_State.quitting && KemraIsPaused() != 0;
}

void KemraAppController::SetPaused(int paused)
{
    // Values other than 1 resume the game: 0 and 2 both become KemraPause(0).
    if (!s_State.quitting)
        KemraPause(paused == 1 ? 1 : 0);
}

void KemraAppController::QuitApplication()
{
    s_State.inactive = true;
    // The handler may return, and the process then lives on with quitting set. Without a handler
    // std::exit ends the process and this method does not return.
    if (m_QuitHandler)
    {
        // The engine was cleaned up before this call: from now on nothing
        // may reach it, whatever the application hears.
        s_State.quitting = true;
        m_QuitHandler();
        return;
    }
    std::fflush(stdout);
    std::exit(KemraGetQuitExitCode());
}

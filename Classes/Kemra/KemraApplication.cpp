/*
 * Gives the engine a plain C interface to the shell. The hook calls look up one member of an
 * installed table and forward to it, answering 0 or null or doing nothing when the table or the
 * member is missing, so KemraSetAppHooks has to run before they have any effect. Notifications and
 * life-cycle listeners go through the default notification centre instead, while camera
 * authorisation and screen sizes are asked of the platform classes.
 */
#include "Classes/Kemra/KemraApplication.h"

#include <atomic>
#include <vector>

#include "Classes/Kemra/KemraShellServices.h"
#include "Platform/AVFoundation/AVCaptureAuthorization.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIScreen.h"

namespace
{
// Atomic, so a table can be installed while another thread looks up a hook. Only the pointer is
// exchanged: a table has to stay alive as long as a call may still be using it.
std::atomic<const KemraAppHooks*> s_Hooks{nullptr};

template<class Member>
Member Hook(Member KemraAppHooks::*member)
{
    // Loaded once, so the null test and the member read see the same table even if
    // KemraSetAppHooks runs in between.
    const KemraAppHooks* hooks = s_Hooks.load();
    return hooks != nullptr ? hooks->*member : nullptr;
}

// For hooks that take nothing and answer a pointer. A caller cannot tell a missing hook from one
// that answered null.
void* Pointer(void* (*KemraAppHooks::*member)(void))
{
    auto hook = Hook(member);
    return hook != nullptr ? hook() : nullptr;
}

void Observe(const char* name, void (*handler)(void*), void* context)
{
    if (handler == nullptr)
        return;
    // The handler and context pointers are copied into the lambda, so the listener structure may
    // go away after registration, but what `context` points to must last as long as the observer.
    // Nothing is kept here with which to remove the observer again.
    NSNotificationCenter::Default().AddObserver(
        name, nullptr, [handler, context](const NSNotification&) { handler(context); });
}
}

extern "C" {
const char* const kKemraDidReceiveLocalNotification = "kKemraDidReceiveLocalNotification";
const char* const kKemraDidReceiveRemoteNotification = "kKemraDidReceiveRemoteNotification";
const char* const kKemraDidRegisterForRemoteNotificationsWithDeviceToken =
    "kKemraDidRegisterForRemoteNotificationsWithDeviceToken";
const char* const kKemraDidFailToRegisterForRemoteNotificationsWithError =
    "kKemraDidFailToRegisterForRemoteNotificationsWithError";
const char* const kKemraOnOpenURL = "kKemraOnOpenURL";
// From here on the strings drop the constant's leading k and equal UIKit's own notification names;
// the kKemra strings above keep it.
const char* const kUIApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
const char* const kUIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
const char* const kUIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
const char* const kUIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
const char* const kUIApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
const char* const kUIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
}

extern "C" void KemraSetAppHooks(const KemraAppHooks* hooks)
{
    s_Hooks.store(hooks);
}

extern "C" const KemraAppHooks* KemraGetAppHooks(void)
{
    return s_Hooks.load();
}

extern "C" void KemraQuitApplication(void)
{
    if (auto quit = Hook(&KemraAppHooks::quitApplication))
        quit();
}

extern "C" int KemraGetContentOrientation(void)
{
    auto orientation = Hook(&KemraAppHooks::contentOrientation);
    return orientation != nullptr ? orientation() : 0;
}

extern "C" int KemraGetCameraAuthorizationStatus(int mediaKind)
{
    // Kind 1 asks about video and 2 about audio; any other kind is answered as refused without
    // asking the platform.
    if (mediaKind != 1 && mediaKind != 2)
        return 2;
    // The numbering changes on the way: AVFoundation's authorised (3) becomes 1, and restricted
    // (1) and denied (2) both become 2.
    switch (AVCaptureAuthorizationStatusForMediaType(mediaKind == 1 ? "vide" : "soun"))
    {
        case AVAuthorizationStatusNotDetermined: return 0;
        case AVAuthorizationStatusAuthorized: return 1;
        default: return 2;
    }
}

extern "C" void KemraPostViewControllerNotification(const char* name)
{
    // The root view controller goes along as the notification's object. A null name posts nothing.
    if (name != nullptr)
        NSNotificationCenter::Default().Post(name, KemraGetRootViewController());
}

extern "C" void KemraRegisterLifeCycleListener(const KemraLifeCycleListener* listener)
{
    if (listener == nullptr)
        return;
    // Each callback is optional by itself, since Observe skips null ones. Registering the same
    // listener again adds a second set of observers.
    Observe(kUIApplicationDidFinishLaunchingNotification, listener->didFinishLaunching, listener->context);
    Observe(kUIApplicationDidBecomeActiveNotification, listener->didBecomeActive, listener->context);
    Observe(kUIApplicationWillResignActiveNotification, listener->willResignActive, listener->context);
    Observe(kUIApplicationDidEnterBackgroundNotification, listener->didEnterBackground, listener->context);
    Observe(kUIApplicationWillEnterForegroundNotification, listener->willEnterForeground, listener->context);
    Observe(kUIApplicationWillTerminateNotification, listener->willTerminate, listener->context);
}

extern "C" int KemraSelectedRenderingAPI(void)
{
    auto selected = Hook(&KemraAppHooks::selectedRenderingAPI);
    return selected != nullptr ? selected() : 0;
}

extern "C" unsigned KemraGetDisplayCount(void)
{
    auto count = Hook(&KemraAppHooks::displayCount);
    return count != nullptr ? count() : 0;
}

extern "C" const KemraDisplayResolution* KemraGetDisplaySystemResolution(int index)
{
    // The answer points into this array, so it stays valid after the return, but the next call for
    // the same index overwrites it.
    static KemraDisplayResolution s_Displays[kKemraMaxDisplays];
    const std::vector<UIScreen*>& screens = UIScreen::Screens();
    // A script's display index may be anything: negative ones are refused too.
    if (index < 0 || index >= kKemraMaxDisplays || size_t(index) >= screens.size())
        return nullptr;
    UIScreen* screen = screens[size_t(index)];
    const CGSize points = screen->GetBoundsSize();
    // Points times scale give the starting values, 1024 x 768 at scale 2 being 2048 x 1536; they
    // stand if the call below leaves them alone.
    unsigned width = unsigned(points.width * screen->GetScale());
    unsigned height = unsigned(points.height * screen->GetScale());
    // The surface, once the display manager made it, is what the display renders.
    KemraGetDisplaySurfaceSize(screen, &width, &height);
    s_Displays[index].width = int(width);
    s_Displays[index].height = int(height);
    return &s_Displays[index];
}

// Needs no hook and checks no range: an index without a display simply answers 0.
extern "C" int IsMainDisplayIndex(int index)
{
    return index == 0 ? 1 : 0;
}

extern "C" int KemraIsDisplayAvailable(void* screen)
{
    auto available = Hook(&KemraAppHooks::isDisplayAvailable);
    return available != nullptr ? available(screen) : 0;
}

// Without the hook `width` and `height` stay as they were, so a caller has to fill them
// beforehand, as KemraGetDisplaySystemResolution does.
extern "C" void KemraGetDisplaySurfaceSize(void* screen, unsigned* width, unsigned* height)
{
    if (auto size = Hook(&KemraAppHooks::displaySurfaceSize))
        size(screen, width, height);
}

extern "C" void* KemraGetMainDisplayGLESContext(void)
{
    return Pointer(&KemraAppHooks::mainDisplayGLESContext);
}

extern "C" void* KemraGetMainDisplayGLESContext2(void)
{
    // The same hook as in KemraGetMainDisplayGLESContext, so both names lead to one context.
    return Pointer(&KemraAppHooks::mainDisplayGLESContext);
}

extern "C" void KemraStartFrameRendering(void)
{
    if (auto start = Hook(&KemraAppHooks::startFrameRendering))
        start();
}

// Setting and getting use separate hooks and nothing is remembered here, so the table's two
// functions have to agree on what is current.
extern "C" void KemraSetCurrentGLESContext(void* context)
{
    if (auto set = Hook(&KemraAppHooks::setCurrentGLESContext))
        set(context);
}

extern "C" void* KemraGetCurrentGLESContext(void)
{
    return Pointer(&KemraAppHooks::currentGLESContext);
}

extern "C" void KemraAttemptRotationToDeviceOrientation(void)
{
    if (auto rotate = Hook(&KemraAppHooks::attemptRotationToDeviceOrientation))
        rotate();
}

extern "C" void* KemraGetInitialGLESContext(void)
{
    return Pointer(&KemraAppHooks::initialGLESContext);
}

extern "C" void* KemraGetMetalBundle(void)
{
    return Pointer(&KemraAppHooks::metalBundle);
}

extern "C" void* KemraGetMetalDevice(void)
{
    return Pointer(&KemraAppHooks::metalDevice);
}

extern "C" void* KemraGetMetalCommandQueue(void)
{
    return Pointer(&KemraAppHooks::metalCommandQueue);
}

extern "C" void* KemraGetMainDisplayColorBuffer(void)
{
    return Pointer(&KemraAppHooks::mainDisplayColorBuffer);
}

extern "C" void* KemraGetMainDisplayDepthBuffer(void)
{
    return Pointer(&KemraAppHooks::mainDisplayDepthBuffer);
}

// Without the hook this returns silently, and the caller gets no sign that nothing was set up.
extern "C" void KemraInitMainDisplayRendering(void)
{
    if (auto init = Hook(&KemraAppHooks::initMainDisplayRendering))
        init();
}

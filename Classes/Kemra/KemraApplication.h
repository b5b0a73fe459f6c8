#pragma once

// The shell's C entries of the application and its frame that the engine
// calls (main thread). They reach the application delegate through one seam:
// the application installs its hooks at launch; without them (the engine's
// own tests, tools) every entry answers its safe default: nothing to quit or
// present, no view or context, the rendering API 0.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KemraFrameStats KemraFrameStats;

typedef struct KemraAppHooks
{
    // KemraQuitApplication: the delegate's quit (its handler, else exit 0).
    void (*quitApplication)(void);
    int (*contentOrientation)(void);
    int (*selectedRenderingAPI)(void);
    void* (*initialGLESContext)(void);
    void* (*metalBundle)(void);
    void* (*metalDevice)(void);
    void* (*metalCommandQueue)(void);
    void* (*mainDisplayColorBuffer)(void);
    void* (*mainDisplayDepthBuffer)(void);
    void (*initMainDisplayRendering)(void);
    void (*gfxInited)(void);
    void (*present)(const KemraFrameStats* stats);
    void (*framerateChange)(int framesPerSecond);
    // The display manager's entries (KemraGetDisplayCount and the rest below).
    unsigned (*displayCount)(void);
    int (*isDisplayAvailable)(void* screen);
    void (*displaySurfaceSize)(void* screen, unsigned* width, unsigned* height);
    void* (*mainDisplayGLESContext)(void);
    void (*startFrameRendering)(void);
    void (*setCurrentGLESContext)(void* context);
    void* (*currentGLESContext)(void);
    void (*attemptRotationToDeviceOrientation)(void);
} KemraAppHooks;
// The hooks are kept by pointer (static storage); null removes them.
void KemraSetAppHooks(const KemraAppHooks* hooks);
const KemraAppHooks* KemraGetAppHooks(void);

// Sets the shell's inactive flag and ends the application: the quit handler
// when the delegate has one, else exit code 0.
void KemraQuitApplication(void);
// The main view's content orientation (1-4); 0 without an application.
int KemraGetContentOrientation(void);
// 1 video, 2 audio: 0 not determined, 1 authorized, 2 denied or restricted;
// any other kind 2 without asking. This host's status comes from
// KEMRA_CAMERA_AUTH (authorized when unset).
int KemraGetCameraAuthorizationStatus(int mediaKind);
// Posts `name` to the default notification centre with the root view
// controller as its object.
void KemraPostViewControllerNotification(const char* name);

// A life-cycle listener: each set member observes its application
// notification ("UIApplicationDidFinishLaunchingNotification" and the rest).
typedef struct KemraLifeCycleListener
{
    void (*didFinishLaunching)(void* context);
    void (*didBecomeActive)(void* context);
    void (*willResignActive)(void* context);
    void (*didEnterBackground)(void* context);
    void (*willEnterForeground)(void* context);
    void (*willTerminate)(void* context);
    void* context;
} KemraLifeCycleListener;
// The listener is kept by pointer until the process ends.
void KemraRegisterLifeCycleListener(const KemraLifeCycleListener* listener);

// The rendering API the shell selected at launch (0 none, 2 and 3 OpenGL ES,
// 4 Metal) and what it made for it; null without.
int KemraSelectedRenderingAPI(void);
void* KemraGetInitialGLESContext(void);
void* KemraGetMetalBundle(void);
void* KemraGetMetalDevice(void);
void* KemraGetMetalCommandQueue(void);
void* KemraGetMainDisplayColorBuffer(void);
void* KemraGetMainDisplayDepthBuffer(void);
void KemraInitMainDisplayRendering(void);

// The displays (screens with a connection of the display manager); a screen
// is the window system's screen object. Without the application: no
// displays, sizes left unwritten, no contexts.
unsigned KemraGetDisplayCount(void);
int KemraIsDisplayAvailable(void* screen);
void KemraGetDisplaySurfaceSize(void* screen, unsigned* width, unsigned* height);
// A display's rendering size in pixels.
struct KemraDisplayResolution
{
    int width;
    int height;
};
// The displays a record is kept for.
enum
{
    kKemraMaxDisplays = 8
};
// Display `index`'s rendering size, from its surface (made on demand by the
// display manager), or from its screen's size and scale while it has none.
// Null for a negative index, one of kKemraMaxDisplays or more, or one beyond
// the connected screens. The record (one per display) is refreshed by each
// call. Main thread only.
const KemraDisplayResolution* KemraGetDisplaySystemResolution(int index);
// True only for the main display, 0.
int IsMainDisplayIndex(int index);
void* KemraGetMainDisplayGLESContext(void);
void* KemraGetMainDisplayGLESContext2(void);
// Each display's frame-start step.
void KemraStartFrameRendering(void);
void KemraSetCurrentGLESContext(void* context);
void* KemraGetCurrentGLESContext(void);
// Asks the window system to rotate to the device's orientation.
void KemraAttemptRotationToDeviceOrientation(void);

// The notification names the application posts.
extern const char* const kKemraDidReceiveLocalNotification;
extern const char* const kKemraDidReceiveRemoteNotification;
extern const char* const kKemraDidRegisterForRemoteNotificationsWithDeviceToken;
extern const char* const kKemraDidFailToRegisterForRemoteNotificationsWithError;
extern const char* const kKemraOnOpenURL;
extern const char* const kUIApplicationDidFinishLaunchingNotification;
extern const char* const kUIApplicationDidBecomeActiveNotification;
extern const char* const kUIApplicationWillResignActiveNotification;
extern const char* const kUIApplicationDidEnterBackgroundNotification;
extern const char* const kUIApplicationWillEnterForegroundNotification;
extern const char* const kUIApplicationWillTerminateNotification;

#ifdef __cplusplus
}
#endif

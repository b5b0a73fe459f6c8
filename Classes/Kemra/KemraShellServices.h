#pragma once

// The shell's services that the engine's entries call during start-up and
// each frame. This host has no window system behind them: each call is
// counted, so the headless shell and its tests can see that the engine
// asked, and the keyboard remembers that it was asked to show.
// Thread safety: main thread only.

#ifdef __cplusplus
extern "C" {
#endif

// The engine's graphics device exists: counted, then the application
// delegate's graphics set-up (KemraApplication.h).
void KemraNotifyGfxInited(void);
// What the motion code hands the engine: its accelerometer rate and its
// sensor entries. The engine installs it before it starts the sensors; a null
// member (or no hooks) leaves the accelerometer off and drops that value.
// reportAccelerometer runs on the motion-queue thread.
typedef struct KemraMotionHooks
{
    int (*getAccelerometerFrequency)(void);
    void (*reportAccelerometer)(float x, float y, float z, double timestamp);
    void (*setGyroRotationRate)(int device, float x, float y, float z);
    void (*setGyroRotationRateUnbiased)(int device, float x, float y, float z);
    void (*setGravity)(int device, float x, float y, float z);
    void (*setUserAcceleration)(int device, float x, float y, float z);
    void (*setAttitude)(int device, float x, float y, float z, float w);
} KemraMotionHooks;
void KemraSetMotionHooks(const KemraMotionHooks* hooks);
// The shell's feature switch of gyroscope and device-motion use, on until
// the process entry switches it off; KemraStartMotionSensors starts them only
// when on (this host's motion manager has no gyroscope updates to start).
void KemraSetGyroscopeAndDeviceMotionEnabled(int enabled);
int KemraIsGyroscopeAndDeviceMotionEnabled(void);
// Creates the motion manager and starts the enabled motion updates: the
// accelerometer on the motion-queue thread at the engine's frequency (none
// at 0 or less). A second call only restarts what was stopped.
void KemraStartMotionSensors(void);
// Stops the accelerometer updates and waits for the motion-queue thread, so
// no sample reaches an engine that cleans up.
void KemraStopMotionSensors(void);
// A scripted accelerometer sample (the headless shell's `accel` line): posted
// to the motion manager, whose motion-queue thread reports it; returns once
// reported, so the frame that follows reads it. Dropped while the
// accelerometer is off.
void KemraPostScriptedAcceleration(double x, double y, double z);
// Reads the frame's gyroscope and device-motion values and hands them on
// (nothing before the sensors started).
void KemraUpdateGyroscopeData(int reserved);
// Shows the on-screen keyboard; KemraHideKeyboard hides it.
void KemraShowKeyboard(void);
void KemraHideKeyboard(void);
int KemraIsKeyboardShown(void);
// The keyboard's parameters and text as the engine last set them; done once
// the user finished (never on this host).
void KemraSetKeyboardParams(int type, int autocorrection, int multiline, int secure, int alert, const char* text,
    const char* placeholder);
void KemraSetKeyboardText(const char* text);
const char* KemraGetKeyboardText(void);
int KemraIsKeyboardDone(void);

#ifdef __cplusplus
}
class UIView;
class UIViewController;
class CMMotionManager;
extern "C" {
#endif
// The motion manager, made on first use and kept for the process; the
// headless shell posts its scripted samples to it.
CMMotionManager* KemraGetMotionManager(void);
// The application's main rendering view (retained while set); null before
// the shell made it.
UIView* KemraGetMainView(void);
void KemraSetMainView(UIView* view);
// The root view controller, on which the game service's views are shown: the
// key window's, once the shell made a window with one key; before that one
// made on first use and kept for the process.
UIViewController* KemraGetRootViewController(void);
// The per-frame report of game controllers and location, at the end of the
// touch update.
void KemraUpdateControllersAndLocation(void);

// How often each service was asked, for the headless shell and tests.
typedef struct KemraShellServiceCounts
{
    int gfxInited;
    int motionSensorsStarted;
    int motionSensorsStopped;
    int gyroscopeUpdates;
    int keyboardShows;
    int keyboardHides;
    int controllerReports;
} KemraShellServiceCounts;
KemraShellServiceCounts KemraGetShellServiceCounts(void);
void KemraResetShellServiceCounts(void);

#ifdef __cplusplus
}
#endif

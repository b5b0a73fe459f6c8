#pragma once

// The shell's services that the engine's entries call during start-up and
// each frame. This host has no window system behind them: each call is
// counted, so the headless shell and its tests can see that the engine
// asked, and the keyboard remembers that it was asked to show.
// Thread safety: main thread only.

#include "Classes/Kemra/KemraSensors.h"

#ifdef __cplusplus
extern "C" {
#endif

// The engine's graphics device exists: counted, then the application
// delegate's graphics set-up (KemraApplication.h).
void KemraNotifyGfxInited(void);
// The on-screen keyboard the shell application installs (its keyboard
// delegate); each member null keeps the default below. Without it the entries
// only remember the parameters and text the engine set, and the keyboard is
// never done.
typedef struct KemraKeyboardHooks
{
    void (*setParams)(int type, int autocorrection, int multiline, int secure, int alert, const char* text,
        const char* placeholder);
    void (*show)(void);
    void (*hide)(void);
    void (*setText)(const char* text);
    const char* (*getText)(void);
    int (*isDone)(void);
} KemraKeyboardHooks;
void KemraSetKeyboardHooks(const KemraKeyboardHooks* hooks);

// Shows the on-screen keyboard; KemraHideKeyboard hides it.
void KemraShowKeyboard(void);
void KemraHideKeyboard(void);
int KemraIsKeyboardShown(void);
// The keyboard's parameters and text; done once the player finished.
void KemraSetKeyboardParams(int type, int autocorrection, int multiline, int secure, int alert, const char* text,
    const char* placeholder);
void KemraSetKeyboardText(const char* text);
const char* KemraGetKeyboardText(void);
int KemraIsKeyboardDone(void);

#ifdef __cplusplus
}
class UIView;
class UIViewController;
extern "C" {
#endif
// The application's main rendering view (retained while set); null before
// the shell made it.
UIView* KemraGetMainView(void);
void KemraSetMainView(UIView* view);
// The root view controller, on which the game service's views are shown: the
// key window's, once the shell made a window with one key; before that one
// made on first use and kept for the process.
UIViewController* KemraGetRootViewController(void);
// The per-frame report of game controllers (KemraUpdateGameControllers), at
// the end of the touch update; location is not polled per frame.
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
// The counts the shell's service files add to.
KemraShellServiceCounts* KemraShellServiceCountsToUpdate(void);
void KemraResetShellServiceCounts(void);

#ifdef __cplusplus
}
#endif

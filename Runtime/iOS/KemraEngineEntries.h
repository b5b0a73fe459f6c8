#pragma once

// The engine's life-cycle entries as the application shell calls them, in
// this order, on the main thread: KemraSetupCommandLine,
// KemraInitEngineNoGraphics, KemraInitEngineGraphics, KemraLoadFirstLevel,
// (KemraPlayerLoop once per frame), KemraCleanupEngine. A start-up entry
// that fails prints "   %s\n" with its reason and ends the process with
// exit code 1 (standard output flushed, no static destructor run: engine
// threads may still be alive). Once KemraCleanupEngine ran, a second
// clean-up and every frame, pause, focus and input entry does nothing but
// log one warning (a signal or a window close may arrive after a script's
// quit), until the next KemraInitEngineNoGraphics.

#include <stdarg.h>

#ifdef __cplusplus
class AssetCatalogFileSystemHandler;
class GfxDevice;
class ScreenManager;
extern "C" {
#endif

void KemraSetupCommandLine(int argc, const char* argv[]);
// `bundlePath`: the application's folder, holding "Data". Installs the
// platform side's part of the player (InstallIOSPlayerPlatform) first.
void KemraInitEngineNoGraphics(const char* bundlePath);
void KemraInitEngineGraphics(void);
void KemraLoadFirstLevel(void);
void KemraCleanupEngine(void);

// From then on the engine's console output goes through `hook` instead of
// standard output; null restores standard output.
typedef int (*KemraConsolePrintHook)(int level, const char* format, va_list args);
void KemraSetConsolePrintHook(KemraConsolePrintHook hook);
// The shell's name for it: its log-entry handler.
void KemraSetLogEntryHandler(KemraConsolePrintHook handler);
// Non-zero: the player's run state becomes paused, 0: running; either way
// the preferences are saved to disk.
void KemraPause(int paused);
int KemraIsPaused(void);
// Raise the activation flags the next frame delivers as OnApplicationPause.
void KemraWillResignActive(void);
void KemraDidBecomeActive(void);
// OnApplicationFocus; any non-zero value counts as 1.
void KemraNotifyFocusChanged(int focused);
// The on-screen keyboard a script opened since the last repaint.
void KemraShowKeyboardIfRequested(void);
// Unless paused: the shell's motion update, then the frame's touch update.
void KemraUpdateInput(void);

// The rendering interface the graphics device was made for: the shell's
// KemraSelectedRenderingAPI (2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal); 0
// before KemraInitEngineGraphics. Without a shell application (the engine's
// own tests) the first interface of the build's list this host's EGL can make.
int KemraGetChosenRenderingAPI(void);

// The player settings' answers the shell asks for.
int KemraGetAccelerometerFrequency(void);
int KemraUseOSAutorotation(void);
int KemraDisableDepthAndStencilBuffers(void);
int KemraGetAppInBackgroundBehavior(void);
// The current quality level's anti-aliasing sample count once the quality
// settings are loaded, else `defaultSamples`; within 0..4.
int KemraGetTargetAntiAliasing(int defaultSamples);
// 1 when the active colour space is linear, else 0.
int KemraIsLinearColorSpace(void);

#ifdef __cplusplus
}

// Host only, for tests: makes the device for the chosen interface instead of
// the host's own. Null restores the host's. The device is borrowed and stays
// the caller's.
typedef GfxDevice* (*KemraGfxDeviceFactory)(int renderingAPI);
void KemraSetGfxDeviceFactory(KemraGfxDeviceFactory factory);

// The player settings' allowed orientations and default orientation (0
// portrait, 1 upside down, 2 landscape right, 3 landscape left, 4
// auto-rotation) as the screen's mask and requested orientation (1, 2, 4, 3,
// 5); any other default requests nothing.
struct StartupScreenOrientation
{
    bool portrait = false;
    bool portraitUpsideDown = false;
    bool landscapeRight = false;
    bool landscapeLeft = false;
    int defaultOrientation = -1;
};
void ApplyStartupScreenOrientation(const StartupScreenOrientation& settings, ScreenManager& screen);

// The "res:" handler: mounted by KemraInitEngineNoGraphics (memory label
// Permanent), unmounted and freed by KemraCleanupEngine; null outside.
AssetCatalogFileSystemHandler* KemraGetAssetCatalogHandler();

// True from KemraCleanupEngine until the next start-up. When true, logs the
// one warning for `entry` (refused after the clean-up).
bool KemraRefuseAfterCleanup(const char* entry);
#endif

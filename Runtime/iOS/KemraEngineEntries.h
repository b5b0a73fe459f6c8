#pragma once

// The engine's life-cycle entries as the application shell calls them, in
// this order, on the main thread: KemraSetupCommandLine,
// KemraInitEngineNoGraphics, KemraInitEngineGraphics, KemraLoadFirstLevel,
// (KemraPlayerLoop once per frame), KemraCleanupEngine. A start-up entry
// that fails prints "   %s\n" with its reason and ends the process with
// exit code 1 (standard output flushed, no static destructor run: engine
// threads may still be alive).

#ifdef __cplusplus
class GfxDevice;
extern "C" {
#endif

void KemraSetupCommandLine(int argc, const char* argv[]);
// `bundlePath`: the application's folder, holding "Data". Installs the
// platform side's part of the player (InstallIOSPlayerPlatform) first.
void KemraInitEngineNoGraphics(const char* bundlePath);
void KemraInitEngineGraphics(void);
void KemraLoadFirstLevel(void);
void KemraCleanupEngine(void);

// The rendering interface the shell chose (2 OpenGL ES 2, 3 OpenGL ES 3,
// 4 Metal); 0 before KemraInitEngineGraphics.
int KemraGetChosenRenderingAPI(void);

// The player settings' answers the shell asks for.
int KemraGetAccelerometerFrequency(void);
int KemraUseOSAutorotation(void);
int KemraDisableDepthAndStencilBuffers(void);
int KemraGetAppInBackgroundBehavior(void);

#ifdef __cplusplus
}

// Host only, for tests: makes the device for the chosen interface instead of
// the host's own. Null restores the host's. The device is borrowed and stays
// the caller's.
typedef GfxDevice* (*KemraGfxDeviceFactory)(int renderingAPI);
void KemraSetGfxDeviceFactory(KemraGfxDeviceFactory factory);

// The interfaces the build allows (the build settings' list through
// KemraGetRenderingAPIs), and the first of them this host can make.
int KemraChooseRenderingAPI();
#endif

#pragma once

// The player's start-up and shutdown, driven by the platform side in this
// order, all on the main thread: RuntimeInitialize (Runtime/Core), then
// PlayerInitEngineNoGraphics, (the shell creates the graphics device),
// PlayerInitEngineGraphics, PlayerStartFirstScene, PlayerLoop once per frame,
// PlayerCleanup and RuntimeCleanup. A false start-up half ends the process;
// the failure has been printed.

// Player file names shared by the start-up code.
constexpr const char kPlayerDataArchiveFile[] = "data.kemra3d";
constexpr const char kFirstSceneFile[] = "level0";
constexpr const char kFirstSceneSharedAssetsFile[] = "sharedassets0.assets";

// The first half: file system and persistent manager over `dataFolder`,
// built-in resource remaps into `applicationFolder`, the engine, the
// optional archive, then the start-up managers.
bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* applicationFolder);
// The second half, once the graphics device exists.
bool PlayerInitEngineGraphics();
// The initial empty scene, then the first scene loaded and awake.
void PlayerStartFirstScene();
// Always shuts down and answers true.
bool PlayerCleanup(bool forceQuit);

bool InitializeEngine();
// A second call answers true at once.
bool InitializeEngineGraphics();
bool IsEngineGraphicsInitialized();
// Loads the first scene; here always synchronously (null answer).
void PlayerLoadFirstScene(bool asynchronous);
void CleanupEngine();
// Destroys every object: scene objects, then managers from slot 26 down to
// 1, then slot 0 and the rest.
void CleanupGlobalManagers();
void CleanupBuiltinResources();
void RemapBuiltinResourcePaths(const char* applicationFolder);

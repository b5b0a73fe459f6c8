#pragma once

// The platform side's part of the player (PlayerPlatformHooks): the frame's
// platform steps (web requests, application events, plug-in messages,
// game-service results), the present that hands the frame statistics to the
// shell, the hardware report at graphics start-up and the platform state
// dropped at shutdown. KemraInitEngineNoGraphics installs it; code that runs
// the player loop without the engine entries installs it itself before the
// first frame. Installing again changes nothing.
// Thread safety: main thread, while no frame runs.
void InstallIOSPlayerPlatform();

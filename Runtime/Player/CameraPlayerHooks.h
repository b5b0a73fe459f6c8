#pragma once

// Installs what cameras ask of the player: the player setting's rendering
// path and the shell's displays.
void InstallCameraPlayerHooks();

#pragma once

// Installs what cameras ask of the player: the player setting's rendering
// path, the shell's displays, the script camera callbacks, the frame time,
// the render settings' ambient probe and the particle module's pending work.
void InstallCameraPlayerHooks();

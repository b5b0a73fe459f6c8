#pragma once

// Installs the lighting module's answers to the camera's seams (visible
// lights after culling, base-pass lights, the skybox) and removes them.
void InstallLightingHooks();
void UninstallLightingHooks();

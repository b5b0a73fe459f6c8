#pragma once

// Installs (and removes) what the threaded graphics device asks of the
// shader layer: the sizes of prepared stage values and display-list patch values.
void InstallShaderDeviceClientHooks();
void RemoveShaderDeviceClientHooks();

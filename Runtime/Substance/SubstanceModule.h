#pragma once

// The procedural module's registration in the generated module list: its
// start-up installs the procedural seam of materials and textures, its
// clean-up removes it and stops the procedural material system (after the
// preload thread, which the player stops first).
void RegisterModule_Substance();
// The module's start-up and clean-up, for tests that run without the module list.
void InstallSubstanceModule();
void UninstallSubstanceModule();

#pragma once

// The generated module list: the registration of every optional module of
// this build, in the engine's fixed order. The player's start-up hands it to
// the module registry (InitializeModules, CleanupModules).
void RegisterAllModules();

#pragma once

// Scripting start-up and shutdown as the player drives them: the launch
// starts scripting before the engine initialises, the player's clean-up
// stops it after everything that uses scripts is gone.
// Thread safety: main thread only.

// Every internal call registered, the runtime configured (data and config
// folders, the argument vector, unhandled-exception policy 0) and started
// with the root domain, and the scripting subsystem's seams installed (the
// object model's and the loading thread's).
// Answers true.
bool InitializeScripting(const char* assembliesFolder, const char* configFolder, int argc, const char* const* argv);
// No more script stack traces in the log, the seams removed, the runtime shut down.
void CleanupScripting();
bool IsScriptingInitialized();
// The folder the assemblies are read from; empty before start-up.
const char* GetScriptingAssembliesFolder();

#pragma once

// Scripting start-up and shutdown as the player drives them: the launch
// starts scripting before the engine initialises, the player's clean-up
// stops it after everything that uses scripts is gone.
// Thread safety: main thread only.

// Enters every internal call the script side may resolve. The list names
// the calls of every layer, so it lives above scripting and the caller (the
// engine's entries, a test, a tool) hands it in.
typedef void (*InternalCallRegistration)();

// Every internal call registered through `registerInternalCalls` (null
// registers none), the runtime configured (data and config folders, the
// argument vector, unhandled-exception policy 0) and started with the root
// domain, and the scripting subsystem's seams installed (the object model's and
// the loading thread's). Answers true.
bool InitializeScripting(const char* assembliesFolder, const char* configFolder, int argc, const char* const* argv,
    InternalCallRegistration registerInternalCalls);
// Unreachable script objects collected and finalised (their native records
// freed), no more script stack traces in the log, the seams removed, the
// runtime shut down.
void CleanupScripting();
bool IsScriptingInitialized();
// The folder the assemblies are read from; empty before start-up.
const char* GetScriptingAssembliesFolder();

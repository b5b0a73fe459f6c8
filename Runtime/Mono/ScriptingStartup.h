#pragma once

// Scripting start-up and shutdown as the player drives them. The managed
// runtime is not started by the player yet: start-up records the folders
// and the argument vector and answers true; the scripting issue starts the
// runtime here.
// Thread safety: main thread only.
bool InitializeScripting(const char* assembliesFolder, const char* configFolder, int argc, const char* const* argv);
void CleanupScripting();
bool IsScriptingInitialized();
// The folder the assemblies are read from; empty before start-up.
const char* GetScriptingAssembliesFolder();

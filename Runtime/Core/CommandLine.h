#pragma once

#include "Runtime/Core/StringUtilities.h"

// The process's arguments (copied) and the engine switches read from
// them. Switches are given with a leading '-' and compared with ASCII case
// folding.
// Thread safety: ParseCommandLine runs once on the main thread at start;
// everything else only reads.

// Called by the platform layer right after the process-level initialisation.
// Sets batch mode, automated and run-native-tests from "-batchmode",
// "-automated" and "-runNativeTests"; the first value of "-stackTraceLogType"
// sets the log's stack-trace setting when it is exactly "None", "ScriptOnly"
// or "Full".
void ParseCommandLine(int argc, const char* const* argv);

// True when some argument, the program path included, is "-" + name.
bool HasCommandLineArgument(const char* name);
// The arguments after the first "-name" up to the next one that starts with '-'.
EngineStringArray GetValuesForArgument(const char* name);
// The first of those, or "".
EngineString GetFirstValueForArgument(const char* name);

bool IsBatchmode();
bool IsAutomated();
// Neither batch mode nor automated.
bool IsInteractiveSession();
bool IsRunNativeTests();

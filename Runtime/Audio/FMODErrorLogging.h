#pragma once

#include "Platform/FMOD/fmod.hpp"

// Logs a failed kit call in the kit error format "%s(%d) : Error executing
// %s (%s)": the engine source file, the line, the call as written and the
// result text. Answers true when the call succeeded.
bool CheckFMODCall(FMOD_RESULT result, const char* file, int line, const char* call);

// Logs a failed start-up step as `message` followed by the result text
// ("FMOD failed to ... " + text). Answers true when the call succeeded.
bool CheckFMODResult(FMOD_RESULT result, const char* message);

#define FMOD_CHECKED(file, call) CheckFMODCall((call), file, __LINE__, #call)

#pragma once

#include "Platform/FMOD/FMODTypes.h"

// The text of a result code: "No errors." for 0, one of the kit's 96 texts
// for 0 to 95, "Unknown error." for anything else. Never null.
const char* FMOD_ErrorString(FMOD_RESULT result);

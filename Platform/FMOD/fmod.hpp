#pragma once

// The audio kit: everything a caller uses.
#include "Platform/FMOD/FMODErrors.h"
#include "Platform/FMOD/FMODMemory.h"
#include "Platform/FMOD/FMODObjects.h"
#include "Platform/FMOD/FMODSystem.h"
#include "Platform/FMOD/FMODTypes.h"

#pragma once

// The mesh subsystem's registered classes.
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/WindZone.h"

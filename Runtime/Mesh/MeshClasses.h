#pragma once

#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"

// The mesh subsystem's classes, until it builds them.
typedef ObjectPlaceholder<43, NamedObject, "Mesh", false, 1> Mesh;

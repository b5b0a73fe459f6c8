#pragma once

#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"

// The text subsystem's font class, until it builds it.
typedef ObjectPlaceholder<128, NamedObject, "Font"> Font;

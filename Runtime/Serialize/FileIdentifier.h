#pragma once

#include <cstdint>

#include "Runtime/Core/GUID.h"
#include "Runtime/Core/StringUtilities.h"

// A file that objects of a serialized file point into: its path name, its
// type and GUID as the authoring tools stored them. This system finds files by
// path name only.
struct FileIdentifier
{
    EngineString pathName;
    int32_t type = 0;
    GUID guid = {{0, 0, 0, 0}};
};

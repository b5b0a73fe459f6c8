#pragma once

#include "Runtime/Core/Math/Vector3.h"

// A half-line: every origin + t * direction with t >= 0. The direction is
// expected to be of unit length.
struct Ray
{
    Vector3f origin;
    Vector3f direction;
};

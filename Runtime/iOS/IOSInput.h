#pragma once

#include "Runtime/Core/Math/Vector3.h"

// The platform side's input state that outlives a frame: the last
// accelerometer reading, which the motion layer stores and scripts read.
// Touch slots join it with the touch processor.
// Thread safety: main thread.

Vector3f GetLastAcceleration();
void SetLastAcceleration(const Vector3f& acceleration);

// Forgets the platform input state (at shutdown, so a later start-up begins
// from rest).
void ResetIOSInput();

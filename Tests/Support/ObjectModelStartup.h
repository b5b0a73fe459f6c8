#pragma once

#include "artifacts/generated/common/runtime/ObjectModelStartup.h"

// Test programs, benchmarks and fuzzers that run without the player start the
// object model through StartObjectModel and take it down through
// StopObjectModel, beside the class list.

// For callers that add only a later step.
inline void NoObjectModelStartupStep() {}

#pragma once

#include "Runtime/Animator/kinetra/ControllerConstant.h"

// A stored controller is read from outside: before anything steps it, every
// index it holds must name an element of the array it indexes.
// Thread safety: pure over its argument.
namespace kinetra
{
// Destinations at or above this are selector states.
constexpr uint32_t kSelectorStateBase = 30000;

// True when every child follows its parent within the tree, every count
// matches the arrays it describes and every index (children, neighbours,
// pairs, blend trees, machines, motion sets, destinations, default states)
// is in range. `reason` names the first fault.
bool ValidateControllerConstant(const ControllerConstant& constant, const char** reason = nullptr);
bool ValidateBlendTreeConstant(const BlendTreeConstant& tree, const char** reason = nullptr);
}

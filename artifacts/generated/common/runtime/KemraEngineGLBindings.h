#pragma once

#include "Runtime/Core/Math/Color.h"

// Natives of KemraEngine.GL: the scripts' immediate-mode calls on the current
// device. Main thread only.

// Clears the active target: colour when `clearColor`, depth and stencil (to
// 0) when `clearDepth`. Both false still reaches the device with no flags.
void GL_CUSTOM_INTERNAL_CALL_Internal_Clear(bool clearDepth, bool clearColor, ColorRGBAf* backgroundColor, float depth);

#pragma once

#include <string>

#include "Platform/Foundation/NSException.h"

// The media layer's errors carry, beside the description, why the operation
// failed in a sentence of its own (empty when there is none).
struct AVError : NSError
{
    std::string localizedFailureReason;
};

constexpr const char* AVFoundationErrorDomain = "AVFoundationErrorDomain";

#pragma once

#include <cstdint>

#include "Runtime/Core/UTF16String.h"

// The content of one GUI call: text and tooltip (often borrowed from the
// script strings for the call's length) and the image's instance ID (0: none).
struct GUIContent
{
    UTF16String text;
    UTF16String tooltip;
    int32_t image = 0;
};

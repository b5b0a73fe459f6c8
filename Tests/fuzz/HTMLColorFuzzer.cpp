// Colour tags in rich text carry any text; a failed parse must leave opaque white.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Core/Math/Color.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    ColorRGBA32 out(1, 2, 3, 4);
    bool ok = ParseHTMLColor(text.c_str(), out);
    if (!ok && out != ColorRGBA32(255, 255, 255, 255))
        __builtin_trap();
    return 0;
}

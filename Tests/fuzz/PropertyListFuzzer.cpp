// The property-list reader on any bytes: it never crashes, and what it reads
// is written and read back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Platform/Foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PropertyListValue value;
    if (!ParsePropertyList(reinterpret_cast<const char*>(data), size, value))
        return 0;
    const std::string written = WritePropertyList(value);
    PropertyListValue again;
    if (!ParsePropertyList(written.data(), written.size(), again) || WritePropertyList(again) != written)
        std::abort();
    return 0;
}

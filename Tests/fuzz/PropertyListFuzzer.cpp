// The property-list reader on any bytes: it never crashes, and what it reads
// is written and read back to the same text (in the form it came in).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Platform/Foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PropertyListValue value;
    if (!ParsePropertyList(reinterpret_cast<const char*>(data), size, value))
        return 0;
    const bool binary = size >= 8 && std::memcmp(data, "bplist00", 8) == 0;
    auto write = [binary](const PropertyListValue& v) { return binary ? WriteBinaryPropertyList(v) : WritePropertyList(v); };
    const std::string written = write(value);
    PropertyListValue again;
    if (!ParsePropertyList(written.data(), written.size(), again) || write(again) != written)
        std::abort();
    return 0;
}

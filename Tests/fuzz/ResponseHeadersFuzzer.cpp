// A response head is whatever the server sent: parsing must stay inside the
// text, and every entry it keeps must be a name without a line break and a
// value without one, so the text it gives back has one line per entry.
#include <cstddef>
#include <cstdint>

#include "Runtime/Export/WebRequest/WebRequestHeaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WebRequestHeaderMap headers;
    ParseResponseHeaders(reinterpret_cast<const char*>(data), size, headers);
    size_t lines = 0;
    for (const auto& entry : headers)
    {
        const bool nameBroken = entry.first.find_first_of("\r\n:") != EngineString::npos;
        if (nameBroken || entry.second.find_first_of("\r\n") != EngineString::npos)
            __builtin_trap();
        ++lines;
    }
    const EngineString text = HeadersToText(headers);
    size_t breaks = 0;
    for (char c : text)
        breaks += c == '\n';
    if (breaks != lines)
        __builtin_trap();
    return 0;
}

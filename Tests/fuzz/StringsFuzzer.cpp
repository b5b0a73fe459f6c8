// Feeds arbitrary bytes to the string parsers and the log's line printer.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/UTF16String.h"
#include "Runtime/Core/UnicodeConversion.h"

static int DiscardConsole(int, const char* format, va_list args)
{
    char line[64];
    vsnprintf(line, sizeof(line), format, args);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetConsolePrintHook(DiscardConsole);
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* cText = text.c_str();

    VersionToNumber(cText);
    int used = 0;
    ParseFloatSimple(cText, &used);
    // cText ends at the first zero byte of the input, so the count of characters used is held to
    // strlen and not to size.
    if (used < 0 || static_cast<size_t>(used) > strlen(cText))
        __builtin_trap();

    // Two hex digits make one byte; the extra element keeps the buffer non-empty when the input is
    // empty.
    std::vector<uint8_t> bytes(size / 2 + 1);
    if (HexToBytes(cText, bytes.size(), bytes.data()) > bytes.size())
        __builtin_trap();

    char separator = size > 0 ? static_cast<char>(data[0]) : ',';
    // Ranges from -1 to 4: a second byte of 0 gives -1, 5 gives 4, and 6 wraps to -1 again.
    int maximum = size > 1 ? static_cast<int>(data[1] % 6) - 1 : 0;
    EngineStringArray parts;
    SplitStringAt(text, separator, parts, maximum);
    for (const EngineString& part : parts)
    {
        if (part.empty() || part.size() > size)
            __builtin_trap();
    }

    UTF16String wide(cText);
    UTF16String copy(wide);
    // The reference makes the next line assign the string to itself.
    const UTF16String& alias = copy;
    copy = alias;
    std::vector<uint16_t> units(size + 1);
    int length = 0;
    // UTF-8 never needs more UTF-16 units than it has bytes (four bytes become two units), so
    // length may not exceed size.
    if (ConvertUTF8ToUTF16(text.data(), static_cast<int>(size), units.data(), &length) &&
        (length < 0 || static_cast<size_t>(length) > size))
        __builtin_trap();

    PrintMessageLines(cText, size > 2 ? static_cast<int>(static_cast<int8_t>(data[2])) : -1);
    return 0;
}

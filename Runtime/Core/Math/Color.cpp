/*
 * Turns HTML colour text into four bytes. ParseHTMLColor sets the output to opaque white, then
 * branches on the first character: text starting with '#' goes to the hex parser, and other text
 * is compared with a fixed table of names. The output leaves white only once the text has fully
 * matched.
 */
#include "Runtime/Core/Math/Color.h"

#include <strings.h>

#include "Runtime/Core/StringUtilities.h"

namespace
{
struct NamedColor
{
    const char* name;
    ColorRGBA32 color;
};

// Searched from the top, so a name must be unique ignoring case. Two names may share a colour, as
// cyan and aqua do.
const NamedColor kNamedColors[] = {
    { "red", ColorRGBA32(0xFF, 0x00, 0x00, 0xFF) },
    { "cyan", ColorRGBA32(0x00, 0xFF, 0xFF, 0xFF) },
    { "blue", ColorRGBA32(0x00, 0x00, 0xFF, 0xFF) },
    { "darkblue", ColorRGBA32(0x00, 0x00, 0xA0, 0xFF) },
    { "lightblue", ColorRGBA32(0xAD, 0xD8, 0xE6, 0xFF) },
    { "purple", ColorRGBA32(0x80, 0x00, 0x80, 0xFF) },
    { "yellow", ColorRGBA32(0xFF, 0xFF, 0x00, 0xFF) },
    { "lime", ColorRGBA32(0x00, 0xFF, 0x00, 0xFF) },
    { "fuchsia", ColorRGBA32(0xFF, 0x00, 0xFF, 0xFF) },
    { "white", ColorRGBA32(0xFF, 0xFF, 0xFF, 0xFF) },
    { "silver", ColorRGBA32(0xC0, 0xC0, 0xC0, 0xFF) },
    { "grey", ColorRGBA32(0x80, 0x80, 0x80, 0xFF) },
    { "black", ColorRGBA32(0x00, 0x00, 0x00, 0xFF) },
    { "orange", ColorRGBA32(0xFF, 0xA5, 0x00, 0xFF) },
    { "brown", ColorRGBA32(0xA5, 0x2A, 0x2A, 0xFF) },
    { "maroon", ColorRGBA32(0x80, 0x00, 0x00, 0xFF) },
    { "green", ColorRGBA32(0x00, 0x80, 0x00, 0xFF) },
    { "olive", ColorRGBA32(0x80, 0x80, 0x00, 0xFF) },
    { "navy", ColorRGBA32(0x00, 0x00, 0x80, 0xFF) },
    { "teal", ColorRGBA32(0x00, 0x80, 0x80, 0xFF) },
    { "aqua", ColorRGBA32(0x00, 0xFF, 0xFF, 0xFF) },
    { "magenta", ColorRGBA32(0xFF, 0x00, 0xFF, 0xFF) },
};
static_assert(sizeof(kNamedColors) / sizeof(kNamedColors[0]) == 22, "22 named colours");

// Expects text to start with '#', which the caller has checked. Writes only the bytes the text
// gives: three for #RGB and #RRGGBB, so the alpha already in out stays.
bool ParseHexColor(const char* text, ColorRGBA32& out)
{
    size_t length = strlen(text);
    if (length > 9)
        return false;
    for (size_t i = 1; i < length; ++i)
        if (HexDigitValue(text[i]) < 0)
            return false;
    // Short forms write each digit twice.
    char digits[8];
    int digitCount;
    if (length == 4 || length == 5)
    {
        // #F80 becomes FF8800: three digits give a digitCount of 6 and so three bytes, 255, 136
        // and 0.
        digitCount = static_cast<int>(length - 1) * 2;
        for (size_t i = 1; i < length; ++i)
            digits[(i - 1) * 2] = digits[(i - 1) * 2 + 1] = text[i];
    }
    else if (length == 7 || length == 9)
    {
        digitCount = static_cast<int>(length - 1);
        memcpy(digits, text + 1, digitCount);
    }
    else
        return false;
    for (int byte = 0; byte < digitCount / 2; ++byte)
        out[byte] = static_cast<uint8_t>(HexDigitValue(digits[byte * 2]) * 16 + HexDigitValue(digits[byte * 2 + 1]));
    return true;
}
} // namespace

bool ParseHTMLColor(const char* text, ColorRGBA32& out)
{
    const ColorRGBA32 kWhite(0xFF, 0xFF, 0xFF, 0xFF);
    out = kWhite;
    if (text == nullptr)
        return false;
    if (text[0] == '#')
    {
        // Starts opaque so that text without alpha digits gets alpha 255.
        ColorRGBA32 parsed = kWhite;
        if (!ParseHexColor(text, parsed))
            return false;
        out = parsed;
        return true;
    }
    // The whole text must match; surrounding spaces are not trimmed.
    for (const NamedColor& named : kNamedColors)
        if (strcasecmp(text, named.name) == 0)
        {
            out = named.color;
            return true;
        }
    return false;
}

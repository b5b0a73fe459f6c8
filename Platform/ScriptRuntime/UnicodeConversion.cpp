#include "Platform/ScriptRuntime/UnicodeConversion.h"

namespace covane
{
namespace
{
bool IsContinuation(uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// The valid range of the second byte after a lead byte (Unicode's table of
// well-formed sequences); the later bytes are plain continuation bytes.
void SecondByteRange(uint8_t lead, uint8_t& low, uint8_t& high)
{
    low = 0x80;
    high = 0xBF;
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
}

int SequenceLength(uint8_t lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;  // 0x80-0xC1 and 0xF5-0xFF never start a sequence
}
}

size_t ConvertUTF8ToUTF16Replacing(const char* utf8, size_t byteCount, char16_t* out)
{
    const uint8_t* in = reinterpret_cast<const uint8_t*>(utf8);
    size_t i = 0;
    size_t written = 0;
    while (i < byteCount)
    {
        uint8_t lead = in[i];
        int length = SequenceLength(lead);
        if (length == 1)
        {
            out[written++] = lead;
            ++i;
            continue;
        }
        if (length == 0)
        {
            out[written++] = 0xFFFD;
            ++i;
            continue;
        }
        uint32_t codePoint = lead & (0xFF >> (length + 1));
        int consumed = 1;
        bool complete = true;
        for (; consumed < length; ++consumed)
        {
            if (i + consumed >= byteCount)
            {
                complete = false;
                break;
            }
            uint8_t byte = in[i + consumed];
            uint8_t low, high;
            SecondByteRange(lead, low, high);
            bool valid = consumed == 1 ? (byte >= low && byte <= high) : IsContinuation(byte);
            if (!valid)
            {
                complete = false;
                break;
            }
            codePoint = (codePoint << 6) | (byte & 0x3F);
        }
        i += consumed;
        if (!complete)
        {
            // The valid prefix of a broken sequence is one replacement; the
            // byte that broke it starts the next sequence.
            out[written++] = 0xFFFD;
            continue;
        }
        if (codePoint >= 0x10000)
        {
            codePoint -= 0x10000;
            out[written++] = static_cast<char16_t>(0xD800 + (codePoint >> 10));
            out[written++] = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        }
        else
            out[written++] = static_cast<char16_t>(codePoint);
    }
    return written;
}
}

/*
 * Converts between UTF-8 and UTF-16 in buffers the caller has sized, without adding a terminator.
 * Towards UTF-16, each sequence is measured by its lead byte, checked for legality, then
 * accumulated and corrected from a table. Towards UTF-8, a narrowing pass settles pure ASCII, and
 * a general loop redoes the whole text otherwise. The directions are not symmetrical: code points
 * above 0xFFFF survive only on the way to UTF-8.
 */
#include "Runtime/Core/UnicodeConversion.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Trailing bytes after each lead byte, and what the lead bits add to the code
// point (subtracted once the sequence is accumulated).
const uint8_t kTrailingBytes[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5,
};
// Indexed by the trailing count. For one trailing byte the marker bits sum to (0xC0 << 6) + 0x80 =
// 0x3080. The last two entries go unused, because IsLegalUTF8 refuses lengths above 4.
const uint32_t kOffsetsFromUTF8[6] = {0x00000000, 0x00003080, 0x000E2080, 0x03C82080, 0xFA082080, 0x82082080};

const uint32_t kReplacementCharacter = 0xFFFD;

// Walks backwards from the last byte, each case falling through to the next shorter length, so
// `length` bytes must be readable at `source`.
bool IsLegalUTF8(const uint8_t* source, int length)
{
    const uint8_t* p = source + length;
    uint8_t a;
    switch (length)
    {
        default:
            return false;
        case 4:
            if ((a = *--p) < 0x80 || a > 0xBF)
                return false;
            [[fallthrough]];
        case 3:
            if ((a = *--p) < 0x80 || a > 0xBF)
                return false;
            [[fallthrough]];
        case 2:
            if ((a = *--p) > 0xBF)
                return false;
            switch (*source)
            {
                // A smaller second byte would be an overlong form: E0 9F BF would give 0x7FF,
                // which fits in two bytes.
                case 0xE0: if (a < 0xA0) return false; break;
                case 0xED: if (a > 0x9F) return false; break;
                case 0xF0: if (a < 0x90) return false; break;
                // F4 90 80 80 would be 0x110000, just past the last Unicode code point.
                case 0xF4: if (a > 0x8F) return false; break;
                default: if (a < 0x80) return false;
            }
            [[fallthrough]];
        case 1:
            // Refuses a stray continuation byte as a lead, and C0 and C1, which could only begin
            // overlong forms of ASCII.
            if (*source >= 0x80 && *source < 0xC2)
                return false;
    }
    return *source <= 0xF4;
}
}

bool ConvertUTF8ToUTF16(const char* bytes, int byteCount, uint16_t* outUnits, int* outLength)
{
    const uint8_t* source = reinterpret_cast<const uint8_t*>(bytes);
    // A negative count becomes an empty range: zero units and true.
    const uint8_t* end = source + (byteCount > 0 ? byteCount : 0);
    int written = 0;
    while (source < end)
    {
        int trailing = kTrailingBytes[*source];
        // Must come before the legality check, which would otherwise read past the end. A final
        // lone E2 expects 2 more bytes with only 1 left in total, so the loop stops.
        if (trailing >= end - source)
            break;
        if (!IsLegalUTF8(source, trailing + 1))
        {
            *outLength = 0;
            return false;
        }
        // Marker bits are left in while summing and removed once at the end. For C3 A9: 0xC3 << 6
        // is 0x30C0, plus 0xA9 is 0x3169, minus 0x3080 is 0xE9.
        uint32_t codePoint = 0;
        for (int i = 0; i <= trailing; ++i)
        {
            codePoint += *source++;
            if (i < trailing)
                codePoint <<= 6;
        }
        codePoint -= kOffsetsFromUTF8[trailing];
        bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
        outUnits[written++] = static_cast<uint16_t>(codePoint > 0xFFFF || surrogate ? kReplacementCharacter : codePoint);
    }
    *outLength = written;
    return true;
}

// The general loop reads the input again from unit 0 after the narrowing pass has written to
// `out`, so the two buffers must not overlap.
size_t ConvertUTF16ToUTF8(const uint16_t* utf16, size_t unitCount, char* out)
{
    // Names, keys and paths are ASCII: narrowed in one branchless pass, eight
    // units at a time where the vector unit allows, which the general loop
    // below overwrites only when some unit was not ASCII after all.
    uint16_t seen = 0;
    size_t narrowed = 0;
#if defined(__SSE2__)
    __m128i seenLanes = _mm_setzero_si128();
    for (; narrowed + 8 <= unitCount; narrowed += 8)
    {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(utf16 + narrowed));
        seenLanes = _mm_or_si128(seenLanes, units);
        // Saturating: a unit above 0xFF packs wrong, but it is not ASCII either.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + narrowed), _mm_packus_epi16(units, units));
    }
    // Folds the eight lanes into the lowest by shifting 8, 4 and 2 bytes, so a bit set in any unit
    // reaches the low 16 bits.
    seenLanes = _mm_or_si128(seenLanes, _mm_srli_si128(seenLanes, 8));
    seenLanes = _mm_or_si128(seenLanes, _mm_srli_si128(seenLanes, 4));
    seenLanes = _mm_or_si128(seenLanes, _mm_srli_si128(seenLanes, 2));
    seen = static_cast<uint16_t>(_mm_cvtsi128_si32(seenLanes));
#endif
    // Takes what the vector loop left, 5 of 13 units for instance, or everything without SSE2.
    for (; narrowed < unitCount; ++narrowed)
    {
        seen |= utf16[narrowed];
        out[narrowed] = static_cast<char>(utf16[narrowed]);
    }
    // An OR below 0x80 proves that every unit was: 0x61 | 0xE9 is 0xE9, which sends the text to
    // the general loop.
    if (seen < 0x80)
        return unitCount;
    size_t written = 0;
    for (size_t i = 0; i < unitCount; ++i)
    {
        uint32_t codePoint = utf16[i];
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < unitCount && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF)
        {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the low half is then skipped so
            // it is not encoded again.
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        if (codePoint < 0x80)
            out[written++] = static_cast<char>(codePoint);
        else if (codePoint < 0x800)
        {
            out[written++] = static_cast<char>(0xC0 | (codePoint >> 6));
            out[written++] = static_cast<char>(0x80 | (codePoint & 0x3F));
        }
        else if (codePoint < 0x10000)
        {
            // Unpaired surrogates land here too: D800 becomes ED A0 80, which ConvertUTF8ToUTF16
            // refuses.
            out[written++] = static_cast<char>(0xE0 | (codePoint >> 12));
            out[written++] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out[written++] = static_cast<char>(0x80 | (codePoint & 0x3F));
        }
        else
        {
            // 0x1F600 becomes F0 9F 98 80.
            out[written++] = static_cast<char>(0xF0 | (codePoint >> 18));
            out[written++] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            out[written++] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out[written++] = static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }
    return written;
}

bool ConvertUTF16ToUTF8(const uint16_t* units, int unitCount, char* outBytes, int* outByteCount)
{
    size_t written = unitCount > 0 ? ConvertUTF16ToUTF8(units, static_cast<size_t>(unitCount), outBytes) : 0;
    if (outByteCount != nullptr)
        *outByteCount = static_cast<int>(written);
    return true;
}

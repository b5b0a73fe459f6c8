#pragma once

#include <cstddef>
#include <cstdint>

// UTF-8 into the caller's 16-bit buffer; one unit per input byte always
// suffices. Code points above 0xFFFF (and surrogates) become the single unit
// 0xFFFD. A sequence cut short by the end of the input ends the conversion
// with the units so far and true; an illegal sequence stores 0 and answers false.
bool ConvertUTF8ToUTF16(const char* bytes, int byteCount, uint16_t* outUnits, int* outLength);

// UTF-16 into the caller's byte buffer, which must hold 4 bytes per unit: a
// high surrogate followed by a low one is one code point (4 bytes), an unpaired
// surrogate is encoded as it is (3 bytes). Answers the bytes written; the bool
// form always answers true (the lenient mode is the only one).
size_t ConvertUTF16ToUTF8(const uint16_t* units, size_t unitCount, char* outBytes);
bool ConvertUTF16ToUTF8(const uint16_t* units, int unitCount, char* outBytes, int* outByteCount);

#pragma once

#include <cstdint>

// UTF-8 into the caller's 16-bit buffer; one unit per input byte always
// suffices. Code points above 0xFFFF (and surrogates) become the single unit
// 0xFFFD. A sequence cut short by the end of the input ends the conversion
// with the units so far and true; an illegal sequence stores 0 and answers false.
bool ConvertUTF8ToUTF16(const char* bytes, int byteCount, uint16_t* outUnits, int* outLength);

#include "Runtime/Core/CRC32.h"

#include <zlib.h>

uint32_t CRC32::Update(uint32_t crc, const void* bytes, size_t length)
{
    // zlib complements on the way in and out; the running value here is kept
    // uncomplemented, so undo both.
    return ~uint32_t(crc32_z(~crc & 0xFFFFFFFFu, static_cast<const Bytef*>(bytes), length));
}

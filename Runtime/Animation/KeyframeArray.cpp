/*
 * Pins the memory layout of vector keys and checks a stored key count against the bytes that
 * follow it.
 */
#include "Runtime/Animation/KeyframeArray.h"

#include <cstring>

static_assert(sizeof(Vector3fKeyframe) == 40, "vector keys are 40 bytes");
static_assert(alignof(Vector3fKeyframe) == 4, "vector keys are aligned to 4");

int32_t StoredKeyframeCount(const void* data, size_t size)
{
    int32_t count = 0;
    // Returning here also keeps the unsigned subtraction below from wrapping.
    if (size < sizeof(count))
        return -1;
    memcpy(&count, data, sizeof(count));
    if (count < 0 || (size - sizeof(count)) / 16 < (size_t)count)
        return -1;
    return count;
}

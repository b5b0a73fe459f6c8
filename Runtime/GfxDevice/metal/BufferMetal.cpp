/*
 * Keeps one Metal buffer filled: Upload reuses its memory while the length matches and no new
 * buffer is asked for, and both replacing paths make the new buffer before they release the old
 * one.
 */
#include "Runtime/GfxDevice/metal/BufferMetal.h"

#include <cstring>

#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLDevice.h"

void DataBufferMetal::Upload(MTLDevice* device, bool recreate, const void* data, size_t size, size_t& byteLength)
{
    if (buffer == nullptr || buffer->Length() != size || recreate)
    {
        MTLBuffer* fresh = nullptr;
        if (device != nullptr)
            fresh = data != nullptr ? device->NewBuffer(data, size) : device->NewBuffer(size);
        MTLRelease(buffer);
        buffer = fresh;
    }
    else if (data != nullptr)
        std::memcpy(buffer->Contents(), data, size);
    byteLength = buffer != nullptr ? buffer->Length() : 0;
}

void DataBufferMetal::ReplaceWithCopy(MTLDevice* device)
{
    if (buffer == nullptr || device == nullptr)
        return;
    // The copy is read straight from the old buffer's memory, so the release has to come after it.
    MTLBuffer* fresh = device->NewBuffer(buffer->Contents(), buffer->Length());
    MTLRelease(buffer);
    buffer = fresh;
}

void DataBufferMetal::Release()
{
    MTLRelease(buffer);
    mappedOffset = -1;
    mappedSize = -1;
}

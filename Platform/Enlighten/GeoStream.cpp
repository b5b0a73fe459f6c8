/*
 * Implements an in-memory stream and the size checks readers run before they allocate. One
 * position serves both reading and writing, so written bytes need a Seek back before they can be
 * read. A refused Write or short Read clears the ok flag, and nothing sets it again.
 */
#include "Platform/Enlighten/GeoStream.h"

#include <cstring>
#include <limits>

namespace Geo
{
MemoryStream::MemoryStream(const void* data, size_t size) : m_ReadData((const uint8_t*)data), m_ReadSize(size) {}

size_t MemoryStream::Write(const void* data, size_t elementSize, size_t count)
{
    if (m_ReadData != nullptr)
    {
        m_Ok = false;
        return 0;
    }
    const size_t n = elementSize * count;
    // Grows only when the write passes the end; a gap left by seeking beyond it is filled with
    // zeros.
    if (m_Written.size() < (size_t)m_Position + n)
        m_Written.resize((size_t)m_Position + n);
    if (n != 0)
        std::memcpy(m_Written.data() + m_Position, data, n);
    m_Position += (int64_t)n;
    return count;
}

size_t MemoryStream::Read(void* data, size_t elementSize, size_t count)
{
    if (elementSize == 0 || count == 0)
        return 0;
    const uint8_t* bytes = m_ReadData ? m_ReadData : m_Written.data();
    const int64_t available = Size() - m_Position;
    // Only whole elements are read: with 10 bytes left, a request for three 4-byte elements copies
    // 8 bytes, returns 2 and clears the ok flag.
    const size_t whole = available <= 0 ? 0 : (size_t)available / elementSize;
    const size_t taken = whole < count ? whole : count;
    if (taken != 0)
        std::memcpy(data, bytes + m_Position, taken * elementSize);
    m_Position += (int64_t)(taken * elementSize);
    if (taken < count)
        m_Ok = false;
    return taken;
}

bool MemoryStream::Seek(int64_t position)
{
    if (position < 0)
        return false;
    m_Position = position;
    return true;
}

int64_t RemainingBytes(IGeoStream& stream)
{
    const int64_t length = stream.GetLength();
    if (length < 0)
        return std::numeric_limits<int64_t>::max();
    // A position past the end counts as nothing left.
    const int64_t left = length - stream.Tell();
    return left < 0 ? 0 : left;
}

bool FitsInStream(IGeoStream& stream, int64_t count, int64_t elementSize)
{
    constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
    if (count < 0 || elementSize < 0 || count > kLimit)
        return false;
    const int64_t bytes = count * elementSize;
    return bytes <= kLimit && bytes <= RemainingBytes(stream);
}
}  // namespace Geo

/*
 * Drops handler references and gathers a body in memory, publishing the received and announced
 * byte counts atomically so that progress is computed without the data lock.
 */
#include "Runtime/Export/WebRequest/DownloadHandler.h"

#include <algorithm>

void DownloadHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KEMRA_DELETE(this, kMemWebRequest);
}

uint32_t DownloadHandlerBuffer::ReceiveData(const void* bytes, uint32_t length)
{
    OptionalLock lock(m_DataLock);
    // Summed in 64 bits, since 0xFFFFFFF0 bytes held plus 0x20 more would wrap in 32 and pass the
    // limit.
    if ((uint64_t)m_Data.size() + length > kMaxBodySize)
        return 0;
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    m_Data.insert(m_Data.end(), begin, begin + length);
    m_BytesReceived.store((uint32_t)m_Data.size(), std::memory_order_release);
    return length;
}

void DownloadHandlerBuffer::SetContentLength(uint32_t length)
{
    m_ContentLength.store(length, std::memory_order_release);
    OptionalLock lock(m_DataLock);
    m_Data.reserve(std::min(length, kMaxReservation));
}

float DownloadHandlerBuffer::GetDownloadProgress() const
{
    if (IsComplete())
        return 1.0f;
    const uint32_t length = GetContentLength();
    // With no announced length, progress stays at one half until completion.
    if (length == 0)
        return 0.5f;
    return (float)GetBytesReceived() / (float)length;
}

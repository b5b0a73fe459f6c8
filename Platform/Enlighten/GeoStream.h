#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Geo
{
// The byte stream the kit's readers read from and its writers write to. The
// order of the virtual functions is part of the interface: keep it.
class IGeoStream
{
public:
    virtual ~IGeoStream() {}
    // Element counts written / read; fewer than `count` on failure.
    virtual size_t Write(const void* data, size_t elementSize, size_t count) = 0;
    virtual size_t Read(void* data, size_t elementSize, size_t count) = 0;
    virtual int64_t Tell() = 0;
    virtual bool Seek(int64_t position) = 0;
    virtual bool IsEof() = 0;
    virtual bool IsOk() = 0;
    // The stream's whole length in bytes, -1 when it cannot tell. Readers
    // refuse any count whose bytes would pass it before they allocate.
    virtual int64_t GetLength() { return -1; }
};

// A stream over bytes in memory: readers of fixtures, tests and the fuzz
// target; the data maker's writers. Reads borrow `data`, which must outlive
// the stream.
class MemoryStream : public IGeoStream
{
public:
    MemoryStream() = default;
    MemoryStream(const void* data, size_t size);

    size_t Write(const void* data, size_t elementSize, size_t count) override;
    size_t Read(void* data, size_t elementSize, size_t count) override;
    int64_t Tell() override { return m_Position; }
    bool Seek(int64_t position) override;
    bool IsEof() override { return m_Position >= Size(); }
    bool IsOk() override { return m_Ok; }
    int64_t GetLength() override { return Size(); }

    const std::vector<uint8_t>& Bytes() const { return m_Written; }

private:
    int64_t Size() const { return m_ReadData ? (int64_t)m_ReadSize : (int64_t)m_Written.size(); }

    const uint8_t* m_ReadData = nullptr;
    size_t m_ReadSize = 0;
    std::vector<uint8_t> m_Written;
    int64_t m_Position = 0;
    bool m_Ok = true;
};

// Bytes left between the position and the known end; INT64_MAX when the
// stream cannot tell its length.
int64_t RemainingBytes(IGeoStream& stream);

// True when `count` elements of `elementSize` bytes are a sane request: not
// negative, at most 2^31 - 1 elements and bytes, and within the stream's
// remaining bytes.
bool FitsInStream(IGeoStream& stream, int64_t count, int64_t elementSize);

template<class T>
bool ReadValue(IGeoStream& stream, T& value)
{
    return stream.Read(&value, sizeof(T), 1) == 1;
}
template<class T>
bool WriteValue(IGeoStream& stream, const T& value)
{
    return stream.Write(&value, sizeof(T), 1) == 1;
}
}  // namespace Geo

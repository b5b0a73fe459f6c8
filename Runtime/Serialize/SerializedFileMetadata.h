#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Serialize/Transfer/SwapEndianBytes.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"

// Reads the values of a metadata block held in memory, byte-swapping them for
// big-endian files. Every read stays inside the block: the first read that
// would leave it fails the reader, and every later read fails too.
class MetadataReader
{
public:
    MetadataReader(const uint8_t* data, size_t size, bool swap) : m_Data(data), m_Size(size), m_Position(0), m_Swap(swap), m_Failed(false) {}

    template<class T>
    bool Read(T& out)
    {
        if (!Take(sizeof(T)))
            return false;
        std::memcpy(&out, m_Data + m_Position - sizeof(T), sizeof(T));
        if (m_Swap)
            SwapEndianBytes(out);
        return true;
    }
    // The next `size` bytes at once, for a record of fixed layout whose values
    // are then taken with ReadFrom: null, failing the reader, when fewer remain.
    const uint8_t* TakeBytes(size_t size)
    {
        if (!Take(size))
            return nullptr;
        return m_Data + m_Position - size;
    }
    // The value at `at`, inside bytes TakeBytes handed out; `at` moves past it.
    template<class T>
    void ReadFrom(const uint8_t*& at, T& out) const
    {
        std::memcpy(&out, at, sizeof(T));
        at += sizeof(T);
        if (m_Swap)
            SwapEndianBytes(out);
    }
    // A 16-byte hash or GUID: four 32-bit words, each in the file's order.
    bool ReadWords(uint32_t (&words)[4])
    {
        for (uint32_t& word : words)
        {
            if (!Read(word))
                return false;
        }
        return true;
    }
    // The bytes up to a NUL, which is consumed. Fails when the block ends first.
    bool ReadCString(EngineString& out)
    {
        if (m_Failed)
            return false;
        const uint8_t* at = Current();
        if (::ReadCString(out, at, End()) == 0)
            return Fail();
        m_Position = (size_t)(at - m_Data);
        return true;
    }
    // Rounds the position up to a multiple of 4 from the start of the block.
    bool Align()
    {
        size_t aligned = (m_Position + 3) & ~(size_t)3;
        if (aligned > m_Size)
            return Fail();
        m_Position = aligned;
        return true;
    }
    // A record count: refused below 0 and when `count` records of at least
    // `minimumRecordSize` bytes cannot fit in what is left.
    bool ReadCount(int32_t& count, size_t minimumRecordSize)
    {
        if (!Read(count))
            return false;
        if (count < 0 || (uint64_t)count * minimumRecordSize > Remaining())
            return Fail();
        return true;
    }

    const uint8_t* Current() const { return m_Data + m_Position; }
    const uint8_t* End() const { return m_Data + m_Size; }
    void SetCurrent(const uint8_t* position) { m_Position = (size_t)(position - m_Data); }
    size_t Position() const { return m_Position; }
    size_t Remaining() const { return m_Failed ? 0 : m_Size - m_Position; }
    bool Failed() const { return m_Failed; }
    bool Fail()
    {
        m_Failed = true;
        return false;
    }

private:
    bool Take(size_t size)
    {
        if (m_Failed || m_Size - m_Position < size)
            return Fail();
        m_Position += size;
        return true;
    }

    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position;
    bool m_Swap;
    bool m_Failed;
};

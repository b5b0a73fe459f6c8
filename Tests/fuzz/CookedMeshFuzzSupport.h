#pragma once

// Byte streams the cooked-mesh fuzz target and its seed program share: the
// kit's reader over a byte range and its cooker into a byte vector.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/PhysicsKit/PxCollisionMesh.h"

namespace cookedfuzz
{
class ByteReader : public physx::PxInputStream
{
public:
    ByteReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    physx::PxU32 read(void* dest, physx::PxU32 count) override
    {
        const size_t taken = std::min<size_t>(count, m_Size - m_Position);
        if (taken != 0)
            std::memcpy(dest, m_Data + m_Position, taken);
        m_Position += taken;
        return (physx::PxU32)taken;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

class ByteWriter : public physx::PxOutputStream
{
public:
    physx::PxU32 write(const void* src, physx::PxU32 count) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(src);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + count);
        return count;
    }
    std::vector<uint8_t> m_Bytes;
};
}

#pragma once

#include <cstddef>
#include <cstdint>

// The base library's seeded generator: the same seed gives the same stream
// in every build and on every host, because save files derive their keys
// from it. The algorithm is frozen; changing it makes every existing save
// unreadable.
namespace covane
{
class SeededRandom
{
public:
    explicit SeededRandom(int32_t seed);

    uint32_t NextUInt32();
    // Fills `count` bytes from the stream, four bytes per step, low byte first.
    void FillBytes(uint8_t* bytes, size_t count);

private:
    uint64_t m_State;
};
}

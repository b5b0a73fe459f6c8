#pragma once

#include <algorithm>

// The levels of a full mip chain down to 1 x 1 x 1: one more than the highest
// set bit of the largest extent. Kept at this layer so the back ends size
// their chains the same way the image code does.
inline int CalculateMipMapCount3D(int width, int height, int depth)
{
    auto highestBit = [](int value) {
        int bit = -1;
        for (unsigned v = static_cast<unsigned>(value); v != 0; v >>= 1)
            ++bit;
        return bit;
    };
    return std::max({highestBit(width), highestBit(height), highestBit(depth)}) + 1;
}

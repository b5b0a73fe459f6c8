#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// The camera's stored form as tests and fuzz seeds build it by hand.
namespace camerastored
{
// The behaviour's part: the owner reference (4 + 8), the enabled byte and its padding.
constexpr size_t kBehaviourBytes = 16;
constexpr size_t kCameraFieldBytes = 101;

// The stored form as a big-endian writer would have left it: every
// multi-byte field of the behaviour and the camera reversed in place.
inline std::vector<uint8_t> BigEndian(const std::vector<uint8_t>& little)
{
    struct Field
    {
        size_t offset, size;
    };
    std::vector<Field> fields = {{0, 4}, {4, 8}};
    // Own fields: words up to the orthographic flag, words from its size to
    // the target texture, the texture's two IDs, display and eye, then the
    // two stereo floats.
    for (size_t at = 0; at < 48; at += 4)
        fields.push_back({kBehaviourBytes + at, 4});
    for (size_t at = 52; at < 68; at += 4)
        fields.push_back({kBehaviourBytes + at, 4});
    for (const Field& f : {Field{68, 4}, Field{72, 8}, Field{80, 4}, Field{84, 4}, Field{92, 4}, Field{96, 4}})
        fields.push_back({kBehaviourBytes + f.offset, f.size});
    std::vector<uint8_t> big = little;
    for (const Field& f : fields)
        if (f.offset + f.size <= big.size())
            std::reverse(big.begin() + f.offset, big.begin() + f.offset + f.size);
    return big;
}
}

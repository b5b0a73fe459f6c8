#pragma once

#include <cstddef>
#include <cstdint>

namespace kinetra
{
// Values, parameters, states and curves are named by the CRC-32 of the
// name's bytes (no terminator): the common zlib CRC-32.
uint32_t ValueNameHash(const char* name, size_t length);
uint32_t ValueNameHash(const char* name);

struct WellKnownValueName
{
    uint32_t hash;
    const char* name;
};

constexpr int kWellKnownValueNameCount = 103;
// Positions that code looks up by index.
enum WellKnownValueIndex
{
    kGravityWeightValueIndex = 43,
    kPositionXValueIndex = 92,
    kQuaternionXValueIndex = 95,
    kScaleXValueIndex = 99,
};

// The 103 names in their fixed order with their hashes, built on first use
// (concurrent first calls build it once); read-only afterwards.
// Thread safety: any thread.
const WellKnownValueName* WellKnownValueNames();

// The hash of entry `index`; no range check: callers pass 0-102.
inline uint32_t WellKnownValueHash(int index)
{
    return WellKnownValueNames()[index].hash;
}

// The value-type identifier of the index-th name: the same table.
inline uint32_t ValueTypeIDFromIndex(int index)
{
    return WellKnownValueHash(index);
}
}

#pragma once

#include <cstdint>

#include "Runtime/Core/StringUtilities.h"

// How a program's vertex inputs are fed: for each of the 28 input slots the
// source channel that feeds it (-1 for none), with masks of the bound slots
// and of the channels used. Source channels: 0 vertex, 1 normal, 2 colour,
// 3-6 texture coordinates 0-3, 7 tangent.
struct ChannelAssigns
{
    static constexpr int kTargetCount = 28;

    ChannelAssigns() : targetMap(0), sourceMap(0)
    {
        for (int8_t& channel : channels)
            channel = -1;
    }

    // Feeds slot `target` from channel `source`; a target of -1 only marks the
    // channel as used.
    void Bind(int source, int target)
    {
        if (target != -1)
        {
            channels[target] = (int8_t)source;
            targetMap |= 1u << target;
        }
        sourceMap |= 1u << source;
    }

    uint32_t GetTargetMap() const { return targetMap; }
    uint32_t GetSourceMap() const { return sourceMap; }
    int GetSourceForTarget(int target) const { return channels[target]; }

    uint32_t targetMap;
    uint32_t sourceMap;
    int8_t channels[kTargetCount];
};

// The shader input channel a name stands for: the name upper-cased (ASCII
// letters only) and compared with "VERTEX", "NORMAL", "COLOR", "TEXCOORD",
// "TEXCOORD1", "TEXCOORD2", "TEXCOORD3" and "TANGENT"; -1 for any other.
int GetShaderChannelFromName(const char* name);
// A copy with a-z turned into A-Z, every other byte unchanged.
EngineString ToUpperASCII(const char* text);

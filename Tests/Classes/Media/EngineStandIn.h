#pragma once

#include <vector>

// What the media classes told the engine's pause entries (defined by the
// test program in place of the engine's).
struct EngineStandIn
{
    std::vector<int> pauses;
    bool paused = false;
    static EngineStandIn& Get();
    void Reset() { *this = EngineStandIn(); }
};

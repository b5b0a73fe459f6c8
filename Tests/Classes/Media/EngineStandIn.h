#pragma once

#include <string>
#include <vector>

class UIView;

// What the media classes told the engine's pause entries (defined by the
// test program in place of the engine's).
struct EngineStandIn
{
    std::vector<int> pauses;
    bool paused = false;
    // The ad reports, by entry name without its prefix ("ADBannerLoaded").
    std::vector<std::string> reports;
    // The views in the touch processing and their modes.
    std::vector<std::pair<UIView*, int>> touchModes;
    // The textures of the camera frames, in order.
    std::vector<void*> webCamFrames;
    static EngineStandIn& Get();
    void Reset() { *this = EngineStandIn(); }
};

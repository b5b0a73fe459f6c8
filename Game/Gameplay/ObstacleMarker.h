#pragma once

#include "Game/GameAssembly.h"

// What an obstacle of a section's content does to the player whose path
// crosses its area (an AreaPolygon on the same object): a guide obstacle
// marks the way, a high one can be jumped once the player is `height` above
// it, a deadly one downs the player, any other makes it stumble.
struct ObstacleMarker : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ObstacleMarker";

    bool guide;
    bool high;
    bool deadly;
    float height;
};

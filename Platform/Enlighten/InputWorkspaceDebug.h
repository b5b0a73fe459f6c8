#pragma once

#include <cstdint>

#include "Platform/Enlighten/RadiosityData.h"

// The input points of a system for a debug view: where they are, and how the
// lights of the solver's last step lit them (a copy the update manager's
// CopyInputLighting made). The calls return 1 on success, 0 for a missing
// workspace or an index outside its points.
namespace Enlighten
{
struct InputWorkspaceDebugPoint
{
    float position[3];
    float normal[3];
    int32_t cluster;
};

struct InputWorkspaceLitDebugPoint
{
    float position[3];
    float normal[3];
    // Linear RGB.
    float lighting[3];
};

// 0 for no workspace.
int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace);
int GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int32_t index);
// `inputLighting`: 3 floats per point, in point order.
int GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, InputWorkspaceLitDebugPoint* point, int32_t index,
    const float* inputLighting);
}  // namespace Enlighten

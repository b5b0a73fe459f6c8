/*
 * Copies input points out of a workspace one index at a time, so a caller can loop up to the point
 * count. A failed call returns 0 and leaves the output struct as it was. The lit variant takes its
 * colours from a separate array, which must belong to the same workspace.
 */
#include "Platform/Enlighten/InputWorkspaceDebug.h"

#include <cstring>

namespace Enlighten
{
int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace)
{
    return workspace != nullptr ? workspace->pointCount : 0;
}

int GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int32_t index)
{
    if (workspace == nullptr || point == nullptr || index < 0 || index >= workspace->pointCount)
        return 0;
    const InputPoint& source = workspace->points[index];
    std::memcpy(point->position, source.position, sizeof(point->position));
    std::memcpy(point->normal, source.normal, sizeof(point->normal));
    point->cluster = source.cluster;
    return 1;
}

int GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, InputWorkspaceLitDebugPoint* point, int32_t index,
    const float* inputLighting)
{
    if (workspace == nullptr || point == nullptr || inputLighting == nullptr || index < 0 ||
        index >= workspace->pointCount)
        return 0;
    const InputPoint& source = workspace->points[index];
    std::memcpy(point->position, source.position, sizeof(point->position));
    std::memcpy(point->normal, source.normal, sizeof(point->normal));
    // Point 2 reads floats 6 to 8, so the caller must supply pointCount * 3 floats.
    std::memcpy(point->lighting, inputLighting + (size_t)index * 3, sizeof(point->lighting));
    return 1;
}
}  // namespace Enlighten

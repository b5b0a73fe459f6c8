#pragma once

// What applying a level asks of the LOD groups, which stand above the
// graphics assets (installed by the render loop's LOD group manager). Null:
// no LOD group manager.
struct QualitySettingsHooks
{
    void (*applyLOD)(float lodBias, int maximumLODLevel);
};
void SetQualitySettingsHooks(const QualitySettingsHooks* hooks);

#pragma once

#include <cstdint>

// What the device did in the frame being drawn: draws, batching, set-pass
// calls, uploads, the screen's memory footprint and a frame timer. The device
// holds the current statistics and a saved copy.
// Thread safety: the device's thread.
class GfxDeviceStats
{
public:
    GfxDeviceStats();
    virtual ~GfxDeviceStats() {}

    // Width and height are always stored; each other value only when it is
    // not negative. Then the screen bytes are recomputed.
    virtual void SetScreenParams(int width, int height, int backBytesPerPixel, int frontBytesPerPixel,
        int depthBytesPerPixel, int antiAliasing);
    virtual void ReservedOperation() {}

    // Zeroes the frame counters; the screen, render-texture and timer values stay.
    void ClearFrameStats();
    void BeginFrameStats();
    void EndFrameStats();
    // Copies the frame counters and the accumulated times (not the screen values).
    void CopyFrameStatsFrom(const GfxDeviceStats& other);

    void AddDynamicBatch(int objects, int primitives, int vertices, uint64_t ticks);
    // Shadow casters drawn into shadow maps this frame (one per caster part
    // and cascade or cube face), kept in the first further counter.
    void AddShadowCasters(int count) { m_FurtherCounters[kFurtherShadowCasters] += count; }
    int GetShadowCasters() const { return m_FurtherCounters[kFurtherShadowCasters]; }
    void AddStaticBatch(int objects, int primitives, int vertices);

    struct FrameCounters
    {
        int32_t renderTargetChanges;
        int32_t bufferUploads[4];
        int32_t drawBufferCalls;
        int32_t drawCalls;
        int32_t primitives;
        int32_t primitivesSecond;
        int32_t vertices;
        int32_t dynamicBatches;
        int32_t dynamicBatchedObjects;
        int32_t dynamicBatchedPrimitives;
        int32_t dynamicBatchedVertices;
        int32_t staticBatches;
        int32_t staticBatchedObjects;
        int32_t staticBatchedPrimitives;
        int32_t staticBatchedVertices;
        int32_t setPassCalls;
        // Copies of the current target into render textures.
        int32_t grabs;
        int32_t further[3];
        uint64_t dynamicBatchingTicks;
    };

    FrameCounters m_Frame;
    int32_t m_ScreenWidth;
    int32_t m_ScreenHeight;
    int32_t m_ScreenFrontBPP;
    int32_t m_ScreenBackBPP;
    int32_t m_ScreenDepthBPP;
    int32_t m_ScreenAA;
    int32_t m_ScreenBytes;
    int32_t m_RenderTextureCount;
    int32_t m_RenderTextureBytes;
    enum
    {
        kFurtherShadowCasters = 0
    };
    int32_t m_FurtherCounters[16];
    double m_TimerStart;
    float m_FrameTime;
    float m_RenderThreadTime;
    bool m_Timing;

private:
    void ComputeScreenBytes();
};

/*
 * Keeps per-frame drawing counters, a running frame time and an estimate of the screen's memory
 * use. The Add calls raise the counters until ClearFrameStats zeroes them, while BeginFrameStats
 * and EndFrameStats bracket the span that is timed. A second object can take over the counts and
 * times through CopyFrameStatsFrom.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include <algorithm>
#include <cstring>

#include "Platform/Foundation/MonotonicClock.h"

GfxDeviceStats::GfxDeviceStats()
    : m_ScreenWidth(64), m_ScreenHeight(64), m_ScreenFrontBPP(4), m_ScreenBackBPP(4), m_ScreenDepthBPP(4),
      m_ScreenAA(0), m_ScreenBytes(0), m_RenderTextureCount(0), m_RenderTextureBytes(0), m_TimerStart(0.0),
      m_FrameTime(0.0f), m_RenderThreadTime(0.0f), m_Timing(false)
{
    // The initialiser list leaves out both counter blocks, so this call gives them their first
    // values.
    ClearFrameStats();
    ComputeScreenBytes();
}

void GfxDeviceStats::SetScreenParams(int width, int height, int backBytesPerPixel, int frontBytesPerPixel,
    int depthBytesPerPixel, int antiAliasing)
{
    m_ScreenWidth = width;
    m_ScreenHeight = height;
    if (backBytesPerPixel >= 0)
        m_ScreenBackBPP = backBytesPerPixel;
    if (frontBytesPerPixel >= 0)
        m_ScreenFrontBPP = frontBytesPerPixel;
    if (depthBytesPerPixel >= 0)
        m_ScreenDepthBPP = depthBytesPerPixel;
    if (antiAliasing >= 0)
        m_ScreenAA = antiAliasing;
    ComputeScreenBytes();
}

void GfxDeviceStats::ComputeScreenBytes()
{
    // Back and depth buffers exist once per sample, the front buffer once; anti-aliasing 0 counts
    // as one sample. At 64 x 64 with 4 bytes each this gives 4096 * (4 + 8) = 49152, and with 4
    // samples 4096 * (4 + 32) = 147456.
    const int samples = std::max(m_ScreenAA, 1);
    m_ScreenBytes = m_ScreenWidth * m_ScreenHeight * (m_ScreenFrontBPP + samples * (m_ScreenBackBPP + m_ScreenDepthBPP));
}

void GfxDeviceStats::ClearFrameStats()
{
    std::memset(&m_Frame, 0, sizeof(m_Frame));
    std::memset(m_FurtherCounters, 0, sizeof(m_FurtherCounters));
}

void GfxDeviceStats::BeginFrameStats()
{
    m_Timing = true;
    m_TimerStart = GetTimeSinceStartup();
}

void GfxDeviceStats::EndFrameStats()
{
    m_Timing = false;
    // Adds to the total, so spans of 0.004 and 0.006 give 0.010. The difference is taken in
    // double, before narrowing, to keep short spans exact late in a long run.
    m_FrameTime += float(GetTimeSinceStartup() - m_TimerStart);
}

void GfxDeviceStats::CopyFrameStatsFrom(const GfxDeviceStats& other)
{
    // The destination's m_Timing and m_TimerStart stay, so a span open there is not disturbed.
    m_Frame = other.m_Frame;
    std::memcpy(m_FurtherCounters, other.m_FurtherCounters, sizeof(m_FurtherCounters));
    m_FrameTime = other.m_FrameTime;
    m_RenderThreadTime = other.m_RenderThreadTime;
}

void GfxDeviceStats::AddDynamicBatch(int objects, int primitives, int vertices, uint64_t ticks)
{
    ++m_Frame.dynamicBatches;
    m_Frame.dynamicBatchedObjects += objects;
    m_Frame.dynamicBatchedPrimitives += primitives;
    m_Frame.dynamicBatchedVertices += vertices;
    m_Frame.dynamicBatchingTicks += ticks;
}

void GfxDeviceStats::AddStaticBatch(int objects, int primitives, int vertices)
{
    ++m_Frame.staticBatches;
    m_Frame.staticBatchedObjects += objects;
    m_Frame.staticBatchedPrimitives += primitives;
    m_Frame.staticBatchedVertices += vertices;
}

#pragma once

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "Platform/Enlighten/GpuTexture.h"
#include "Tools/GIDataMaker/GIDataMaker.h"

namespace enlightentests
{
// Worker threads of the test's own: each Execute runs task i on a fresh
// thread i and joins them all.
class StdThreadGroup : public Enlighten::IThreadGroup
{
public:
    explicit StdThreadGroup(int workers) : m_Workers(workers) {}
    void Release() override { delete this; }
    void Start() override { ++starts; }
    void Stop() override { ++stops; }
    int GetNumThreads() override { return m_Workers; }
    void Execute(const Enlighten::ThreadGroupTask* tasks) override
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < m_Workers; ++i)
            threads.emplace_back([task = tasks[i]] {
                while (Enlighten::RunWorkerStep(task.worker, task.argument)) {}
            });
        for (std::thread& thread : threads)
            thread.join();
        ++executions;
    }
    int starts = 0;
    int stops = 0;
    int executions = 0;

private:
    int m_Workers;
};

// An output texture over memory of the test's own.
class MemoryTexture : public Enlighten::IGpuTexture, public Enlighten::IGpuTextureUpdater
{
public:
    MemoryTexture(int width, int height) : width(width), pixels((size_t)width * height * 4, 0) {}
    void Release() override {}
    Enlighten::IGpuTextureUpdater* GetUpdater() override { return this; }
    void* GetTextureData() override { return pixels.data(); }
    int GetRowPitch() override { return width * 4; }
    int IsCompleted() override { return 0; }
    int IsReady() override { return 1; }
    bool IsFor(uint32_t) override { return true; }
    // RGBM range 5 of texel (x, y).
    float Decode(int x, int y) const
    {
        const uint8_t* texel = &pixels[((size_t)y * width + x) * 4];
        return texel[0] / 255.0f * texel[3] / 255.0f * 5.0f;
    }
    int width;
    std::vector<uint8_t> pixels;
};

// Two unit quads facing each other at the distance that gives the
// point-to-point form factor f between their one-cluster centres.
inline GISystemDescription FacingQuads(float formFactor, int tileSize = 2)
{
    const float distance = std::sqrt(1.0f / (3.14159265358979f * formFactor));
    GISystemDescription description;
    description.tileSize = tileSize;
    description.quads.push_back(GIQuad{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, Hash128()});
    description.quads.push_back(GIQuad{{0, 0, distance}, {0, 1, 0}, {1, 0, 0}, 1, 1, Hash128()});
    description.inputSystemHash.bytes[0] = 0x3f;
    description.inputSystemHash.bytes[1] = 0xa2;
    return description;
}
}  // namespace enlightentests

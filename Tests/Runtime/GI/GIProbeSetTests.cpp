/*
 * Runs light probe sets through the manager, from files on disk to values in the shared output
 * buffer. The fixture writes one system and two probe sets that refer to it; Scene lists the
 * wanted sets and loads them, and Steps runs the solver. The probes of the listed sets share a
 * single buffer with 12 floats per probe, so adding a set resizes memory that others are already
 * using.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Enlighten/GeoMemory.h"
#include "Runtime/GI/HLRTThreadGroup.h"
#include "Tests/Runtime/GI/GITestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using namespace gitests;

// Refuses the first probe-set allocation while installed.
class FailingProbeSetAllocator : public Geo::AnsiAllocator
{
public:
    // The previous allocator is read in the initialiser, before the body installs this one, and
    // the destructor puts it back.
    FailingProbeSetAllocator() : m_Previous(&Geo::GetMemoryAllocator()) { Geo::SetMemoryAllocator(this); }
    ~FailingProbeSetAllocator() override { Geo::SetMemoryAllocator(m_Previous); }
    void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* tag) override
    {
        // Refuses one request only, recognised by its tag. Later ones go through, which lets the
        // retry succeed.
        if (!m_Failed && std::strcmp(tag, "ProbeSet") == 0)
        {
            m_Failed = true;
            return nullptr;
        }
        return Geo::AnsiAllocator::Allocate(size, alignment, file, line, tag);
    }

private:
    Geo::IGeoMemoryAllocator* m_Previous;
    bool m_Failed = false;
};

class GIProbeSetTests : public GIFixture
{
protected:
    TestSystem system{MakeHash(0x11, 1), MakeHash(0x3f, 2)};
    Hash128 setA = MakeHash(0x50, 1);
    Hash128 setB = MakeHash(0x51, 2);

    void SetUp() override
    {
        GIFixture::SetUp();
        WriteSystem(system);
        std::string error;
        // Set A has three probes and set B five; the buffer sizes and loops below depend on these
        // counts.
        ASSERT_TRUE(WriteGIProbeSetFiles(folder, setA, system.input, 2, 3, error)) << error;
        ASSERT_TRUE(WriteGIProbeSetFiles(folder, setB, system.input, 2, 5, error)) << error;
        MapSystems({system});
    }
    void Scene(std::vector<Hash128> sets)
    {
        settings->GetEnlightenSceneMapping().SetProbesets(sets.data(), sets.size());
        Manager().LoadGIData(folder.c_str());
    }
    // The sun and a uniform albedo give the solver light to bounce. Each update is followed by a
    // flush, so queued work is not left for the next step.
    void Steps(int count)
    {
        SunDown();
        Manager().SetAlbedoRenderer(&UniformAlbedo);
        for (int i = 0; i < count; ++i)
        {
            Manager().Update();
            Manager().GetUpdateManager()->FlushQueue();
        }
    }
};

TEST_F(GIProbeSetTests, ProbeSetsWriteTheirOutputLocations)
{
    Scene({setA});
    EXPECT_TRUE(Manager().GetKnownProbeSets().Contains(setA));
    ASSERT_EQ(Manager().GetProbeOutput().size(), 3u * 12);
    Steps(4);
    // Looks at the first of each probe's 12 floats; above zero means the solver has written there.
    for (int probe = 0; probe < 3; ++probe)
        EXPECT_GT(Manager().GetProbeOutput()[(size_t)probe * 12], 0.0f) << probe;
}

TEST_F(GIProbeSetTests, AFailedAllocationSkipsOnlyThatProbeSet)
{
    // Installed after SetUp, so the refusal falls on the load and not on writing the files.
    FailingProbeSetAllocator allocator;
    LogCapture log;
    Scene({setA, setB});
    EXPECT_EQ(log.CountContaining("Failed to allocate probe set"), 1u);
    EXPECT_EQ(log.CountContaining("Failed to add probe set"), 0u);
    // The next probe set is still added; the re-add step of the same load
    // then retries the skipped one, whose allocation now succeeds.
    EXPECT_TRUE(Manager().GetKnownProbeSets().Contains(setB));
}

// The output buffer grows under probe sets the solver already writes: they
// must move with it.
TEST_F(GIProbeSetTests, AGrowingProbeBufferMovesTheProbeSetsWithIt)
{
    Scene({setA});
    Steps(2);
    Scene({setA, setB});
    // Three and five probes at 12 floats each: 96 floats where there were 36.
    ASSERT_EQ(Manager().GetProbeOutput().size(), 8u * 12);
    EXPECT_TRUE(Manager().GetKnownProbeSets().Contains(setA));
    EXPECT_TRUE(Manager().GetKnownProbeSets().Contains(setB));
    Steps(3);
    // Includes the first set's probes, whose output locations had been given out for the smaller
    // buffer.
    for (int probe = 0; probe < 8; ++probe)
        EXPECT_GT(Manager().GetProbeOutput()[(size_t)probe * 12], 0.0f) << probe;
}
}  // namespace

/*
 * Gives the director tests a fixture with a fresh director, a node that counts its callbacks, and
 * a player steered through public fields. The fixture remembers the players and nodes made through
 * its helpers and takes things down in a fixed order: players, director, nodes, then the job
 * system if it started one. Tests set a player's fields first, run a phase or a traversal, and
 * read the counters afterwards.
 */
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animator/DirectorManager.h"
#include "Runtime/Animator/DirectorPlayer.h"
#include "Runtime/Animator/Playable.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/Object.h"

// A native node that counts its callbacks and notes whether any ran off the
// main thread.
class RecordingPlayable : public Playable
{
public:
    void PrepareFrame(const DirectorFrameData& frame) override
    {
        // The counters are atomic because this can run on a job worker while the test reads from
        // the main thread.
        prepareCount.fetch_add(1);
        if (!CurrentThreadIsMainThread())
            preparedInJob.store(true);
        lastFrameId = frame.frameId;
        Playable::PrepareFrame(frame);
    }
    void ProcessFrame(const DirectorFrameData& frame, ScriptingObjectPtr userData) override
    {
        processCount.fetch_add(1);
        Playable::ProcessFrame(frame, userData);
    }

    std::atomic<int> prepareCount{0};
    std::atomic<int> processCount{0};
    std::atomic<bool> preparedInJob{false};
    int lastFrameId = -1;
};

// A player whose callbacks, mode and phase the test chooses.
class TestPlayer : public DirectorPlayer
{
public:
    explicit TestPlayer(MemoryLabel label) : DirectorPlayer(label) {}
    ~TestPlayer() override {}

    void GetPhaseCallbacks(dynamic_array<DirectorPhaseCallback>& out) override
    {
        // Base callbacks come first, then the test's own in list order; with both fields at their
        // defaults nothing is added.
        if (useBaseCallbacks)
            DirectorPlayer::GetPhaseCallbacks(out);
        for (const DirectorPhaseCallback& callback : callbacks)
            out.push_back(callback);
    }
    void OnPlayableGraphChanged(const DirectorFrameData& frame, Playable*, int) override
    {
        ++changes;
        lastChangedFlags = frame.flags;
    }
    int GetTimeUpdateMode() const override { return mode; }
    void UpdatePhase() override
    {
        // Without a graph this does nothing, so a changed `phase` reaches a graph only when this
        // is called while one exists.
        if (m_Graph != nullptr)
            m_Graph->SetPhase(phase);
    }

    std::vector<DirectorPhaseCallback> callbacks;
    bool useBaseCallbacks = false;
    int mode = kDirectorTimeUpdateGameTimeDefault;
    int phase = kDirectorDefaultPhase;
    int changes = 0;
    int lastChangedFlags = 0;
};

// A fresh director for each test, with a job system of two workers so that
// job work really leaves the main thread.
class DirectorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        DestroyDirectorManager();
        CreateDirectorManager();
        // A job system that already runs is used as it is; m_OwnsJobs then stays false and
        // TearDown leaves it running.
        if (GetJobQueue() == nullptr)
        {
            CreateJobSystem(2);
            m_OwnsJobs = true;
        }
    }

    void TearDown() override
    {
        // A player can still hold a graph, so players are deleted while the director exists.
        for (TestPlayer* player : m_Players)
            DeleteObject(player);
        m_Players.clear();
        DestroyDirectorManager();
        for (Playable* node : m_EngineNodes)
            KEMRA_DELETE(node, kMemDirector);
        m_EngineNodes.clear();
        if (m_OwnsJobs)
            DestroyJobSystem();
        m_OwnsJobs = false;
        // Leaves a director in place for whatever runs next; the next SetUp replaces it.
        CreateDirectorManager();
    }

    TestPlayer* NewPlayer()
    {
        TestPlayer* player = static_cast<TestPlayer*>(ProduceObject<TestPlayer>(kMemBaseObject, kCreateObjectDefault));
        AllocateInstanceID(player);
        m_Players.push_back(player);
        return player;
    }

    // Engine-made nodes the test owns; freed after the director.
    template<class T = RecordingPlayable>
    T* NewNode()
    {
        T* node = KEMRA_NEW(T, kMemDirector)();
        // TearDown deletes each listed node, so a node that a test releases itself must not be
        // made here, or it would be freed twice.
        m_EngineNodes.push_back(node);
        return node;
    }

    DirectorManager& Director() { return GetDirectorManager(); }

    std::vector<TestPlayer*> m_Players;
    std::vector<Playable*> m_EngineNodes;
    bool m_OwnsJobs = false;
};

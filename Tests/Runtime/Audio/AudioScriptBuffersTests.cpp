// The script buffer holder and the filter callback against native stand-ins
// for scripting's arrays: no collector runs here, so the holder's locking is
// what ThreadSanitizer sees.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioScriptBuffers.h"
#include "Runtime/Audio/AudioScriptingHooks.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Tests/Runtime/Audio/AudioTestSupport.h"

namespace
{
// Arrays are plain float blocks, each kept by its handle until freed.
struct NativeArrays
{
    // Held by both hooks while they change the members below.
    std::mutex mutex;
    // The unique_ptr keeps each vector at a fixed address while the map changes, and that address
    // is what the array pointer refers to.
    std::map<ScriptingGCHandle, std::unique_ptr<std::vector<float>>> held;
    // Arrays asked for without a handle, which stay here until the program ends.
    std::vector<std::unique_ptr<std::vector<float>>> temporaries;
    // Counts on across tests and is not reset, so a test must compare with the value it read
    // beforehand.
    ScriptingGCHandle next = 1;
};
NativeArrays s_Arrays;

// The pointer handed out is the address of the vector itself, not of its floats, so a user has to
// cast it back to a vector as RunNativeFilter does.
ScriptingArrayPtr NewNativeArray(int count, ScriptingGCHandle* handle)
{
    std::lock_guard<std::mutex> lock(s_Arrays.mutex);
    auto block = std::make_unique<std::vector<float>>(size_t(count), 0.0f);
    // Taken before the move below leaves block empty.
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(block.get());
    if (handle != nullptr)
    {
        *handle = s_Arrays.next++;
        s_Arrays.held[*handle] = std::move(block);
    }
    else
        s_Arrays.temporaries.push_back(std::move(block));
    return array;
}

// Erasing the entry destroys the vector, so a callback still using that array would touch freed
// memory. An unknown handle is ignored.
void FreeNativeHandle(ScriptingGCHandle handle)
{
    std::lock_guard<std::mutex> lock(s_Arrays.mutex);
    s_Arrays.held.erase(handle);
}

// Blocks filtered since SetUp. It is atomic because the mixer thread adds to it while the test
// thread polls it.
std::atomic<int> s_Blocks{0};

// The script stand-in: the holder's array under its filter mutex, the input
// halved into it and copied out, as scripting's filter call does.
void RunNativeFilter(AudioCustomFilter& filter, const AudioFilterBlock& block)
{
    AudioScriptBuffers& holder = *GetAudioManager().GetScriptBufferHolder();
    // Held until the function returns, past WriteOutput, because samples refers to an array that a
    // re-allocation would free.
    MutexAutoLock lock(holder.m_FilterMutex);
    const int count = int(block.length) * block.inChannels;
    std::vector<float>& samples = *reinterpret_cast<std::vector<float>*>(holder.GetFilterArray(count));
    for (int i = 0; i < count; ++i)
        samples[size_t(i)] = block.in[i] * 0.5f;
    filter.WriteOutput(samples.data(), block);
    ++s_Blocks;
}

class AudioScriptBuffersTests : public AudioManagerFixture
{
protected:
    void SetUp() override
    {
        m_Hooks.runCustomFilter = &RunNativeFilter;
        m_Hooks.newFloatArray = &NewNativeArray;
        m_Hooks.freeGCHandle = &FreeNativeHandle;
        // Set before LoadManager, so that arrays made during loading already come from
        // NewNativeArray.
        SetAudioScriptingHooks(&m_Hooks);
        LoadManager();
        m_Owner = static_cast<AudioListener*>(
            CreateObjectFromClassID(AudioListener::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Owner->SetEnabled(true);
        s_Blocks = 0;
    }
    void TearDown() override
    {
        DeleteObject(m_Owner);
        AudioManagerFixture::TearDown();
        // The hooks stay in place until the manager is gone, so that handles it frees on the way
        // out still reach FreeNativeHandle. They are cleared before m_Hooks dies with the fixture.
        SetAudioScriptingHooks(nullptr);
    }

    AudioScriptingHooks m_Hooks = {};
    AudioListener* m_Owner = nullptr;
};

TEST_F(AudioScriptBuffersTests, TheHolderKeepsAStereoBlockOfTheKitAndAClipReaderArray)
{
    AudioScriptBuffers& holder = *m_Manager->GetScriptBufferHolder();
    EXPECT_EQ(1024 * 2, holder.GetFilterLength());
    EXPECT_EQ(4096, holder.GetClipReaderLength());
    // The clip-reader arrays have a mutex of their own, apart from the filter's. Asking twice for
    // 4096 gives one array, while asking for 100 gives another.
    MutexAutoLock lock(holder.m_ClipReaderMutex);
    EXPECT_EQ(holder.GetClipReaderArray(4096), holder.GetClipReaderArray(4096));
    EXPECT_NE(holder.GetClipReaderArray(4096), holder.GetClipReaderArray(100));
}

TEST_F(AudioScriptBuffersTests, AScriptDomainReloadMakesNewArrays)
{
    AudioScriptBuffers& holder = *m_Manager->GetScriptBufferHolder();
    // Loading has used up some handles already, so the difference is what counts: if the next one
    // is 3, the reload takes 3 and 4 and leaves 5.
    const ScriptingGCHandle issued = s_Arrays.next;
    GlobalCallbacks::Get().audioAndAnimationNotify.Invoke();
    EXPECT_EQ(issued + 2, s_Arrays.next) << "a new clip-reader and filter array, each with its handle";
    EXPECT_EQ(2u, s_Arrays.held.size()) << "the old ones' handles are freed";
    EXPECT_EQ(1024 * 2, holder.GetFilterLength());
}

TEST_F(AudioScriptBuffersTests, ANewFilterStartsBypassedAndReleasingItFreesItsUnit)
{
    AudioCustomFilter filter(m_Owner);
    ASSERT_NE(nullptr, filter.GetDSP());
    bool bypass = false;
    filter.GetDSP()->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    filter.Release();
    // GetDSP just reports the unit, as the null after Release shows, while GetOrCreateDSP makes
    // one when there is none.
    EXPECT_EQ(nullptr, filter.GetDSP());
    EXPECT_NE(nullptr, filter.GetOrCreateDSP()) << "a released filter makes a new unit on demand";
}

// Re-allocation on the main thread while the callback runs blocks on another
// thread: the arrays are never replaced under a running callback.
TEST_F(AudioScriptBuffersTests, ReallocationWaitsForARunningCallback)
{
    AudioCustomFilter filter(m_Owner);
    ASSERT_NE(nullptr, filter.GetDSP());
    AudioScriptBuffers& holder = *m_Manager->GetScriptBufferHolder();
    std::atomic<bool> stop{false};
    std::thread mixer([&] {
        std::vector<float> in(2048, 1.0f);
        std::vector<float> out(2048);
        FMOD_DSP_STATE state{};
        // The callback is called directly, without the kit's mixer, and the instance is the one
        // field it gets to find its filter by.
        state.instance = reinterpret_cast<FMOD_DSP*>(filter.GetDSP());
        while (!stop.load())
        {
            AudioCustomFilter::ReadCallback(&state, in.data(), out.data(), 1024, 2, 2);
            // The input is 1.0 throughout and the filter halves it. The last of the 1024 * 2
            // samples is checked because a copy that stops short would not reach it.
            EXPECT_EQ(0.5f, out[2047]);
        }
    });
    // Re-allocates until the callback has run 50 blocks, at least 200 times.
    for (int i = 0; i < 200 || s_Blocks.load() < 50; ++i)
        holder.Allocate();
    // The thread uses filter and stop by reference, so it has to be joined before they go out of
    // scope.
    stop = true;
    mixer.join();
    EXPECT_GE(s_Blocks.load(), 50);
}
}

// A program of its own: damaged copies of the built player data, each with
// one byte changed, never crash the player. The game's scripts are linked
// in, so that script components read their fields as in the player. In process, every object of each
// copy is loaded and awakened as start-up (the global managers) and scene
// loading (the first scene and its shared assets) load them, then unloaded;
// through the player program, a few hundred copies are started as a user
// would, each exiting 0 or 1, never on a signal. The sweep is cut into
// shards that ctest runs as cases of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <set>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Hash128.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Player/GlobalManagers.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Serialize/LoadSceneOperation.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/PreloadManager.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"

extern char** environ;

namespace
{
// The values each byte is changed to; a byte that already holds one is left out for it.
constexpr uint8_t kValues[] = {0x00, 0x7f, 0xff};
// The counts below keep the whole program under three minutes on two
// processors (CI runs every test there), its shards run two at a time.
// Bytes of each scene file the sweep changes, spread evenly over the file
// (the first scene is 2.5 KB: about every second byte of it).
constexpr size_t kSceneBytes = 1300;
// Bytes of the managers file (17 KB with the run's resource map), spread
// evenly over it: more than every third.
constexpr size_t kGlobalManagersBytes = 6600;
// Copies started through the player program, per file.
constexpr size_t kPlayerRunsPerFile = 80;
constexpr int kPlayerRunSeconds = 30;

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), (std::streamsize)bytes.size());
}

// `count` offsets spread evenly over `size` bytes (every byte when it has no more).
std::vector<size_t> SpreadOffsets(size_t size, size_t count)
{
    std::vector<size_t> offsets;
    if (count >= size)
        count = size;
    for (size_t i = 0; i < count; ++i)
        offsets.push_back(i * size / count);
    return offsets;
}

// The part `shard` of `shards` of a list of offsets.
std::vector<size_t> Shard(const std::vector<size_t>& offsets, size_t shard, size_t shards)
{
    const size_t first = offsets.size() * shard / shards;
    const size_t last = offsets.size() * (shard + 1) / shards;
    return std::vector<size_t>(offsets.begin() + (ptrdiff_t)first, offsets.begin() + (ptrdiff_t)last);
}

class SweepEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // The data scripts/play builds: the game's scenes in their order.
        BuildPlayerDataFixture(s_Data.Path(), std::string("--order '") + KEMRA_DATA_FOLDER + "/Scenes/order.json' --data '" +
                                                  KEMRA_DATA_FOLDER + "'");
        const char* argv[] = {"test_player_sweep", "-batchmode"};
        KemraSetupCommandLine(2, argv);
        KemraInitEngineNoGraphics(s_Data.Path().c_str());
        KemraInitEngineGraphics();
        KemraLoadFirstLevel();
    }
    void TearDown() override { KemraCleanupEngine(); }

    static std::string DataFile(const std::string& name) { return s_Data.Path() + "/Data/" + name; }

    static TemporaryFolder s_Data;
};

TemporaryFolder SweepEnvironment::s_Data;
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new SweepEnvironment());

// The damaged copies' messages are many and expected: kept off the console.
// Printed, they came to hundreds of megabytes a shard, flushed line by line
// into the pipe the test runner reads: a shard then waited whenever the
// runner, busy with a whole parallel run, fell behind.
class QuietConsole
{
public:
    QuietConsole() { SetConsolePrintHook([](int, const char*, va_list) { return 0; }); }
    ~QuietConsole() { SetConsolePrintHook(nullptr); }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;
};

// Every copy of `file` with one of `offsets` changed, written beside the
// good files under a name of its own (the persistent manager keeps what it
// read of a name), handed to `load` and removed again.
template<class Load>
size_t SweepCopies(const char* file, const std::vector<size_t>& offsets, Load load)
{
    const std::string good = ReadFileBytes(SweepEnvironment::DataFile(file));
    EXPECT_FALSE(good.empty()) << file;
    size_t loads = 0;
    for (size_t offset : offsets)
    {
        for (uint8_t value : kValues)
        {
            if (offset >= good.size() || (uint8_t)good[offset] == value)
                continue;
            std::string copy = good;
            copy[offset] = (char)value;
            const std::string name = std::string("sweep-") + file + "-" + std::to_string(offset) + "-" + std::to_string(value);
            WriteFileBytes(SweepEnvironment::DataFile(name), copy);
            // KEMRA_SWEEP_TRACE names each copy before it loads: the last one named is the one that crashed.
            if (std::getenv("KEMRA_SWEEP_TRACE") != nullptr)
                std::fprintf(stderr, "sweep: %s\n", name.c_str());
            {
                QuietConsole quiet;
                load(name);
            }
            std::remove(SweepEnvironment::DataFile(name).c_str());
            ++loads;
        }
    }
    return loads;
}

// As start-up does: the managers of the copy into their slots, then every
// other object of the file. The good managers go back into their slots
// afterwards and the copy's objects are unloaded, so each copy meets the
// engine as the good data left it (what the copy's managers set while
// awake, such as the tags or the quality level, stays until the next copy
// sets it again: the good managers are not awakened a second time).
void LoadGlobalManagersCopy(const std::string& name)
{
    const uint32_t allSlots = 0xFFFFFFFFu;
    LoadAllGlobalManagers(name.c_str(), kGlobalGameManagersAssetsFile, allSlots);
    PersistentManager& manager = GetPersistentManager();
    manager.LoadFileCompletely(name.c_str());
    LoadAllGlobalManagers(kGlobalGameManagersFile, kGlobalGameManagersAssetsFile, allSlots);
    std::set<int32_t> loaded;
    manager.CollectInstanceIDsOfFile(name.c_str(), loaded);
    for (int32_t instanceID : loaded)
        UnloadPersistentObject(instanceID);
    manager.UnloadStream(name.c_str(), true);
}

// As a scene switch does: the level and its shared assets loaded, awakened
// and made the scene; the switch to the next copy unloads it. The copy is
// waited for as a synchronous scene load waits for it. The streams of both
// files are let go afterwards unless `keepSharedAssets`: then the good
// shared assets stay read for the next copy of the level, as they stay when
// a player loads its first scene again.
void LoadSceneCopy(const char* levelFile, const char* sharedAssetsFile, bool keepSharedAssets = false)
{
    LoadSceneOperation* operation = GetRuntimeSceneManager().LoadSceneAsync(
        "Scenes/level0.json", levelFile, sharedAssetsFile, Hash128(), 0, 0, true, nullptr);
    ASSERT_NE(nullptr, operation);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    operation->Release();
    GetPersistentManager().UnloadStream(levelFile, true);
    if (!keepSharedAssets)
        GetPersistentManager().UnloadStream(sharedAssetsFile, true);
}

void SweepGlobalManagers(size_t shard, size_t shards)
{
    const size_t size = ReadFileBytes(SweepEnvironment::DataFile(kGlobalGameManagersFile)).size();
    const size_t loads =
        SweepCopies(kGlobalGameManagersFile, Shard(SpreadOffsets(size, kGlobalManagersBytes), shard, shards), &LoadGlobalManagersCopy);
    EXPECT_GT(loads, 0u);
    // The good data still loads whole after the copies.
    EXPECT_TRUE(LoadAllGlobalManagers(kGlobalGameManagersFile, kGlobalGameManagersAssetsFile, 0xFFFFFFFFu).empty());
}

void SweepLevel(size_t shard, size_t shards)
{
    const size_t size = ReadFileBytes(SweepEnvironment::DataFile(kFirstSceneFile)).size();
    const size_t loads = SweepCopies(kFirstSceneFile, Shard(SpreadOffsets(size, kSceneBytes), shard, shards),
        [](const std::string& name) { LoadSceneCopy(name.c_str(), kFirstSceneSharedAssetsFile, true); });
    EXPECT_GT(loads, 0u);
    LoadSceneCopy(kFirstSceneFile, kFirstSceneSharedAssetsFile);
    EXPECT_NE(0u, Object::GetLoadedObjectCount());
}

void SweepSharedAssets(size_t shard, size_t shards)
{
    const size_t size = ReadFileBytes(SweepEnvironment::DataFile(kFirstSceneSharedAssetsFile)).size();
    const size_t loads = SweepCopies(kFirstSceneSharedAssetsFile, Shard(SpreadOffsets(size, kSceneBytes), shard, shards),
        [](const std::string& name) { LoadSceneCopy(kFirstSceneFile, name.c_str()); });
    EXPECT_GT(loads, 0u);
}

// ---- Through the player program ----

// How a run of the player ended: its exit code, or the signal that ended it
// (-1 when it ran past its time and was killed).
struct PlayerEnd
{
    bool exited = false;
    int code = 0;
    int signal = 0;
};

PlayerEnd RunPlayerOn(const std::string& bundle)
{
    const std::string binary = KEMRA_PLAYER_BINARY;
    const char* argv[] = {binary.c_str(), "-bundle", bundle.c_str(), "-batchmode", "-frames", "3", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    PlayerEnd end;
    const int spawned = posix_spawn(&child, binary.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return end;
    // Waited for on a process descriptor, so that its end is seen at once.
    const int descriptor = (int)syscall(SYS_pidfd_open, child, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kPlayerRunSeconds);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            if (descriptor >= 0)
                close(descriptor);
            end.signal = -1;
            return end;
        }
        if (descriptor >= 0)
        {
            pollfd ended = {descriptor, POLLIN, 0};
            poll(&ended, 1, (int)std::min<long long>(left.count(), 1000));
        }
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (descriptor >= 0)
        close(descriptor);
    end.exited = WIFEXITED(status);
    end.code = end.exited ? WEXITSTATUS(status) : 0;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

// `kPlayerRunsPerFile` copies of each file, part `shard` of `shards`: the
// changed byte spread over the file and the three values taken in turn.
void SweepThroughThePlayer(size_t shard, size_t shards)
{
    TemporaryFolder bundle;
    ASSERT_EQ(0, RunProgram("cp -r '" + SweepEnvironment::s_Data.Path() + "/Data' '" + bundle.Path() + "/'").exitCode);
    // The player keeps its preferences and profile under the application root.
    setenv("KEMRA_APP_ROOT", bundle.Path().c_str(), 1);
    for (const char* file : {kGlobalGameManagersFile, kFirstSceneFile, kFirstSceneSharedAssetsFile})
    {
        const std::string path = bundle.Path() + "/Data/" + file;
        const std::string good = ReadFileBytes(path);
        const std::vector<size_t> offsets = Shard(SpreadOffsets(good.size(), kPlayerRunsPerFile), shard, shards);
        for (size_t i = 0; i < offsets.size(); ++i)
        {
            std::string copy = good;
            uint8_t value = kValues[(offsets[i] + i) % 3];
            if ((uint8_t)copy[offsets[i]] == value)
                value = kValues[(offsets[i] + i + 1) % 3];
            copy[offsets[i]] = (char)value;
            WriteFileBytes(path, copy);
            const PlayerEnd end = RunPlayerOn(bundle.Path());
            EXPECT_TRUE(end.exited && (end.code == 0 || end.code == 1))
                << file << " byte " << offsets[i] << " = " << (int)value << ": exit " << end.code << ", signal "
                << end.signal;
        }
        WriteFileBytes(path, good);
    }
    unsetenv("KEMRA_APP_ROOT");
}
}

TEST(PlayerDataSweepTests, GlobalManagersFirstHalf) { SweepGlobalManagers(0, 2); }
TEST(PlayerDataSweepTests, GlobalManagersSecondHalf) { SweepGlobalManagers(1, 2); }
TEST(PlayerDataSweepTests, FirstSceneFirstQuarter) { SweepLevel(0, 4); }
TEST(PlayerDataSweepTests, FirstSceneSecondQuarter) { SweepLevel(1, 4); }
TEST(PlayerDataSweepTests, FirstSceneThirdQuarter) { SweepLevel(2, 4); }
TEST(PlayerDataSweepTests, FirstSceneLastQuarter) { SweepLevel(3, 4); }
TEST(PlayerDataSweepTests, SharedAssetsFirstQuarter) { SweepSharedAssets(0, 4); }
TEST(PlayerDataSweepTests, SharedAssetsSecondQuarter) { SweepSharedAssets(1, 4); }
TEST(PlayerDataSweepTests, SharedAssetsThirdQuarter) { SweepSharedAssets(2, 4); }
TEST(PlayerDataSweepTests, SharedAssetsLastQuarter) { SweepSharedAssets(3, 4); }
TEST(PlayerDataSweepTests, ThroughThePlayerFirstQuarter) { SweepThroughThePlayer(0, 4); }
TEST(PlayerDataSweepTests, ThroughThePlayerSecondQuarter) { SweepThroughThePlayer(1, 4); }
TEST(PlayerDataSweepTests, ThroughThePlayerThirdQuarter) { SweepThroughThePlayer(2, 4); }
TEST(PlayerDataSweepTests, ThroughThePlayerLastQuarter) { SweepThroughThePlayer(3, 4); }

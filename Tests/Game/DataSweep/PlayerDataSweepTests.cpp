// A program of its own: damaged copies of the built player data, each with
// one byte changed, never crash the player. The game's scripts are linked
// in, so that script components read their fields as in the player. In process, every object of each
// copy is loaded and awakened as start-up (the global managers) and scene
// loading (the first scene and its shared assets) load them, then unloaded;
// through the player program, a few hundred of the copies the loads refused
// are started as a user would, each exiting 0 or 1, never on a signal. The
// sweep is cut into shards that ctest runs as cases of their own; each
// in-process shard leaves the copies it saw refused in a list that the player
// shards of its file read (ctest runs those after it).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <poll.h>
#include <spawn.h>
#include <sstream>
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
// The counts keep the whole program under three minutes on two processors
// (CI runs every test there), its shards run two at a time: every byte of
// the managers file (in SweptFileOf), and of each scene file these bytes,
// spread evenly over it (the first scene is 2,500 bytes: four in five).
constexpr size_t kSceneBytes = 2000;
// Copies started through the player program, per file: spread over the
// copies the in-process part found refused.
constexpr size_t kPlayerRunsPerFile = 100;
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

// `count` offsets spread evenly over `size` bytes (every byte when it has no
// more, or when `count` is 0).
std::vector<size_t> SpreadOffsets(size_t size, size_t count)
{
    std::vector<size_t> offsets;
    if (count == 0 || count >= size)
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
// runner, busy with a whole parallel run, fell behind. The errors and failed
// assertions among them are counted (the loading thread logs too): a copy
// that gave one was refused, in whole or in part.
std::atomic<size_t> s_Refusals{0};

class QuietConsole
{
public:
    QuietConsole()
    {
        SetConsolePrintHook([](int level, const char*, va_list) {
            if (level == kConsoleLevelError || level == kConsoleLevelAssert)
                s_Refusals.fetch_add(1, std::memory_order_relaxed);
            return 0;
        });
    }
    ~QuietConsole() { SetConsolePrintHook(nullptr); }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;
};

// A damaged copy: the byte at `offset` changed to `value`.
struct Copy
{
    size_t offset;
    uint8_t value;
    bool operator<(const Copy& other) const
    {
        return offset != other.offset ? offset < other.offset : value < other.value;
    }
    bool operator==(const Copy& other) const { return offset == other.offset && value == other.value; }
};

// The copies of a file of `good` bytes with one of `offsets` changed: each
// value but the one the byte holds.
std::vector<Copy> CopiesOf(const std::string& good, const std::vector<size_t>& offsets)
{
    std::vector<Copy> copies;
    for (size_t offset : offsets)
        for (uint8_t value : kValues)
            if (offset < good.size() && (uint8_t)good[offset] != value)
                copies.push_back(Copy{offset, value});
    return copies;
}

// Every copy of `file` with one of `offsets` changed, written beside the
// good files under a name of its own (the persistent manager keeps what it
// read of a name), handed to `load` and removed again. Answers the copies
// whose load was refused: that logged more errors than an unchanged copy
// does (the good scene logs some of its own every load).
template<class Load>
std::vector<Copy> SweepCopies(const char* file, const std::vector<size_t>& offsets, Load load)
{
    const std::string good = ReadFileBytes(SweepEnvironment::DataFile(file));
    EXPECT_FALSE(good.empty()) << file;
    // Loads `bytes` under `name` and answers the errors it logged.
    auto errorsOf = [&](const std::string& name, const std::string& bytes) {
        WriteFileBytes(SweepEnvironment::DataFile(name), bytes);
        // KEMRA_SWEEP_TRACE names each copy before it loads: the last one named is the one that crashed.
        if (std::getenv("KEMRA_SWEEP_TRACE") != nullptr)
            std::fprintf(stderr, "sweep: %s\n", name.c_str());
        const size_t refusalsBefore = s_Refusals.load();
        {
            QuietConsole quiet;
            load(name);
        }
        std::remove(SweepEnvironment::DataFile(name).c_str());
        return s_Refusals.load() - refusalsBefore;
    };
    // Each copy has a name of its own, and the persistent manager keeps the
    // instance IDs it gave a name's objects for as long as it runs: over a
    // shard's thousand copies its maps grew a hundredfold and every look-up
    // with them, which no player loading its data once ever sees. A copy's
    // IDs are let go once none of its objects is loaded any more (a scene's
    // go with the switch to the next copy).
    std::vector<std::string> unloading;
    auto forgetUnloaded = [&unloading]() {
        PersistentManager& manager = GetPersistentManager();
        std::vector<std::string> loaded;
        for (const std::string& name : unloading)
        {
            std::set<int32_t> objects;
            manager.CollectInstanceIDsOfFile(name.c_str(), objects);
            if (objects.empty())
                manager.RemoveFileMappings(name.c_str());
            else
                loaded.push_back(name);
        }
        unloading.swap(loaded);
    };
    const size_t goodErrors = errorsOf(std::string("sweep-") + file + "-unchanged", good);
    std::vector<Copy> refused;
    for (const Copy& damaged : CopiesOf(good, offsets))
    {
        std::string copy = good;
        copy[damaged.offset] = (char)damaged.value;
        const std::string name =
            std::string("sweep-") + file + "-" + std::to_string(damaged.offset) + "-" + std::to_string(damaged.value);
        if (errorsOf(name, copy) > goodErrors)
            refused.push_back(damaged);
        unloading.push_back(name);
        forgetUnloaded();
    }
    return refused;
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

// A file the in-process part sweeps: how many of its bytes, in how many
// shards, and how each copy is loaded.
struct SweptFile
{
    const char* file;
    size_t bytes; // 0: every byte
    size_t shards;
    std::function<void(const std::string&)> load;
    // What must still hold once the shard's copies are done.
    std::function<void()> afterwards;
};

const SweptFile& SweptFileOf(const char* file)
{
    static const SweptFile kFiles[] = {
        {kGlobalGameManagersFile, 0, 4, &LoadGlobalManagersCopy,
            [] {
                // The good data still loads whole after the copies.
                EXPECT_TRUE(LoadAllGlobalManagers(kGlobalGameManagersFile, kGlobalGameManagersAssetsFile, 0xFFFFFFFFu).empty());
            }},
        {kFirstSceneFile, kSceneBytes, 4,
            [](const std::string& name) { LoadSceneCopy(name.c_str(), kFirstSceneSharedAssetsFile, true); },
            [] {
                LoadSceneCopy(kFirstSceneFile, kFirstSceneSharedAssetsFile);
                EXPECT_NE(0u, Object::GetLoadedObjectCount());
            }},
        {kFirstSceneSharedAssetsFile, kSceneBytes, 4,
            [](const std::string& name) { LoadSceneCopy(kFirstSceneFile, name.c_str()); }, [] {}},
    };
    for (const SweptFile& swept : kFiles)
        if (std::string(swept.file) == file)
            return swept;
    ADD_FAILURE() << file << " is not swept";
    return kFiles[0];
}

std::vector<size_t> SweptOffsets(const SweptFile& swept, const std::string& good)
{
    return SpreadOffsets(good.size(), swept.bytes);
}

// The list a shard leaves of the copies it saw refused. Its first line says
// what it was made from (the good file's size and hash, the count of bytes
// and the shard), so that a list left by an older build or other counts is
// never read as this one's.
std::string RefusedListPath(const SweptFile& swept, size_t shard)
{
    return std::string(KEMRA_SWEEP_REFUSED_FOLDER) + "/" + swept.file + "-" + std::to_string(shard) + "-of-" +
        std::to_string(swept.shards) + ".txt";
}

std::string RefusedListHeader(const SweptFile& swept, size_t shard, const std::string& good)
{
    std::ostringstream header;
    header << good.size() << " " << std::hash<std::string>()(good) << " " << swept.bytes << " " << shard << "/"
           << swept.shards;
    return header.str();
}

void WriteRefusedList(const SweptFile& swept, size_t shard, const std::string& good, const std::vector<Copy>& refused)
{
    std::filesystem::create_directories(KEMRA_SWEEP_REFUSED_FOLDER);
    const std::string path = RefusedListPath(swept, shard);
    std::ostringstream list;
    list << RefusedListHeader(swept, shard, good) << "\n";
    for (const Copy& copy : refused)
        list << copy.offset << " " << (int)copy.value << "\n";
    // Written whole, then put in place: a reader never sees half a list.
    WriteFileBytes(path + ".part", list.str());
    std::filesystem::rename(path + ".part", path);
}

// False when there is no list for this shard of these data and counts.
bool ReadRefusedList(const SweptFile& swept, size_t shard, const std::string& good, std::vector<Copy>& refused)
{
    std::ifstream in(RefusedListPath(swept, shard));
    std::string header;
    if (!std::getline(in, header) || header != RefusedListHeader(swept, shard, good))
        return false;
    size_t offset = 0;
    int value = 0;
    while (in >> offset >> value)
        refused.push_back(Copy{offset, (uint8_t)value});
    return true;
}

void SweepInProcess(const char* file, size_t shard)
{
    const SweptFile& swept = SweptFileOf(file);
    const std::string good = ReadFileBytes(SweepEnvironment::DataFile(file));
    const std::vector<size_t> offsets = Shard(SweptOffsets(swept, good), shard, swept.shards);
    EXPECT_FALSE(CopiesOf(good, offsets).empty()) << file;
    const std::vector<Copy> refused = SweepCopies(file, offsets, swept.load);
    swept.afterwards();
    WriteRefusedList(swept, shard, good, refused);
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

// The copies of `file` started through the player: `kPlayerRunsPerFile`,
// spread evenly over the copies its in-process shards found refused (when
// they found fewer, all of them and the rest spread over the copies that
// loaded). A shard's list that is missing or was made from other data is
// made here, by sweeping that shard in this process.
std::vector<Copy> PlayerRunsOf(const char* file)
{
    const SweptFile& swept = SweptFileOf(file);
    const std::string good = ReadFileBytes(SweepEnvironment::DataFile(file));
    std::vector<Copy> refused;
    for (size_t shard = 0; shard < swept.shards; ++shard)
    {
        if (ReadRefusedList(swept, shard, good, refused))
            continue;
        SweepInProcess(file, shard);
        EXPECT_TRUE(ReadRefusedList(swept, shard, good, refused)) << RefusedListPath(swept, shard);
    }
    std::sort(refused.begin(), refused.end());
    refused.erase(std::unique(refused.begin(), refused.end()), refused.end());
    // Every file has bytes whose change a load refuses (its header's, at least).
    EXPECT_FALSE(refused.empty()) << file;
    std::vector<Copy> runs;
    if (refused.size() >= kPlayerRunsPerFile)
    {
        for (size_t i = 0; i < kPlayerRunsPerFile; ++i)
            runs.push_back(refused[i * refused.size() / kPlayerRunsPerFile]);
        return runs;
    }
    runs = refused;
    std::vector<Copy> loaded;
    for (const Copy& copy : CopiesOf(good, SweptOffsets(swept, good)))
        if (!std::binary_search(refused.begin(), refused.end(), copy))
            loaded.push_back(copy);
    const size_t more = std::min(kPlayerRunsPerFile - runs.size(), loaded.size());
    for (size_t i = 0; i < more; ++i)
        runs.push_back(loaded[i * loaded.size() / more]);
    return runs;
}

// Part `shard` of `shards` of the player runs of `file`, each a copy of the
// bundle with that file damaged.
void SweepThroughThePlayer(const char* file, size_t shard, size_t shards)
{
    const std::vector<Copy> all = PlayerRunsOf(file);
    const std::vector<Copy> runs(all.begin() + (ptrdiff_t)(all.size() * shard / shards),
        all.begin() + (ptrdiff_t)(all.size() * (shard + 1) / shards));
    TemporaryFolder bundle;
    ASSERT_EQ(0, RunProgram("cp -r '" + SweepEnvironment::s_Data.Path() + "/Data' '" + bundle.Path() + "/'").exitCode);
    // The player keeps its preferences and profile under the application root.
    setenv("KEMRA_APP_ROOT", bundle.Path().c_str(), 1);
    const std::string path = bundle.Path() + "/Data/" + file;
    const std::string good = ReadFileBytes(path);
    for (const Copy& damaged : runs)
    {
        std::string copy = good;
        copy[damaged.offset] = (char)damaged.value;
        WriteFileBytes(path, copy);
        const PlayerEnd end = RunPlayerOn(bundle.Path());
        EXPECT_TRUE(end.exited && (end.code == 0 || end.code == 1))
            << file << " byte " << damaged.offset << " = " << (int)damaged.value << ": exit " << end.code
            << ", signal " << end.signal;
    }
    WriteFileBytes(path, good);
    unsetenv("KEMRA_APP_ROOT");
}
}

// In process: each file's shards (the counts of SweptFileOf).
TEST(PlayerDataSweepTests, GlobalManagersFirstQuarter) { SweepInProcess(kGlobalGameManagersFile, 0); }
TEST(PlayerDataSweepTests, GlobalManagersSecondQuarter) { SweepInProcess(kGlobalGameManagersFile, 1); }
TEST(PlayerDataSweepTests, GlobalManagersThirdQuarter) { SweepInProcess(kGlobalGameManagersFile, 2); }
TEST(PlayerDataSweepTests, GlobalManagersLastQuarter) { SweepInProcess(kGlobalGameManagersFile, 3); }
TEST(PlayerDataSweepTests, FirstSceneFirstQuarter) { SweepInProcess(kFirstSceneFile, 0); }
TEST(PlayerDataSweepTests, FirstSceneSecondQuarter) { SweepInProcess(kFirstSceneFile, 1); }
TEST(PlayerDataSweepTests, FirstSceneThirdQuarter) { SweepInProcess(kFirstSceneFile, 2); }
TEST(PlayerDataSweepTests, FirstSceneLastQuarter) { SweepInProcess(kFirstSceneFile, 3); }
TEST(PlayerDataSweepTests, SharedAssetsFirstQuarter) { SweepInProcess(kFirstSceneSharedAssetsFile, 0); }
TEST(PlayerDataSweepTests, SharedAssetsSecondQuarter) { SweepInProcess(kFirstSceneSharedAssetsFile, 1); }
TEST(PlayerDataSweepTests, SharedAssetsThirdQuarter) { SweepInProcess(kFirstSceneSharedAssetsFile, 2); }
TEST(PlayerDataSweepTests, SharedAssetsLastQuarter) { SweepInProcess(kFirstSceneSharedAssetsFile, 3); }
// Through the player, after the in-process shards of the file (ctest's
// fixtures order them; alone, a shard sweeps what it misses itself).
TEST(PlayerDataSweepTests, ThroughThePlayerGlobalManagersFirstHalf) { SweepThroughThePlayer(kGlobalGameManagersFile, 0, 2); }
TEST(PlayerDataSweepTests, ThroughThePlayerGlobalManagersSecondHalf) { SweepThroughThePlayer(kGlobalGameManagersFile, 1, 2); }
TEST(PlayerDataSweepTests, ThroughThePlayerFirstSceneFirstHalf) { SweepThroughThePlayer(kFirstSceneFile, 0, 2); }
TEST(PlayerDataSweepTests, ThroughThePlayerFirstSceneSecondHalf) { SweepThroughThePlayer(kFirstSceneFile, 1, 2); }
TEST(PlayerDataSweepTests, ThroughThePlayerSharedAssetsFirstHalf) { SweepThroughThePlayer(kFirstSceneSharedAssetsFile, 0, 2); }
TEST(PlayerDataSweepTests, ThroughThePlayerSharedAssetsSecondHalf) { SweepThroughThePlayer(kFirstSceneSharedAssetsFile, 1, 2); }

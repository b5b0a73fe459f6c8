/*
 * Saves and loads profiles through real files and checks what survives when a write, a sync, a
 * rename or the file itself goes bad. The store writes through a replaceable table of write,
 * rename and sync functions, so a test installs a table that fails or records at a chosen point,
 * and passing null puts the normal one back. The tables work on file-wide state (the byte budget,
 * the recorded steps, the sync switch), which a test sets before it saves. Damaged files are built
 * from a real payload, changed at one layer and encoded again, so that the intended check is the
 * one that refuses them.
 */
#include <cerrno>
#include <cstdio>
#include <sys/wait.h>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "Game/Gameplay/ProfileFile.h"
#include "Game/Gameplay/SaveScrambler.h"
#include "Tests/Game/Gameplay/GameplayFixture.h"
#include "Tests/Support/LogCapture.h"

namespace profile_test_names
{
// "<path>.rejected", then "<path>.rejected.1", ...
std::string Kept(const std::string& path, int index)
{
    return path + ".rejected" + (index == 0 ? std::string() : "." + std::to_string(index));
}
}

namespace gameplay
{
namespace
{
// A write layer that lets `s_Budget` bytes through and then fails, as a full
// disk or a power cut does.
size_t s_Budget = 0;
ssize_t CutWrite(int fd, const void* bytes, size_t count)
{
    if (s_Budget == 0)
    {
        errno = ENOSPC;
        return -1;
    }
    // The last write before the cut is a short one: with a budget of 5 and 100 bytes asked, 5 are
    // written and 5 returned, and the next call fails.
    const size_t n = count < s_Budget ? count : s_Budget;
    s_Budget -= n;
    return ::write(fd, bytes, n);
}
int FailingRename(const char*, const char*)
{
    // The error a real rename gives across file systems.
    errno = EXDEV;
    return -1;
}
// Only the write is replaced; rename and sync are the real ones, so a save that gets all its bytes
// through completes.
constexpr profile::FileWriteLayer kCutLayer = {&CutWrite, &::rename, &::fsync};
ssize_t PlainWrite(int fd, const void* bytes, size_t count)
{
    return ::write(fd, bytes, count);
}
// Writing has to work here, or the save would fail before it reached the rename.
constexpr profile::FileWriteLayer kNoRenameLayer = {&PlainWrite, &FailingRename, &::fsync};

// A layer that writes for real and records the syncs and the rename in order,
// each sync by the name of what it syncs; `s_FailSync` makes syncs fail.
std::vector<std::string> s_Steps;
bool s_FailSync = false;
std::string NameOfDescriptor(int fd)
{
    // Linux shows each open descriptor as a link to its file. readlink adds no terminator, so the
    // string is built from the returned length.
    char target[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof(target) - 1);
    return n > 0 ? std::string(target, (size_t)n) : std::string("?");
}
int RecordingSync(int fd)
{
    // Recorded before the failure is decided, so a sync that fails still appears among the steps.
    s_Steps.push_back("sync " + NameOfDescriptor(fd));
    if (s_FailSync)
    {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}
int RecordingRename(const char* from, const char* to)
{
    s_Steps.push_back(std::string("rename ") + from + " " + to);
    return ::rename(from, to);
}
constexpr profile::FileWriteLayer kRecordingLayer = {&PlainWrite, &RecordingRename, &RecordingSync};

class ProfileFileTest : public GameplayTest
{
protected:
    // Writes a payload as a file the store's own scrambler accepts.
    void WritePayloadFile(const Bytes& payload)
    {
        WriteAll(ProfilePath(), SaveScrambler(ProfileStore::kDefaultProfileSeed).Encode(payload));
    }
    // The bytes before scrambling and checksums. A test can change them and encode again, and the
    // file then passes both checksums and fails only in the reader.
    Bytes PayloadOf(ProfileStore* store) { return profile::WritePayload(*store); }
    // A store with one changed profile, its payload written by the store's writer.
    ProfileStore* SavedStore(int32_t coins)
    {
        ProfileStore* store = StartedStore();
        store->GetOrCreateProfile(1)->coins = coins;
        EXPECT_TRUE(store->Save());
        return store;
    }
    // Reads with a new store, so the answer comes from the file and not from the memory of the
    // store under test. A missing or refused file gives 0, which is why the tests save other
    // amounts.
    int32_t CoinsOnDisk()
    {
        ProfileStore* fresh = NewStore();
        fresh->ReadFile();
        return fresh->GetCoins(1);
    }
};

size_t Find(const Bytes& bytes, const char* text)
{
    const size_t n = std::strlen(text);
    // Adding n to i, instead of taking it from the size, keeps the unsigned arithmetic from
    // wrapping when the text is longer than the bytes.
    for (size_t i = 0; i + n <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], text, n) == 0)
            return i;
    return std::string::npos;
}
}

TEST_F(ProfileFileTest, EveryFieldRoundTrips)
{
    ProfileStore* store = StartedStore();
    ProfileRecord* r = store->GetOrCreateProfile(1);
    // Each field gets its own number, from 11 in bestScore to 28 in selectedCharacter, so two
    // fields swapped between writer and reader would show. The list on the loading side must keep
    // the same order.
    int32_t value = 11;
    r->reservedFlag = true;
    r->storeTabSeen = true;
    for (int32_t* field : {&r->bestScore, &r->bestPoints, &r->bestDistance, &r->runsPlayed, &r->coinMirror,
             &r->totalDistance, &r->coins, &r->bestValueD, &r->totalRunCoins, &r->totalRunCoinsB, &r->totalValueI,
             &r->charTotalG, &r->charTotalF, &r->charTotalH, &r->charTotalDistance, &r->charTotalE, &r->reservedValue,
             &r->selectedCharacter})
        *field = value++;
    r->bestScoreFactor = 2.5f;
    for (int32_t i = 0; i < 34; ++i)
        r->Items()[i] = 1000 + i;
    r->Settings()[35] = -7;
    store->GetOrCreateProfile(4)->coins = -3;
    store->SetObjectiveProgress(1, 17, 42.5f, true);
    // Set after the calls that change the record, so the value saved is known to be false.
    r->dirty = false;
    int32_t runObjective = 9;
    // The list copies an element from the address given; for the record below, that element is the
    // pointer itself.
    covane::ListAdd(store->runObjectives, &runObjective);
    ProfileRecord* reserved = ProfileRecord::New(8);
    covane::ListAdd(store->reservedRecords, &reserved);
    ASSERT_TRUE(store->Save());

    // A new store that has only read the file, so its two profiles, 1 and 4, can only come from
    // there.
    ProfileStore* loaded = NewStore();
    loaded->ReadFile();
    ASSERT_EQ(2, loaded->profiles->_size);
    ProfileRecord* l = loaded->FindProfile(1);
    ASSERT_NE(nullptr, l);
    EXPECT_FALSE(l->firstStart);
    EXPECT_TRUE(l->reservedFlag);
    EXPECT_TRUE(l->startNoticeShown);
    EXPECT_TRUE(l->storeTabSeen);
    value = 11;
    for (int32_t field : {l->bestScore, l->bestPoints, l->bestDistance, l->runsPlayed, l->coinMirror, l->totalDistance,
             l->coins, l->bestValueD, l->totalRunCoins, l->totalRunCoinsB, l->totalValueI, l->charTotalG, l->charTotalF,
             l->charTotalH, l->charTotalDistance, l->charTotalE, l->reservedValue, l->selectedCharacter})
        EXPECT_EQ(value++, field);
    EXPECT_EQ(2.5f, l->bestScoreFactor);
    EXPECT_FALSE(l->dirty);
    for (int32_t i = 0; i < 34; ++i)
        EXPECT_EQ(1000 + i, l->Items()[i]);
    // Not set above: this is the value the record was created with, carried through the file.
    EXPECT_EQ(100, l->Settings()[11]);
    EXPECT_EQ(-7, l->Settings()[35]);
    EXPECT_EQ(-3, loaded->GetCoins(4));
    ObjectiveProgress* progress = loaded->FindObjectiveProgress(1, 17);
    ASSERT_NE(nullptr, progress);
    EXPECT_EQ(42.5f, progress->progress);
    EXPECT_TRUE(progress->changed);
    ASSERT_EQ(1, loaded->runObjectives->_size);
    EXPECT_EQ(9, profile::IntAt(loaded->runObjectives, 0));
    ASSERT_EQ(1, loaded->reservedRecords->_size);
    EXPECT_EQ(8, profile::ListAt<ProfileRecord>(loaded->reservedRecords, 0)->id);
}

TEST_F(ProfileFileTest, ShortArraysLoadAtTheirFullLengthWithCreationValuesAfter)
{
    ProfileStore* store = StartedStore();
    ProfileRecord* r = store->GetOrCreateProfile(1);
    // Both arrays are swapped for ones of 30, shorter than the 34 items and 36 settings a record
    // is created with, as if the file held fewer.
    r->itemCounts = profile::NewIntArray(30);
    r->settings = profile::NewIntArray(30);
    for (int32_t i = 0; i < 30; ++i)
        r->Items()[i] = i + 1;
    ASSERT_TRUE(store->Save());

    LogCapture log;
    ProfileStore* loaded = NewStore();
    loaded->ReadFile();
    ProfileRecord* l = loaded->FindProfile(1);
    ASSERT_NE(nullptr, l);
    ASSERT_EQ(34u, covane::ArrayLength(l->itemCounts));
    EXPECT_EQ(30, l->Items()[29]);
    for (int32_t i = 30; i < 34; ++i)
        EXPECT_EQ(0, l->Items()[i]);
    ASSERT_EQ(36u, covane::ArrayLength(l->settings));
    // Index 11 lies inside the 30 written, so the zero in the file wins over the creation value of
    // 100. Only the indexes from 30 on are filled in.
    EXPECT_EQ(0, l->Settings()[11]);  // loaded as written
    EXPECT_EQ(100, l->Settings()[33]);
    EXPECT_EQ(1, l->Settings()[34]);
    EXPECT_EQ(4u, log.CountContaining("Profile 1"));
}

TEST_F(ProfileFileTest, ASaveCutOffAtAnyByteLeavesThePreviousProfile)
{
    ProfileStore* store = SavedStore(100);
    // The length of the file with 100 coins serves for the one with 200 too: the loop needs every
    // smaller budget to fail, and the save after it needs exactly this many bytes to be enough.
    const size_t length = ReadAll(ProfilePath()).size();
    ASSERT_GT(length, 100u);
    store->GetOrCreateProfile(1)->coins = 200;
    profile::SetFileWriteLayer(&kCutLayer);
    for (size_t k = 0; k < length; ++k)
    {
        // The budget is used up by a save, so it is set anew for each cut, from no byte at all to
        // all but the last.
        s_Budget = k;
        LogCapture log;
        ASSERT_FALSE(store->Save()) << k;
        EXPECT_EQ(1u, log.CountContaining("Profile not saved to " + ProfilePath())) << k;
        EXPECT_FALSE(Exists(ProfilePath() + ".tmp")) << k;
        ASSERT_EQ(100, CoinsOnDisk()) << k;
        // A failed save leaves the change in memory, so the save after the loop can still write
        // it.
        EXPECT_EQ(200, store->GetCoins(1));
    }
    s_Budget = length;
    EXPECT_TRUE(store->Save());
    EXPECT_EQ(200, CoinsOnDisk());
}

TEST_F(ProfileFileTest, AFailingReplaceKeepsTheOldFileAndALeftoverTemporaryIsNeverRead)
{
    ProfileStore* store = SavedStore(100);
    store->GetOrCreateProfile(1)->coins = 300;
    profile::SetFileWriteLayer(&kNoRenameLayer);
    {
        LogCapture log;
        EXPECT_FALSE(store->Save());
        EXPECT_TRUE(log.Contains("replace failed"));
    }
    EXPECT_FALSE(Exists(ProfilePath() + ".tmp"));
    EXPECT_EQ(100, CoinsOnDisk());
    // A temporary file left by a crash holds a newer profile that never became the file.
    profile::SetFileWriteLayer(nullptr);
    // This temporary is complete and valid, with 300 coins; reading 100 shows that it is ignored
    // and not merely refused.
    WriteAll(ProfilePath() + ".tmp", SaveScrambler(ProfileStore::kDefaultProfileSeed).Encode(PayloadOf(store)));
    EXPECT_EQ(100, CoinsOnDisk());
}

TEST_F(ProfileFileTest, ADamagedFileGivesOneErrorTheDefaultsAndAByteIdenticalRejectedCopy)
{
    SavedStore(500);
    const Bytes good = ReadAll(ProfilePath());
    Bytes flipped = good;
    // One bit changed in the finished file is caught by the outer checksum, before anything is
    // unscrambled.
    flipped[good.size() / 2] ^= 0x04;
    SaveScrambler scrambler(ProfileStore::kDefaultProfileSeed);
    // Builds the file step by step to get between the layers. The bit is flipped after the inner
    // checksum is in and the bytes are scrambled, but before the outer checksum is computed, so
    // the outer check passes and the inner one fails.
    Bytes inner = scrambler.Scramble(scrambler.AppendChecksum(PayloadOf(StartedStore()), SaveScrambler::Checksum::B));
    inner[3] ^= 0x01;
    const Bytes badInner = scrambler.AppendChecksum(SaveScrambler::MoveToFrontEncode(inner), SaveScrambler::Checksum::A);
    Bytes wrongGraph = PayloadOf(StartedStore());
    // Pins the byte about to be changed, so a change in the payload's layout fails here instead of
    // damaging some other byte unnoticed.
    ASSERT_EQ(0x06, wrongGraph[7]);
    wrongGraph[7] = 0x05;
    const struct
    {
        const char* name;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"truncated", Bytes(good.begin(), good.begin() + 5), "too short"},
        {"flipped", flipped, "outer checksum"},
        {"bad inner", badInner, "inner checksum"},
        {"wrong graph type", scrambler.Encode(wrongGraph), "graph 2 unreadable"},
    };
    for (const auto& c : cases)
    {
        // The copy kept from the row before is removed as well; with it in place, this row's file
        // would be kept under a numbered name.
        WriteAll(ProfilePath(), c.file);
        ::unlink((ProfilePath() + ".rejected").c_str());
        LogCapture log;
        ProfileStore* store = StartedStore();
        EXPECT_EQ(1u, log.CountContaining("refused")) << c.name;
        // The count above proves there is a single refusal; this one ties it to the path and to
        // the reason meant for the row.
        EXPECT_EQ(1u, log.CountContaining(ProfilePath() + " refused: " + c.reason)) << c.name;
        EXPECT_EQ(0, store->GetCoins(1)) << c.name;
        // A started store makes its default profile even after a refusal, so there is one record,
        // with no coins.
        EXPECT_EQ(1, store->profiles->_size) << c.name;
        EXPECT_FALSE(Exists(ProfilePath())) << c.name;
        EXPECT_EQ(c.file, ReadAll(ProfilePath() + ".rejected")) << c.name;
        // The next save writes a new file and leaves the rejected copy alone.
        EXPECT_TRUE(store->Save());
        EXPECT_EQ(c.file, ReadAll(ProfilePath() + ".rejected")) << c.name;
    }
}

TEST_F(ProfileFileTest, ForeignClassesHugeCountsAndOversizedFilesAreRefusedUnread)
{
    ProfileStore* store = StartedStore();
    const Bytes payload = PayloadOf(store);
    Bytes foreign = payload;
    const size_t at = Find(foreign, "ProfileRecord");
    ASSERT_NE(std::string::npos, at);
    // Both names are 13 characters long, so the new one fits over the old and the rest of the
    // payload stays in place.
    std::memcpy(&foreign[at], "System.Object", 13);
    Bytes huge = payload;
    // The name starts at byte 9 and ends before byte 22, where the count begins. The four bytes
    // below are written lowest first: FF FF FF 7F is 2147483647.
    ASSERT_EQ(22u, at + 13);
    huge[22] = 0xFF;
    huge[23] = 0xFF;
    huge[24] = 0xFF;
    huge[25] = 0x7F;
    const struct
    {
        const char* name;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"foreign class", SaveScrambler(ProfileStore::kDefaultProfileSeed).Encode(foreign), "foreign class System.Object"},
        {"count 2^31-1", SaveScrambler(ProfileStore::kDefaultProfileSeed).Encode(huge), "count 2147483647 beyond"},
        {"over 1 MiB", Bytes(profile::kMaxFileSize + 1, 0x20), "too large"},
    };
    for (const auto& c : cases)
    {
        WriteAll(ProfilePath(), c.file);
        LogCapture log;
        ProfileStore* fresh = NewStore();
        fresh->ReadFile();
        EXPECT_EQ(1u, log.CountContaining("refused")) << c.name;
        EXPECT_TRUE(log.Contains(c.reason)) << c.name;
        // ReadFile alone makes no default profile, so a refused file leaves this store empty,
        // unlike a started one.
        EXPECT_EQ(0, fresh->profiles->_size) << c.name;
        EXPECT_TRUE(Exists(ProfilePath() + ".rejected")) << c.name;
    }
}

TEST_F(ProfileFileTest, AFileWithAnotherSeedIsRefusedAndAMissingFileSaysNothing)
{
    {
        // No file exists yet: the store starts with its default profile and logs no refusal.
        LogCapture log;
        ProfileStore* store = StartedStore();
        EXPECT_EQ(0u, log.CountContaining("refused"));
        EXPECT_EQ(1, store->profiles->_size);
    }
    ProfileStore* other = StartedStore();
    // The seed goes into the encoding, so the file is sound for this store but fails the outer
    // checksum in CoinsOnDisk, whose store has the default seed.
    other->profileSeed = 99;
    other->GetOrCreateProfile(1)->coins = 7;
    ASSERT_TRUE(other->Save());
    LogCapture log;
    EXPECT_EQ(0, CoinsOnDisk());
    EXPECT_EQ(1u, log.CountContaining("outer checksum"));
}
}

namespace gameplay
{
TEST_F(ProfileFileTest, ASaveSyncsTheTemporaryThenRenamesThenSyncsTheFolder)
{
    ProfileStore* store = SavedStore(100);
    const std::string path = ProfilePath();
    const std::string folder = path.substr(0, path.rfind('/'));
    store->GetOrCreateProfile(1)->coins = 200;
    // Installed after the first save, so only the second is recorded.
    profile::SetFileWriteLayer(&kRecordingLayer);
    s_Steps.clear();
    s_FailSync = false;
    ASSERT_TRUE(store->Save());
    // The contents must be on disk before the name points to them, and the rename itself lasts
    // only once the folder is synced. Comparing the whole list also catches a step too many.
    const std::vector<std::string> expected = {
        "sync " + path + ".tmp", "rename " + path + ".tmp " + path, "sync " + folder};
    EXPECT_EQ(expected, s_Steps);
    EXPECT_EQ(200, CoinsOnDisk());

    // A sync that fails is a failed save: the old file stays as it was, the temporary goes.
    const Bytes before = ReadAll(path);
    store->GetOrCreateProfile(1)->coins = 300;
    s_Steps.clear();
    s_FailSync = true;
    {
        LogCapture log;
        EXPECT_FALSE(store->Save());
        EXPECT_EQ(1u, log.CountContaining("Profile not saved to " + path + ": sync failed"));
    }
    s_FailSync = false;
    profile::SetFileWriteLayer(nullptr);
    // The failed sync is the only step: neither the rename nor the folder sync was tried.
    EXPECT_EQ(std::vector<std::string>{"sync " + path + ".tmp"}, s_Steps);
    EXPECT_EQ(before, ReadAll(path));
    EXPECT_FALSE(Exists(path + ".tmp"));
}

TEST_F(ProfileFileTest, EachRefusedFileIsKeptUnderTheNextFreeNameAndTheOldestGoFirst)
{
    const std::string path = ProfilePath();
    // Ten copies are kept, so twelve refusals show two removals: number 10 removes the copy
    // without a number, number 11 removes \".rejected.1\".
    const int kRefusals = 12;
    for (int i = 0; i < kRefusals; ++i)
    {
        // Each refused file differs, so each kept copy can be told apart.
        WriteAll(path, Bytes(5, static_cast<uint8_t>('a' + i)));
        LogCapture log;
        StartedStore();
        EXPECT_EQ(1u, log.CountContaining(path + " refused: too short")) << i;
        EXPECT_EQ(i >= 10 ? 1u : 0u, log.CountContaining("Removed the oldest kept profile file")) << i;
        if (i >= 10)
        {
            EXPECT_EQ(1u, log.CountContaining("Removed the oldest kept profile file " +
                                              profile_test_names::Kept(path, i - 10)))
                << i;
        }
        EXPECT_FALSE(Exists(path)) << i;
    }
    for (int i = 0; i < kRefusals; ++i)
    {
        // Copy i keeps the name it was given. The number goes on rising: the eleventh file becomes
        // \".rejected.10\", although the plain name has just come free.
        const std::string kept = profile_test_names::Kept(path, i);
        if (i < kRefusals - 10)
        {
            EXPECT_FALSE(Exists(kept)) << kept;
        }
        else
        {
            EXPECT_EQ(Bytes(5, static_cast<uint8_t>('a' + i)), ReadAll(kept)) << kept;
        }
    }
}

// A name read from the file is shown escaped: a NUL in it no longer cuts the message.
TEST_F(ProfileFileTest, ARefusalShowsNamesFromTheFileEscaped)
{
    ProfileStore* store = StartedStore();
    Bytes payload = PayloadOf(store);
    const size_t at = Find(payload, "ProfileRecord");
    ASSERT_NE(std::string::npos, at);
    // Overwrites two letters inside the name and leaves its length alone, so the reader still
    // takes 13 characters and refuses the name as foreign.
    payload[at + 3] = 0x00;
    payload[at + 4] = 0x1b;
    WriteAll(ProfilePath(), SaveScrambler(ProfileStore::kDefaultProfileSeed).Encode(payload));
    LogCapture log;
    StartedStore();
    // Each control byte appears as four visible characters, and the letters after the NUL are
    // still there.
    EXPECT_EQ(1u, log.CountContaining(ProfilePath() + " refused: graph 2 unreadable (foreign class Pro\\x00\\x1bleRecord); "
                                                      "the profile starts from its defaults"));
}
}

namespace gameplay
{
// profile-dump reads a saved file through the profile's own loader and
// prints each record; a refused file prints nothing and says why.
TEST_F(ProfileFileTest, TheProfileDumpPrintsTheSavedRecord)
{
    ProfileStore* store = StartedStore();
    ProfileRecord* r = store->GetOrCreateProfile(1);
    r->bestScore = 4321;
    r->bestDistance = 987;
    r->coins = 55;
    r->Items()[2] = 3;
    ASSERT_TRUE(store->Save());
    // Runs the tool through the shell with its error output joined to the normal one, so a refusal
    // message is captured too. A pipe that did not open, or a tool ended by a signal, gives -1,
    // which matches neither expected status.
    const auto run = [](const std::string& path) {
        std::string output;
        FILE* pipe = ::popen((std::string(KEMRA_PROFILE_DUMP) + " '" + path + "' 2>&1").c_str(), "r");
        char buffer[256];
        while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        const int status = pipe != nullptr ? ::pclose(pipe) : -1;
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, output);
    };
    const auto [status, output] = run(ProfilePath());
    EXPECT_EQ(0, status) << output;
    // The line break in each text ends the number, so 55 coins cannot be matched by 550.
    for (const char* line : {"profile 1\n", "bestScore 4321\n", "bestDistance 987\n", "coins 55\n", "item2 3\n"})
        EXPECT_NE(std::string::npos, output.find(line)) << line << output;

    Bytes bytes = ReadAll(ProfilePath());
    // An XOR with a value other than zero always changes the byte, whatever it held.
    bytes[bytes.size() / 2] ^= 0x5A;
    WriteAll(ProfilePath(), bytes);
    const auto [refused, message] = run(ProfilePath());
    EXPECT_EQ(1, refused);
    EXPECT_NE(std::string::npos, message.find("checksum mismatch")) << message;
    EXPECT_EQ(std::string::npos, message.find("bestScore"));
    // A store that refuses a file moves it aside; the dump must leave it under its name with the
    // same bytes.
    EXPECT_EQ(bytes, ReadAll(ProfilePath())) << "only read";
}
}

/*
 * Saves a run in progress to a real file, loads it back, and checks the world, the XML text and
 * the log after each step. The fixture ties the tests together: one helper produces a run 100
 * frames in with its file, and others read the scrambled file as XML or write altered XML back
 * under a matching checksum. A load uses up the file whether it is accepted or refused, so a test
 * that needs the text reads it beforehand. The section generator's settings, the snapshot seed and
 * the section record are static state shared by the tests. Later tests put single entity records
 * through the XML, run the external dump program and cut saves short.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <sys/wait.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>

#include "Game/Gameplay/CoinEntity.h"
#include "Game/Gameplay/PartsEntity.h"
#include "Game/Gameplay/PooledEntity.h"
#include "Game/Gameplay/PooledEntitySnapshot.h"
#include "Game/Gameplay/PrefabLoader.h"
#include "Game/Gameplay/ProfileFile.h"
#include "Game/Gameplay/SectionData.h"
#include "Game/Gameplay/RunSnapshot.h"
#include "Game/Gameplay/SaveScrambler.h"
#include "Platform/ScriptRuntime/XmlSerializer.h"
#include "ScriptAPI/core/Transform.h"
#include "Tests/Game/Gameplay/RunFixture.h"
#include "Tests/Support/LogCapture.h"

namespace gameplay
{
namespace
{
// Lets `s_Budget` bytes through, then fails as a full disk does.
size_t s_Budget = 0;
// The failure comes one call after the short write, as with a real descriptor. With a budget of 7
// and a count of 100, the first call writes 7 bytes and returns 7, and the next returns -1 with
// ENOSPC. A caller must therefore loop on short writes to notice the full disk.
ssize_t CutWrite(int fd, const void* bytes, size_t count)
{
    if (s_Budget == 0)
    {
        errno = ENOSPC;
        return -1;
    }
    const size_t n = count < s_Budget ? count : s_Budget;
    s_Budget -= n;
    return ::write(fd, bytes, n);
}
// Only the write is replaced. Renaming and syncing stay real, so a save whose bytes all fit the
// budget completes on disk as usual.
constexpr profile::FileWriteLayer kCutLayer = {&CutWrite, &::rename, &::fsync};

// The seed and the section record are static and would outlive a test, so both are reset before
// and after each one.
class RunSnapshotTest : public RunTest
{
public:
    void SetUp() override
    {
        RunTest::SetUp();
        RunSnapshot::seed = RunSnapshot::kDefaultSeed;
        RunSnapshot::ClearSectionRecord();
        // Opening an output file does not create its directory, so it must exist before WriteFile
        // runs. The call accepts a directory that is already there.
        std::filesystem::create_directories(Documents());
    }
    void TearDown() override
    {
        // This runs even after a fatal assertion, so a test that stops while another seed is set
        // does not pass that seed on.
        RunSnapshot::seed = RunSnapshot::kDefaultSeed;
        RunSnapshot::ClearSectionRecord();
        RunTest::TearDown();
    }
    std::string Path() { return covane::StringToUTF8(RunSnapshot::GetPath()); }
    // Yields an empty vector when the file cannot be opened, so a caller that indexes into the
    // bytes needs the file to be present.
    std::vector<uint8_t> FileBytes()
    {
        std::ifstream in(Path(), std::ios::binary);
        // The stream buffer iterator takes each byte as it is; a formatted read would skip those
        // that look like white space.
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void WriteFile(const std::vector<uint8_t>& bytes)
    {
        // Opening truncates, so a shorter text leaves no tail of the older file. The temporary
        // stream closes at the end of the statement, so the bytes are on file before the next load
        // reads them.
        std::ofstream(Path(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // Use it on an intact file encoded under the current seed: the decoded result is dereferenced
    // at once.
    std::string FileText()
    {
        return SaveScrambler::BytesToText(*SaveScrambler(RunSnapshot::seed).Decode(FileBytes()));
    }
    // Writes `text` as a snapshot file would hold it.
    void WriteText(const std::string& text) { WriteFile(SaveScrambler(RunSnapshot::seed).Encode(SaveScrambler::TextToBytes(text))); }
    // A run 100 frames in, saved.
    void SavedRun()
    {
        m_Run->StartRun();
        RunFrames(100);
        // A fatal assertion leaves only this helper. The calling test still goes on with its next
        // line.
        ASSERT_TRUE(m_Run->running);
        ASSERT_TRUE(RunSnapshot::Save());
    }
};

TEST_F(RunSnapshotTest, TenCoinsOnThePlayersLaneShowTenCollectedCoinsInTheSnapshot)
{
    m_Run->StartRun();
    RunFrames(4);
    ASSERT_TRUE(m_Run->running);
    // Taken once the run is under way, so the coins are laid out from where the player is now: the
    // first lies 60 units ahead in z, the last 60 + 9 * 12.5 = 172.5.
    const KemraEngine::Vector3 start = PlayerPosition();
    // Ten coins on the lane the player runs, 12.5 units apart, each with the
    // five parts its states show and hide; they wake, ride and credit as the
    // player passes.
    for (int i = 0; i < 10; ++i)
    {
        KemraEngine::GameObject* root = MakeObject("Coin");
        // Kept inactive until its parts, position and home are set, so the coin first becomes
        // active complete.
        root->set_active(false);
        CoinEntity* coin = root->AddComponent<CoinEntity>();
        coin->part1 = MakeObject("Part1", root);
        coin->part2 = MakeObject("Part2", root);
        coin->part3 = MakeObject("Part3", root);
        coin->part4 = MakeObject("Part4", root);
        coin->part5 = MakeObject("Part5", root);
        static_cast<KemraEngine::Transform*>(root->get_transform())
            ->set_position(start + KemraEngine::Vector3(0.0f, 3.0f, 60.0f + 12.5f * static_cast<float>(i)));
        // Read after the move, so the home is the placed spot and not the one the object was
        // created at.
        coin->homeLocalPosition = static_cast<KemraEngine::Transform*>(root->get_transform())->get_localPosition();
        root->set_active(true);
    }
    const int32_t before = m_Player->statCoinsCollected;
    // Stops as soon as the tenth coin is counted; the limit of 240 frames ends the test if one is
    // missed.
    for (int frame = 0; frame < 240 && m_Player->statCoinsCollected < before + 10; ++frame)
        RunFrames(1);
    // Two more frames give a surplus credit time to show, since the check below wants exactly ten.
    RunFrames(2);
    ASSERT_TRUE(m_Run->running);
    EXPECT_EQ(before + 10, m_Player->statCoinsCollected);
    ASSERT_TRUE(RunSnapshot::Save());
    // The closing tag is part of the search, so with a start of 0 the text must hold exactly 10
    // and a value such as 100 would not match.
    EXPECT_NE(std::string::npos, FileText().find("<coinsCollected>" + std::to_string(before + 10) + "</coinsCollected>"))
        << FileText().substr(0, 400);
}

TEST_F(RunSnapshotTest, NoSnapshotIsWrittenOutsideARunOrAfterItIsOver)
{
    EXPECT_FALSE(RunSnapshot::Save());
    EXPECT_FALSE(RunSnapshot::Exists());
    m_Run->StartRun();
    RunFrames(10);
    // Only this flag differs between the refused save and the accepted one below, so the refusal
    // can be laid to it alone.
    m_Run->runOver = true;
    EXPECT_FALSE(RunSnapshot::Save());
    EXPECT_FALSE(RunSnapshot::Exists());
    m_Run->runOver = false;
    EXPECT_TRUE(RunSnapshot::Save());
    EXPECT_TRUE(RunSnapshot::Exists());
    EXPECT_EQ(Documents() + "/run.snapshot", Path());
}

TEST_F(RunSnapshotTest, ALoadRestoresTheRunOnceAndDeletesTheFile)
{
    SavedRun();
    const float distance = m_Run->distance;
    const float runTime = m_Run->runTime;
    const KemraEngine::Vector3 at = PlayerPosition();
    m_Player->statScore = 1234;
    // Replaces the file SavedRun wrote, so that it holds the score just set. No frame runs in
    // between, so the distance, time and position taken above are also those of this second file.
    ASSERT_TRUE(RunSnapshot::Save());
    const std::string text = FileText();
    EXPECT_NE(std::string::npos, text.find("<formatVersion>1</formatVersion>")) << text;
    EXPECT_NE(std::string::npos, text.find("<score>1234</score>"));
    const int32_t theme = SectionGenerator::currentTheme;
    const bool coins = SectionGenerator::coinsEnabled;
    const float featureChance = SectionGenerator::featureChance;
    RunFrames(50);
    m_Player->statScore = 5;
    // Each setting is moved to a value that differs from the saved one, so a load that left it
    // alone would fail the checks below.
    SectionGenerator::currentTheme = theme + 1;
    SectionGenerator::coinsEnabled = !coins;
    SectionGenerator::featureChance = featureChance + 0.5f;
    // Shows that the 50 frames really moved the run; otherwise the equality after the load would
    // prove nothing.
    ASSERT_NE(distance, m_Run->distance);
    ASSERT_TRUE(RunSnapshot::Load());
    EXPECT_FALSE(RunSnapshot::Exists()) << "used once";
    // Compared exactly, so the XML text has to carry a float without losing a bit.
    EXPECT_EQ(distance, m_Run->distance);
    EXPECT_EQ(runTime, m_Run->runTime);
    EXPECT_EQ(1234, m_Player->statScore);
    EXPECT_EQ(at.z, PlayerPosition().z);
    EXPECT_EQ(theme, SectionGenerator::currentTheme) << "the spawn settings";
    EXPECT_EQ(coins, SectionGenerator::coinsEnabled);
    EXPECT_EQ(featureChance, SectionGenerator::featureChance);
    EXPECT_FALSE(RunSnapshot::Load()) << "the second load finds nothing";
}

KemraEngine::Transform* Placed(KemraEngine::Component* component)
{
    return static_cast<KemraEngine::Transform*>(component->get_transform());
}

// What a section tree is made of, by section name: kind, theme, position,
// flags and the names of the four neighbours (empty for none).
struct PieceShape
{
    int32_t kind, theme, featureType, serial;
    bool prepared;
    KemraEngine::Vector3 position;
    // Indexed by side - 1, so side 1 is at index 0. Names are held instead of pointers because a
    // restore may put other objects in the place of the saved sections.
    std::string links[4];
    // Being defaulted, it takes in each member, so a field added to the struct joins the
    // comparison of the two trees by itself.
    bool operator==(const PieceShape&) const = default;
};

// Null gives an empty string, so callers can pass a missing neighbour straight in.
std::string NameOf(SectionGenerator* section)
{
    return section != nullptr ? covane::StringToUTF8(section->get_gameObject()->get_name()) : std::string();
}

// Walks the tree depth first. `cameFrom` is the side of this section that leads back to its
// caller, or 0 for the start, which matches no side. Going out by side 1, the next call gets
// OppositeSide(1) and does not return through it. Section names must be unique, since a second
// piece of the same name would overwrite the first.
void Collect(SectionGenerator* section, int32_t cameFrom, std::map<std::string, PieceShape>& shapes)
{
    // The reference stays good while the recursion below adds entries, because a std::map does not
    // move its elements. A container that relocates them would break the later writes to
    // `shape.links`.
    PieceShape& shape = shapes[NameOf(section)];
    shape = {section->kind, section->theme, section->featureType, section->serial, section->prepared,
        static_cast<KemraEngine::Transform*>(section->get_transform())->get_position(), {}};
    for (int32_t side = 1; side <= 4; ++side)
    {
        SectionGenerator* next = section->GetNeighbour(side);
        shape.links[side - 1] = NameOf(next);
        if (next == nullptr)
            continue;
        EXPECT_EQ(section, next->GetNeighbour(SectionGenerator::OppositeSide(side))) << "linked both ways";
        // The way back is recorded and checked like the other sides but not walked; following it
        // would recurse without end.
        if (side != cameFrom)
            Collect(next, SectionGenerator::OppositeSide(side), shapes);
    }
}

TEST_F(RunSnapshotTest, ARestoreRebuildsTheSectionTreeByNameLinkedBothWaysAndFindsTheTrackedPiecesAgain)
{
    SavedRun();
    SectionGenerator* current = m_Run->GetCurrentSection();
    ASSERT_NE(nullptr, current);
    // The piece behind lies on the side opposite to the heading.
    SectionGenerator* behind = current->GetNeighbour(SectionGenerator::OppositeSide(m_Run->heading));
    ASSERT_NE(nullptr, behind) << "the run has passed a section";
    // Both references are given the same section, so the checks after the load show that they are
    // treated differently: one is found again and the other stays empty.
    m_Run->previousSection = behind;
    m_Run->lastTurnSection = behind;
    // A long run: the generator had counted far more sections than it keeps.
    current->serial = 500;
    std::map<std::string, PieceShape> before;
    Collect(current, 0, before);
    // A section has at most four neighbours, so current plus neighbours make five. Eight or more
    // means the saved tree reaches at least two links out.
    ASSERT_GE(before.size(), 8u);
    const std::string currentName = NameOf(current);
    const std::string previousName = NameOf(behind);
    const KemraEngine::Vector3 velocity = m_Player->velocity;
    ASSERT_TRUE(RunSnapshot::Save());
    // The name follows the opening tag directly, so the current section is the first piece
    // written.
    EXPECT_NE(std::string::npos, FileText().find("<sections><name>" + currentName + "</name>"));

    // The world moves on and the player runs elsewhere before the restore.
    RunFrames(120);
    m_Player->velocity = KemraEngine::Vector3(0.0f, 0.0f, 0.0f);
    // As at a fresh launch, the generator counts its sections from the start.
    SectionGenerator::sectionSerial = 0;
    ASSERT_TRUE(RunSnapshot::Load());

    SectionGenerator* restored = m_Run->GetCurrentSection();
    ASSERT_NE(nullptr, restored);
    EXPECT_EQ(restored, m_Run->rootSection.Get()) << "the saved current piece is the root";
    EXPECT_EQ(currentName, NameOf(restored));
    std::map<std::string, PieceShape> after;
    Collect(restored, 0, after);
    // Equal sizes together with the lookup of each saved name below rule out extra pieces as well
    // as missing ones.
    EXPECT_EQ(before.size(), after.size());
    for (const auto& [name, shape] : before)
    {
        SCOPED_TRACE(name);
        // Has to be fatal and come first, because indexing the map with an absent name would
        // insert a blank shape.
        ASSERT_EQ(1u, after.count(name));
        EXPECT_EQ(shape, after[name]);
    }
    // The counter was set to 0 before the load and the current piece was saved with serial 500, so
    // the load must have raised the counter to at least 500.
    for (const auto& [name, shape] : after)
        EXPECT_LE(shape.serial, SectionGenerator::sectionSerial) << name << ": later sections never take its name";
    EXPECT_EQ(previousName, NameOf(m_Run->previousSection.Get())) << "found again by name";
    EXPECT_FALSE(m_Run->lastTurnSection) << "the piece last turned at is never relinked";
    EXPECT_EQ(velocity.z, m_Player->velocity.z) << "the player's movement";

    // The restored world runs on: the player crosses into the next section.
    const float z = PlayerPosition().z;
    RunFrames(64);
    // The factor turns progress into growth: z counts upwards for heading 3 and downwards
    // otherwise. Going from -100 to -140 under another heading compares 140 with 100.
    EXPECT_GT(PlayerPosition().z * static_cast<float>(m_Run->heading == 3 ? 1 : -1),
        z * static_cast<float>(m_Run->heading == 3 ? 1 : -1));
    EXPECT_NE(nullptr, m_Run->GetCurrentSection());
}

TEST_F(RunSnapshotTest, ThePickupsOfASectionAndTheZoneTargetsComeBackFromTheirPoolsOnTheSectionsOfTheirNames)
{
    // The pooled prefabs: a coin, and a zone target with its anchor and effect.
    KemraEngine::GameObject* coinPrefab = MakeObject("CoinPrefab");
    coinPrefab->AddComponent<PooledEntity>()->pickupKind = 1;
    // Registered under the path of kind 1, the kind that is spawned further down and that the load
    // has to spawn again.
    SectionPieces::AddResource(covane::StringToUTF8(PooledEntity::PrefabPath(1)).c_str(), coinPrefab);
    KemraEngine::GameObject* targetPrefab = MakeObject("TargetPrefab");
    auto* prefabTarget = targetPrefab->AddComponent<EffectEntity>();
    prefabTarget->anchor = static_cast<KemraEngine::Transform*>(MakeObject("Anchor", targetPrefab)->get_transform());
    KemraEngine::GameObject* sparks = MakeObject("Sparks");
    sparks->AddComponent<SectionData>();
    prefabTarget->effectPrefab = sparks;
    SectionPieces::AddResource(EffectEntity::kPrefabPath, targetPrefab);
    // The controller's start looked for them in vain; the pool remembers misses.
    PrefabLoader* pool = PrefabLoader::ForPool(covane::StringNew(PrefabLoader::kPooledEntityPool));
    for (int i = 0; i < 64; ++i)
        pool->ForgetPrefab(nullptr);

    SavedRun();
    SectionGenerator* current = m_Run->GetCurrentSection();
    SectionGenerator* ahead = current->GetNeighbour(m_Run->heading == 3 ? 1 : SectionGenerator::OppositeSide(m_Run->heading));
    ASSERT_NE(nullptr, ahead);
    PooledEntity* coin = PooledEntity::Spawn(1);
    ASSERT_NE(nullptr, coin);
    ahead->AddPickup(coin);
    // Set off from the section's own origin, so the restored position can only match if the coin's
    // pose came from its record.
    const KemraEngine::Vector3 coinAt = Placed(ahead)->get_position() + KemraEngine::Vector3(0.0f, 2.0f, 5.0f);
    Placed(coin)->set_position(coinAt);
    // Given to this coin and not to the prefab, so a 7 after the load comes from the snapshot.
    coin->pickupValue = 7;
    ASSERT_TRUE(m_Run->PlaceTargetAt(ahead, MakeWith<PlacementMarker>("Marker", ahead->get_gameObject()), 2));
    // The list hands out the address of a slot, which holds a pointer to the entity; hence the
    // cast to a pointer to pointer and the dereference before the cast to the real class.
    auto* target = static_cast<EffectEntity*>(*static_cast<GameEntity**>(covane::ListElementAddress(m_Run->targets, 0)));
    target->tipAngle = 12.0f;
    const std::string aheadName = NameOf(ahead);
    ASSERT_TRUE(RunSnapshot::Save());
    const std::string text = FileText();
    EXPECT_NE(std::string::npos, text.find("type=\"EffectEntity/SavedState\"")) << "the zone target's own record";
    EXPECT_NE(std::string::npos, text.find("<sectionName>" + aheadName + "</sectionName>"));

    RunFrames(10);
    ASSERT_TRUE(RunSnapshot::Load());
    SectionGenerator* restored = nullptr;
    // Looking at the direct neighbours is enough, since the piece was a neighbour of the current
    // section when saved. A missing side gives an empty name and does not match.
    for (int32_t side = 1; side <= 4 && restored == nullptr; ++side)
        if (SectionGenerator* next = m_Run->GetCurrentSection()->GetNeighbour(side); NameOf(next) == aheadName)
            restored = next;
    ASSERT_NE(nullptr, restored) << aheadName;
    ASSERT_EQ(1, restored->PickupCount()) << "the coin on its section";
    PooledEntity* back = restored->PickupAt(0);
    EXPECT_EQ(7, back->pickupValue);
    EXPECT_EQ(1, back->pickupKind);
    EXPECT_EQ(coinAt.z, Placed(back)->get_position().z);
    EXPECT_EQ(Placed(restored), Placed(back)->get_parent());
    ASSERT_EQ(1, m_Run->targets->_size) << "the zone target in the controller's list";
    auto* again = static_cast<EffectEntity*>(*static_cast<GameEntity**>(covane::ListElementAddress(m_Run->targets, 0)));
    EXPECT_EQ(12.0f, again->tipAngle);
    EXPECT_EQ(2, again->targetIndex);
    EXPECT_EQ(restored, again->linkedSection.Get()) << "attached to the section of its name";
    EXPECT_EQ(again, restored->linkedEntity.Get());
}

// No frame runs between the load and the second save, so a field that was written but not restored
// shows up as a difference in the text.
TEST_F(RunSnapshotTest, ARestoredRunSavedAgainWritesTheSameSnapshot)
{
    SavedRun();
    const std::string first = FileText();
    ASSERT_TRUE(RunSnapshot::Load());
    ASSERT_TRUE(RunSnapshot::Save());
    const std::string second = FileText();
    size_t at = 0;
    // Finds where the texts part, for the message only. If one is the start of the other, `at`
    // ends at the shorter length, so neither substr starts past its end. A difference at 200 shows
    // 120 to 319.
    while (at < first.size() && at < second.size() && first[at] == second[at])
        ++at;
    EXPECT_EQ(first, second) << "first difference at " << at << ": " << first.substr(at > 80 ? at - 80 : 0, 200)
                             << "\n  vs " << second.substr(at > 80 ? at - 80 : 0, 200);
}

TEST_F(RunSnapshotTest, ASectionRecordOutOfRangeIsRefusedBeforeTheWorldChanges)
{
    SavedRun();
    const std::string good = FileText();
    const std::string root = NameOf(Root());
    // Each row replaces an opening tag and its value in the first record that has it.
    const struct
    {
        const char* from;
        const char* to;
    } rows[] = {{"<kind>", "<kind>4800"}, {"<theme>", "<theme>-3"}, {"<entrySide>", "<entrySide>9"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.to);
        std::string text = good;
        const size_t at = text.find(row.from);
        ASSERT_NE(std::string::npos, at);
        // The next '<' opens the closing tag, which stays. So "<kind>2</kind>" becomes
        // "<kind>4800</kind>" and the XML remains well formed.
        const size_t end = text.find('<', at + 1);
        text.replace(at, end - at, row.to);
        // Encoding the altered text anew gives it a matching checksum, so the refusal comes from
        // the range check. It also brings back the file that the previous row's load deleted.
        WriteText(text);
        LogCapture log;
        EXPECT_FALSE(RunSnapshot::Load());
        EXPECT_EQ(1u, log.CountContaining("out of range"));
        EXPECT_FALSE(RunSnapshot::Exists());
        EXPECT_EQ(root, NameOf(Root())) << "the world as it was";
    }
}

// The test scene keeps no fog of its own (the engine's render settings are
// the player's); the touch-target mode and the HUD are the run's.
TEST_F(RunSnapshotTest, TheTouchTargetModeAndTheHudComeBackWithTheRun)
{
    m_Run->StartRun();
    RunFrames(20);
    m_Run->SetInZone(true);
    m_Hud->tintAlpha = 0.4f;
    m_Hud->tintMode = HudScreen::kTintPulse;
    ASSERT_TRUE(RunSnapshot::Save());
    EXPECT_NE(std::string::npos, FileText().find("<fogDensity>"));

    // Each of the three is set back before the load, so what is found afterwards was restored and
    // not left over.
    m_Run->SetInZone(false);
    m_Hud->tintAlpha = 0.0f;
    m_Hud->tintMode = HudScreen::kTintStay;
    ASSERT_TRUE(RunSnapshot::Load());
    EXPECT_TRUE(m_Run->IsTouchTargetMode());
    EXPECT_FLOAT_EQ(0.4f, m_Hud->tintAlpha);
    EXPECT_EQ(HudScreen::kTintPulse, m_Hud->tintMode);
}

TEST_F(RunSnapshotTest, TheSwitchNowClearsTheSectionRecordAndRecordsTheNewTree)
{
    m_Run->StartRun();
    RunFrames(1);
    m_Run->ClearIntro();
    m_Run->tutorial = false;
    // Leaves a record of the old tree behind, so the checks after the switch can tell a record
    // cleared and made anew from one that was never filled.
    RunSnapshot::RecordSections(Root(), true);
    RunSnapshot::EndOfRoutine();
    RunSnapshot::timeBudget = 0.1f;
    const std::string oldRoot = NameOf(Root());
    m_Run->SwitchModeNow();
    EXPECT_FALSE(RunSnapshot::routineEnded) << "the record of the old tree is cleared";
    ASSERT_NE(nullptr, RunSnapshot::recordedRoot);
    EXPECT_EQ(NameOf(Root()), covane::StringToUTF8(RunSnapshot::recordedRoot)) << "the new tree is recorded";
    // Without a changed root name, the check above would also pass on the old tree's record.
    EXPECT_NE(oldRoot, NameOf(Root()));
    EXPECT_FALSE(RunSnapshot::recordedIntro);
}

TEST_F(RunSnapshotTest, ARunSavedPausedGoesOnThroughTheResumeCountdown)
{
    m_Run->StartRun();
    RunFrames(20);
    m_Run->Pause();
    ASSERT_TRUE(RunSnapshot::Save());
    // The run is still paused when the load begins; the load itself must lift the pause and start
    // the countdown.
    ASSERT_TRUE(RunSnapshot::Load());
    EXPECT_FALSE(m_Run->IsPaused());
    EXPECT_TRUE(m_Run->pauseResumeCountdown);
}

TEST_F(RunSnapshotTest, TheApplicationsSuspensionSavesARunInProgressAndItsReturnDropsTheFile)
{
    m_Run->OnApplicationPause(true);
    EXPECT_FALSE(RunSnapshot::Exists()) << "no run in progress";
    m_Run->StartRun();
    RunFrames(50);
    m_Run->OnApplicationPause(true);
    EXPECT_TRUE(RunSnapshot::Exists());
    // The return follows the suspension that wrote the file, and so deletes it.
    m_Run->OnApplicationPause(false);
    EXPECT_FALSE(RunSnapshot::Exists()) << "the live run went on: no later launch resumes it";
    // A file this launch did not write is the one its resume reads.
    ASSERT_TRUE(RunSnapshot::Save());
    // This time the file came from a direct save with no suspension before the return, and it must
    // survive.
    m_Run->OnApplicationPause(false);
    EXPECT_TRUE(RunSnapshot::Exists());
}

// An entity record through the XML as the controller's entity list holds it
// (declared as the record base, its own class named by its type).
template<class Record>
Record* ThroughXml(SnapshotTransformState* record)
{
    // The same base class is given for writing and reading, so the record's real class is known to
    // the reader only through the type attribute in the text.
    covane::Class* base = covane::ClassFromFullName(SnapshotTransformState::kScriptTypeName);
    const std::string text = covane::XmlSerialize(record, base);
    EXPECT_NE(std::string::npos, text.find(std::string("type=\"") + Record::kScriptTypeName + "\"")) << text;
    std::string error;
    covane::Object* read = covane::XmlDeserialize(text, base, error);
    // The checks in this helper are non-fatal because a fatal one cannot be used in a function
    // that returns a value. A failed read comes back as null, which callers must test for.
    EXPECT_NE(nullptr, read) << error;
    EXPECT_TRUE(read != nullptr && covane::ObjectIsInstanceOf(read, covane::ClassFromFullName(Record::kScriptTypeName)));
    return static_cast<Record*>(read);
}

TEST_F(RunSnapshotTest, AnEffectEntitysRecordKeepsThePartsFieldsThenItsOwnThroughTheXml)
{
    auto* saved = MakeWith<EffectEntity>("Target");
    Placed(saved)->set_position(KemraEngine::Vector3(4.0f, 5.0f, 6.0f));
    saved->velocity = KemraEngine::Vector3(0.0f, 7.0f, 0.0f);
    saved->hopSpeed = 33.0f;
    saved->spare = 0.25f;
    saved->tipAngle = 42.0f;
    saved->baseRotation = KemraEngine::Quaternion::Euler(0.0f, 90.0f, 0.0f);
    saved->marked = true;
    saved->SetTargetIndex(3);
    PartsEntity::SavedTransform* record = saved->CallCreateSnapshot();
    auto* read = ThroughXml<EffectEntity::SavedState>(record);
    ASSERT_NE(nullptr, read);

    // The record does not bring its entity through the XML. Until one is assigned, as below,
    // restoring returns null.
    EXPECT_EQ(nullptr, read->PartsEntity::SavedTransform::Restore()) << "no entity to restore into";
    auto* restored = MakeWith<EffectEntity>("Restored");
    read->entity = restored;
    // The base record's Restore is named explicitly, yet the effect entity's own fields below must
    // come back too, so it has to reach the entity's full loading.
    EXPECT_EQ(restored, read->PartsEntity::SavedTransform::Restore());
    EXPECT_EQ(6.0f, Placed(restored)->get_position().z);
    EXPECT_EQ(7.0f, restored->velocity.y);
    EXPECT_EQ(33.0f, restored->hopSpeed);
    EXPECT_EQ(0.25f, restored->spare);
    EXPECT_EQ(42.0f, restored->tipAngle);
    EXPECT_NEAR(saved->baseRotation.y, restored->baseRotation.y, 1e-6f);
    EXPECT_TRUE(restored->marked);
    EXPECT_EQ(3, restored->targetIndex);

    // A plain parts entity's record gives an effect entity only the parts part.
    auto* plain = MakeWith<PartsEntity>("Plain");
    plain->hopSpeed = 12.0f;
    // Moved away from the restored 42, so the last check can tell a field left alone from one
    // written again.
    restored->tipAngle = 5.0f;
    restored->CallLoadState(plain->CallCreateSnapshot());
    EXPECT_EQ(12.0f, restored->hopSpeed);
    EXPECT_EQ(5.0f, restored->tipAngle);
}

TEST_F(RunSnapshotTest, APooledEntitysRecordCarriesItsPoseAndMovementThroughTheXml)
{
    auto* pickup = MakeWith<PooledEntity>("Pickup");
    Placed(pickup)->set_position(KemraEngine::Vector3(1.0f, 2.0f, 3.0f));
    pickup->pickupKind = 2;
    pickup->pickupValue = 10;
    pickup->spinRate = -4.5f;
    // The first argument is the key's time, which is looked up in the record's list at the end.
    pickup->AddPathKeyAt(0.5f, 1.0f, 1.0f, 1.0f, true);
    auto* read = ThroughXml<PooledEntitySnapshot>(pickup->CallCreateSnapshot());
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(3.0f, read->position.z);
    EXPECT_EQ(-4.5f, read->spinRate);
    EXPECT_EQ(2, read->pickupKind);
    EXPECT_EQ(10, read->pickupValue);
    ASSERT_NE(nullptr, read->pathKeys);
    ASSERT_EQ(1, read->pathKeys->_size);
    EXPECT_EQ(0.5f, (*static_cast<EntityRecord**>(covane::ListElementAddress(read->pathKeys, 0)))->keyTime);
}

// The entity list's base names the records it may hold by its include
// marks: a coin's record comes back as a coin's with the coin's own fields,
// and a record the marks do not name is refused.
TEST_F(RunSnapshotTest, ACoinsRecordInTheEntityListComesBackAsACoinRecordAndAnUnnamedRecordIsRefused)
{
    // Asleep, as a pooled coin waits: no parts are needed to take its record.
    KemraEngine::GameObject* root = MakeObject("Coin");
    root->set_active(false);
    auto* coin = root->AddComponent<CoinEntity>();
    Placed(coin)->set_position(KemraEngine::Vector3(0.0f, 3.0f, 8.0f));
    coin->approachLevel = 0.75f;
    coin->phase = 1.5f;
    coin->pickupValue = 5;
    auto* read = ThroughXml<PooledEntitySnapshotB>(coin->CallCreateSnapshot());
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(8.0f, read->position.z);
    EXPECT_EQ(5, read->pickupValue);
    EXPECT_EQ(0.75f, read->approachLevel);
    EXPECT_EQ(1.5f, read->phase);
    // The cast must return the very same object, which shows that the reader built the coin's own
    // record class and not its base.
    EXPECT_EQ(read, PooledEntitySnapshotB::Cast(read));

    covane::Class* base = covane::ClassFromFullName(SnapshotTransformState::kScriptTypeName);
    auto* player = static_cast<SnapshotTransformState*>(
        covane::NewObject(covane::ClassFromFullName(PlayerSnapshot::kScriptTypeName)));
    std::string error;
    // The reader must return null and name the refused class in the error text.
    EXPECT_EQ(nullptr, covane::XmlDeserialize(covane::XmlSerialize(player, base), base, error));
    EXPECT_NE(std::string::npos, error.find("PlayerSnapshot")) << error;
}

TEST_F(RunSnapshotTest, ARefusedFileIsDeletedWithOneErrorAndTheRunIsUntouched)
{
    SavedRun();
    const std::string good = FileText();
    // Works on a copy of the good text, so one row's change does not carry into the next. A
    // missing pattern is reported and the text returned unchanged.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(std::string::npos, at) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // The 300 elements are never closed, so the depth limit has to stop the reader before it
    // reaches the missing end tags.
    std::string nested = "<RunSnapshot>";
    for (int i = 0; i < 300; ++i)
        nested += "<run>";
    // The writers are stored and run one at a time, just before their load. The damaged byte must
    // come first: it alters the file SavedRun left, and each load deletes the file. The seed row
    // encodes under 7 and is read under the default seed. The oversized row writes raw bytes, so
    // size must be judged before the checksum.
    const struct
    {
        const char* name;
        std::function<void()> write;
        const char* reason;
    } rows[] = {
        {"a damaged byte", [&] { std::vector<uint8_t> bytes = FileBytes(); bytes[bytes.size() / 2] ^= 0x40; WriteFile(bytes); },
            "checksum"},
        {"another seed", [&] { RunSnapshot::seed = 7; WriteText(good); RunSnapshot::seed = RunSnapshot::kDefaultSeed; },
            "checksum"},
        {"a document type", [&] { WriteText("<!DOCTYPE RunSnapshot [<!ENTITY e \"x\">]>" + good.substr(good.find('\n') + 1)); },
            "document type"},
        {"too deep", [&] { WriteText(nested); }, "nest deeper"},
        {"a class not declared", [&] { WriteText(replaced("<player>", "<player type=\"CameraSnapshot\">")); }, "includes"},
        {"a number too large", [&] {
             // Cuts out the old number and keeps the closing tag. The new value, 99999999999, is
             // beyond the 2147483647 a 32-bit integer can hold.
             const size_t from = good.find("<heading>");
             const size_t to = good.find("</heading>");
             WriteText(good.substr(0, from) + "<heading>99999999999" + good.substr(to));
         }, "does not fit"},
        {"too large", [&] { WriteFile(std::vector<uint8_t>(covane::kMaxXmlBytes + 1, 'x')); }, "larger than"},
    };
    const float distance = m_Run->distance;
    // Set after the save, so a refused load that had already applied part of the file would
    // replace it.
    m_Player->statScore = 77;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        row.write();
        LogCapture log;
        EXPECT_FALSE(RunSnapshot::Load());
        // Exactly one message is wanted for each refusal. The emptiness test keeps the failure
        // text from reading entry 0 of an empty log.
        EXPECT_EQ(1u, log.CountContaining("Run snapshot refused: ")) << (log.Entries().empty() ? "" : log.Entries()[0].message);
        EXPECT_EQ(1u, log.CountContaining(row.reason));
        EXPECT_FALSE(RunSnapshot::Exists());
        EXPECT_EQ(distance, m_Run->distance);
        EXPECT_EQ(77, m_Player->statScore);
    }
}

TEST_F(RunSnapshotTest, TheDumpShowsTheSnapshotsXmlAndRefusesADamagedFile)
{
    SavedRun();
    const auto run = [this] {
        std::string output;
        // Error output is merged into the pipe so that the refusal message can be checked too. The
        // single quotes let the path contain spaces.
        FILE* pipe = ::popen((std::string(KEMRA_SNAPSHOT_DUMP) + " '" + Path() + "' 2>&1").c_str(), "r");
        char buffer[256];
        // Long lines arrive in pieces of up to 255 characters and are joined here.
        while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        const int status = pipe != nullptr ? ::pclose(pipe) : -1;
        // A program that could not be started or was ended by a signal gives -1, which matches
        // neither expected exit code.
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, output);
    };
    const auto [status, output] = run();
    EXPECT_EQ(0, status) << output;
    // Equal to the last character, so the program may add nothing to the XML, not even a final
    // line break.
    EXPECT_EQ(FileText(), output);
    for (const char* part : {"<RunSnapshot><formatVersion>1</formatVersion>", "<player>", "<score>", "<distance>"})
        EXPECT_NE(std::string::npos, output.find(part)) << part << output;
    std::vector<uint8_t> bytes = FileBytes();
    bytes[bytes.size() / 2] ^= 0x5A;
    WriteFile(bytes);
    const auto [refused, message] = run();
    EXPECT_EQ(1, refused);
    EXPECT_NE(std::string::npos, message.find("damaged")) << message;
}

TEST_F(RunSnapshotTest, ASaveCutOffAtAnyByteLeavesTheWholeSnapshotOrNone)
{
    SavedRun();
    // Measured on a whole save and valid for the later ones, because no frame runs in between. The
    // file is then deleted so that Exists speaks only for the cut saves.
    const size_t length = FileBytes().size();
    RunSnapshot::Delete();
    profile::SetFileWriteLayer(&kCutLayer);
    // Cuts at 0, 7, 14 and so on, each below the full length, so at least one byte is always
    // missing.
    for (size_t k = 0; k < length; k += 7)
    {
        // Refilled on each pass, since CutWrite uses it up.
        s_Budget = k;
        LogCapture log;
        EXPECT_FALSE(RunSnapshot::Save()) << k;
        EXPECT_EQ(1u, log.CountContaining("Run snapshot not saved to ")) << k;
        EXPECT_FALSE(RunSnapshot::Exists()) << k;
        // The temporary file beside the target must be gone as well after a failed save.
        EXPECT_FALSE(std::filesystem::exists(Path() + ".tmp")) << k;
    }
    // Just enough for the whole file: CutWrite fails only when asked to write again with nothing
    // left.
    s_Budget = length;
    EXPECT_TRUE(RunSnapshot::Save());
    // The layer is shared state, so it must be taken out before the test ends. The checks since it
    // was set are non-fatal, so this line is reached even when one fails.
    profile::SetFileWriteLayer(nullptr);
    EXPECT_TRUE(RunSnapshot::Load()) << "the whole snapshot";
}
}
}

#include "Game/Gameplay/RunSnapshot.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "Game/Gameplay/AmbientSpawner.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/ProfileFile.h"
#include "Game/Gameplay/RunCamera.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/SaveScrambler.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/ScriptCalls.h"
#include "Platform/ScriptRuntime/XmlSerializer.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/Transform.h"

int32_t RunSnapshot::seed = RunSnapshot::kDefaultSeed;

namespace
{
constexpr const char* kRefused = "Run snapshot refused: ";

template<class T>
T* New()
{
    static covane::Class* klass = covane::ClassFromFullName(T::kScriptTypeName);
    return static_cast<T*>(covane::NewObject(klass));
}

KemraEngine::Transform* TransformOf(KemraEngine::Component* component)
{
    if (!Game::IsLive(component))
        Game::RaiseNullReference();
    return static_cast<KemraEngine::Transform*>(component->get_transform());
}

bool Refuse(const std::string& reason)
{
    KemraEngine::Debug::LogErrorMessage(covane::StringNew((kRefused + reason).c_str()));
    return false;
}

// The statistics a player snapshot carries, by their place in both records.
template<class Visit>
void PlayerStatistics(PlayerSnapshot& record, PlayerCharacter& player, Visit visit)
{
    visit(record.score, player.statScore);
    visit(record.scoreMultiplier, player.statScoreMultiplier);
    visit(record.earnedScore, player.statEarnedScore);
    visit(record.coinsCollected, player.statCoinsCollected);
    visit(record.coinsHeld, player.statCoinsHeld);
    visit(record.chargeTokens, player.statChargeTokens);
    visit(record.modeSwitches, player.statModeSwitches);
    visit(record.zoneTargetHits, player.statZoneTargetHits);
    visit(record.specialMoves, player.statSpecialMoves);
    visit(record.throws, player.statThrows);
    visit(record.eventTokens, player.statEventTokens);
    visit(record.plainPoints, player.statPlainPoints);
}

template<class Visit>
void RunValues(RunControllerSnapshot& record, RunController& run, Visit visit)
{
    visit(record.distance, run.distance);
    visit(record.distanceMark, run.distanceMark);
    visit(record.runTime, run.runTime);
    visit(record.runTimerB, run.runTimerB);
    visit(record.runTimerC, run.runTimerC);
    visit(record.running, run.running);
    visit(record.tutorial, run.tutorial);
    visit(record.altMode, run.altMode);
    visit(record.resumeCountdown, run.resumeCountdown);
    visit(record.heading, run.heading);
}

template<class Visit>
void SpawnSettings(SnapshotEnvironment& record, Visit visit)
{
    using G = SectionGenerator;
    visit(record.currentTheme, G::currentTheme);
    visit(record.guideVisible, G::guideVisible);
    visit(record.pickupsEnabled, G::pickupsEnabled);
    visit(record.limitStraights, G::limitStraights);
    visit(record.featuresEnabled, G::featuresEnabled);
    visit(record.turnsEnabled, G::turnsEnabled);
    visit(record.allowPairedStart, G::allowPairedStart);
    visit(record.allowRunStart, G::allowRunStart);
    visit(record.allowSingleFeature, G::allowSingleFeature);
    visit(record.allowVariant3, G::allowVariant3);
    visit(record.allowVariant4, G::allowVariant4);
    visit(record.allowVariant5, G::allowVariant5);
    visit(record.featureAfterFeature, G::featureAfterFeature);
    visit(record.allowJunctionAfterNormal, G::allowJunctionAfterNormal);
    visit(record.coinsEnabled, G::coinsEnabled);
    visit(record.coinValueStep1, G::coinValueStep1);
    visit(record.coinValueStep2, G::coinValueStep2);
    visit(record.noVariants, G::noVariants);
    visit(record.minPickupGap, G::minPickupGap);
    visit(record.spawnChanceBonus, G::spawnChanceBonus);
    visit(record.spawnChanceShield, G::spawnChanceShield);
    visit(record.spawnChanceMagnet, G::spawnChanceMagnet);
    visit(record.spawnChanceBoost, G::spawnChanceBoost);
    visit(record.spawnChanceCharge, G::spawnChanceCharge);
    visit(record.maxStraight, G::maxStraight);
    visit(record.maxFeatureStreak, G::maxFeatureStreak);
    visit(record.featureGap, G::featureGap);
    visit(record.featureChance, G::featureChance);
    visit(record.coinGap, G::coinGap);
    visit(record.coinBlockLength, G::coinBlockLength);
    visit(record.guideColour, G::guideColour);
}

// A copy of a bool array (null stays null).
covane::Array* CopyFlags(covane::Array* flags)
{
    if (flags == nullptr)
        return nullptr;
    covane::Array* copy = covane::ArrayNew(covane::ClassFromFullName("System.Boolean"), static_cast<int64_t>(covane::ArrayLength(flags)));
    std::copy_n(covane::ArrayElements(flags), covane::ArrayLength(flags), covane::ArrayElements(copy));
    return copy;
}

const auto kToRecord = [](auto& record, auto& live) { record = live; };
const auto kToLive = [](auto& record, auto& live) { live = record; };

std::string PathText()
{
    return covane::StringToUTF8(RunSnapshot::GetPath());
}
}

// ---- records ----

void SnapshotTransformState::Capture(KemraEngine::Component* from)
{
    KemraEngine::Transform* transform = TransformOf(from);
    position = transform->get_position();
    rotation = transform->get_rotation();
}

void SnapshotTransformState::Apply(KemraEngine::Component* to)
{
    KemraEngine::Transform* transform = TransformOf(to);
    transform->set_position(position);
    transform->set_rotation(rotation);
}

void PlayerSnapshot::CaptureFrom(PlayerCharacter* player)
{
    Capture(player);
    PlayerStatistics(*this, *player, kToRecord);
}

void PlayerSnapshot::RestoreInto(PlayerCharacter* player)
{
    Apply(player);
    PlayerStatistics(*this, *player, kToLive);
}

void RunControllerSnapshot::CaptureFrom(RunController* run)
{
    if (!Game::IsLive(run))
        Game::RaiseNullReference();
    RunValues(*this, *run, kToRecord);
}

void RunControllerSnapshot::RestoreInto(RunController* run)
{
    if (!Game::IsLive(run))
        Game::RaiseNullReference();
    RunValues(*this, *run, kToLive);
}

void SnapshotEnvironment::Capture()
{
    SpawnSettings(*this, kToRecord);
    tutorialFlags = CopyFlags(SectionGenerator::tutorialFlags);
}

void SnapshotEnvironment::Restore()
{
    SpawnSettings(*this, kToLive);
    // The generator's own array keeps its length; a record's copy of
    // another length changes only the flags both have.
    if (tutorialFlags != nullptr && SectionGenerator::tutorialFlags != nullptr)
        std::copy_n(covane::ArrayElements(tutorialFlags),
            std::min(covane::ArrayLength(tutorialFlags), covane::ArrayLength(SectionGenerator::tutorialFlags)),
            covane::ArrayElements(SectionGenerator::tutorialFlags));
}

// ---- the snapshot ----

RunSnapshot* RunSnapshot::Create(int32_t version)
{
    auto* made = New<RunSnapshot>();
    made->formatVersion = version;
    made->environment = New<SnapshotEnvironment>();
    made->environment->Capture();
    made->run = New<RunControllerSnapshot>();
    made->run->CaptureFrom(RunController::Instance);
    made->player = New<PlayerSnapshot>();
    made->player->CaptureFrom(PlayerCharacter::Instance);
    made->camera = New<CameraSnapshot>();
    made->camera->Capture(RunCamera::Instance);
    return made;
}

covane::String* RunSnapshot::GetPath()
{
    const std::string folder = covane::StringToUTF8(KemraEngine::Application::get_persistentDataPath());
    return covane::StringNew((folder + "/" + kFileName).c_str());
}

bool RunSnapshot::Exists()
{
    struct stat info{};
    return ::stat(PathText().c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void RunSnapshot::Delete()
{
    ::unlink(PathText().c_str());
}

bool RunSnapshot::Save()
{
    RunController* controller = RunController::Instance;
    if (!Game::IsLive(controller) || !controller->running || controller->runOver)
        return false;
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    const std::string text = covane::XmlSerialize(Create(kFormatVersion), klass);
    SaveScrambler scrambler(seed);
    return profile::WriteFileAtomically(scrambler.Encode(SaveScrambler::TextToBytes(text)), PathText(), "Run snapshot");
}

bool RunSnapshot::Load()
{
    if (!Exists())
        return false;
    const std::string path = PathText();
    struct stat info{};
    const bool fits = ::stat(path.c_str(), &info) == 0 && static_cast<size_t>(info.st_size) <= covane::kMaxXmlBytes;
    std::vector<uint8_t> bytes;
    if (fits)
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Used once: read or refused, the file goes.
    Delete();
    if (!fits)
        return Refuse("the file is larger than " + std::to_string(covane::kMaxXmlBytes) + " bytes");
    SaveScrambler scrambler(seed);
    const std::optional<SaveScrambler::Bytes> payload = scrambler.Decode(bytes);
    if (!payload)
        return Refuse("a checksum does not match");
    if (!RestoreFromBytes(*payload))
        return false;
    if (Game::IsLive(AmbientSpawner::Instance))
        AmbientSpawner::Instance->Rebuild();
    return true;
}

bool RunSnapshot::RestoreFromBytes(const std::vector<uint8_t>& bytes)
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    std::string error;
    auto* snapshot = static_cast<RunSnapshot*>(covane::XmlDeserialize(SaveScrambler::BytesToText(bytes), klass, error));
    if (snapshot == nullptr)
        return Refuse(error);
    if (snapshot->formatVersion != kFormatVersion || snapshot->environment == nullptr || snapshot->run == nullptr ||
        snapshot->player == nullptr || snapshot->camera == nullptr)
        return Refuse("format version " + std::to_string(snapshot->formatVersion) + " or a record is missing");
    snapshot->RestoreAll();
    return true;
}

void RunSnapshot::RestoreAll()
{
    if (KemraEngine::Debug::get_isDebugBuild())
        KemraEngine::Debug::Log(covane::StringNew(("Run snapshot version " + std::to_string(formatVersion)).c_str()));
    environment->Restore();
    run->RestoreInto(RunController::Instance);
    // Restoring the controller may change the theme; the saved one stands.
    SectionGenerator::currentTheme = environment->currentTheme;
    if (!Game::IsLive(PlayerCharacter::Instance))
        Game::RaiseNullReference();
    player->RestoreInto(PlayerCharacter::Instance);
    camera->Apply(RunCamera::Instance);
}

namespace
{
using namespace covane;

constexpr FieldDef kEnvironmentFields[] = {
    COVANE_FIELD(SnapshotEnvironment, currentTheme, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, guideVisible, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, pickupsEnabled, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, limitStraights, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, featuresEnabled, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, turnsEnabled, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, allowPairedStart, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, allowRunStart, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, allowSingleFeature, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, allowVariant3, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, allowVariant4, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, allowVariant5, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, featureAfterFeature, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, allowJunctionAfterNormal, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, coinsEnabled, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, coinValueStep1, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, coinValueStep2, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, noVariants, kFieldPublic),
    COVANE_FIELD_TYPED(SnapshotEnvironment, tutorialFlags, "System.Boolean[]", kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, minPickupGap, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, spawnChanceBonus, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, spawnChanceShield, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, spawnChanceMagnet, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, spawnChanceBoost, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, spawnChanceCharge, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, maxStraight, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, maxFeatureStreak, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, featureGap, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, featureChance, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, coinGap, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, coinBlockLength, kFieldPublic),
    COVANE_FIELD(SnapshotEnvironment, guideColour, kFieldPublic),
};
KEMRA_GAME_CLASS(SnapshotEnvironmentClass, WithFields(Game::DeclareGameClass("SnapshotEnvironment", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(SnapshotEnvironment)), kEnvironmentFields))

constexpr FieldDef kPoseFields[] = {
    COVANE_FIELD(SnapshotTransformState, position, kFieldPublic),
    COVANE_FIELD(SnapshotTransformState, rotation, kFieldPublic),
};
KEMRA_GAME_CLASS(SnapshotTransformStateClass, WithFields(Game::DeclareGameClass("SnapshotTransformState", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(SnapshotTransformState)), kPoseFields))

constexpr FieldDef kPlayerFields[] = {
    COVANE_FIELD(PlayerSnapshot, score, kFieldPublic),
    COVANE_FIELD(PlayerSnapshot, scoreMultiplier, kFieldPublic),
    COVANE_FIELD(PlayerSnapshot, earnedScore, kFieldPublic),
    COVANE_FIELD(PlayerSnapshot, coinsCollected, kFieldPublic),
    COVANE_FIELD(PlayerSnapshot, coinsHeld, kFieldPublic),
    COVANE_FIELD(PlayerSnapshot, chargeTokens, kFieldPublic),
    COVANE_FIELD(PlayerSnapshot, modeSwitches, kFieldPublic),
    COVANE_FIELD(PlayerSnapshot, zoneTargetHits, kFieldPublic),
    COVANE_FIELD(PlayerSnapshot, specialMoves, kFieldPublic),
    COVANE_FIELD(PlayerSnapshot, throws, kFieldPublic),
    COVANE_FIELD(PlayerSnapshot, eventTokens, kFieldPublic),
    COVANE_FIELD(PlayerSnapshot, plainPoints, kFieldPublic),
};
KEMRA_GAME_CLASS(PlayerSnapshotClass, WithFields(Game::DeclareGameClass("PlayerSnapshot", "SnapshotTransformState",
    kTypePublic | kTypeSerializable, sizeof(PlayerSnapshot)), kPlayerFields))
KEMRA_GAME_CLASS(CameraSnapshotClass, Game::DeclareGameClass("CameraSnapshot", "SnapshotTransformState",
    kTypePublic | kTypeSerializable, sizeof(CameraSnapshot)))

constexpr FieldDef kRunFields[] = {
    COVANE_FIELD(RunControllerSnapshot, distance, kFieldPublic),
    COVANE_FIELD(RunControllerSnapshot, distanceMark, kFieldPublic),
    COVANE_FIELD(RunControllerSnapshot, runTime, kFieldPublic),
    COVANE_FIELD(RunControllerSnapshot, runTimerB, kFieldPublic),
    COVANE_FIELD(RunControllerSnapshot, runTimerC, kFieldPublic),
    COVANE_FIELD(RunControllerSnapshot, running, kFieldPublic),
    COVANE_FIELD(RunControllerSnapshot, tutorial, kFieldPublic),
    COVANE_FIELD(RunControllerSnapshot, altMode, kFieldPublic),
    COVANE_FIELD(RunControllerSnapshot, resumeCountdown, kFieldPublic),
    COVANE_FIELD(RunControllerSnapshot, heading, kFieldPublic),
};
KEMRA_GAME_CLASS(RunControllerSnapshotClass, WithFields(Game::DeclareGameClass("RunControllerSnapshot", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(RunControllerSnapshot)), kRunFields))

constexpr FieldDef kSnapshotFields[] = {
    COVANE_FIELD(RunSnapshot, formatVersion, kFieldPublic),
    COVANE_FIELD(RunSnapshot, environment, kFieldPublic),
    COVANE_FIELD(RunSnapshot, run, kFieldPublic),
    COVANE_FIELD(RunSnapshot, player, kFieldPublic),
    COVANE_FIELD(RunSnapshot, camera, kFieldPublic),
    COVANE_STATIC_FIELD(RunSnapshot, seed, kFieldPublic),
};
constexpr MethodDef kSnapshotMethods[] = {
    COVANE_METHOD(RunSnapshot, Save, kMethodPublic | kMethodStatic),
    COVANE_METHOD(RunSnapshot, Load, kMethodPublic | kMethodStatic),
    COVANE_METHOD(RunSnapshot, Exists, kMethodPublic | kMethodStatic),
    COVANE_METHOD(RunSnapshot, Delete, kMethodPublic | kMethodStatic),
    COVANE_METHOD(RunSnapshot, GetPath, kMethodPublic | kMethodStatic),
    COVANE_METHOD(RunSnapshot, RestoreAll, kMethodPublic),
};
KEMRA_GAME_CLASS(RunSnapshotClass, With(Game::DeclareGameClass("RunSnapshot", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(RunSnapshot)), kSnapshotFields, kSnapshotMethods))
}

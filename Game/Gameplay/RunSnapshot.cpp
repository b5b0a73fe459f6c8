#include "Game/Gameplay/RunSnapshot.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "Game/Gameplay/AmbientSpawner.h"
#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/PartsEntity.h"
#include "Game/Gameplay/PooledEntity.h"
#include "Game/Gameplay/PooledEntitySnapshot.h"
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
float RunSnapshot::timeBudget = 0.25f;
covane::String* RunSnapshot::recordedRoot = nullptr;
bool RunSnapshot::recordedIntro = false;
bool RunSnapshot::routineEnded = false;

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
    visit(record.headingQuadrant, player.headingQuadrant);
    visit(record.previousPosition, player.previousPosition);
    visit(record.speedFactor, player.speedFactor);
    visit(record.speedFactorFrom, player.speedFactorFrom);
    visit(record.speedFactorTo, player.speedFactorTo);
    visit(record.snapshotValueA, player.snapshotValueA);
    visit(record.snapshotValueB, player.snapshotValueB);
    visit(record.lateralTargetSpeed, player.lateralTargetSpeed);
    visit(record.groundHeight, player.groundHeight);
    visit(record.grounded, player.grounded);
    visit(record.sidewaysSpeed, player.sidewaysSpeed);
    visit(record.meterStreak, player.meterStreak);
    visit(record.meterFill, player.meterFill);
    visit(record.charges, player.charges);
    visit(record.heldChargeTokens, player.chargeTokens);
    visit(record.magnetActive, player.magnetActive);
    visit(record.magnetTime, player.magnetTime);
    visit(record.shieldActive, player.shieldActive);
    visit(record.shieldTime, player.shieldTime);
    visit(record.powerupActive, player.powerupActive);
    visit(record.powerupBoosted, player.powerupBoosted);
    visit(record.powerupRemaining, player.powerupRemaining);
    visit(record.powerupSpeed, player.powerupSpeed);
    visit(record.powerupTail, player.powerupTail);
    visit(record.itemActive, player.itemActive);
    visit(record.itemTime, player.itemTime);
    visit(record.isDown, player.isDown);
    visit(record.stopped, player.stopped);
}

template<class Visit>
void Motion(SnapshotTransformState& record, GameEntity& entity, Visit visit)
{
    visit(record.pendingChangeFlag, entity.pendingChangeFlag);
    visit(record.pendingVelocityChange, entity.pendingVelocityChange);
    visit(record.velocity, entity.velocity);
    visit(record.spinAxis, entity.spinAxis);
    visit(record.spinRate, entity.spinRate);
    visit(record.limitsEnabled, entity.limitsEnabled);
    visit(record.maxSpeed, entity.maxSpeed);
    visit(record.maxSpeedX, entity.maxSpeedX);
    visit(record.maxSpeedY, entity.maxSpeedY);
    visit(record.maxSpeedZ, entity.maxSpeedZ);
    visit(record.pathActive, entity.pathActive);
    visit(record.pathTime, entity.pathTime);
}

template<class Visit>
void SectionFields(SectionSnapshot& record, SectionGenerator& section, Visit visit)
{
    visit(record.kind, section.kind);
    visit(record.theme, section.theme);
    visit(record.featureType, section.featureType);
    visit(record.contentName, section.contentName);
    visit(record.zoneSection, section.zoneSection);
    visit(record.prepared, section.prepared);
    visit(record.entrySide, section.entrySide);
    visit(record.hasFeature, section.hasFeature);
    visit(record.hasCoins, section.hasCoins);
    visit(record.hasPickup, section.hasPickup);
    visit(record.pickupKind, section.pickupKind);
    visit(record.pickupSkipped, section.pickupSkipped);
    visit(record.announcePending, section.announcePending);
    visit(record.tutorialCheckpoint, section.tutorialCheckpoint);
    visit(record.routineBuilt, section.routineBuilt);
    visit(record.placementA, section.placementA);
    visit(record.placementB, section.placementB);
    visit(record.placementC, section.placementC);
    visit(record.transitionHeight, section.transitionHeight);
    visit(record.serial, section.serial);
    visit(record.sincePickup, section.sincePickup);
    visit(record.sinceTurn, section.sinceTurn);
    visit(record.sinceFeature, section.sinceFeature);
    visit(record.featureStreak, section.featureStreak);
    visit(record.sinceCoins, section.sinceCoins);
    visit(record.coinStreak, section.coinStreak);
    visit(record.gizmoHighlight, section.gizmoHighlight);
    visit(record.tutorialHold, section.tutorialHold);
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
    visit(record.resumeTimer, run.resumeTimer);
    visit(record.pauseResumeTime, run.pauseResumeTime);
    visit(record.currentSpeed, run.currentSpeed);
    visit(record.distanceDelta, run.distanceDelta);
    visit(record.scoreCarry, run.scoreCarry);
    visit(record.specialSpawnCounter, run.specialSpawnCounter);
    visit(record.altToggleCounter, run.altToggleCounter);
    visit(record.featureDistanceA, run.featureDistanceA);
    visit(record.featureDistanceB, run.featureDistanceB);
    visit(record.eventSpan, run.eventSpan);
    visit(record.eventStartMark, run.eventStartMark);
    visit(record.secondStartMark, run.secondStartMark);
    visit(record.eventInterval, run.eventInterval);
    visit(record.runSpeedA, run.runSpeedA);
    visit(record.runSpeedB, run.runSpeedB);
    visit(record.runOver, run.runOver);
    visit(record.finished, run.finished);
    visit(record.resumeCountdown, run.resumeCountdown);
    visit(record.pauseResumeCountdown, run.pauseResumeCountdown);
    visit(record.intro, run.intro);
    visit(record.modeSwitchStepping, run.modeSwitchStepping);
    visit(record.headStartAUsed, run.headStartAUsed);
    visit(record.headStartBUsed, run.headStartBUsed);
    visit(record.paused, run.paused);
    visit(record.holdForTarget, run.holdForTarget);
    visit(record.zoneActive, run.zoneActive);
    visit(record.zoneArmed, run.zoneArmed);
    visit(record.heading, run.heading);
    visit(record.tutorialStep, run.tutorialStep);
    visit(record.reviveCount, run.reviveCount);
    visit(record.lastSectionTheme, run.lastSectionTheme);
    visit(record.altCountdown, run.altCountdown);
    visit(record.savedTheme, run.savedTheme);
    visit(record.modeSwitchFrame, run.modeSwitchFrame);
    visit(record.zoneHits, run.zoneHits);
    visit(record.zoneHitsTotal, run.zoneHitsTotal);
    visit(record.zoneTargetCount, run.zoneTargetCount);
    visit(record.zoneCounterA, run.zoneCounterA);
    visit(record.zoneCounterB, run.zoneCounterB);
    visit(record.zoneCounterC, run.zoneCounterC);
    visit(record.zoneValueA, run.zoneValueA);
    visit(record.zoneValueB, run.zoneValueB);
    visit(record.zoneArmDistance, run.zoneArmDistance);
    visit(record.coinMultiplier, run.coinMultiplier);
    visit(record.magnetDuration, run.magnetDuration);
    visit(record.shieldDuration, run.shieldDuration);
    visit(record.boostDistance, run.boostDistance);
    visit(record.runEndTimer, run.runEndTimer);
    visit(record.autoRestart, run.autoRestart);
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

EntityRecordList* CopyKeys(EntityRecordList* keys)
{
    if (keys == nullptr)
        return nullptr;
    static covane::Class* listClass = covane::ClassFromFullName(EntityRecordList::kScriptTypeName);
    auto* copy = static_cast<EntityRecordList*>(covane::ListNew(listClass));
    for (int32_t i = 0; i < keys->_size; ++i)
    {
        auto* key = *static_cast<EntityRecord**>(covane::ListElementAddress(keys, i));
        EntityRecord* made = key != nullptr ? EntityRecord::New(key->keyTime, key->keyPosition, key->keyEase) : nullptr;
        covane::ListAdd(copy, &made);
    }
    return copy;
}

covane::ListObject* NewList(const char* className)
{
    return covane::ListNew(covane::ClassFromFullName(className));
}

template<class T>
T* ListItem(covane::ListObject* list, int32_t i)
{
    return *static_cast<T**>(covane::ListElementAddress(list, i));
}

int32_t CountOf(covane::ListObject* list)
{
    return list != nullptr ? list->_size : 0;
}

covane::String* NameOf(KemraEngine::Component* component)
{
    return Game::IsLive(component) ? component->get_gameObject()->get_name() : covane::StringNew("");
}

bool NamesMatch(covane::String* stored, covane::String* name)
{
    return stored != nullptr && name != nullptr && covane::StringLength(stored) > 0 && covane::StringEquals(stored, name);
}

SectionSnapshot** NeighbourSlot(SectionSnapshot& record, int32_t side)
{
    switch (side)
    {
    case 1: return &record.neighbourPosZ;
    case 2: return &record.neighbourPosX;
    case 3: return &record.neighbourNegZ;
    case 4: return &record.neighbourNegX;
    default: return nullptr;
    }
}

// Links `section` on `side` to `other` through the section's own fields.
void Link(SectionGenerator* section, int32_t side, SectionGenerator* other)
{
    switch (side)
    {
    case 1: section->neighbourPosZ = other; break;
    case 2: section->neighbourPosX = other; break;
    case 3: section->neighbourNegZ = other; break;
    case 4: section->neighbourNegX = other; break;
    default: break;
    }
}

// A tree of sections is never deeper than the run builds ahead; a deeper
// one is a loop in the links, which the record must not follow for ever.
constexpr int32_t kMaxSectionDepth = 200;

SectionSnapshot* CaptureSection(SectionGenerator* section, int32_t cameFrom, int32_t depth);

constexpr const char* kPooledRecordList = "System.Collections.Generic.List`1<PooledEntitySnapshot>";
constexpr const char* kEntityRecordList = "System.Collections.Generic.List`1<SnapshotTransformState>";

SectionSnapshot* CaptureSection(SectionGenerator* section, int32_t cameFrom, int32_t depth)
{
    auto* record = New<SectionSnapshot>();
    KemraEngine::Transform* transform = TransformOf(section);
    record->name = NameOf(section);
    record->position = transform->get_position();
    record->rotation = transform->get_rotation();
    record->scale = transform->get_localScale();
    SectionFields(*record, *section, kToRecord);
    if (depth < kMaxSectionDepth)
        for (int32_t side = 1; side <= 4; ++side)
            if (SectionGenerator* next = side != cameFrom ? section->GetNeighbour(side) : nullptr; Game::IsLive(next))
                *NeighbourSlot(*record, side) = CaptureSection(next, SectionGenerator::OppositeSide(side), depth + 1);
    record->entities = NewList(kPooledRecordList);
    for (int32_t i = 0; i < section->PickupCount(); ++i)
        if (PooledEntity* pickup = section->PickupAt(i); Game::IsLive(pickup) && pickup->get_gameObject()->get_active())
        {
            PooledEntitySnapshot* made = pickup->CallCreateSnapshot();
            if (made != nullptr)
                covane::ListAdd(record->entities, &made);
        }
    record->hasConnector = Game::IsLive(section->connector.Get());
    if (record->hasConnector)
    {
        KemraEngine::Transform* at = static_cast<KemraEngine::Transform*>(section->connector->get_transform());
        record->connectorPosition = at->get_position();
        record->connectorRotation = at->get_rotation();
    }
    return record;
}

bool AttachFrom(covane::String* sectionName, GameEntity* entity, SectionGenerator* piece, int32_t cameFrom, int32_t depth)
{
    if (!Game::IsLive(piece) || depth > kMaxSectionDepth)
        return false;
    if (NamesMatch(sectionName, NameOf(piece)))
    {
        piece->BindEntity(entity);
        return true;
    }
    for (int32_t side = 1; side <= 4; ++side)
        if (side != cameFrom && AttachFrom(sectionName, entity, piece->GetNeighbour(side), SectionGenerator::OppositeSide(side), depth + 1))
            return true;
    return false;
}

covane::String* LinkedSectionName(GameEntity* entity)
{
    static covane::Class* partsClass = covane::ClassFromFullName(PartsEntity::kScriptTypeName);
    if (!covane::ObjectIsInstanceOf(entity, partsClass))
        return nullptr;
    auto* parts = static_cast<PartsEntity*>(entity);
    return parts->linkedSection ? NameOf(parts->linkedSection.Get()) : nullptr;
}

// The record of one entity of the controller's list: its own when it is a
// parts entity, a plain entity record otherwise.
SnapshotTransformState* CaptureListedEntity(GameEntity* entity)
{
    static covane::Class* partsClass = covane::ClassFromFullName(PartsEntity::kScriptTypeName);
    SnapshotTransformState* record = nullptr;
    if (covane::ObjectIsInstanceOf(entity, partsClass))
        record = static_cast<PartsEntity*>(entity)->CallCreateSnapshot();
    else
    {
        record = New<SnapshotEntityState>();
        record->CaptureEntity(entity);
    }
    if (record != nullptr)
        record->sectionName = LinkedSectionName(entity);
    return record;
}

// A listed entity back from its record: zone targets come from their pool;
// another kind of record has no pool to come from and is left out.
GameEntity* RestoreListedEntity(SnapshotTransformState* record)
{
    static covane::Class* effectRecord = covane::ClassFromFullName(EffectEntity::SavedState::kScriptTypeName);
    if (record == nullptr || !covane::ObjectIsInstanceOf(record, effectRecord))
        return nullptr;
    return static_cast<EffectEntity::SavedState*>(record)->Restore();
}
// A run never holds more sections than this; a file with more is no run's.
constexpr int32_t kMaxSections = 4096;

// Whether every section record names a kind, theme and side the generator
// knows and every pickup record a kind it spawns, counting the sections.
bool SectionsInRange(const SectionSnapshot* record, int32_t& count)
{
    if (record == nullptr)
        return true;
    if (++count > kMaxSections || record->kind < 0 || record->kind >= SectionGenerator::kKindCount ||
        record->theme < kThemeNone || record->theme > kThemeT6 || record->entrySide < 0 || record->entrySide > 4)
        return false;
    for (int32_t i = 0; i < CountOf(record->entities); ++i)
    {
        const auto* saved = ListItem<PooledEntitySnapshot>(record->entities, i);
        if (saved != nullptr && (saved->pickupKind < 0 || saved->pickupKind > 10))
            return false;
    }
    return SectionsInRange(record->neighbourPosZ, count) && SectionsInRange(record->neighbourPosX, count) &&
           SectionsInRange(record->neighbourNegZ, count) && SectionsInRange(record->neighbourNegX, count);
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

void SnapshotTransformState::CaptureEntity(GameEntity* from)
{
    Capture(from);
    Motion(*this, *from, kToRecord);
    pathKeys = CopyKeys(from->pathKeys);
}

void SnapshotTransformState::ApplyEntity(GameEntity* to)
{
    Apply(to);
    Motion(*this, *to, kToLive);
    to->pathKeys = CopyKeys(pathKeys);
}

void PlayerSnapshot::CaptureFrom(PlayerCharacter* player)
{
    if (!Game::IsLive(player))
        Game::RaiseNullReference();
    CaptureEntity(player);
    PlayerStatistics(*this, *player, kToRecord);
    active = player->get_enabled() && !player->isDown;
}

void PlayerSnapshot::RestoreInto(PlayerCharacter* player)
{
    if (!Game::IsLive(player))
        Game::RaiseNullReference();
    ApplyEntity(player);
    PlayerStatistics(*this, *player, kToLive);
    player->LoadUpgrades();
    player->StopAnimation();
    if (active)
    {
        player->PlayAnimation(covane::StringNew(PlayerCharacter::kRunClip), false);
        player->ResumeAnimations();
    }
}

void CameraSnapshot::CaptureFrom(RunCamera* camera)
{
    if (!Game::IsLive(camera))
        Game::RaiseNullReference();
    CaptureEntity(camera);
    if (camera->target)
    {
        target = New<SnapshotTransformState>();
        target->CaptureEntity(camera->target.Get());
    }
}

void CameraSnapshot::RestoreInto(RunCamera* camera)
{
    if (!Game::IsLive(camera))
        Game::RaiseNullReference();
    ApplyEntity(camera);
    if (target != nullptr && camera->target && camera->target.Get() != PlayerCharacter::Instance)
        target->ApplyEntity(camera->target.Get());
}

SectionSnapshot* SectionSnapshot::Create(SectionGenerator* section, int32_t cameFrom)
{
    if (!Game::IsLive(section))
        Game::RaiseNullReference();
    return CaptureSection(section, cameFrom, 0);
}

SectionSnapshot* SectionSnapshot::GetNeighbour(int32_t side)
{
    SectionSnapshot** slot = NeighbourSlot(*this, side);
    return slot != nullptr ? *slot : nullptr;
}

SectionGenerator* SectionSnapshot::Rebuild(SectionSnapshot* record, RunControllerSnapshot* run, int32_t cameFrom,
    SectionGenerator* parent)
{
    SectionGenerator* section = SectionGenerator::CreateSectionComponent(record->kind, record->theme);
    if (section == nullptr)
        return nullptr;
    KemraEngine::Transform* transform = TransformOf(section);
    transform->set_position(record->position);
    transform->set_rotation(record->rotation);
    transform->set_localScale(record->scale);
    SectionFields(*record, *section, kToLive);
    section->get_gameObject()->set_name(record->name != nullptr ? record->name : covane::StringNew(""));
    // Sections built after the restore are named on from the highest serial,
    // never again with a restored section's name.
    SectionGenerator::sectionSerial = std::max(SectionGenerator::sectionSerial, record->serial);
    section->UpdateFootprint();
    if (Game::IsLive(parent))
    {
        Link(section, cameFrom, parent);
        Link(parent, SectionGenerator::OppositeSide(cameFrom), section);
        section->parent = parent;
    }
    for (int32_t side = 1; side <= 4; ++side)
        if (SectionSnapshot* next = side != cameFrom ? record->GetNeighbour(side) : nullptr; next != nullptr)
            Rebuild(next, run, SectionGenerator::OppositeSide(side), section);
    // The content piece first: the pickups sit on it.
    if (record->prepared)
        section->LoadContent();
    for (int32_t i = 0; i < CountOf(record->entities); ++i)
    {
        auto* saved = ListItem<PooledEntitySnapshot>(record->entities, i);
        PooledEntity* pickup = saved != nullptr ? saved->Restore() : nullptr;
        if (pickup == nullptr)
            continue;
        section->AddPickup(pickup);
        saved->Apply(pickup);
    }
    if (record->hasConnector)
        if (KemraEngine::GameObject* made = SectionGenerator::SpawnConnector(section); Game::IsLive(made))
        {
            auto* at = static_cast<KemraEngine::Transform*>(made->get_transform());
            at->set_position(record->connectorPosition);
            at->set_rotation(record->connectorRotation);
            section->connector = made;
        }
    if (run != nullptr && Game::IsLive(RunController::Instance))
        run->RelinkPiece(RunController::Instance, section);
    return section;
}

void RunControllerSnapshot::CaptureFrom(RunController* run)
{
    if (!Game::IsLive(run))
        Game::RaiseNullReference();
    SectionGenerator* start = run->currentSection ? run->currentSection.Get() : run->rootSection.Get();
    sections = Game::IsLive(start) ? SectionSnapshot::Create(start, 0) : nullptr;
    lastTurnName = NameOf(run->lastTurnSection.Get());
    previousName = NameOf(run->previousSection.Get());
    currentName = NameOf(run->currentSection.Get());
    RunValues(*this, *run, kToRecord);
    touchTargetMode = run->IsTouchTargetMode();
    fogDensity = KemraEngine::RenderSettings::get_fogDensity();
    fogStartDistance = KemraEngine::RenderSettings::get_fogStartDistance();
    fogEndDistance = KemraEngine::RenderSettings::get_fogEndDistance();
    fogColor = KemraEngine::RenderSettings::get_fogColor();
    entities = NewList(kEntityRecordList);
    for (int32_t i = 0; i < CountOf(run->targets); ++i)
        if (GameEntity* entity = ListItem<GameEntity>(run->targets, i); Game::IsLive(entity))
            if (SnapshotTransformState* made = CaptureListedEntity(entity); made != nullptr)
                covane::ListAdd(entities, &made);
}

void RunControllerSnapshot::RestoreInto(RunController* run)
{
    if (!Game::IsLive(run))
        Game::RaiseNullReference();
    // The world goes first; the piece last turned at is never relinked (the
    // player turns there again).
    run->DestroySectionTree();
    if (run->targets != nullptr)
        covane::ListClear(run->targets);
    lastTurnName = nullptr;
    run->lastTurnSection = nullptr;
    run->previousSection = nullptr;
    run->currentSection = nullptr;
    SectionGenerator* root = sections != nullptr ? SectionSnapshot::Rebuild(sections, this, 0, nullptr) : nullptr;
    run->rootSection = root;
    run->SetCurrentSection(root);
    run->lastSection = root;
    // Through the setter, so that its indicator follows; the values copied
    // after it stand.
    run->SetInZone(touchTargetMode);
    RunValues(*this, *run, kToLive);
    KemraEngine::RenderSettings::set_fogDensity(fogDensity);
    KemraEngine::RenderSettings::set_fogStartDistance(fogStartDistance);
    KemraEngine::RenderSettings::set_fogEndDistance(fogEndDistance);
    KemraEngine::RenderSettings::set_fogColor(fogColor);
    // The fog step fades toward its targets: the restored fog is where it stays.
    run->fogTargetDensity = fogDensity;
    run->fogTargetStart = fogStartDistance;
    run->fogTargetEnd = fogEndDistance;
    run->fogTargetColor = fogColor;
    for (int32_t i = 0; i < CountOf(entities); ++i)
    {
        auto* saved = ListItem<SnapshotTransformState>(entities, i);
        GameEntity* entity = RestoreListedEntity(saved);
        if (entity == nullptr)
            continue;
        if (run->targets != nullptr)
            covane::ListAdd(run->targets, &entity);
        if (saved->sectionName != nullptr)
            AttachEntity(saved->sectionName, entity, root);
    }
    run->BuildChasers();
}

void RunControllerSnapshot::RelinkPiece(RunController* run, SectionGenerator* section)
{
    covane::String* name = NameOf(section);
    if (NamesMatch(lastTurnName, name))
        run->lastTurnSection = section;
    if (NamesMatch(previousName, name))
        run->previousSection = section;
    if (NamesMatch(currentName, name))
        run->SetCurrentSection(section);
}

bool RunControllerSnapshot::AttachEntity(covane::String* sectionName, GameEntity* entity, SectionGenerator* start)
{
    return Game::IsLive(entity) && AttachFrom(sectionName, entity, start, 0, 0);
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
    made->camera->CaptureFrom(RunCamera::Instance);
    // The HUD's record takes the live HUD's state as it is made.
    made->hud = Game::IsLive(HudScreen::Instance) ? HudScreen::Instance->CreateSavedState() : nullptr;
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
    controller->SnapshotStep();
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
    RunController* controller = RunController::Instance;
    if (Game::IsLive(AmbientSpawner::Instance))
        AmbientSpawner::Instance->Refresh(controller->rootSection.Get(), true);
    controller->CompleteSnapshotResume();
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
    int32_t sections = 0;
    if (!SectionsInRange(snapshot->run->sections, sections))
        return Refuse("a section or pickup record is out of range");
    if (!Game::IsLive(RunController::Instance) || !Game::IsLive(PlayerCharacter::Instance) ||
        !Game::IsLive(RunCamera::Instance))
        return Refuse("the run controller, the player or the run camera is missing");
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
    player->RestoreInto(PlayerCharacter::Instance);
    camera->RestoreInto(RunCamera::Instance);
    // Showing the HUD resets it: shown first, it then takes the saved state.
    if (Game::IsLive(HudScreen::Instance))
    {
        HudScreen::Instance->CallShow();
        if (hud != nullptr)
            hud->Restore();
    }
}

void RunSnapshot::RecordSections(SectionGenerator* root, bool intro)
{
    recordedRoot = Game::IsLive(root) ? root->get_gameObject()->get_name() : nullptr;
    recordedIntro = intro;
}

void RunSnapshot::ClearSectionRecord()
{
    recordedRoot = nullptr;
    recordedIntro = false;
    routineEnded = false;
    timeBudget = 0.25f;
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
    COVANE_FIELD(SnapshotTransformState, pendingChangeFlag, kFieldPublic),
    COVANE_FIELD(SnapshotTransformState, pendingVelocityChange, kFieldPublic),
    COVANE_FIELD(SnapshotTransformState, velocity, kFieldPublic),
    COVANE_FIELD(SnapshotTransformState, spinAxis, kFieldPublic),
    COVANE_FIELD(SnapshotTransformState, spinRate, kFieldPublic),
    COVANE_FIELD(SnapshotTransformState, limitsEnabled, kFieldPublic),
    COVANE_FIELD(SnapshotTransformState, maxSpeed, kFieldPublic),
    COVANE_FIELD(SnapshotTransformState, maxSpeedX, kFieldPublic),
    COVANE_FIELD(SnapshotTransformState, maxSpeedY, kFieldPublic),
    COVANE_FIELD(SnapshotTransformState, maxSpeedZ, kFieldPublic),
    COVANE_FIELD(SnapshotTransformState, pathActive, kFieldPublic),
    COVANE_FIELD(SnapshotTransformState, pathTime, kFieldPublic),
    COVANE_FIELD(SnapshotTransformState, pathKeys, kFieldPublic),
    COVANE_FIELD(SnapshotTransformState, sectionName, kFieldPublic),
};
KEMRA_GAME_CLASS(SnapshotTransformStateClass, WithFields(Game::DeclareGameClass("SnapshotTransformState", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(SnapshotTransformState)), kPoseFields))
KEMRA_GAME_CLASS(SnapshotEntityStateClass, Game::DeclareGameClass("SnapshotEntityState", "SnapshotTransformState",
    kTypePublic | kTypeSerializable, sizeof(SnapshotEntityState)))
constexpr FieldDef kSectionFields[] = {
    COVANE_FIELD(SectionSnapshot, name, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, position, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, rotation, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, scale, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, kind, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, theme, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, featureType, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, contentName, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, zoneSection, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, prepared, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, entrySide, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, hasFeature, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, hasCoins, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, hasPickup, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, pickupKind, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, pickupSkipped, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, announcePending, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, tutorialCheckpoint, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, routineBuilt, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, placementA, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, placementB, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, placementC, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, transitionHeight, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, serial, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, sincePickup, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, sinceTurn, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, sinceFeature, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, featureStreak, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, sinceCoins, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, coinStreak, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, neighbourPosZ, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, neighbourPosX, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, neighbourNegZ, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, neighbourNegX, kFieldPublic),
    COVANE_FIELD_TYPED(SectionSnapshot, entities, kPooledRecordList, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, hasConnector, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, connectorPosition, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, connectorRotation, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, gizmoHighlight, kFieldPublic),
    COVANE_FIELD(SectionSnapshot, tutorialHold, kFieldPublic),
};
constexpr MethodDef kSectionMethods[] = {
    COVANE_METHOD(SectionSnapshot, Create, kMethodPublic | kMethodStatic),
    COVANE_METHOD(SectionSnapshot, Rebuild, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(SectionSnapshotClass, With(Game::DeclareGameClass("SectionSnapshot", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(SectionSnapshot)), kSectionFields, kSectionMethods))

#define PLAYER_FIELD(name) COVANE_FIELD(PlayerSnapshot, name, kFieldPublic),
constexpr FieldDef kPlayerFields[] = {
    PLAYER_FIELD(score) PLAYER_FIELD(scoreMultiplier) PLAYER_FIELD(earnedScore) PLAYER_FIELD(coinsCollected)
    PLAYER_FIELD(coinsHeld) PLAYER_FIELD(chargeTokens) PLAYER_FIELD(modeSwitches) PLAYER_FIELD(zoneTargetHits)
    PLAYER_FIELD(specialMoves) PLAYER_FIELD(throws) PLAYER_FIELD(eventTokens) PLAYER_FIELD(plainPoints)
    PLAYER_FIELD(headingQuadrant) PLAYER_FIELD(previousPosition) PLAYER_FIELD(speedFactor)
    PLAYER_FIELD(speedFactorFrom) PLAYER_FIELD(speedFactorTo) PLAYER_FIELD(snapshotValueA)
    PLAYER_FIELD(snapshotValueB) PLAYER_FIELD(lateralTargetSpeed) PLAYER_FIELD(groundHeight) PLAYER_FIELD(grounded)
    PLAYER_FIELD(sidewaysSpeed) PLAYER_FIELD(meterStreak) PLAYER_FIELD(meterFill) PLAYER_FIELD(charges)
    PLAYER_FIELD(heldChargeTokens) PLAYER_FIELD(magnetActive) PLAYER_FIELD(magnetTime) PLAYER_FIELD(shieldActive)
    PLAYER_FIELD(shieldTime) PLAYER_FIELD(powerupActive) PLAYER_FIELD(powerupBoosted) PLAYER_FIELD(powerupRemaining)
    PLAYER_FIELD(powerupSpeed) PLAYER_FIELD(powerupTail) PLAYER_FIELD(itemActive) PLAYER_FIELD(itemTime)
    PLAYER_FIELD(isDown) PLAYER_FIELD(stopped) PLAYER_FIELD(active)
};
#undef PLAYER_FIELD
KEMRA_GAME_CLASS(PlayerSnapshotClass, WithFields(Game::DeclareGameClass("PlayerSnapshot", "SnapshotTransformState",
    kTypePublic | kTypeSerializable, sizeof(PlayerSnapshot)), kPlayerFields))
constexpr FieldDef kCameraFields[] = {
    COVANE_FIELD(CameraSnapshot, target, kFieldPublic),
};
KEMRA_GAME_CLASS(CameraSnapshotClass, WithFields(Game::DeclareGameClass("CameraSnapshot", "SnapshotTransformState",
    kTypePublic | kTypeSerializable, sizeof(CameraSnapshot)), kCameraFields))

#define RUN_FIELD(name) COVANE_FIELD(RunControllerSnapshot, name, kFieldPublic),
constexpr FieldDef kRunFields[] = {
    RUN_FIELD(sections) RUN_FIELD(lastTurnName) RUN_FIELD(previousName) RUN_FIELD(currentName)
    RUN_FIELD(distance) RUN_FIELD(distanceMark) RUN_FIELD(runTime) RUN_FIELD(runTimerB) RUN_FIELD(runTimerC)
    RUN_FIELD(resumeTimer) RUN_FIELD(pauseResumeTime) RUN_FIELD(currentSpeed) RUN_FIELD(distanceDelta)
    RUN_FIELD(scoreCarry) RUN_FIELD(specialSpawnCounter) RUN_FIELD(altToggleCounter) RUN_FIELD(featureDistanceA)
    RUN_FIELD(featureDistanceB) RUN_FIELD(eventSpan) RUN_FIELD(eventStartMark) RUN_FIELD(secondStartMark)
    RUN_FIELD(eventInterval) RUN_FIELD(runSpeedA) RUN_FIELD(runSpeedB) RUN_FIELD(running) RUN_FIELD(runOver)
    RUN_FIELD(finished) RUN_FIELD(resumeCountdown) RUN_FIELD(pauseResumeCountdown) RUN_FIELD(intro)
    RUN_FIELD(tutorial) RUN_FIELD(altMode) RUN_FIELD(modeSwitchStepping) RUN_FIELD(headStartAUsed)
    RUN_FIELD(headStartBUsed) RUN_FIELD(paused) RUN_FIELD(holdForTarget) RUN_FIELD(touchTargetMode)
    RUN_FIELD(zoneActive) RUN_FIELD(zoneArmed) RUN_FIELD(heading) RUN_FIELD(tutorialStep) RUN_FIELD(reviveCount)
    RUN_FIELD(lastSectionTheme) RUN_FIELD(altCountdown) RUN_FIELD(savedTheme) RUN_FIELD(modeSwitchFrame)
    RUN_FIELD(zoneHits) RUN_FIELD(zoneHitsTotal) RUN_FIELD(zoneTargetCount) RUN_FIELD(zoneCounterA)
    RUN_FIELD(zoneCounterB) RUN_FIELD(zoneCounterC) RUN_FIELD(zoneValueA) RUN_FIELD(zoneValueB)
    RUN_FIELD(zoneArmDistance) RUN_FIELD(coinMultiplier) RUN_FIELD(magnetDuration) RUN_FIELD(shieldDuration)
    RUN_FIELD(boostDistance) RUN_FIELD(fogDensity) RUN_FIELD(fogStartDistance) RUN_FIELD(fogEndDistance)
    RUN_FIELD(fogColor)
    COVANE_FIELD_TYPED(RunControllerSnapshot, entities, kEntityRecordList, kFieldPublic),
    RUN_FIELD(runEndTimer) RUN_FIELD(autoRestart)
};
#undef RUN_FIELD
constexpr MethodDef kRunMethods[] = {
    COVANE_METHOD(RunControllerSnapshot, AttachEntity, kMethodPublic | kMethodStatic),
    COVANE_METHOD(RunControllerSnapshot, RelinkPiece, kMethodPublic),
};
KEMRA_GAME_CLASS(RunControllerSnapshotClass, With(Game::DeclareGameClass("RunControllerSnapshot", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(RunControllerSnapshot)), kRunFields, kRunMethods))

constexpr FieldDef kSnapshotFields[] = {
    COVANE_FIELD(RunSnapshot, formatVersion, kFieldPublic),
    COVANE_FIELD(RunSnapshot, environment, kFieldPublic),
    COVANE_FIELD(RunSnapshot, run, kFieldPublic),
    COVANE_FIELD(RunSnapshot, player, kFieldPublic),
    COVANE_FIELD(RunSnapshot, camera, kFieldPublic),
    COVANE_FIELD(RunSnapshot, hud, kFieldPublic),
    COVANE_STATIC_FIELD(RunSnapshot, seed, kFieldPublic),
    COVANE_STATIC_FIELD(RunSnapshot, timeBudget, kFieldPublic),
    COVANE_STATIC_FIELD(RunSnapshot, recordedRoot, kFieldPublic),
    COVANE_STATIC_FIELD(RunSnapshot, recordedIntro, kFieldPublic),
    COVANE_STATIC_FIELD(RunSnapshot, routineEnded, kFieldPublic),
};
constexpr MethodDef kSnapshotMethods[] = {
    COVANE_METHOD(RunSnapshot, Save, kMethodPublic | kMethodStatic),
    COVANE_METHOD(RunSnapshot, Load, kMethodPublic | kMethodStatic),
    COVANE_METHOD(RunSnapshot, Exists, kMethodPublic | kMethodStatic),
    COVANE_METHOD(RunSnapshot, Delete, kMethodPublic | kMethodStatic),
    COVANE_METHOD(RunSnapshot, GetPath, kMethodPublic | kMethodStatic),
    COVANE_METHOD(RunSnapshot, RestoreAll, kMethodPublic),
    COVANE_METHOD(RunSnapshot, RecordSections, kMethodPublic | kMethodStatic),
    COVANE_METHOD(RunSnapshot, ClearSectionRecord, kMethodPublic | kMethodStatic),
    COVANE_METHOD(RunSnapshot, EndOfRoutine, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(RunSnapshotClass, With(Game::DeclareGameClass("RunSnapshot", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(RunSnapshot)), kSnapshotFields, kSnapshotMethods))
}

// The run controller's environment: the fog and far plane faded between
// presets, the quality level chosen for the device and the camera effect
// it allows.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Game/Gameplay/DeviceQualityPreset.h"
#include "Game/Gameplay/EnvironmentTextureTable.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/PartsEntity.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/PooledEntity.h"
#include "Game/Gameplay/PreloadMarker.h"
#include "Game/Gameplay/PreloadTable.h"
#include "Game/Gameplay/PrefabCache.h"
#include "Game/Gameplay/RunCamera.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/Gameplay/SharedMaterialSwapper.h"
#include "Game/Gameplay/WorldBehaviours.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/Resources.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/core/TextAsset.h"
#include "ScriptAPI/rendering/Camera.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

namespace
{
// A preset is eight floats in a row in the flat fogPresets array: far plane, density, start, end,
// then red, green, blue and alpha. Preset 2 therefore begins at float 16.
constexpr size_t kPresetFloats = 8;
// The engine's built-in quality levels and one above them: the first three
// keep the camera effect for the alternative mode, the last four turn it off.
constexpr const char* kQualityLevelNames[] = {
    "Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic", "Ultra"};
// An index into the list above. Indexes 0 to 2 get rule 0 and 3 to 6 get rule 1, so a name
// inserted ahead of "Good" moves the split unless this number moves with it.
constexpr int32_t kFirstLevelWithoutEffect = 3;
// The two material values each material kind's record keeps.
constexpr const char* kMaterialValueA = "_FogScale";
constexpr const char* kMaterialValueB = "_Cutoff";
// The texture the mode switch changes on the world's materials, and the
// kind the ground under the camera takes.
constexpr const char* kMaterialTexture = "_MainTex";
// Only the ground renderer asks for this kind by number; the world's materials take theirs from
// the kind stored in their record.
constexpr int32_t kGroundTextureKind = 7;
// The two log formats are read only in builds without NDEBUG, and the attribute keeps other builds
// from warning about them.
[[maybe_unused]] constexpr const char* kQualityLevelsFormat = "Quality levels: %zu";
[[maybe_unused]] constexpr const char* kQualityLevelFormat = "Quality level: %s";
constexpr const char* kPreloadObjectName = "Preloaded";
constexpr const char* kPreloadingText = "Preloading pooled prefabs";
constexpr const char* kReleasingText = "Releasing preloaded prefabs";
// The preload object sits out of sight below the track, its pickups lower.
constexpr float kPreloadObjectHeight = -15.0f;
constexpr float kPreloadPickupHeight = -55.0f;
// Beyond the table, the prefabs a run takes the most of, by pool: the
// pickups and the zone targets (the pooled entities), the sections, and the
// two rarer pickups. A kind names a pickup by its kind.
struct FixedPreload
{
    // The name PrefabCache looks the pool up by; an entry whose pool is not found is skipped.
    const char* pool;
    // Decides where the prefab path comes from. Any value but 0 is turned into a path by
    // PooledEntity::PrefabPath and leaves prefab null; 0 means that prefab holds the path itself,
    // so it must not be null then.
    int32_t kind;
    const char* prefab;
    int32_t count;
};
constexpr FixedPreload kFixedPreloads[] = {
    {PrefabLoader::kPooledEntityPool, 1, nullptr, 116},
    {PrefabLoader::kPooledEntityPool, 2, nullptr, 50},
    {PrefabLoader::kPooledEntityPool, 3, nullptr, 40},
    {PrefabLoader::kPooledEntityPool, 4, nullptr, 10},
    {PrefabLoader::kPooledEntityPool, 5, nullptr, 10},
    {PrefabLoader::kPooledEntityPool, 6, nullptr, 10},
    {PrefabLoader::kPooledEntityPool, 7, nullptr, 10},
    {PrefabLoader::kPooledEntityPool, 0, EffectEntity::kPrefabPath, 20},
    {SectionGenerator::kSectionPoolName, 0, SectionGenerator::kSectionPrefabPath, 50},
    {PrefabLoader::kPooledEntityPool, 8, nullptr, 10},
    {PrefabLoader::kPooledEntityPool, 9, nullptr, 10},
};
// The further camera component the build turns off.
constexpr const char* kDisabledCameraComponent = "ColorBoostQuad";

// One value's step toward its target at `rate` per second, never past it.
float Approach(float current, float target, float rate, float delta)
{
    // The sign turns a falling value into a rising one, so a single min caps both directions. From
    // 10 toward 4 at -3 per second, one second gives -min(-4, -7) = 7, and three seconds give
    // -min(-4, -1) = 4, not 1. Once at the target, further steps return the target again.
    const float s = rate >= 0.0f ? 1.0f : -1.0f;
    return s * std::min(s * target, s * (current + rate * delta));
}

// The far plane has to change on all of these together, not just on the one GetCamera returns, or
// cameras drawing the same scene would cut it off at different distances.
covane::Array* CamerasOf(RunCamera* camera)
{
    return camera->GetComponentsInChildren<KemraEngine::Camera>(true);
}
}

void RunController::ApplyFogPreset(int32_t preset, bool immediate, float duration)
{
    // Integer division drops an incomplete preset at the end, so 20 floats count as two presets. A
    // null array counts as none, which makes every index out of range.
    const size_t presets = fogPresets != nullptr ? covane::ArrayLength(fogPresets) / kPresetFloats : 0;
    // The negative test comes first because the cast would turn -1 into a huge index. An ignored
    // preset leaves the targets and fogApplied as they were, so a fade already under way
    // continues.
    if (preset < 0 || static_cast<size_t>(preset) >= presets)
        return;
    const float* v = reinterpret_cast<const float*>(covane::ArrayElements(fogPresets)) + preset * kPresetFloats;
    ApplyFog(v[0], v[1], v[2], v[3], KemraEngine::Color{v[4], v[5], v[6], v[7]}, duration, immediate);
}

void RunController::ApplyFog(float farPlane, float density, float start, float end, KemraEngine::Color colour,
    float duration, bool immediate)
{
    // The targets are stored before the step at the end of this method, which reads them from the
    // fields and not from the arguments.
    fogTargetFar = farPlane;
    fogTargetDensity = density;
    fogTargetStart = start;
    fogTargetEnd = end;
    fogTargetColor = colour;
    // From here on StepEnvironment may overwrite the scene's own fog; until the first call it
    // leaves that alone.
    fogApplied = true;
    // A zero duration would divide by zero below. The rates computed with 1 are not used by this
    // call's step, since the same zero makes it immediate.
    const float d = duration == 0.0f ? 1.0f : duration;
    // A fade cannot start without a camera, because the far plane's rate is measured from its
    // present value. StepEnvironment is more lenient and just returns.
    KemraEngine::Camera* camera = runCamera ? runCamera->GetCamera() : nullptr;
    if (camera == nullptr)
        Game::RaiseNullReference();
    const KemraEngine::Color current = KemraEngine::RenderSettings::get_fogColor();
    // Rates are signed units per second, fixed once from the values in force now, so the fade is
    // linear. A far plane going from 200 to 500 in 2 seconds gets 150; going back it gets -150,
    // and the sign tells Approach which side to stop on.
    fogRateFar = (farPlane - camera->get_farClipPlane()) / d;
    fogRateDensity = (density - KemraEngine::RenderSettings::get_fogDensity()) / d;
    fogRateStart = (start - KemraEngine::RenderSettings::get_fogStartDistance()) / d;
    fogRateEnd = (end - KemraEngine::RenderSettings::get_fogEndDistance()) / d;
    // Alpha gets no rate, since StepEnvironment writes it as 1 whatever the preset holds.
    fogRateR = (colour.r - current.r) / d;
    fogRateG = (colour.g - current.g) / d;
    fogRateB = (colour.b - current.b) / d;
    // An immediate call lands on the targets here. Otherwise this takes the first step of the
    // fade, and later calls of StepEnvironment carry it on.
    StepEnvironment(immediate || duration == 0.0f);
}

void RunController::StepEnvironment(bool immediate)
{
    // A scene without fog presets keeps its own fog and far plane.
    if (!fogApplied || !runCamera)
        return;
    KemraEngine::Camera* camera = runCamera->GetCamera();
    if (camera == nullptr)
        return;
    // The targets are the values to write unless the block below replaces them with partial steps,
    // so the immediate case needs no code of its own.
    float farPlane = fogTargetFar;
    float density = fogTargetDensity;
    float start = fogTargetStart;
    float end = fogTargetEnd;
    KemraEngine::Color colour{fogTargetColor.r, fogTargetColor.g, fogTargetColor.b, 1.0f};
    if (!immediate)
    {
        // Before a run has begun the fade stands still, so its start is not used up unseen. A run
        // that has stopped with time on its clock still lets it finish.
        if (!running && runTime <= 0.0f)
            return;
        const float delta = FrameTime::Delta(true);
        // No progress is kept in the controller: each step reads the present values back from the
        // camera and the render settings and moves them on. Anything else that writes them during
        // a fade shifts where the next step starts.
        const KemraEngine::Color current = KemraEngine::RenderSettings::get_fogColor();
        farPlane = Approach(camera->get_farClipPlane(), fogTargetFar, fogRateFar, delta);
        density = Approach(KemraEngine::RenderSettings::get_fogDensity(), fogTargetDensity, fogRateDensity, delta);
        start = Approach(KemraEngine::RenderSettings::get_fogStartDistance(), fogTargetStart, fogRateStart, delta);
        end = Approach(KemraEngine::RenderSettings::get_fogEndDistance(), fogTargetEnd, fogRateEnd, delta);
        colour.r = Approach(current.r, fogTargetColor.r, fogRateR, delta);
        colour.g = Approach(current.g, fogTargetColor.g, fogRateG, delta);
        colour.b = Approach(current.b, fogTargetColor.b, fogRateB, delta);
    }
    // The list is fetched on each step, so a camera added under the run camera takes the current
    // far plane at the next one.
    covane::Array* cameras = CamerasOf(runCamera.Get());
    for (size_t i = 0; cameras != nullptr && i < covane::ArrayLength(cameras); ++i)
        if (auto* each = static_cast<KemraEngine::Camera*>(covane::ArrayGetObject(cameras, i)))
            each->set_farClipPlane(farPlane);
    KemraEngine::RenderSettings::set_fogDensity(density);
    KemraEngine::RenderSettings::set_fogStartDistance(start);
    KemraEngine::RenderSettings::set_fogEndDistance(end);
    // The background takes the fog's colour in the same step, so that fully fogged geometry and
    // the empty space behind it show no edge between them.
    camera->set_backgroundColor(colour);
    KemraEngine::RenderSettings::set_fogColor(colour);
}

void RunController::ApplyCameraEffectRule()
{
    // The rule is looked up by the level's name and not by its number, so a project that leaves
    // out or reorders levels still gets the right one.
    covane::Array* names = KemraEngine::QualitySettings::get_names();
    const int32_t level = KemraEngine::QualitySettings::GetQualityLevel();
    if (names == nullptr || level < 0 || static_cast<size_t>(level) >= covane::ArrayLength(names))
        return;
    auto* name = static_cast<covane::String*>(covane::ArrayGetObject(names, level));
    if (name == nullptr)
        return;
    // Built on the first call and kept in the field, so later calls only look a name up.
    if (qualityEffectTable == nullptr)
    {
        qualityEffectTable = static_cast<covane::DictionaryObject*>(covane::NewObject(
            covane::ClassFromFullName("System.Collections.Generic.Dictionary`2<System.String,System.Int32>")));
        for (int32_t i = 0; i < static_cast<int32_t>(std::size(kQualityLevelNames)); ++i)
        {
            covane::String* key = covane::StringNew(kQualityLevelNames[i]);
            // Rule 0 lets the effect follow the mode, and rule 1 keeps it off in both modes.
            const int32_t rule = i < kFirstLevelWithoutEffect ? 0 : 1;
            covane::DictionaryAdd(qualityEffectTable, &key, &rule);
        }
    }
    // The find gives a slot in the dictionary's value storage, negative when the name is absent. A
    // level with a name outside the table leaves the effect as it is.
    const int32_t index = covane::DictionaryFind(qualityEffectTable, &name);
    if (index < 0 || !cameraEffect)
        return;
    const int32_t rule = reinterpret_cast<int32_t*>(covane::ArrayElements(qualityEffectTable->_values))[index];
    // On "Simple" the effect is on in the alternative mode and off in the normal one; on "Good" it
    // is off in both. The result depends on altMode, so this has to run again after each change of
    // mode or level.
    cameraEffect->set_enabled(rule == 0 && altMode);
}

void RunController::DisableCameraComponent()
{
    // The camera is required here but the component is not: a camera without it has nothing to
    // turn off.
    KemraEngine::Camera* camera = runCamera ? runCamera->GetCamera() : nullptr;
    if (camera == nullptr)
        Game::RaiseNullReference();
    auto* component =
        static_cast<KemraEngine::Behaviour*>(camera->GetComponent(covane::StringNew(kDisabledCameraComponent)));
    if (component != nullptr)
        component->set_enabled(false);
}

void RunController::ApplyQualityLevel()
{
    // A scene without the device's quality preset runs at the project's level.
    if (!qualitySettingsHolder)
        return;
#ifndef NDEBUG
    // The debug blocks log the number of levels before the change and the name of the level in
    // force after it. The name is read back from the engine, so the log shows what was really set.
    covane::Array* names = KemraEngine::QualitySettings::get_names();
    char line[64];
    std::snprintf(line, sizeof line, kQualityLevelsFormat, names != nullptr ? covane::ArrayLength(names) : size_t{0});
    Game::LogDebug(line);
#endif
    // The level has to be set before PreloadPrefabs and ApplyCameraEffectRule run, because both
    // read the current level from the engine.
    KemraEngine::QualitySettings::SetQualityLevel(DeviceQualityPreset::GetQualityLevelForDevice(), true);
#ifndef NDEBUG
    names = KemraEngine::QualitySettings::get_names();
    const int32_t level = KemraEngine::QualitySettings::GetQualityLevel();
    if (names != nullptr && level >= 0 && static_cast<size_t>(level) < covane::ArrayLength(names))
    {
        std::snprintf(line, sizeof line, kQualityLevelFormat,
            covane::StringToUTF8(static_cast<covane::String*>(covane::ArrayGetObject(names, level))).c_str());
        Game::LogDebug(line);
    }
#endif
}

void RunController::BuildMaterialRecords()
{
    // Clearing first lets this run again without the records piling up. Their order is their
    // meaning: record i belongs to entry i of the swapper's copies.
    covane::ListClear(materialRecords);
    SharedMaterialSwapper* swapper = Game::IsLive(SharedMaterialSwapper::Instance) ? SharedMaterialSwapper::Instance : nullptr;
    static covane::Class* recordClass = covane::ClassFromFullName(MaterialKindRecord::kScriptTypeName);
    covane::String* nameA = covane::StringNew(kMaterialValueA);
    covane::String* nameB = covane::StringNew(kMaterialValueB);
    for (int32_t i = 0; i < kMaterialKindCount; ++i)
    {
        // The values are read from the source, while ApplyEnvironmentTextures writes to the
        // swapper's copies. That is how the normal mode's values can be put back after the
        // alternative mode has replaced them.
        KemraEngine::Material* material = swapper != nullptr ? swapper->GetSource(i) : nullptr;
        // A record is made even when the material is missing, because skipping one would shift all
        // later records against the copies they are matched with.
        auto* record = static_cast<MaterialKindRecord*>(covane::NewObject(recordClass));
        if (Game::IsLive(material))
        {
            if (material->HasProperty(nameA))
                record->valueA = material->GetFloat(nameA);
            if (material->HasProperty(nameB))
                record->valueB = material->GetFloat(nameB);
        }
        // Maps the swapper's index to the kind the texture table is asked for: 0, 1 and 2 give 2,
        // 1 and 3, then 3 to 6 share 4, 7 gives 5 and 8 gives 6. Index 5, for example, takes
        // texture kind 4. Anything above 8 gets 0.
        record->kind = i == 0 ? 2 : i == 1 ? 1 : i == 2 ? 3 : i <= 6 ? 4 : i == 7 ? 5 : i == 8 ? 6 : 0;
        covane::ListAdd(materialRecords, &record);
    }
}

void RunController::ApplyEnvironmentTextures()
{
    // Everything below reads altMode, so the caller must flip it before calling this.
    const int32_t mode = altMode ? 1 : 0;
    EnvironmentTextureTable* table = environmentTextures.Get();
    // Gives null when the scene has no table, and each use below then keeps the texture already
    // there.
    auto textureOf = [&](int32_t kind) { return table != nullptr ? table->Get(mode, kind) : nullptr; };
    if (groundRenderer)
        if (KemraEngine::Material* ground = groundRenderer->get_sharedMaterial())
            if (KemraEngine::Texture* texture = textureOf(kGroundTextureKind))
                ground->set_mainTexture(texture);
    SharedMaterialSwapper* swapper = Game::IsLive(SharedMaterialSwapper::Instance) ? SharedMaterialSwapper::Instance : nullptr;
    covane::Array* materials = swapper != nullptr ? swapper->copies : nullptr;
    // The loop stops at the shorter of the records and the copies, so a list not yet filled means
    // no material is touched.
    const int32_t records = materialRecords != nullptr ? materialRecords->_size : 0;
    covane::String* nameA = covane::StringNew(kMaterialValueA);
    covane::String* nameB = covane::StringNew(kMaterialValueB);
    covane::String* textureName = covane::StringNew(kMaterialTexture);
    for (int32_t i = 0; i < records && static_cast<size_t>(i) < covane::ArrayLength(materials); ++i)
    {
        auto* material = static_cast<KemraEngine::Material*>(covane::ArrayGetObject(materials, static_cast<size_t>(i)));
        if (!Game::IsLive(material))
            continue;
        auto* record = *static_cast<MaterialKindRecord**>(covane::ListElementAddress(materialRecords, i));
        // The alternative mode forces 0 here and 1 for the second value; the normal mode restores
        // what BuildMaterialRecords read. A material without the property is left alone.
        if (material->HasProperty(nameA))
            material->SetFloat(nameA, altMode ? 0.0f : record->valueA);
        if (material->HasProperty(nameB))
            material->SetFloat(nameB, altMode ? 1.0f : record->valueB);
        // A kind beyond the mode's list keeps the texture the material has.
        if (KemraEngine::Texture* texture = textureOf(record->kind))
            material->SetTexture(textureName, texture);
        covane::ArraySetObject(materials, static_cast<size_t>(i), material);
    }
    // The camera effect depends on the same mode flag, so every caller that switches the textures
    // also gets the effect right.
    ApplyCameraEffectRule();
}

void RunController::FindGroundRenderer()
{
    // The result is stored even when it is null, so a renderer found earlier is not kept once the
    // follower is gone. ApplyEnvironmentTextures skips the ground in that case.
    KemraEngine::Transform* follower = runCamera ? runCamera->gridFollower.Get() : nullptr;
    groundRenderer = follower != nullptr ? follower->get_gameObject()->GetComponentInChildren<KemraEngine::Renderer>(true)
                                         : nullptr;
}

namespace
{
using namespace covane;

// Describes the record's fields to the script runtime, which creates the records in
// BuildMaterialRecords. A field added to the struct needs its own entry here.
constexpr FieldDef kRecordFields[] = {
    COVANE_FIELD(MaterialKindRecord, valueA, kFieldPublic),
    COVANE_FIELD(MaterialKindRecord, valueB, kFieldPublic),
    COVANE_FIELD(MaterialKindRecord, kind, kFieldPublic),
};
KEMRA_GAME_CLASS(MaterialKindRecordClass, WithFields(Game::DeclareGameClass("MaterialKindRecord", "System.Object",
    kTypePublic | kTypeSealed, sizeof(MaterialKindRecord)), kRecordFields))
}

void RunController::PreloadPrefabs(bool again)
{
    auto* preset = static_cast<DeviceQualityPreset*>(qualitySettingsHolder.Get());
    // The device preset can forbid preloading altogether, and a finished preload is not repeated
    // until ReleasePreloaded clears the flag. Only a repeat call needs preloadAllowed; the first
    // one goes ahead without it.
    if ((Game::IsLive(preset) && preset->skipPreload) || preloaded || (again && !preloadAllowed))
        return;
    Game::LogDebug(kPreloadingText);
    // The object is reused if it still exists, so there is one parent for all that is hidden and
    // one thing for ReleasePreloaded to destroy.
    if (!preloadObject)
    {
        preloadObject = KemraEngine::GameObject::New(covane::StringNew(kPreloadObjectName));
        static_cast<KemraEngine::Transform*>(preloadObject->get_transform())->set_position(KemraEngine::Vector3(0.0f, kPreloadObjectHeight, 0.0f));
        preloadObject->AddComponent<PreloadMarker>();
    }
    KemraEngine::Transform* hidden = static_cast<KemraEngine::Transform*>(preloadObject->get_transform());
    // The instances wait inactive in the pool that hands them out: the world
    // pieces in the one sections load their content from, the rest in the
    // loader's. A missing prefab is skipped.
    {
        // The table is made for the quality level in force at this moment; a level set later does
        // not change what was preloaded.
        const PreloadTable table(KemraEngine::QualitySettings::GetQualityLevel());
        for (const char* folder : PreloadTable::GetFolders())
        {
            const bool pieces = std::strcmp(folder, PreloadTable::kWorldFolder) == 0;
            PrefabLoader* loader = PrefabCache::Instance()->Find(
                covane::StringNew(pieces ? SectionGenerator::kContentPoolName : kLoaderPrefabName));
            if (loader == nullptr)
                continue;
            // Folder and name are joined with nothing between them, so the folder has to bring its
            // own separator.
            for (const PreloadTable::Entry& entry : table.GetEntries(folder))
                loader->Preload(covane::StringNew((std::string(folder) + entry.name).c_str()), entry.count);
        }
    }
    // These counts are the same at every quality level, unlike the entries taken from the table
    // above.
    for (const FixedPreload& fixed : kFixedPreloads)
        if (PrefabLoader* pool = PrefabCache::Instance()->Find(covane::StringNew(fixed.pool)))
            pool->Preload(fixed.kind != 0 ? PooledEntity::PrefabPath(fixed.kind) : covane::StringNew(fixed.prefab),
                fixed.count);
    // The first character's costume, made now so that the first run's
    // reset only puts it on.
    PlayerCharacter* runner = Game::IsLive(player.Get()) ? player.Get() : nullptr;
    PlayerCharacter::StringList* costumes = runner != nullptr ? runner->costumeResourceNames : nullptr;
    // Only the first name in the list is loaded; without a player or with an empty list this step
    // is left out.
    if (costumes != nullptr && costumes->_size > 0)
    {
        auto* name = *static_cast<covane::String**>(covane::ListElementAddress(costumes, 0));
        KemraEngine::Object* prefab = KemraEngine::Resources::Load(name, KemraEngine::TypeOf<KemraEngine::GameObject>());
        if (Game::IsLive(prefab))
        {
            auto* costume = static_cast<KemraEngine::GameObject*>(KemraEngine::Object::InstantiateAt(prefab,
                KemraEngine::Vector3(0.0f, kPreloadObjectHeight, 0.0f), KemraEngine::Quaternion(0.0f, 0.0f, 0.0f, 1.0f)));
            static_cast<KemraEngine::Transform*>(costume->get_transform())->set_parent(hidden);
            runner->TakeCostume(costume);
        }
    }
    // These are spawned out of the pool and kept under the hidden object, apart from the free
    // instances that wait in the pool.
    for (int32_t kind = 1; kind <= 10; ++kind)
    {
        PooledEntity* entity = PooledEntity::Spawn(kind);
        if (!Game::IsLive(entity))
            continue;
        KemraEngine::Transform* moved = entity->OwnTransform();
        moved->set_parent(hidden);
        moved->set_position(KemraEngine::Vector3(0.0f, kPreloadPickupHeight, 0.0f));
        // Stored after the move, so that the home is the hidden place and not where the pickup was
        // spawned.
        entity->StoreHomePosition();
    }
    // Runs after the costume and the pickups have been parented, because the walk only reaches
    // what hangs under the object by now.
    MarkAndClearLayers(preloadObject.Get());
    if (runner != nullptr)
        runner->OnPreloadFinished();
    // Set last, once everything is in place; until ReleasePreloaded clears it, further calls
    // return at the top.
    preloaded = true;
}

void RunController::SetLayerRecursively(KemraEngine::GameObject* object, int32_t layer)
{
    // The prefab attachment's walk: one for the whole game.
    PrefabAttachment::SetLayerRecursively(object, layer);
}

void RunController::MarkAndClearLayers(KemraEngine::GameObject* object)
{
    if (!Game::IsLive(object))
        return;
    // Layer 0 goes to the marked object and its whole subtree. The walk still goes on into the
    // children, so that markers deeper down are set as well.
    if (PreloadMarker* marker = object->GetComponent<PreloadMarker>())
    {
        marker->marked = true;
        SetLayerRecursively(object, 0);
    }
    auto* own = static_cast<KemraEngine::Transform*>(object->get_transform());
    for (int32_t i = 0; i < own->get_childCount(); ++i)
        MarkAndClearLayers(own->GetChild(i)->get_gameObject());
}

void RunController::ReleasePreloaded()
{
    // The hidden object goes even when the preload never reached its end, so this stands ahead of
    // the test of the flag. What is still parented under it is destroyed with it.
    if (preloadObject)
    {
        KemraEngine::Object::DestroyNow(preloadObject.Get());
        preloadObject = nullptr;
    }
    if (!preloaded)
        return;
    Game::LogDebug(kReleasingText);
    // Free pooled instances go first, so the unloader can take the prefabs
    // nothing uses any more.
    PrefabCache::Instance()->PurgeAll();
    KemraEngine::Resources::UnloadUnusedAssets();
    // Allows PreloadPrefabs to fill the pools again.
    preloaded = false;
}

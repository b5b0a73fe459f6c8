/*
 * Fills a piece of the world with a named prefab and later gives it back. Load empties the piece,
 * then takes an active object from a pool or copies a prefab held in a table shared by all pieces,
 * and fits it under this object. The instance carries a WorldPiece of its own, and Unload releases
 * through that inner piece so that its class can override how it goes. ReleaseChildren instead
 * works from the transform's actual children, whoever put them there.
 */
#include "Game/Gameplay/WorldPiece.h"

#include <string>

#include "Game/Gameplay/MissingPieceLog.h"
#include "Game/Gameplay/PrefabCache.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/Resources.h"
#include "ScriptAPI/core/TextAsset.h"
#include "ScriptAPI/core/Transform.h"

LoadedPrefabTable* WorldPiece::loadedPrefabs = nullptr;

namespace
{
KemraEngine::Transform* TransformOf(KemraEngine::Component* component)
{
    return static_cast<KemraEngine::Transform*>(component->get_transform());
}

// Gives an instance back to the pool it came from, or destroys it.
void GiveBack(KemraEngine::GameObject* object, PrefabLoader* pool)
{
    // The pool only decides which way the object goes; the static Release is handed nothing but
    // the object.
    if (pool != nullptr)
        PrefabLoader::Release(object);
    else
        KemraEngine::Object::Destroy(object, 0.0f);
}
}

// Only a pooled Load writes these two afterwards, and it writes them on the instance's piece, not
// on the piece doing the loading.
void WorldPiece::Construct()
{
    poolName = covane::StringNew("");
    prefabPath = covane::StringNew("");
}

LoadedPrefabTable* WorldPiece::GetLoadedPrefabs()
{
    if (loadedPrefabs == nullptr)
    {
        // The class lookup by name runs once, on the first call that finds no table.
        static covane::Class* tableClass = covane::ClassFromFullName(LoadedPrefabTable::kScriptTypeName);
        loadedPrefabs = static_cast<LoadedPrefabTable*>(covane::NewObject(tableClass));
    }
    return loadedPrefabs;
}

// Swaps the three characters of the marker for the name, so "bridge" becomes "World/bridge". The
// format must keep its "{0}": without it find returns npos and replace throws.
covane::String* WorldPiece::PathFor(covane::String* name)
{
    std::string path = kPathFormat;
    path.replace(path.find("{0}"), 3, covane::StringToUTF8(name));
    return covane::StringNew(path.c_str());
}

// Since the old instance goes first, a failed load returns null and leaves the piece empty rather
// than showing its previous content.
KemraEngine::GameObject* WorldPiece::Load(covane::String* name, covane::String* fromPool)
{
    Unload();
    covane::String* path = PathFor(name);
    KemraEngine::GameObject* made = nullptr;

    // A missing prefab is collected while playing a debug build and never
    // stops the run: the caller gets none.
    auto reportMissing = [&] {
        if (KemraEngine::Debug::get_isDebugBuild())
        {
            MissingPieceLog::Append(name);
            const std::string text = std::string(kMissingPieceText) + covane::StringToUTF8(name);
            KemraEngine::Debug::LogErrorWithContext(covane::StringNew(text.c_str()), this);
        }
    };

    // Only null selects the resources. An empty string still counts as a pool name and goes to
    // ForPool.
    if (fromPool != nullptr)
    {
        PrefabLoader* loader = PrefabLoader::ForPool(fromPool);
        made = loader->TakeActive(path);
        if (!Game::IsLive(made))
        {
            reportMissing();
            return nullptr;
        }
        // An instance may already have a WorldPiece, either from its prefab or from an earlier
        // trip through the pool, so one is added only when none is found.
        instancePiece = made->GetComponent<WorldPiece>();
        if (!Game::IsLive(instancePiece))
            instancePiece = made->AddComponent<WorldPiece>();
        // Written on each take. Release on the inner piece looks at its pool, and with none
        // recorded it would destroy the object instead of returning it.
        instancePiece->prefabPath = path;
        instancePiece->pool = loader;
        instancePiece->poolName = fromPool;
    }
    else
    {
        LoadedPrefabTable* table = GetLoadedPrefabs();
        KemraEngine::GameObject* prefab = nullptr;
        // The result is an index into the table's values, where 0 is a valid hit and a negative
        // number means absent.
        const int32_t found = covane::DictionaryFind(table, &path);
        if (found >= 0)
            prefab = static_cast<KemraEngine::GameObject*>(covane::ArrayGetObject(table->_values, static_cast<size_t>(found)));
        else
        {
            prefab = KemraEngine::ScriptCast<KemraEngine::GameObject>(KemraEngine::Resources::Load(path));
            if (!Game::IsLive(prefab))
            {
                reportMissing();
                return nullptr;
            }
            // Only live prefabs are stored, so a name that failed is looked up in the resources
            // again next time.
            covane::DictionaryAdd(table, &path, &prefab);
        }
        pool = nullptr;
        // The table keeps the prefab itself; what goes into the world is a copy.
        made = KemraEngine::Object::Instantiate<KemraEngine::GameObject>(prefab);
        instancePiece = made->GetComponent<WorldPiece>();
        if (!Game::IsLive(instancePiece))
            instancePiece = made->AddComponent<WorldPiece>();
    }

    // Parent first, then reset the local values: these are relative to the parent, so the instance
    // ends up exactly on this piece whatever pose it brought along.
    KemraEngine::Transform* placed = TransformOf(made->get_transform());
    placed->set_parent(TransformOf(this));
    placed->set_localPosition(KemraEngine::Vector3(0.0f, 0.0f, 0.0f));
    placed->set_localRotation(KemraEngine::Quaternion::get_identity());
    placed->set_localScale(KemraEngine::Vector3(1.0f, 1.0f, 1.0f));

    // This search and the material swap below both start from this piece, so they must follow the
    // parenting to reach the new instance.
    mainRenderer = GetComponentInChildren<KemraEngine::Renderer>();

    if (KemraEngine::QualitySettings::GetQualityLevel() == 0)
        UseLowQualityMaterials();

    instance = made;
    return made;
}

// Does nothing without a live run controller, which holds the replacement materials.
void WorldPiece::UseLowQualityMaterials()
{
    RunController* run = RunController::Instance;
    if (!Game::IsLive(run))
        return;
    covane::String* first = covane::StringNew(kLowQualityFragmentA);
    covane::String* second = covane::StringNew(kLowQualityFragmentB);
    covane::Array* renderers = GetComponentsInChildren<KemraEngine::Renderer>();
    for (size_t i = 0; i < covane::ArrayLength(renderers); ++i)
    {
        auto* renderer = static_cast<KemraEngine::Renderer*>(covane::ArrayGetObject(renderers, i));
        KemraEngine::Material* material = renderer->get_sharedMaterial();
        if (!Game::IsLive(material))
            continue;
        // Lower-cased because the fragments are lower case: "Ground_Wet" matches "ground". The
        // first fragment wins, so "ground_detail" takes copy A.
        covane::String* lower = covane::StringToLower(material->get_name());
        KemraEngine::Material* copy = nullptr;
        if (covane::StringContains(lower, first))
            copy = run->lowQualityMaterialA;
        else if (covane::StringContains(lower, second))
            copy = run->lowQualityMaterialB;
        // A material that matches neither fragment, or whose copy isn't set, stays as it is.
        if (Game::IsLive(copy))
            renderer->set_sharedMaterial(copy);
    }
}

// Prefers the instance's own piece, which knows its pool and may override the release. The direct
// route serves an instance whose piece is no longer live.
void WorldPiece::Unload()
{
    if (!Game::IsLive(instancePiece))
    {
        if (Game::IsLive(instance))
            GiveBack(instance, pool);
    }
    else
        instancePiece->CallRelease();
    // Clearing both keeps a second Unload, or the one at the start of Load, from giving the same
    // object back twice.
    instancePiece = nullptr;
    instance = nullptr;
}

void WorldPiece::ReleaseChildren()
{
    KemraEngine::Transform* own = TransformOf(this);
    const int32_t count = own->get_childCount();
    if (count == 0)
        return;
    // Releasing a child may take it out of this transform's children, so the
    // walk runs over the children as they were.
    static covane::Class* transformClass = covane::ClassFromFullName(KemraEngine::Transform::kScriptTypeName);
    // With children A, B and C, a walk over the live list could release A, see B move to index 0,
    // and go on to C at index 1, skipping B.
    covane::Array* children = covane::ArrayNew(transformClass, count);
    for (int32_t i = 0; i < count; ++i)
        covane::ArraySetObject(children, static_cast<size_t>(i), own->GetChild(i));
    for (int32_t i = 0; i < count; ++i)
    {
        auto* child = static_cast<KemraEngine::Transform*>(covane::ArrayGetObject(children, static_cast<size_t>(i)));
        // Releasing an earlier child may have ended this one too.
        if (!Game::IsLive(child))
            continue;
        KemraEngine::GameObject* object = child->get_gameObject();
        WorldPiece* piece = object->GetComponent<WorldPiece>();
        if (!Game::IsLive(piece))
            KemraEngine::Object::Destroy(object, 0.0f);
        else
            piece->CallRelease();
    }
    // The loaded instance sits under this transform and has gone with the others, so the
    // references must not outlive it.
    instancePiece = nullptr;
    instance = nullptr;
}

// Acts on this piece's own object, not on the instance it loaded; Unload does the latter.
void WorldPiece::Release()
{
    GiveBack(get_gameObject(), pool);
    instance = nullptr;
}

// Release isn't virtual in C++, so a direct call would always run this class's version. The method
// is looked up once by name, and the runtime then picks the override from the object's class.
void WorldPiece::CallRelease()
{
    static const covane::Method* declared = Game::FindScriptMethod(kScriptTypeName, "Release", 0);
    Game::CallVirtual(this, declared, nullptr);
}

namespace
{
using namespace covane;

// No instance field is serialized, so a piece starts without a recorded instance or pool.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(WorldPiece, pool, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(WorldPiece, poolName, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(WorldPiece, mainRenderer, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(WorldPiece, prefabPath, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(WorldPiece, instance, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(WorldPiece, instancePiece, kFieldPublic | kFieldNotSerialized),
    COVANE_STATIC_FIELD(WorldPiece, loadedPrefabs, kFieldPrivate),
};
// The Release row needs its virtual flag and the name CallRelease looks up.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &WorldPiece::Construct, kMethodPublic),
    COVANE_METHOD(WorldPiece, Release, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(WorldPiece, GetLoadedPrefabs, kMethodPublic | kMethodStatic),
    COVANE_METHOD(WorldPiece, Load, kMethodPublic),
    COVANE_METHOD(WorldPiece, Unload, kMethodPublic),
    COVANE_METHOD(WorldPiece, ReleaseChildren, kMethodPublic),
    COVANE_METHOD(WorldPiece, PathFor, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(WorldPieceClass, With(Game::DeclareGameClass("WorldPiece", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(WorldPiece)), kFields, kMethods))
}

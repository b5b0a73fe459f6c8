/*
 * Fills the resource table with section and content prefabs, and undoes that afterwards. SetUp
 * notes which game objects exist before it makes its own, then registers the prefabs through
 * AddResource. TearDown empties the table and destroys the game objects whose ids are not in that
 * note. SetUp must therefore run first, and objects a test makes between the two calls are removed
 * as well.
 */
#include "Tests/Game/Gameplay/SectionPieces.h"

#include <algorithm>
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "Game/Gameplay/PooledEntity.h"
#include "Game/Gameplay/WorldPiece.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/Managers/ResourceManager.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

namespace gameplay
{
namespace
{
// TearDown runs a binary search on this list, so the ids must come back in ascending order.
InstanceIDArray GameObjectIDs()
{
    InstanceIDArray ids;
    ::Object::FindInstanceIDsOfClass(Kemra::GameObject::kClassID, ids, true);
    return ids;
}
}

void SectionPieces::AddResource(const char* path, KemraEngine::Object* object)
{
    ResourceManager* resources = GetResourceManager();
    ASSERT_NE(nullptr, resources);
    auto* native = static_cast<::Object*>(ScriptingObjectGetCachedPtr(object));
    std::string key = path;
    // Keys go in as lower case: "Ab/C" is stored as "ab/c". The cast to unsigned char is needed
    // because tolower is undefined for negative values other than EOF.
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    resources->GetContainer().insert({EngineString(key.c_str()), PPtr<::Object>(native)});
}

void SectionPieces::SetUp(const std::function<KemraEngine::GameObject*(const char*, KemraEngine::GameObject*)>& make)
{
    // A manager that already exists is used as it is and m_Resources stays null, so TearDown
    // deletes just the one made here.
    if (GetResourceManager() == nullptr)
    {
        m_Resources = static_cast<ResourceManager*>(
            CreateObjectFromClassID(ResourceManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kResourceManager, m_Resources);
    }
    m_GameObjectsBefore = GameObjectIDs();
    SectionGenerator::ResetParameters();

    KemraEngine::GameObject* section = make("SectionPrefab", nullptr);
    section->set_active(false);
    section->AddComponent<SectionGenerator>();
    AddResource(SectionGenerator::kSectionPrefabPath, section);

    for (int32_t i = 0; i < SectionGenerator::kContentNameCount; ++i)
    {
        const char* name = SectionGenerator::kContentNames[i];
        KemraEngine::GameObject* piece = make(name, nullptr);
        piece->set_active(false);
        make("Mesh", piece)->AddComponent<KemraEngine::MeshRenderer>();
        auto* holder = piece->AddComponent<MarkerHolder>();
        holder->markers = covane::ArrayNew(covane::ClassFromFullName(PlacementMarker::kScriptTypeName), 2);
        for (int32_t m = 0; m < 2; ++m)
        {
            auto* marker = make(m == 0 ? "MarkerA" : "MarkerB", piece)->AddComponent<PlacementMarker>();
            marker->markerKind = m == 0 ? 1 : 3;
            covane::ArraySetObject(holder->markers, m, marker);
        }
        AddResource(covane::StringToUTF8(WorldPiece::PathFor(covane::StringNew(name))).c_str(), piece);
    }
}

void SectionPieces::TearDown()
{
    if (ResourceManager* resources = GetResourceManager())
        resources->GetContainer().clear();
    const InstanceIDArray now = GameObjectIDs();
    for (auto it = now.rbegin(); it != now.rend(); ++it)
    {
        if (std::binary_search(m_GameObjectsBefore.begin(), m_GameObjectsBefore.end(), *it))
            continue;
        // A child goes with its parent, so an object listed above may be gone by its turn; hence
        // the fresh lookup and the null check.
        if (::Object* object = ::Object::IDToPointer(*it))
            DestroyObjectImmediate(object, false);
    }
    if (m_Resources != nullptr)
    {
        // Unset before the delete, so the context does not keep a pointer to a freed manager.
        SetManagerInContext(kResourceManager, nullptr);
        DeleteObject(m_Resources);
        m_Resources = nullptr;
    }
    SectionGenerator::ResetParameters();
}
}

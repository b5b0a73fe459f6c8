#pragma once

#include <functional>

#include "Game/Gameplay/SectionGenerator.h"
#include "Runtime/Objects/Object.h"

// The pieces a run's world is made of, in the resource table: the section
// prefab (an inactive object with its SectionGenerator) and one content
// prefab for every content name, each with a renderer and a marker holder
// listing a marker of kind 1 and one of kind 3. It also puts the generation
// parameters back to their load values, and takes away at the end every game
// object made since it was set up (pooled sections and content included).
class ResourceManager;

namespace gameplay
{
class SectionPieces
{
public:
    // `make` makes a named object the fixture owns.
    void SetUp(const std::function<KemraEngine::GameObject*(const char*, KemraEngine::GameObject*)>& make);
    void TearDown();

    // Registers `object` in the resource table under `path`.
    static void AddResource(const char* path, KemraEngine::Object* object);

private:
    ::ResourceManager* m_Resources = nullptr;
    std::vector<int32_t, stl_allocator<int32_t, kMemBaseObject>> m_GameObjectsBefore;
};
}

#pragma once

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/GameEntity.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/RunController.h"
#include "Runtime/Objects/Object.h"
#include "Tests/Game/Gameplay/GameplayFixture.h"
#include "Tests/Game/Gameplay/SectionPieces.h"

// A run's world made in code: the run controller and a recording audio
// controller, then after the time manager's first 0.02 s frame, frames of
// 1/64 s, so the smoothed delta is 0.015625 in every counted frame. A
// player made here has two costumes in the resource table ("Costumes/First"
// and "Costumes/Second"), each with two renderers of two materials.
class ResourceManager;

namespace gameplay
{
class RunWorldTest : public GameplayTest
{
public:
    static constexpr float kFrame = 1.0f / 64.0f;

    void SetUp() override;
    void TearDown() override;

    KemraEngine::GameObject* MakeObject(const char* name, KemraEngine::GameObject* parent = nullptr);
    template<class T>
    T* Add(KemraEngine::GameObject* target)
    {
        T* added = target->AddComponent<T>();
        EXPECT_NE(nullptr, added) << T::kScriptTypeName;
        return added;
    }
    template<class T>
    T* MakeWith(const char* name, KemraEngine::GameObject* parent = nullptr)
    {
        return Add<T>(MakeObject(name, parent));
    }

    // A character with its costume list, started and reset for a run, and
    // let go (the controller's start gate opened).
    PlayerCharacter* NewPlayer();
    KemraEngine::Material* NewMaterial();
    // Registers `object` in the resource table under `path`.
    void AddResource(const char* path, KemraEngine::Object* object);

    RunController* m_Run = nullptr;
    AudioController* m_Audio = nullptr;
    // The materials of the two costume prefabs.
    KemraEngine::Material* m_ShieldMaterial = nullptr;

    SectionPieces m_Pieces;

private:
    ::ResourceManager* m_Resources = nullptr;
    std::vector<int32_t, stl_allocator<int32_t, kMemBaseObject>> m_MaterialsBefore;
    std::vector<int32_t, stl_allocator<int32_t, kMemBaseObject>> m_GameObjectsBefore;
};

KemraEngine::Transform* TransformOf(KemraEngine::Component* component);
KemraEngine::Transform* TransformOf(KemraEngine::GameObject* object);
}

#pragma once

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/AudioHelper.h"
#include "Game/Gameplay/InputController.h"
#include "Game/Gameplay/MiniGameController.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/PrefabCache.h"
#include "Game/Gameplay/RunCamera.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/Screens/HudScreen.h"
#include "Game/Screens/ObjectivesScreen.h"
#include "Game/Services/AudioRouteListener.h"
#include "Game/Services/RatePrompt.h"
#include "Tests/Game/Gameplay/GameplayFixture.h"
#include "Tests/Game/Gameplay/SectionPieces.h"

// A run's scene made in code: the controller, a character that is also the
// run anchor, the run camera with its camera, the HUD with its countdown
// label, the input controller, the audio and mini-game call points that
// record what they are asked, the objectives screen and a started profile
// store. SetUp runs the 0.02 s frame (the controller's Start), so every
// frame a test runs is 1/64 s: frame n of a run started then is at n/64 s
// of run time.
namespace gameplay
{
class RunTest : public GameplayTest
{
public:
    static constexpr float kFrame = 1.0f / 64.0f;

    void SetUp() override;
    void TearDown() override;

    KemraEngine::GameObject* MakeObject(const char* name, KemraEngine::GameObject* parent = nullptr);
    template<class T>
    T* MakeWith(const char* name, KemraEngine::GameObject* parent = nullptr)
    {
        T* added = MakeObject(name, parent)->AddComponent<T>();
        EXPECT_NE(nullptr, added) << T::kScriptTypeName;
        return added;
    }

    // The section the run grows its world from.
    SectionGenerator* Root() { return m_Run->rootSection.Get(); }
    // Gives the root a hidden guide widget and protects the player, so guides show: the next
    // guide update shows it (GuideShown 1), none leaves it hidden (0).
    void ArmGuide();
    int32_t GuideShown();
    KemraEngine::Vector3 PlayerPosition();
    // Gives every section of the tree a feature, so no revival finds a safe one.
    void MarkTreeUnsafe();
    std::string CountdownText();
    std::vector<int32_t> Effects();
    // Starts the countdown after a pause as the resume of a paused run does.
    void BeginPauseResume();

    SectionPieces m_Pieces;
    RunController* m_Run = nullptr;
    PlayerCharacter* m_Player = nullptr;
    RunCamera* m_Camera = nullptr;
    HudScreen* m_Hud = nullptr;
    UILabel* m_Countdown = nullptr;
    InputController* m_Input = nullptr;
    AudioController* m_Audio = nullptr;
    AudioHelper* m_AudioHelper = nullptr;
    MiniGameController* m_MiniGame = nullptr;
    ObjectivesScreen* m_Objectives = nullptr;
    KemraEngine::GameObject* m_RoutePrefab = nullptr;
    KemraEngine::GameObject* m_CompletionPrefab = nullptr;
};
}

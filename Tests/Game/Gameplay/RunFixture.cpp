/*
 * Builds the small scene the run tests play in and gives them helpers to drive and read it. SetUp
 * clears the shared instances, makes the stubs, HUD, camera and player, wires them into a
 * controller and runs one frame, in which the controller's Start prepares the first run. The
 * wiring has to be complete before that frame. The helpers work directly on the fields of those
 * objects, and TearDown takes the scene apart and clears the instances again.
 */
#include "Tests/Game/Gameplay/RunFixture.h"

#include <algorithm>
#include <vector>

#include "Game/Gameplay/AmbientSpawner.h"
#include "Game/Services/GameCenterController.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Screens/HudIndicator.h"
#include "Game/Screens/ScreenBase.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/TransformAnimator.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UIPanel.h"
#include "Game/UIKit/UISprite.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "ScriptAPI/rendering/Camera.h"

namespace gameplay
{
namespace
{
// These statics outlive a test, so they are cleared both before the scene is built and after it is
// gone. A pointer left over would lead the next test to a destroyed object, and a changed time
// scale or frozen flag would alter its frame times.
void ClearInstances()
{
    RunController::Instance = nullptr;
    PlayerCharacter::Instance = nullptr;
    RunCamera::Instance = nullptr;
    HudScreen::Instance = nullptr;
    AudioController::Instance = nullptr;
    AudioHelper::Instance = nullptr;
    MiniGameController::Instance = nullptr;
    ObjectivesScreen::Instance = nullptr;
    AmbientSpawner::Instance = nullptr;
    ScreenBase::heldScreen = nullptr;
    FrameTime::timeScale = 1.0f;
    FrameTime::frozen = false;
    RunController::profileDirty = false;
    GameCenterController::instance = nullptr;
}
}

// Makes a game object and hands its native side to Own. A parent is set through the transforms,
// since these carry the hierarchy; without one the object stays at the top level.
KemraEngine::GameObject* RunTest::MakeObject(const char* name, KemraEngine::GameObject* parent)
{
    KemraEngine::GameObject* made = KemraEngine::GameObject::New(covane::StringNew(name));
    Own(*static_cast<::Object*>(ScriptingObjectGetCachedPtr(made)));
    if (parent != nullptr)
        static_cast<KemraEngine::Transform*>(made->get_transform())
            ->set_parent(static_cast<KemraEngine::Transform*>(parent->get_transform()));
    return made;
}

void RunTest::SetUp()
{
    GameplayTest::SetUp();
    ClearInstances();
    m_Pieces.SetUp([this](const char* name, KemraEngine::GameObject* parent) { return MakeObject(name, parent); });
    InstallFrameRateBindingHooks();
    StartedStore();

    // The HUD's sprite pool takes its prefab from a field of its own.
    KemraEngine::GameObject* sprite = MakeObject(HudScreen::kSpritePrefabName);
    // The animator is switched off and the object made inactive below, so the prefab itself does
    // nothing in the scene.
    sprite->AddComponent<TransformAnimator>()->set_enabled(false);
    MakeWith<UISprite>("Image", sprite);
    sprite->set_active(false);

    m_AudioHelper = MakeWith<AudioHelper>("AudioHelper");
    m_Audio = MakeWith<AudioController>("Audio");
    m_MiniGame = MakeWith<MiniGameController>("MiniGame");
    // The target game begins closed; the tests read its object's active state to tell whether it
    // is open.
    m_MiniGame->get_gameObject()->set_active(false);
    m_Input = MakeWith<InputController>("Input");

    KemraEngine::GameObject* hud = MakeObject("Hud");
    hud->AddComponent<UIPanel>();
    m_Countdown = MakeWith<UILabel>("Countdown", hud);
    KemraEngine::GameObject* pool = MakeObject("Pool", hud);
    // Added after its child objects, and its fields are filled in before the first frame runs.
    m_Hud = hud->AddComponent<HudScreen>();
    m_Hud->countdownLabel = m_Countdown;
    m_Hud->spriteParent = static_cast<KemraEngine::Transform*>(pool->get_transform());
    m_Hud->poolOwner = m_Hud;
    m_Hud->spritePrefab = sprite;

    KemraEngine::GameObject* objectives = MakeObject("Objectives");
    objectives->AddComponent<UIPanel>();
    m_Objectives = objectives->AddComponent<ObjectivesScreen>();

    KemraEngine::GameObject* camera = MakeObject("RunCamera");
    camera->AddComponent<KemraEngine::Camera>();
    m_Camera = camera->AddComponent<RunCamera>();
    m_Camera->desiredPosition = KemraEngine::Vector3(0.0f, 20.0f, -40.0f);

    m_Player = MakeWith<PlayerCharacter>("Player");
    m_RoutePrefab = MakeObject("RouteListener");
    m_RoutePrefab->set_active(false);
    m_RoutePrefab->AddComponent<AudioRouteListener>();
    m_CompletionPrefab = MakeObject("CompletionListener");
    m_CompletionPrefab->set_active(false);
    m_CompletionPrefab->AddComponent<NativeCompletionStub>();
    m_Run = MakeWith<RunController>("Run");
    m_Run->routeListenerPrefab = m_RoutePrefab;
    m_Run->completionListenerPrefab = m_CompletionPrefab;
    m_Run->runAnchor = m_Player;
    m_Run->hud = m_Hud;
    m_Run->runCamera = m_Camera;
    m_Run->inputController = m_Input;
    m_Run->audio = m_Audio;
    // No tutorial unless a test forces one (a fresh preferences store would
    // ask for it).
    m_Run->tutorialOverride = true;
    // Never started, so it asks nothing of the HUD it would fill.
    KemraEngine::GameObject* indicator = MakeObject("HintIndicator");
    indicator->set_active(false);
    m_Run->hintTargetIndicator = indicator->AddComponent<HudIndicator>();
    // The 0.02 s frame: the controller's Start prepares the first run.
    RunFrames(1);
    // Drops what the preparing frame recorded, so a test sees only its own events.
    ClearEvents();
}

void RunTest::TearDown()
{
    // The controller made these two objects itself, so they never went through MakeObject and have
    // to be destroyed here. This comes first, while the controller that refers to them is still
    // alive; either may be missing, hence the check on each.
    if (Game::IsLive(m_Run))
        for (KemraEngine::GameObject* made : {m_Run->routeListenerObject.Get(), m_Run->completionListenerObject.Get()})
            if (Game::IsLive(made))
                DestroyObjectImmediate(static_cast<::Object*>(ScriptingObjectGetCachedPtr(made)), false);
    m_Pieces.TearDown();
    GameplayTest::TearDown();
    ClearInstances();
}

// Sets up the conditions for the root's guide and then hides its widget, so that a widget found
// enabled afterwards was shown by a frame of the loop. A widget the root already has is used
// again. A failed ASSERT leaves only this helper, and the calling test goes on.
void RunTest::ArmGuide()
{
    ASSERT_NE(nullptr, Root());
    if (!Root()->guideWidget)
        Root()->guideWidget = MakeWith<UISprite>("Guide");
    SectionGenerator::guideVisible = true;
    // The guides show only while the player is protected.
    m_Player->stumbleProtection = true;
    m_Player->shieldTime = 6.0f;
    Root()->guideWidget->set_enabled(false);
}

// Gives 1 for shown, 0 for hidden and -1 when there is no root or widget, so a guide that was
// never armed does not pass for a hidden one.
int32_t RunTest::GuideShown()
{
    if (Root() == nullptr || !Root()->guideWidget)
        return -1;
    return Root()->guideWidget->get_enabled() ? 1 : 0;
}

KemraEngine::Vector3 RunTest::PlayerPosition()
{
    return m_Player->OwnTransform()->get_position();
}

std::string RunTest::CountdownText()
{
    covane::String* text = m_Countdown->text;
    return text != nullptr ? covane::StringToUTF8(text) : std::string();
}

// Copies the audio stub's log into a vector, oldest entry first. The null test in the loop
// condition makes a log that does not exist read as empty.
std::vector<int32_t> RunTest::Effects()
{
    std::vector<int32_t> effects;
    for (int32_t i = 0; m_Audio->effectLog != nullptr && i < m_Audio->effectLog->_size; ++i)
        effects.push_back(*static_cast<int32_t*>(covane::ListElementAddress(m_Audio->effectLog, i)));
    return effects;
}

// Puts the controller into the state in which a pause ends and its countdown begins. The countdown
// is left off while a revive countdown runs or the run is held for the target game. The time
// starts at 0.1 s, so the first second ends after 0.9 s.
void RunTest::BeginPauseResume()
{
    m_Run->paused = false;
    m_Run->pauseResumeFirstFrame = true;
    m_Run->pauseResumeCountdown = !m_Run->resumeCountdown && !m_Run->holdForTarget;
    m_Run->pauseResumeTime = 0.1f;
    m_Run->pauseResumeStarted = false;
    m_Run->pauseResumeBeep1 = false;
    m_Run->pauseResumeBeep2 = false;
}
}

namespace gameplay
{
// Sets hasFeature on the sections that can be reached from the root, which leaves a revival no
// section to use. The walk keeps its own stack and tries sides 1 to 4 of each section.
void RunTest::MarkTreeUnsafe()
{
    std::vector<SectionGenerator*> open{Root()};
    std::vector<SectionGenerator*> seen;
    while (!open.empty())
    {
        SectionGenerator* section = open.back();
        open.pop_back();
        // A side without a neighbour gives null, and so does a missing root. Sections already seen
        // are skipped, because links can lead back to them and the walk would otherwise never end.
        if (section == nullptr || std::find(seen.begin(), seen.end(), section) != seen.end())
            continue;
        seen.push_back(section);
        section->hasFeature = true;
        for (int32_t side = 1; side <= 4; ++side)
            open.push_back(section->GetNeighbour(side));
    }
}
}

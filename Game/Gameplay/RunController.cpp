#include "Game/Gameplay/RunController.h"

#include <cmath>
#include <cstdio>

#include "Game/Gameplay/AnimatedObjectController.h"
#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/AudioHelper.h"
#include "Game/Gameplay/ChaserEntity.h"
#include "Game/Gameplay/AmbientSpawner.h"
#include "Game/Gameplay/ConfigTable.h"
#include "Game/Gameplay/DebugDraw.h"
#include "Game/Gameplay/DeviceQualityPreset.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/GameEntity.h"
#include "Game/Gameplay/InputController.h"
#include "Game/Gameplay/MiniGameController.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/PrefabCache.h"
#include "Game/Gameplay/PrefabLoader.h"
#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunCamera.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/Gameplay/TouchTiltInput.h"
#include "Game/Gameplay/KeyMouseInput.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/HudIndicator.h"
#include "Game/Screens/HudScreen.h"
#include "Game/Screens/ObjectivesScreen.h"
#include "Game/Screens/ScreenAction.h"
#include "Game/Screens/UiHelper.h"
#include "Game/Services/AnalyticsTracker.h"
#include "Game/Services/AudioRouteListener.h"
#include "Game/Services/ShareFacade.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UIWidget.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/rendering/Camera.h"

using KemraEngine::Vector3;

RunController* RunController::Instance = nullptr;
covane::String* RunController::cachedPlayerId = nullptr;
covane::DictionaryObject* RunController::qualityEffectTable = nullptr;

namespace
{
constexpr const char* kTargetListClass = "System.Collections.Generic.List`1<GameEntity>";
constexpr const char* kChaserListClass = "System.Collections.Generic.List`1<ChaserEntity>";
constexpr const char* kIntListClass = "System.Collections.Generic.List`1<System.Int32>";
constexpr const char* kQualityTableClass = "System.Collections.Generic.Dictionary`2<System.String,System.Int32>";
constexpr const char* kMessageTitleKey = "RUN_MESSAGE_TITLE";
constexpr const char* kMessageTextKey = "RunMessageText";
constexpr const char* kMessageButtonKey = "OK";
constexpr const char* kTutorialEndNotice = "TUTORIAL_COMPLETE";
constexpr const char* kAnalyticsCategory = "Run";
constexpr const char* kAnalyticsScoreLabel = "RunScore";
constexpr const char* kAnalyticsLevelLabel = "ProfileLevel";
constexpr const char* kNoRootSectionMessage = "RunController: no root section to guide from";
constexpr const char* kMissingIndicatorFormat = "RunController %s: the hint target indicator is not set";
constexpr const char* kMissingForRunFormat = "RunController %s: no %s is set, so no run starts in this scene";
constexpr int32_t kLeaderboardA[6] = {0, 1, 2, 3, 4, 5};
constexpr int32_t kLeaderboardB[6] = {6, 7, 8, 9, 10, 11};
constexpr float kFogFadeSeconds = 5.0f;
constexpr int32_t kMenuFogPreset = 0;
constexpr int32_t kStartFogPreset = 1;
constexpr int32_t kIntroEffect = 24;
constexpr int32_t kPowerupEffect = 56;
constexpr int32_t kMagnetEffect = 49;
constexpr int32_t kBoostEffect = 3;

covane::String* Text(const char* text)
{
    return covane::StringNew(text);
}

covane::String* DecimalText(int32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return covane::StringNew(buffer);
}

template<class T>
T* LiveOrRaise(const KemraEngine::Ref<T>& reference)
{
    if (!reference)
        Game::RaiseNullReference();
    return reference.Get();
}

template<class T>
T* ListAt(covane::ListObject* list, int32_t index)
{
    return *static_cast<T**>(covane::ListElementAddress(list, index));
}

int32_t CountOf(covane::ListObject* list)
{
    return list != nullptr ? list->_size : 0;
}

covane::Array* IntArray(const int32_t (&values)[6])
{
    covane::Array* array = covane::ArrayNew(covane::ClassFromFullName("System.Int32"), 6);
    for (size_t i = 0; i < 6; ++i)
        reinterpret_cast<int32_t*>(covane::ArrayElementAddress(array, i, sizeof(int32_t)))[0] = values[i];
    return array;
}
}

void RunController::Construct()
{
    leaderboardTableA = IntArray(kLeaderboardA);
    leaderboardTableB = IntArray(kLeaderboardB);
    chasers = covane::ListNew(covane::ClassFromFullName(kChaserListClass));
    targets = covane::ListNew(covane::ClassFromFullName(kTargetListClass));
    materialRecords = covane::ListNew(covane::ClassFromFullName(kIntListClass));
    reachedObjectives = covane::ListNew(covane::ClassFromFullName(kIntListClass));
    objectiveSeen = covane::ArrayNew(covane::ClassFromFullName("System.Boolean"), kObjectiveCount);
    targetCountMin = 3;
    targetCountMax = 6;
    headStartA = 25.0f;
    headStartB = 100.0f;
    headStartC = 950.0f;
    headStartD = 2430.0f;
    targetGapMin = 2;
    targetGapMax = 5;
    chaserCount = 8;
    chaserFormationWidth = 12.0f;
    chaserFormationDepth = 6.0f;
    chaserSpacing = 7.5f;
}

void RunController::Awake()
{
    Instance = this;
    PrefabCache* cache = PrefabCache::GetInstance();
    if (!Game::IsLive(cache))
        Game::RaiseNullReference();
    cache->releasedCallback = this;
    PrefabLoader* loader = cache->FindLoader(Text(kLoaderPrefabName));
    if (loader == nullptr)
        Game::RaiseNullReference();
    loader->loadedCallback = this;
    qualitySettingsHolder = GetComponent<DeviceQualityPreset>();
    const size_t roots = covane::ArrayLength(tutorialHintRoots);
    tutorialHints = covane::ArrayNew(covane::ClassFromFullName("UIWidget[]"), roots);
    for (size_t i = 0; i < roots; ++i)
    {
        auto* root = static_cast<KemraEngine::GameObject*>(covane::ArrayGetObject(tutorialHintRoots, i));
        if (Game::IsLive(root))
            covane::ArraySetObject(tutorialHints, i, root->GetComponentsInChildren<UIWidget>(true));
    }
    ShareFacade::Init();
    ApplyQualityLevel();
    SectionData::BuildKindTable();
}

const char* RunController::MissingForRun()
{
    if (!runCamera)
        return "run camera";
    if (!Game::IsLive(runCamera->GetCamera()))
        return "Camera on the run camera";
    if (!audio)
        return "audio controller";
    if (!hud)
        return "HUD";
    if (!runAnchor)
        return "run anchor";
    return nullptr;
}

void RunController::Start()
{
    // A scene that only holds the run's state for its screens has none of
    // these: say so once and keep the loop off, instead of failing in every
    // frame.
    if (const char* missing = MissingForRun())
    {
        char message[200];
        std::snprintf(message, sizeof message, kMissingForRunFormat,
            covane::StringToUTF8(get_gameObject()->get_name()).c_str(), missing);
        KemraEngine::Debug::LogErrorMessage(Text(message));
        set_enabled(false);
        return;
    }
    KemraEngine::Camera* cameraComponent = runCamera->GetCamera();
    if (cameraEffectType != nullptr && covane::StringLength(cameraEffectType) > 0)
        cameraEffect = static_cast<KemraEngine::Behaviour*>(cameraComponent->GetComponent(cameraEffectType));
    runCameraBehaviour = cameraComponent;
    ApplyCameraEffectRule();
    PreloadPrefabs(false);
    preloadAllowed = true;
    LiveOrRaise(audio)->LoadClips();
    FindGroundRenderer();
    BuildMaterialRecords();
    if (zoneWidget)
        zoneWidget->set_enabled(false);
    {
        char message[160];
        std::snprintf(message, sizeof message, kMissingIndicatorFormat,
            covane::StringToUTF8(get_gameObject()->get_name()).c_str());
        DebugDraw::Assert(static_cast<bool>(hintTargetIndicator), Text(message));
    }
    PrepareRun();
    SetCountdownLabelEnabled(false);
    tutorialHintShown = false;
    HideHintGroups();
    Game::StartCoroutine(this, LoadRoutine());
    LiveOrRaise(hud)->CallHide();
    MakeStartObjects();
    ApplyFogPreset(kMenuFogPreset, true, 0.0f);
    ApplyFogPreset(kStartFogPreset, false, kFogFadeSeconds);
    KemraEngine::Application::set_targetFrameRate(kTargetFrameRate);
}

void RunController::MakeStartObjects()
{
    const auto make = [](KemraEngine::Ref<KemraEngine::GameObject>& prefab) -> KemraEngine::GameObject* {
        return prefab ? KemraEngine::Object::Instantiate<KemraEngine::GameObject>(prefab.Get()) : nullptr;
    };
    ratePromptObject = make(ratePromptPrefab);
    routeListenerObject = make(routeListenerPrefab);
    completionListenerObject = make(completionListenerPrefab);
    if (routeListenerObject)
        if (AudioRouteListener* listener = routeListenerObject->GetComponent<AudioRouteListener>())
            listener->SetHandler(static_cast<AudioRouteListener::RouteChangedHandler*>(
                HandlerInto(AudioRouteListener::RouteChangedHandler::kScriptTypeName, "OnAudioRouteChanged")));
    if (completionListenerObject)
        if (NativeCompletionStub* stub = completionListenerObject->GetComponent<NativeCompletionStub>())
            stub->SetHandler(static_cast<NativeCompletionStub::CompletionHandler*>(
                HandlerInto(NativeCompletionStub::CompletionHandler::kScriptTypeName, "OnNativeCompletion")));
}

covane::Delegate* RunController::HandlerInto(const char* delegateClass, const char* method)
{
    const covane::Method* called = covane::ClassGetMethod(covane::ObjectGetClass(this), method, 0);
    if (called == nullptr)
        covane::RaiseNew("System", "MissingMethodException", method);
    return covane::DelegateNew(covane::ClassFromFullName(delegateClass), this, called);
}

covane::CoroutineEnumerator* RunController::LoadRoutine()
{
    co_yield Game::WaitEndOfFrame();
    preloaded = true;
}

void RunController::PrepareRun()
{
    ResetRunValues();
    HideHintGroups();
    LiveOrRaise(hud)->Reset();
    DestroySectionTree();
    ResetPlayer();
    intro = false;
    int32_t kind = kTutorialSectionKind;
    if (!(tutorial && tutorialStep != 0))
    {
        intro = true;
        LiveOrRaise(runAnchor)->OwnTransform()->set_position(Vector3(0.0f, 0.0f, -12.5f));
        SectionGenerator::sectionSerial = 0;
        kind = kRunStartSectionKind;
    }
    SectionGenerator* root = SectionGenerator::CreateSectionComponent(kind, 1);
    if (!Game::IsLive(root))
        Game::RaiseNullReference();
    static_cast<KemraEngine::Transform*>(root->get_transform())->set_position(Vector3(0.0f, 0.0f, 0.0f));
    rootSection = root;
    root->UpdateFootprint();
    heading = 3;
    root->BuildAhead(6, 3);
    root->BuildAhead(8, heading);
    tutorialRetry = false;
    if (tutorial && tutorialStep <= 8)
        tutorialRoutine = root->StartTutorialRoutine(tutorialStep);
    if (Game::IsLive(AmbientSpawner::Instance))
        AmbientSpawner::Instance->Refresh();
    if (Game::IsLive(MiniGameController::Instance))
        MiniGameController::Instance->MarkIdle();
}

void RunController::StartRun()
{
    if (running)
        return;
    if (preloadObject)
    {
        KemraEngine::Object::DestroyNow(preloadObject.Get());
        preloadObject = nullptr;
    }
    PrepareRun();
    LiveOrRaise(runAnchor)->CallSetVisible(true);
    for (int32_t i = 0; i < CountOf(chasers); ++i)
        ListAt<ChaserEntity>(chasers, i)->CallSetVisible(true);
    summaryShown = false;
    HudScreen* shown = LiveOrRaise(hud);
    shown->CallShow();
    if (shown->runAnimation)
        shown->runAnimation->Reset();
    if (zoneWidget)
        zoneWidget->set_enabled(false);
    shown->ShowRunPanels();
    tutorialHintShown = false;
    running = true;
    runTime = 0.0f;
    SetCountdownLabelEnabled(false);
    pauseResumeCountdown = false;
    if (intro)
        StartIntroMusic();
}

void RunController::StartIntroMusic()
{
    BuildIntroCameraPath();
    AudioController* sound = LiveOrRaise(audio);
    sound->PlayMenuMusic();
    sound->FadeMusicIn(true);
    sound->PlayEffect(kIntroEffect);
    sound->SetMusicVolumeFactor(1.0f);
}

void RunController::BuildIntroCameraPath()
{
    RunCamera* camera = LiveOrRaise(runCamera);
    camera->StopPath();
    const Vector3 now = camera->OwnTransform()->get_position();
    const Vector3 rest = camera->desiredPosition;
    camera->AddPathKeyAt(0.0f, now.x, now.y, now.z, false);
    camera->AddPathKeyAt(0.45f, rest.x, rest.y, rest.z, true);
    camera->AddPathKeyAt(2.0f, -12.0f, 15.0f, 125.0f, true);
    camera->AddPathKeyAt(3.0f, 0.0f, 35.0f, 160.0f, false);
    camera->StartPath();
}

bool RunController::IsHalted()
{
    return paused || holdForTarget || (Game::IsLive(AudioHelper::Instance) && AudioHelper::Instance->interrupted);
}

PlayerCharacter* RunController::GetPlayer()
{
    if (player)
        return player.Get();
    return Game::IsLive(PlayerCharacter::Instance) ? PlayerCharacter::Instance : nullptr;
}

void RunController::Update()
{
    // 1-2: one-shot requests of other game classes.
    if (pendingMessage)
    {
        pendingMessage = false;
        if (!Game::IsLive(UiHelper::Instance))
            Game::RaiseNullReference();
        covane::String* title = Localization::get_Instance() != nullptr
            ? Localization::get_Instance()->Get(Text(kMessageTitleKey))
            : Text(kMessageTitleKey);
        UiHelper::Instance->ShowMessage(title, ConfigTable::GetText(Text(kMessageTextKey)), Text(kMessageButtonKey),
            ScreenAction::New(this, "OnMessageClosed"));
    }
    if (pendingHudReturn)
    {
        pendingHudReturn = false;
        LiveOrRaise(hud)->CallHide();
        LiveOrRaise(runCamera)->SetMenuView(false);
        LiveOrRaise(audio)->RestartMusic();
    }
    // 3: the camera's behaviour follows only while the world moves.
    if (runCameraBehaviour)
        runCameraBehaviour->set_enabled(!running || (!IsHalted() && !pauseResumeCountdown));
    // 4-7: frames in which the run does not advance.
    if (!running || IsHalted())
    {
        // A halt cancels the countdown after a pause: its own halt test
        // would never run, since a halted frame ends here.
        if (running && pauseResumeCountdown)
            UpdatePauseResumeCountdown();
        StepEnvironment(false);
        return;
    }
    if (skipFrame)
    {
        skipFrame = false;
        UpdateSections();
        return;
    }
    const float delta = FrameTime::Delta(true);
    if (resumeCountdown || pauseResumeCountdown)
    {
        if (resumeCountdown)
            UpdateResumeCountdown();
        else
            UpdatePauseResumeCountdown();
    }
    else
    {
        // 8-10: the run's clocks, the end of the intro, the environment.
        runTime += delta;
        runTimerB += delta;
        runTimerC += delta;
        if (intro && runTime > kIntroSeconds)
        {
            intro = false;
            ApplyStartModifiers();
        }
        StepEnvironment(false);
        PlayerCharacter* character = player.Get();
        if (character == nullptr)
        {
            // 11: the world runs on without a character.
            UpdateDistanceCounters();
            UpdateRunRules();
            UpdateSectionTracking();
            HandleSectionChange();
        }
        else
        {
            // 12: the movement gate.
            if (!(intro && runTime <= kIntroStillSeconds))
            {
                // The character's own update waits until the run lets it move.
                character->waitingToStart = false;
                character->hitThisFrame = false;
                InputController* input = LiveOrRaise(inputController);
                if (input->turnCooldown)
                {
                    input->turnCooldownTime += delta;
                    if (input->turnCooldownTime > kTurnCooldownSeconds)
                        input->turnCooldown = false;
                }
                MovePlayer();
                UpdateJumpNotice();
                UpdateSpecialMoveRequest();
                UpdateCornerTurns();
                if (!character->powerupActive)
                    LiveOrRaise(runCamera)->guideFlag = false;
                CheckSweptPosition(character->previousPosition, character->OwnTransform()->get_position());
                CheckFalling();
                if (!character->isDown)
                {
                    UpdateDistanceCounters();
                    UpdateRunRules();
                    UpdateSectionTracking();
                    UpdateEntities();
                }
            }
            // 13-14: a character down, the end screens.
            HandleCharacterDown();
            if (runOver && !summaryShown)
                ShowRunSummary();
        }
    }
    // 15-16.
    UpdateSections();
    UpdateZoneCheck();
    StepRunEndTimer();
}

bool RunController::MiniGameBusy()
{
    MiniGameController* game = MiniGameController::Instance;
    if (!Game::IsLive(game))
        Game::RaiseNullReference();
    return game->get_gameObject()->get_active() || !game->IsIdle();
}

void RunController::HandleCharacterDown()
{
    PlayerCharacter* character = player.Get();
    if (character == nullptr || !character->isDown || runOver || MiniGameBusy())
        return;
    downBranch = true;
    if (tutorial)
    {
        EndTutorialRun();
        return;
    }
    if (character->itemActive || character->itemUseLocked)
    {
        const bool revived = RevivePlayer(true);
        powerupTaken = true;
        if (!revived)
            GameOver(0.5f, false);
        return;
    }
    MiniGameController* game = MiniGameController::Instance;
    game->StartTargetGame(0);
    game->Open();
}

void RunController::StepRunEndTimer()
{
    if (!runOver || IsHalted() || pauseResumeCountdown)
        return;
    runEndTimer += FrameTime::Delta(true);
    if (runEndTimer <= gameOverDelay)
        return;
    if (autoRestart)
        ResetRun(false, false);
    else if (!finished)
        finished = true;
}

void RunController::ApplyStartModifiers()
{
    PlayerCharacter* character = GetPlayer();
    if (character == nullptr || character->startModifiers == nullptr)
        return;
    for (int32_t i = 0; i < character->startModifiers->_size; ++i)
    {
        const int32_t kind = *static_cast<int32_t*>(covane::ListElementAddress(character->startModifiers, i));
        if (kind == kModifierLockItem)
            character->LockItemUse();
        else if (kind == kModifierKind9Attraction)
            character->EnableKind9Attraction();
    }
}

void RunController::UpdateSections()
{
    if (!rootSection)
    {
        Game::LogDebug(kNoRootSectionMessage);
        return;
    }
    rootSection->UpdateGuides(true, heading, true, 0);
}

void RunController::GameOver(float delay, bool autoRestartAfter)
{
    if (runOver)
        return;
    runOver = true;
    runEndTimer = 0.0f;
    gameOverDelay = delay;
    autoRestart = autoRestartAfter;
    if (PlayerCharacter* character = GetPlayer(); character != nullptr && character->GetCoinsCollected() == 0)
        distanceMark = distance;
    FinishRunStats(!autoRestart);
}

void RunController::EndTutorialRun()
{
    GameOver(2.0f, true);
    ShowHudMessage(Text(kTutorialEndNotice));
}

void RunController::ShowRunSummary()
{
    summaryShown = true;
    if (tutorial)
        return;
    LiveOrRaise(hud)->CallHide();
    if (!Game::IsLive(ObjectivesScreen::Instance))
        Game::RaiseNullReference();
    ObjectivesScreen::Instance->SetRunCategory(0);
    ObjectivesScreen::Instance->Open(true, true);
}

bool RunController::RevivePlayer(bool)
{
    // No section to revive on until section tracking lands.
    return false;
}

void RunController::StartTransition()
{
    ++transitionRequests;
    transitionStarted = true;
}

void RunController::ResetRun(bool restart, bool logScore)
{
    currentSection = nullptr;
    lastSection = nullptr;
    previousSection = nullptr;
    lastSectionTheme = 2;
    runTime = 0.0f;
    summaryShown = false;
    zoneEntryCount = 0;
    if (companionEntity)
        companionEntity->OwnTransform()->set_position(Vector3(0.0f, 0.0f, 0.0f));
    SetCountdownLabelEnabled(false);
    running = !restart;
    runOver = false;
    finished = false;
    autoRestart = false;
    pauseResumeCountdown = false;
    paused = false;
    holdForTarget = false;
    downBranch = false;
    ApplyFogPreset(kMenuFogPreset, true, kFogFadeSeconds);
    PrepareRun();
    ResetForRun();
    PlayerCharacter* character = GetPlayer();
    covane::String* text;
    if (logScore)
        text = DecimalText(character != nullptr ? character->GetRunScore() : 0);
    else
        text = DecimalText(Game::IsLive(ProfileStore::Instance)
                ? ProfileStore::Instance->GetProfileLevel(ProfileSelection::GetCurrentProfileId())
                : 0);
    AnalyticsTracker::LogGameEvent(Text(kAnalyticsCategory), Text(logScore ? kAnalyticsScoreLabel : kAnalyticsLevelLabel),
        text, Text(""));
    LiveOrRaise(runCamera)->Reset();
    if (Game::IsLive(AmbientSpawner::Instance))
        AmbientSpawner::Instance->Refresh();
    if (restart)
        return;
    HudScreen* shown = LiveOrRaise(hud);
    shown->CallShow();
    shown->ShowRunPanels();
    tutorialHintShown = false;
    LiveOrRaise(runAnchor)->get_gameObject()->set_active(true);
    for (int32_t i = 0; i < CountOf(chasers); ++i)
    {
        ChaserEntity* chaser = ListAt<ChaserEntity>(chasers, i);
        chaser->ResetChaser();
        chaser->get_gameObject()->set_active(true);
    }
    if (intro)
        StartIntroMusic();
    LiveOrRaise(audio)->ClearMusicSwitch();
}

void RunController::ResetForRun()
{
    ResetRunValues();
    HideHintGroups();
    LiveOrRaise(hud)->Reset();
    ResetPlayer();
    if (Game::IsLive(AmbientSpawner::Instance))
        AmbientSpawner::Instance->Refresh();
}

void RunController::RestartRun(bool logScore)
{
    ResetRun(true, logScore);
    LiveOrRaise(hud)->CallHide();
    intro = true;
    LiveOrRaise(runCamera)->SetMenuView(true);
    AudioController* sound = LiveOrRaise(audio);
    sound->RestartMusic();
    sound->FadeMusicIn(true);
    sound->ClearMusicSwitch();
    ApplyFogPreset(kMenuFogPreset, true, 0.0f);
    ApplyFogPreset(kMenuFogPreset, false, kFogFadeSeconds);
}

void RunController::ResetTutorial()
{
    tutorialStep = 0;
    tutorialHintShown = false;
    tutorial = false;
    HideHintGroups();
    for (size_t i = 0; i < covane::ArrayLength(tutorialHints); ++i)
    {
        covane::Array* group = static_cast<covane::Array*>(covane::ArrayGetObject(tutorialHints, i));
        for (size_t j = 0; j < covane::ArrayLength(group); ++j)
            static_cast<UIWidget*>(covane::ArrayGetObject(group, j))->SetColor(KemraEngine::Color{0.0f, 0.0f, 0.0f, 0.0f});
    }
}

void RunController::UpdateResumeCountdown()
{
    resumeTimer += FrameTime::Delta(true);
    if (resumeTimer < kReviveResumeSeconds)
        return;
    if (LiveOrRaise(runCamera)->pathActive || (companionEntity && companionEntity->pathActive))
        return;
    resumeCountdown = false;
    if (!altMode)
        for (int32_t i = 0; i < CountOf(chasers); ++i)
            ListAt<ChaserEntity>(chasers, i)->get_gameObject()->set_active(true);
    ResumePlay();
}

void RunController::UpdatePauseResumeCountdown()
{
    if (IsHalted())
    {
        pauseResumeCountdown = false;
        SetCountdownLabelEnabled(false);
        return;
    }
    PlayerCharacter* character = GetPlayer();
    AudioController* sound = LiveOrRaise(audio);
    if (pauseResumeFirstFrame)
    {
        sound->PauseMusic();
        sound->PlayTick();
        pauseResumeBeep1 = false;
        pauseResumeBeep2 = false;
        pauseResumeStarted = true;
        pauseResumeFirstFrame = false;
        SetCountdownLabelEnabled(true);
        if (character != nullptr)
            character->FreezeAnimations();
    }
    else
    {
        pauseResumeTime += FrameTime::Delta(false);
    }
    HudScreen* shown = LiveOrRaise(hud);
    if (shown->countdownLabel)
        shown->countdownLabel->SetText(DecimalText(static_cast<int32_t>(std::floor(4.0f - pauseResumeTime))));
    if (pauseResumeTime > 1.0f && !pauseResumeBeep1)
    {
        sound->PlayTick();
        pauseResumeBeep1 = true;
    }
    else if (pauseResumeTime > 2.0f && !pauseResumeBeep2)
    {
        sound->PlayTick();
        pauseResumeBeep2 = true;
    }
    if (pauseResumeTime > kPauseResumeSeconds)
    {
        if (character != nullptr)
            character->ResumeAnimations();
        for (int32_t i = 0; i < CountOf(chasers); ++i)
            ListAt<ChaserEntity>(chasers, i)->PlayDefaultAnimation();
        SetCountdownLabelEnabled(false);
        pauseResumeCountdown = false;
        if (character != nullptr)
        {
            if (character->powerupActive)
                sound->PlayEffect(kPowerupEffect);
            if ((character->magnetActive && !altMode) || (character->shieldActive && altMode))
                sound->PlayEffect(kMagnetEffect);
            if (character->powerupBoosted)
                sound->PlayEffect(kBoostEffect);
        }
    }
    if (character != nullptr && character->GetAlpha() <= 0.5f)
        character->SetAlpha(std::fmin(character->GetAlpha() + 0.5f * FrameTime::Delta(true), 0.5f));
}

void RunController::SetWorldEntitiesVisible(bool visible)
{
    for (int32_t i = 0; i < CountOf(chasers); ++i)
        ListAt<ChaserEntity>(chasers, i)->CallSetVisible(visible);
}

void RunController::PlayEffect(int32_t id)
{
    LiveOrRaise(audio)->PlayEffect(id);
}

void RunController::PlayEffectAtVolume(int32_t id, float volume)
{
    LiveOrRaise(audio)->PlayEffectAtVolume(id, volume);
}

void RunController::PlayVoice(int32_t line, float chance)
{
    if (KemraEngine::Object::op_Implicit(AudioController::Instance))
        AudioController::Instance->PlayVoiceLine(line, chance);
}

void RunController::ResetRunValues()
{
    // 3-4 of the run values: the character comes back for the run, and the
    // game's clock runs at its own pace again.
    FollowerEntity* anchor = LiveOrRaise(runAnchor);
    anchor->CallResetForRun();
    static covane::Class* playerClass = covane::ClassFromFullName(PlayerCharacter::kScriptTypeName);
    player = covane::ObjectIsInstanceOf(anchor, playerClass) ? static_cast<PlayerCharacter*>(anchor) : nullptr;
    chaserSpacing = 7.5f;
    if (runCamera)
        runCamera->useOverride = false;
    FrameTime::timeScale = 1.0f;
    altMode = false;
    transitionStarted = false;
    resumeCountdown = false;
    distanceMark = 0.0f;
    powerupTaken = false;
    reviveCount = 0;
    resumeTimer = 0.0f;
}

void RunController::ResetPlayer()
{
    FollowerEntity* anchor = LiveOrRaise(runAnchor);
    KemraEngine::Transform* transform = anchor->OwnTransform();
    transform->set_position(Vector3(0.0f, 0.0f, -12.5f));
    transform->set_eulerAngles(Vector3(0.0f, 0.0f, 0.0f));
    anchor->CallSetVisible(false);
    SetWorldEntitiesVisible(false);
    if (player)
    {
        const Vector3 forward = transform->get_forward();
        const float speed = player->referenceSpeed;
        player->SetVelocity(forward.x * speed, forward.y * speed, forward.z * speed);
    }
}

void RunController::DestroySectionTree()
{
    tutorialRoutine = nullptr;
    if (rootSection)
    {
        SectionGenerator* root = rootSection.Get();
        root->RemoveBranches(0);
        root->CallRelease();
    }
    rootSection = nullptr;
}

void RunController::UpdateSectionTracking()
{
    // The section lookup; the ground, the crash test and the section change
    // come with the rest of the tracking.
    if (!runAnchor || !rootSection)
        return;
    const Vector3 p = runAnchor->OwnTransform()->get_position();
    previousSection = currentSection;
    currentSection = rootSection->FindSectionAt(p.x, p.z, heading, true, 3);
    if (currentSection)
        lastSection = currentSection;
}

void RunController::MovePlayer()
{
    PlayerCharacter* character = player.Get();
    if (character == nullptr || character->isDown || !currentSection)
        return;
    SectionGenerator* section = currentSection.Get();
    // 2: a held sideways key puts the target on that side.
    KeyMouseInput* keys = KeyMouseInput::Instance;
    if (Game::IsLive(keys) && keys->sidewaysKey)
        character->lateralTargetSpeed = keys->sidewaysDirection == 1 ? -6.0f : keys->sidewaysDirection == -1 ? 6.0f : 0.0f;
    // 3: drift damping.
    const Vector3 velocity = character->velocity;
    const float factor = character->speedFactor;
    Vector3 v(velocity.x * factor, velocity.y, velocity.z * factor);
    if (velocity.x == 0.0f && velocity.z == 0.0f)
        v = Vector3(0.0f, velocity.y, 0.0f);
    KemraEngine::Transform* own = character->OwnTransform();
    const Vector3 r = own->get_right();
    float nx = r.x;
    float nz = r.z;
    const float length = std::sqrt(nx * nx + nz * nz);
    if (length < 1e-5f)
        nx = nz = 0.0f;
    else
    {
        nx /= length;
        nz /= length;
    }
    const float d = nx * v.x + nz * v.z;
    const float damping = -d * 10.0f;
    character->AddVelocityChange(r.x * damping, r.y * damping, r.z * damping);
    // 4.
    if (character->powerupActive && character->groundHeight > 7.5f)
        character->lateralTargetSpeed = std::fmin(std::fmax(character->lateralTargetSpeed, -6.0f), 6.0f);
    // 5: the step, with the frame time capped at 1/15 s.
    const float t = FrameTime::Delta(true);
    float k = t * 50.0f;
    if (t > 1.0f / 15.0f)
        k = 3.3333335f;
    TouchTiltInput* touch = TouchTiltInput::Instance;
    const float sensitivity = Game::IsLive(touch) ? touch->GetSensitivity() : TouchTiltInput::kDefaultSensitivity;
    const float step = k * (sensitivity * 1.75f + 0.25f);
    // 6: steering towards the lane.
    if (!character->steeringSuspended)
    {
        const Vector3 c = static_cast<KemraEngine::Transform*>(section->get_transform())->get_position();
        const Vector3 forward = own->get_forward();
        const Vector3 at = own->get_position();
        const bool alongX = std::fabs(r.x) > std::fabs(r.z);
        const float target = alongX ? c.x - character->lateralTargetSpeed * forward.z
                                    : c.z + character->lateralTargetSpeed * forward.x;
        const float coordinate = alongX ? at.x : at.z;
        const float centre = alongX ? c.x : c.z;
        const float e = target - coordinate;
        float moved;
        if (character->powerupActive && character->groundHeight > 7.5f && std::fabs(coordinate - centre) > 6.0f)
            moved = coordinate + e;
        else
            moved = coordinate + step * e * 0.1f;
        if (alongX)
            character->SetPositionX(moved);
        else
            character->SetPositionZ(moved);
    }
    // 7.
    if (altMode)
        return;
    // 8-10: the speed and its caps.
    const float h = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
    currentSpeed = h;
    const float top = character->GetTopSpeed();
    if (h >= top)
    {
        const bool fallingBack = character->powerupActive && character->powerupRemaining <= character->powerupTail &&
                                 !character->shieldActive && !character->magnetActive;
        if (!fallingBack)
        {
            character->SetForwardSpeed(top);
            return;
        }
    }
    if (tutorial && h >= character->tutorialMaxSpeed)
    {
        character->SetForwardSpeed(character->tutorialMaxSpeed);
        return;
    }
    // 11.
    if (section->theme != lastSectionTheme)
    {
        if (section->theme == 3)
            PlayVoice(6, 0.25f);
        else if (section->theme == 2)
            PlayVoice(8, 0.25f);
        lastSectionTheme = section->theme;
    }
    // 12: acceleration by the speed ratio.
    const float q = top > 0.0f ? h / top : 0.0f;
    float a;
    if (character->referenceSpeed > 0.0f && !character->isDown)
    {
        if (q < 0.5f)
            a = 30.0f;
        else if (q < 0.65f)
            a = 10.0f;
        else if (q < 0.85f)
            a = 7.5f;
        else
            a = 2.5f;
        if (h >= 0.85f * character->referenceSpeed)
            character->referenceSpeed = 0.0f;
    }
    else
    {
        if (q < 0.5f)
            a = 30.0f;
        else if (q <= 0.65f)
            a = 10.0f;
        else if (q <= 0.85f)
            a = 1.5f;
        else
            a = 0.5f;
    }
    // 13.
    if (character->powerupActive)
    {
        if (character->powerupRemaining > character->powerupTail)
            a = 150.0f;
        else if (h > character->powerupSpeed)
            a = -150.0f;
    }
    // 14.
    Vector3 forward = own->get_forward();
    const float forwardLength = forward.get_magnitude();
    if (forwardLength > 1e-5f)
        forward = forward * (1.0f / forwardLength);
    else
        forward = Vector3(0.0f, 0.0f, 0.0f);
    character->AddVelocityChange(forward.x * a, forward.y * a, forward.z * a);
}

void RunController::HideHintGroups()
{
    for (size_t i = 0; i < covane::ArrayLength(tutorialHints); ++i)
    {
        covane::Array* group = static_cast<covane::Array*>(covane::ArrayGetObject(tutorialHints, i));
        for (size_t j = 0; j < covane::ArrayLength(group); ++j)
            static_cast<UIWidget*>(covane::ArrayGetObject(group, j))->set_enabled(false);
    }
}

void RunController::SetCountdownLabelEnabled(bool enabled)
{
    HudScreen* shown = LiveOrRaise(hud);
    if (shown->countdownLabel)
        shown->countdownLabel->set_enabled(enabled);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(RunController, running, kFieldPublic),
    COVANE_FIELD(RunController, finished, kFieldPublic),
    COVANE_FIELD(RunController, localPlayerId, kFieldPrivate),
    COVANE_FIELD(RunController, paused, kFieldPublic),
    COVANE_FIELD(RunController, holdForTarget, kFieldPublic),
    COVANE_FIELD(RunController, downBranch, kFieldPublic),
    COVANE_FIELD(RunController, tutorial, kFieldPublic),
    COVANE_FIELD(RunController, resumeCountdown, kFieldPublic),
    COVANE_FIELD(RunController, altMode, kFieldPublic),
    COVANE_FIELD(RunController, transitionStarted, kFieldPublic),
    COVANE_FIELD(RunController, benchmark, kFieldPublic),
    COVANE_FIELD(RunController, collectionActive, kFieldPublic),
    COVANE_FIELD(RunController, chargeDuration, kFieldPublic),
    COVANE_FIELD(RunController, player, kFieldPublic),
    COVANE_FIELD(RunController, specialPanelRequests, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, transitionRequests, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, itemARequests, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, itemBRequests, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, carriedItemRequests, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, debugPricing, kFieldPublic),
    COVANE_FIELD(RunController, startingGift, kFieldPublic),
    COVANE_FIELD(RunController, giftGranted, kFieldPublic),
    COVANE_FIELD(RunController, startNotice, kFieldPublic),
    COVANE_FIELD(RunController, rootSection, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, heading, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, nextSection, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, lastTurnSection, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, previousSection, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, currentSection, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, lastSection, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, lastSectionTheme, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD_TYPED(RunController, targets, kTargetListClass, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, tutorialStep, kFieldPublic),
    COVANE_FIELD_TYPED(RunController, tutorialRoutine, "System.Object", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(RunController, tutorialStepNotices, "System.Boolean[]", kFieldPublic),
    COVANE_FIELD_TYPED(RunController, tutorialHintRoots, "KemraEngine.GameObject[]", kFieldPublic),
    COVANE_FIELD_TYPED(RunController, tutorialHints, "UIWidget[][]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, tutorialRetry, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, tutorialHintShown, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, runAnchor, kFieldPublic),
    COVANE_FIELD(RunController, inputController, kFieldPublic),
    COVANE_FIELD(RunController, companionEntity, kFieldPublic),
    COVANE_FIELD(RunController, hud, kFieldPublic),
    COVANE_FIELD(RunController, runCamera, kFieldPublic),
    COVANE_FIELD(RunController, cameraEffect, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, cameraEffectType, kFieldPublic),
    COVANE_FIELD(RunController, runCameraBehaviour, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, hintTargetIndicator, kFieldPublic),
    COVANE_FIELD(RunController, zoneWidget, kFieldPublic),
    COVANE_FIELD(RunController, audio, kFieldPublic),
    COVANE_FIELD_TYPED(RunController, chasers, kChaserListClass, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, chaserKind, kFieldPublic),
    COVANE_FIELD(RunController, chaserCount, kFieldPublic),
    COVANE_FIELD(RunController, chaserSpacing, kFieldPublic),
    COVANE_FIELD(RunController, chaserFormationWidth, kFieldPublic),
    COVANE_FIELD(RunController, chaserFormationDepth, kFieldPublic),
    COVANE_FIELD(RunController, preloadObject, kFieldPublic),
    COVANE_FIELD(RunController, ratePromptPrefab, kFieldPublic),
    COVANE_FIELD(RunController, ratePromptObject, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, routeListenerPrefab, kFieldPublic),
    COVANE_FIELD(RunController, routeListenerObject, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, completionListenerPrefab, kFieldPublic),
    COVANE_FIELD(RunController, completionListenerObject, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, profileStore, kFieldPublic),
    COVANE_FIELD(RunController, profileSelection, kFieldPublic),
    COVANE_FIELD(RunController, qualitySettingsHolder, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, plainWorld, kFieldPublic),
    COVANE_FIELD(RunController, runOver, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, pauseResumeCountdown, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, pauseResumeStarted, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, pauseResumeBeep1, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, pauseResumeBeep2, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, pauseResumeFirstFrame, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, intro, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, switchInProgress, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, autoRestart, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, summaryShown, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, pendingMessage, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, skipFrame, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, pendingHudReturn, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, powerupTaken, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, preloaded, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, preloadAllowed, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, scoreMessageShown, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, savePending, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, inZone, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, zoneActive, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, runTime, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, runTimerB, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, runTimerC, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, runEndTimer, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, gameOverDelay, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, resumeTimer, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, pauseResumeTime, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, reviveCount, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, distance, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, distanceMark, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, currentSpeed, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, targetCountMin, kFieldPublic),
    COVANE_FIELD(RunController, targetCountMax, kFieldPublic),
    COVANE_FIELD(RunController, headStartA, kFieldPublic),
    COVANE_FIELD(RunController, headStartB, kFieldPublic),
    COVANE_FIELD(RunController, headStartC, kFieldPublic),
    COVANE_FIELD(RunController, headStartD, kFieldPublic),
    COVANE_FIELD(RunController, targetGapMin, kFieldPublic),
    COVANE_FIELD(RunController, targetGapMax, kFieldPublic),
    COVANE_FIELD(RunController, zoneEntryCount, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, maxCharges, kFieldPublic),
    COVANE_FIELD(RunController, eventSpan, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, eventStartMark, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, secondStartMark, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD_TYPED(RunController, leaderboardTableA, "System.Int32[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(RunController, leaderboardTableB, "System.Int32[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(RunController, materialRecords, kIntListClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(RunController, reachedObjectives, kIntListClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(RunController, objectiveSeen, "System.Boolean[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, sharedMaterialsA, kFieldPublic),
    COVANE_FIELD(RunController, sharedMaterialsB, kFieldPublic),
    COVANE_FIELD(RunController, lowQualityMaterialA, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, lowQualityMaterialB, kFieldPublic | kFieldNotSerialized),
    COVANE_STATIC_FIELD(RunController, Instance, kFieldPublic),
    COVANE_STATIC_FIELD(RunController, cachedPlayerId, kFieldPublic),
    ::covane::FieldDef{"qualityEffectTable", kQualityTableClass, 0,
        static_cast<uint16_t>(kFieldPrivate | kFieldStatic), &RunController::qualityEffectTable, nullptr},
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &RunController::Construct, kMethodPublic),
    COVANE_METHOD(RunController, Awake, kMethodPrivate),
    COVANE_METHOD(RunController, Start, kMethodPrivate),
    COVANE_METHOD(RunController, Update, kMethodPrivate),
    COVANE_METHOD(RunController, PrepareRun, kMethodPublic),
    COVANE_METHOD(RunController, StartRun, kMethodPublic),
    COVANE_METHOD(RunController, GameOver, kMethodPublic),
    COVANE_METHOD(RunController, ResetRun, kMethodPublic),
    COVANE_METHOD(RunController, RestartRun, kMethodPublic),
    COVANE_METHOD(RunController, ResetTutorial, kMethodPublic),
    COVANE_METHOD(RunController, EndTutorialRun, kMethodPublic),
    COVANE_METHOD(RunController, ShowRunSummary, kMethodPublic),
    COVANE_METHOD(RunController, StartTransition, kMethodPublic),
    COVANE_METHOD(RunController, RevivePlayer, kMethodPublic),
    COVANE_METHOD(RunController, ClearIntro, kMethodPublic),
    COVANE_METHOD(RunController, SetWorldEntitiesVisible, kMethodPublic),
    COVANE_METHOD(RunController, PlayEffect, kMethodPublic),
    COVANE_METHOD(RunController, IsPaused, kMethodPublic),
    COVANE_METHOD(RunController, SetPaused, kMethodPublic),
    COVANE_METHOD(RunController, IsHalted, kMethodPublic),
    COVANE_METHOD(RunController, IsHoldForTarget, kMethodPublic),
    COVANE_METHOD(RunController, IsTouchTargetMode, kMethodPublic),
    COVANE_METHOD(RunController, SetHoldForTarget, kMethodPublic),
    COVANE_METHOD(RunController, GetCurrentSection, kMethodPublic),
    COVANE_METHOD(RunController, SetCurrentSection, kMethodPublic),
    COVANE_METHOD(RunController, GetHintTargetIndicator, kMethodPublic),
    COVANE_METHOD(RunController, GetLocalPlayerId, kMethodPublic),
    COVANE_METHOD(RunController, GetPlayer, kMethodPublic),
    COVANE_METHOD(RunController, ShowSpecialPanel, kMethodPublic),
    COVANE_METHOD(RunController, UseItemA, kMethodPublic),
    COVANE_METHOD(RunController, UseItemB, kMethodPublic),
    COVANE_METHOD(RunController, ResetRunValues, kMethodPublic),
    COVANE_METHOD(RunController, ResetPlayer, kMethodPublic),
    COVANE_METHOD(RunController, BuildChasers, kMethodPublic),
    COVANE_METHOD(RunController, DestroySectionTree, kMethodPublic),
    COVANE_METHOD(RunController, MovePlayer, kMethodPublic),
    COVANE_METHOD(RunController, PlaceZoneTarget, kMethodPublic),
    COVANE_METHOD(RunController, OnSectionAttached, kMethodPublic),
    COVANE_METHOD(RunController, UpdateSectionTracking, kMethodPublic),
    COVANE_METHOD(RunController, FinishRunStats, kMethodPublic),
    COVANE_METHOD(RunController, ResumePlay, kMethodPublic),
    COVANE_METHOD(RunController, Pause, kMethodPublic),
    COVANE_METHOD(RunController, UseCarriedItem, kMethodPublic),
    COVANE_METHOD(RunController, CollectPickups, kMethodPublic),
    COVANE_METHOD(RunController, PlayVoice, kMethodPublic | kMethodStatic),
    COVANE_METHOD(RunController, PlayEffectAtVolume, kMethodPublic),
    COVANE_METHOD(RunController, CollectPickupsDeep, kMethodPublic),
    COVANE_METHOD(RunController, StepModeSwitch, kMethodPublic),
    COVANE_METHOD(RunController, OnMessageClosed, kMethodPublic),
    COVANE_METHOD(RunController, OnAudioRouteChanged, kMethodPublic),
    COVANE_METHOD(RunController, OnNativeCompletion, kMethodPublic),
    COVANE_METHOD(RunController, LoadRoutine, kMethodPrivate),
};
KEMRA_GAME_CLASS(RunControllerClass, With(Game::DeclareGameClass("RunController", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(RunController)), kFields, kMethods))
}

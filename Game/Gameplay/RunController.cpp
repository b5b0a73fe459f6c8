/*
 * Drives one run from the menu to the results. Start checks the scene and builds a first track,
 * StartRun rebuilds it and sets running, and Update then moves the run on frame by frame. The
 * track is a tree of sections; rootSection and heading say where the run stands in it and which
 * way it goes. Order within a frame matters: movement and turns come first, then distance, then
 * the rules that set the section generator's static parameters, then section tracking, which
 * builds ahead with them. A fall leads to a revival, a mini-game or GameOver. Tables at the end
 * register members by name.
 */
#include "Game/Gameplay/RunController.h"

#include <cmath>
#include <cstdio>

#include "Game/Gameplay/AnimatedObjectController.h"
#include "Game/Gameplay/AreaPolygon.h"
#include "Game/Gameplay/ObstacleMarker.h"
#include "Game/Gameplay/PartsEntity.h"
#include "Game/Gameplay/PooledEntity.h"
#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/AudioHelper.h"
#include "Game/Gameplay/ChaserEntity.h"
#include "Game/Gameplay/AmbientSpawner.h"
#include "Game/Gameplay/ConfigTable.h"
#include "Game/Gameplay/DebugDraw.h"
#include "Game/Gameplay/DeviceQualityPreset.h"
#include "Game/Gameplay/EnvironmentTextureTable.h"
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
#include "Game/Gameplay/RunSnapshot.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/Gameplay/SharedMaterialSwapper.h"
#include "Game/Gameplay/TouchTiltInput.h"
#include "Game/Gameplay/KeyMouseInput.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/HudIndicator.h"
#include "Game/Screens/HudScreen.h"
#include "Game/Screens/MainMenuScreen.h"
#include "Game/Screens/ObjectivesScreen.h"
#include "Game/Screens/ScreenAction.h"
#include "Game/Screens/UiHelper.h"
#include "Game/Services/AnalyticsTracker.h"
#include "Game/Services/AudioRouteListener.h"
#include "Game/Services/RatePrompt.h"
#include "Game/Services/ShareFacade.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UISavedOptions.h"
#include "Game/UIKit/UIWidget.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "ScriptAPI/math/Mathf.h"
#include "ScriptAPI/rendering/Camera.h"
#include "ScriptAPI/core/TextAsset.h"

using KemraEngine::Vector2;
using KemraEngine::Vector3;

// Awake overwrites this, so after a scene change it names the controller that woke last.
RunController* RunController::Instance = nullptr;
covane::String* RunController::cachedPlayerId = nullptr;
covane::DictionaryObject* RunController::qualityEffectTable = nullptr;

namespace
{
// These full names serve twice: Construct and the formation of lists look the class up by them,
// and kFields declares the field's type with the same constant. Keeping one constant for both
// means the declared type and the object stored in the field can't drift apart.
constexpr const char* kTargetListClass = "System.Collections.Generic.List`1<GameEntity>";
constexpr const char* kChaserListClass = "System.Collections.Generic.List`1<ChaserEntity>";
constexpr const char* kIntListClass = "System.Collections.Generic.List`1<System.Int32>";
constexpr const char* kMaterialRecordListClass = "System.Collections.Generic.List`1<MaterialKindRecord>";
constexpr const char* kQualityTableClass = "System.Collections.Generic.Dictionary`2<System.String,System.Int32>";
// The three message texts take different ways to the screen in HandlePendingRequests: the title
// key goes through Localization, the text key through ConfigTable, and the button key is handed
// over as it stands.
constexpr const char* kMessageTitleKey = "RUN_MESSAGE_TITLE";
constexpr const char* kMessageTextKey = "RunMessageText";
constexpr const char* kMessageButtonKey = "OK";
constexpr const char* kTutorialEndNotice = "TUTORIAL_COMPLETE";
constexpr const char* kAnalyticsCategory = "Run";
constexpr const char* kAnalyticsScoreLabel = "RunScore";
constexpr const char* kAnalyticsLevelLabel = "ProfileLevel";
// The shield time left below which the guides blink, and how fast they fade.
constexpr float kGuideBlinkShieldSeconds = 2.5f;
// At 2 per second a fade from 1 to 0 takes half a second, so the last 2.5 seconds of a shield give
// about five blinks.
constexpr float kGuideFadePerSecond = 2.0f;
constexpr const char* kNoRootSectionMessage = "RunController: no root section to guide from";
constexpr const char* kMissingIndicatorFormat = "RunController %s: the hint target indicator is not set";
constexpr const char* kMissingForRunFormat = "RunController %s: no %s is set, so no run starts in this scene";
// The two tables split the indices 0 to 11 without overlap. Construct copies each into a managed
// Int32 array, because the fields that hold them are registered with the script runtime as
// System.Int32[].
constexpr int32_t kLeaderboardA[6] = {0, 1, 2, 3, 4, 5};
constexpr int32_t kLeaderboardB[6] = {6, 7, 8, 9, 10, 11};
constexpr float kFogFadeSeconds = 5.0f;
constexpr int32_t kMenuFogPreset = 0;
constexpr int32_t kStartFogPreset = 1;
// Effect ids go unchanged to the AudioController's PlayEffect, so a number here has to match the
// way that controller numbers its sounds.
constexpr int32_t kIntroEffect = 24;
constexpr int32_t kPowerupEffect = 56;
constexpr int32_t kMagnetEffect = 49;
constexpr int32_t kBoostEffect = 3;
constexpr int32_t kTransitionEffect = 23;
constexpr float kTransitionFadeSpeed = 2.0f;
constexpr const char* kAnalyticsReviveLabel = "Revive";
constexpr const char* kNoHeadingMessage = "RunController: a corner was reached with no heading";
constexpr const char* kNoAutomaticTurnFormat = "RunController: no automatic turn (left %s, right %s) at %s";
constexpr const char* kReviveNoRootMessage = "RunController: no root section to revive on";
constexpr const char* kReviveDeadEndMessage = "RunController: a section on the way back has no neighbour";
constexpr const char* kReviveNoSectionMessage = "RunController: no safe section behind the player to revive on";
constexpr const char* kStepNoticeKey = "TUTORIAL_STEP_DONE";
constexpr const char* kScoreNoticeKey = "SCORE_RECORD";
// A player this far below a ground that rose under it has run into a step.
constexpr float kCrashDepth = 6.0f;
// UpdateDistanceCounters tests for the frame in which the distance passes from below this value to
// it or beyond, so the voice line is tried once per run.
constexpr float kVoiceDistance = 2000.0f;
constexpr float kReviveShieldSeconds = 6.0f;
// Bounds the walk back in RevivePlayer. The section under test changes after each try, so the root
// and up to nine sections behind it are examined before the revival is given up.
constexpr int32_t kReviveSearchSteps = 10;
// BuildChasers can make eight chasers for the intro; UpdateEntities cuts the list down to this
// many once the intro is over.
constexpr int32_t kChasersAfterIntro = 3;
constexpr int32_t kZoneRewardEffect = 6;
constexpr int32_t kStepNoticeEffect = 51;
// A feature distance no run reaches.
constexpr float kNeverDistance = 1000000000.0f;
// Measured along the player's forward direction, so the minus sign means behind. With the start
// position z = -12.5 and no rotation the chasers begin at z = -29.5.
constexpr float kChaserStartBehind = -17.0f;

void LogRunError(const char* text)
{
    KemraEngine::Debug::LogErrorMessage(covane::StringNew(text));
}

// Gives null for a null entity and for one of another class, so callers need a single test. The
// class is looked up at the first call and kept in the static.
PartsEntity* AsPartsEntity(GameEntity* entity)
{
    static covane::Class* partsClass = covane::ClassFromFullName(PartsEntity::kScriptTypeName);
    return entity != nullptr && covane::ObjectIsInstanceOf(entity, partsClass) ? static_cast<PartsEntity*>(entity)
                                                                               : nullptr;
}

covane::String* Text(const char* text)
{
    return covane::StringNew(text);
}

// Sixteen bytes hold any 32-bit value: the longest, -2147483648, takes eleven characters and the
// terminator.
covane::String* DecimalText(int32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return covane::StringNew(buffer);
}

// Turns an unset or destroyed scene reference into the script runtime's null reference error at
// the place of use. Code that can do without the object tests the reference with a plain if
// instead, so the choice between the two says whether the part is required.
template<class T>
T* LiveOrRaise(const KemraEngine::Ref<T>& reference)
{
    if (!reference)
        Game::RaiseNullReference();
    return reference.Get();
}

// The element's address is read as a pointer to a pointer, so this fits lists of references and
// not lists of numbers. The caller answers for the index being in range and for T matching the
// list's element class; neither is checked here.
template<class T>
T* ListAt(covane::ListObject* list, int32_t index)
{
    return *static_cast<T**>(covane::ListElementAddress(list, index));
}

// A list that was not made counts as empty, which lets loops over the chasers and targets run zero
// times without a test of their own.
int32_t CountOf(covane::ListObject* list)
{
    return list != nullptr ? list->_size : 0;
}

// The parameter is a reference to an array of exactly six, so a table of another length fails to
// compile instead of being read past its end.
covane::Array* IntArray(const int32_t (&values)[6])
{
    covane::Array* array = covane::ArrayNew(covane::ClassFromFullName("System.Int32"), 6);
    for (size_t i = 0; i < 6; ++i)
        reinterpret_cast<int32_t*>(covane::ArrayElementAddress(array, i, sizeof(int32_t)))[0] = values[i];
    return array;
}
}

// Registered as the class's constructor. The lists made here are used later without being made
// again. Several numbers are just the values before the first run: ResetRunValues writes its own
// at each preparation, for example specialSpawnIntervalA goes from 450 here to 500 there, and
// altToggleOnInterval from 850 to 1000.
void RunController::Construct()
{
    leaderboardTableA = IntArray(kLeaderboardA);
    leaderboardTableB = IntArray(kLeaderboardB);
    chasers = covane::ListNew(covane::ClassFromFullName(kChaserListClass));
    targets = covane::ListNew(covane::ClassFromFullName(kTargetListClass));
    materialRecords = covane::ListNew(covane::ClassFromFullName(kMaterialRecordListClass));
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
    specialSpawnIntervalA = 450.0f;
    specialSpawnIntervalB = 250.0f;
    altToggleOnInterval = 850.0f;
    altToggleOffInterval = 150.0f;
    featureDistanceA = 1000.0f;
    featureDistanceB = 2500.0f;
    scoreMessageThreshold = 100000;
    zoneArmThreshold = 300.0f;
    zoneRewardCoins = 50;
    bonusPickupPoints = 50;
    coinMultiplier = 1;
    magnetDuration = shieldDuration = 15.0f;
    boostDistance = 250.0f;
    chargeEffectValue = 9.0f;
    altCountdownStart = 35;
    eventSpan = 1000.0f;
    eventInterval = 100.0f;
}

// Sets up what has to exist before a run is prepared: the pools, the handler that swaps materials
// on new instances, the hint widgets, the section kind table and the low quality materials. Start
// relies on this, since its PrepareRun already makes sections and hides the hint groups.
void RunController::Awake()
{
    Instance = this;
    // The run's pools are objects of its scene; one the scene lacks is made.
    for (const char* pool : {kLoaderPrefabName, SectionGenerator::kSectionPoolName, SectionGenerator::kContentPoolName})
        PrefabLoader::ForPool(Text(pool));
    // Every instance any pool makes takes the swapper's copies. The cache
    // outlives the scene, so the handler is the static one, added once.
    static covane::Class* loadedClass = covane::ClassFromFullName(PrefabCache::LoadedCallback::kScriptTypeName);
    const covane::Method* apply = covane::ClassGetMethod(covane::ObjectGetClass(this), "ApplySharedMaterials", 1);
    auto* onLoaded = static_cast<PrefabCache::LoadedCallback*>(covane::DelegateNew(loadedClass, nullptr, apply));
    // Each Awake makes a new delegate object, but delegates with the same target (here null) and
    // the same method compare equal, so removing first takes out the one an earlier scene added.
    // Adding alone would run the swap several times per instance after a few scene changes.
    PrefabCache::Instance()->remove_Loaded(onLoaded);
    PrefabCache::Instance()->add_Loaded(onLoaded);
    qualitySettingsHolder = GetComponent<DeviceQualityPreset>();
    const size_t roots = covane::ArrayLength(tutorialHintRoots);
    // Runs parallel to tutorialHintRoots: entry i holds the widgets found under root i. A missing
    // root leaves its entry null and keeps the later indices in place, so a hint's index stays the
    // same in both arrays.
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
    ResolveLowQualityMaterials();
}

void RunController::ResolveLowQualityMaterials()
{
    // The lowest quality level's pieces wear the swapper's copies of the two
    // shared materials; without a swapper, or a material, there is no copy.
    SharedMaterialSwapper* swapper = SharedMaterialSwapper::Instance;
    const auto copyOf = [swapper](KemraEngine::Material* material) -> KemraEngine::Material* {
        return Game::IsLive(swapper) && Game::IsLive(material) ? swapper->GetCopy(material) : nullptr;
    };
    lowQualityMaterialA = copyOf(sharedMaterialsA);
    lowQualityMaterialB = copyOf(sharedMaterialsB);
}

// Runs as a static handler for instances made in any scene, so it can't count on a swapper being
// there; without one the object keeps the materials it came with.
void RunController::ApplySharedMaterials(KemraEngine::GameObject* object)
{
    if (Game::IsLive(SharedMaterialSwapper::Instance) && Game::IsLive(object))
        SharedMaterialSwapper::Instance->ReplaceOn(object);
}

// Names the first required part that is missing, or gives null when the run can start. The camera
// component is asked for after the run camera itself has been tested, because the question goes
// through that reference.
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

// Prepares the scene without starting play: it builds a first track and places the player, but
// leaves running alone, which StartRun sets. Everything past the first test may use the run
// camera, audio, HUD and anchor, as MissingForRun has vouched for them.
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
    // The effect component is found by a type name set in the scene. Without a name the lookup is
    // skipped and cameraEffect stays as it was.
    if (cameraEffectType != nullptr && covane::StringLength(cameraEffectType) > 0)
        cameraEffect = static_cast<KemraEngine::Behaviour*>(cameraComponent->GetComponent(cameraEffectType));
    // The behaviour that follows the world is the run camera's own script,
    // not its camera: a camera switched off while the run is halted leaves
    // its last picture in the colour buffer, and a screen sliding in over a
    // paused run smears copies of itself over it.
    runCameraBehaviour = runCamera.Get();
    ApplyCameraEffectRule();
    PreloadPrefabs(false);
    preloadAllowed = true;
    LiveOrRaise(audio)->LoadClips();
    FindGroundRenderer();
    BuildMaterialRecords();
    environmentTextures = GetComponent<EnvironmentTextureTable>();
    if (zoneWidget)
        zoneWidget->set_enabled(false);
    {
        char message[160];
        std::snprintf(message, sizeof message, kMissingIndicatorFormat,
            covane::StringToUTF8(get_gameObject()->get_name()).c_str());
        DebugDraw::Assert(static_cast<bool>(hintTargetIndicator), Text(message));
    }
    // Gives the menu a built world behind it. StartRun calls PrepareRun again, which destroys this
    // tree and builds a new one, so nothing made here carries over into the run.
    PrepareRun();
    SetCountdownLabelEnabled(false);
    tutorialHintShown = false;
    HideHintGroups();
    Game::StartCoroutine(this, LoadRoutine());
    // A run the application left in the background resumes where it was.
    if (RunSnapshot::Exists())
        Game::StartCoroutine(this, ResumeSnapshotRoutine());
    LiveOrRaise(hud)->CallHide();
    MakeStartObjects();
    ApplyFogPreset(kMenuFogPreset, true, 0.0f);
    ApplyFogPreset(kStartFogPreset, false, kFogFadeSeconds);
    KemraEngine::Application::set_targetFrameRate(kTargetFrameRate);
}

// Each of the three helper objects is optional: a prefab the scene lacks gives a null object, and
// its handler is not connected. The two listeners call back into this controller by method name
// through HandlerInto.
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
            listener->unpluggedHandler = static_cast<AudioRouteListener::RouteChangedHandler*>(
                HandlerInto(AudioRouteListener::RouteChangedHandler::kScriptTypeName, "OnAudioRouteChanged"));
    if (completionListenerObject)
        if (NativeCompletionStub* stub = completionListenerObject->GetComponent<NativeCompletionStub>())
            stub->SetHandler(static_cast<NativeCompletionStub::CompletionHandler*>(
                HandlerInto(NativeCompletionStub::CompletionHandler::kScriptTypeName, "OnNativeCompletion")));
}

// Finds the method by name among those registered in kMethods, with no parameters, and binds it to
// this controller. A name that isn't registered raises here, during Start, rather than when the
// event comes in, so a renamed handler has to be changed in the string as well.
covane::Delegate* RunController::HandlerInto(const char* delegateClass, const char* method)
{
    const covane::Method* called = covane::ClassGetMethod(covane::ObjectGetClass(this), method, 0);
    if (called == nullptr)
        covane::RaiseNew("System", "MissingMethodException", method);
    return covane::DelegateNew(covane::ClassFromFullName(delegateClass), this, called);
}

namespace
{
// The menu state waits for the menu's Play: without the menu on screen
// nothing could start the next run.
void OpenMainMenu()
{
    if (Game::IsLive(MainMenuScreen::Instance))
        MainMenuScreen::Instance->CallOpen();
}
} // namespace

covane::CoroutineEnumerator* RunController::LoadRoutine()
{
    co_yield Game::WaitEndOfFrame();
    preloaded = true;
    // The scene starts in the menu state, and the menu hides itself at its
    // Start: past the first frame, when every Start has run, the controller
    // opens it.
    if (!running)
        OpenMainMenu();
}

// Builds a fresh starting state for Start, StartRun and ResetRun. The values come first: they
// decide whether this is a tutorial, find the player that ResetPlayer places and set the generator
// parameters that BuildAhead uses. The old tree has to go before the new root is stored, since
// rootSection is the handle through which it is taken down.
void RunController::PrepareRun()
{
    ResetRunValues();
    HideHintGroups();
    LiveOrRaise(hud)->Reset();
    DestroySectionTree();
    ResetPlayer();
    intro = false;
    int32_t kind = kTutorialSectionKind;
    // The intro is left out for a tutorial that is already past step 0, which starts on the
    // tutorial piece at once. A normal run and a tutorial at step 0 both get the intro and the
    // run's start piece.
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
    // The footprint is refreshed after the piece has been put at the origin and before anything is
    // built on to it.
    root->UpdateFootprint();
    // Headings are codes from 1 to 4: 3 runs along +Z, 4 along +X, 1 along -Z and 2 along -X. A
    // left turn takes one off the code and a right turn adds one, wrapping round. The unrotated
    // player faces +Z, hence 3 here.
    heading = 3;
    root->BuildAhead(6, 3);
    root->BuildAhead(8, heading);
    tutorialRetry = false;
    // The routine starts from the new root, so it can't be made earlier. DestroySectionTree has
    // dropped the previous one. Past step 8 there is no scripted track and the generator builds by
    // itself.
    if (tutorial && tutorialStep <= 8)
        tutorialRoutine = root->StartTutorialRoutine(tutorialStep);
    if (Game::IsLive(AmbientSpawner::Instance))
        AmbientSpawner::Instance->Rebuild();
    if (Game::IsLive(MiniGameController::Instance))
        MiniGameController::Instance->MarkIdle();
}

// A second call during a run does nothing. PrepareRun comes before the visibility calls because
// its ResetPlayer hides the anchor and the chasers; the other way round the run would begin with
// both hidden.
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
    // ResetRunValues leaves runTime alone, so it is cleared here. The intro's length and its
    // standstill are both measured from this zero.
    runTime = 0.0f;
    SetCountdownLabelEnabled(false);
    pauseResumeCountdown = false;
    if (intro)
        StartIntroMusic();
}

// Does the showing part of StartRun for a run whose state has been restored from a snapshot. It
// stays away from PrepareRun, which would wipe the restored values and replace the restored track.
void RunController::CompleteSnapshotResume()
{
    if (Game::IsLive(MainMenuScreen::Instance))
        MainMenuScreen::Instance->CallHide();
    if (preloadObject)
    {
        KemraEngine::Object::DestroyNow(preloadObject.Get());
        preloadObject = nullptr;
    }
    LiveOrRaise(runAnchor)->CallSetVisible(true);
    for (int32_t i = 0; i < CountOf(chasers); ++i)
        ListAt<ChaserEntity>(chasers, i)->CallSetVisible(true);
    // The snapshot's restore showed the HUD with its saved state.
    LiveOrRaise(hud)->ShowRunPanels();
    // No pause screen comes back with the run: a run saved paused goes on
    // through the resume countdown instead of standing still for good.
    if (paused)
        ResumePlay();
    if (zoneWidget)
        zoneWidget->set_enabled(inZone);
    AudioController* sound = LiveOrRaise(audio);
    // Follows the world and not the names: PlayMenuMusic is also what StartIntroMusic plays at the
    // start of a normal run, so it is the right track outside the alternate mode.
    if (altMode)
        sound->PlayRunMusic();
    else
        sound->PlayMenuMusic();
    sound->FadeMusicIn(true);
    PlayerCharacter* character = GetPlayer();
    const std::string text =
        "Run snapshot restored: score " + std::to_string(character != nullptr ? character->GetRunScore() : 0) +
        ", distance " + std::to_string(static_cast<int32_t>(distance));
    KemraEngine::Debug::Log(covane::StringNew(text.c_str()));
}

// Starts the camera's intro path along with the music, so StartRun and ResetRun need a single call
// when intro is set.
void RunController::StartIntroMusic()
{
    BuildIntroCameraPath();
    AudioController* sound = LiveOrRaise(audio);
    sound->PlayMenuMusic();
    sound->FadeMusicIn(true);
    sound->PlayEffect(kIntroEffect);
    sound->SetMusicVolumeFactor(1.0f);
}

// A path over three seconds. The first key is the place the camera has at this moment, so it
// doesn't jump; it reaches its usual resting place at 0.45 seconds and swings out over the track
// by the second and third.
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

// True for a pause, for the tutorial's wait for a target hit and while the audio helper reports an
// interruption. The countdown after a pause isn't counted here; Update and StepRunEndTimer test
// pauseResumeCountdown on their own.
bool RunController::IsHalted()
{
    return paused || holdForTarget || (Game::IsLive(AudioHelper::Instance) && AudioHelper::Instance->interrupted);
}

// Prefers the character resolved for this run and falls back to the class's own instance, so it
// can give a character where the player field is empty. It may give null, and callers test for
// that.
PlayerCharacter* RunController::GetPlayer()
{
    if (player)
        return player.Get();
    return Game::IsLive(PlayerCharacter::Instance) ? PlayerCharacter::Instance : nullptr;
}

// A chain of gates, each ending or narrowing the frame. Waiting requests are handled first, even
// in the menu or a pause; a run that is stopped or halted gets the environment step alone; a
// countdown takes the place of AdvanceRun. The guides, the zone check and the end timer follow in
// either of the last two cases.
void RunController::Update()
{
    HandlePendingRequests();
    // The camera's behaviour follows only while the world moves.
    if (runCameraBehaviour)
        runCameraBehaviour->set_enabled(!running || (!IsHalted() && !pauseResumeCountdown));
    // Frames in which the run does not advance.
    if (!running || IsHalted())
    {
        // A halt cancels the countdown after a pause: its own halt test
        // would never run, since a halted frame ends here.
        if (running && pauseResumeCountdown)
            UpdatePauseResumeCountdown();
        // Keeps the environment moving in the menu and during a halt, so that a fog fade begun on
        // the way to the menu can finish there.
        StepEnvironment(false);
        return;
    }
    // The frame's time is dropped: no clock, movement or distance sees it. The guides are still
    // updated, so the track keeps its look for that frame.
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
        AdvanceRun(delta);
    }
    UpdateSections();
    UpdateZoneCheck();
    StepRunEndTimer();
}

// Other code raises a flag and the work is done here at the start of the next Update. Each flag is
// lowered before the work, so a call that raises an error isn't repeated in every following frame.
void RunController::HandlePendingRequests()
{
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
}

// One frame of a moving run. HandleCharacterDown comes after the movement, so a fall is answered
// in the frame it happens in, and the summary is tested last, so a run ended by that answer shows
// it without waiting a frame.
void RunController::AdvanceRun(float delta)
{
    // The run's clocks, the end of the intro, the environment.
    runTime += delta;
    runTimerB += delta;
    runTimerC += delta;
    // Clearing intro makes this a one-time step: the modifiers chosen before the run take effect
    // at the moment the intro ends.
    if (intro && runTime > kIntroSeconds)
    {
        intro = false;
        ApplyStartModifiers();
    }
    StepEnvironment(false);
    PlayerCharacter* character = player.Get();
    if (character == nullptr)
    {
        // The world runs on without a character.
        UpdateDistanceCounters();
        UpdateRunRules();
        UpdateSectionTracking();
        return;
    }
    // The movement gate.
    if (!(intro && runTime <= kIntroStillSeconds))
        StepCharacter(*character, delta);
    // A character down, the end screens.
    HandleCharacterDown();
    if (runOver && !summaryShown)
        ShowRunSummary();
}

// The order carries the frame. Steering and jumps move the character, corner turns then change its
// direction, and the swept check and the fall check judge the place that results. Distance, rules
// and tracking follow if the character is still up; the rules come before the tracking because the
// latter builds new sections with the parameters they set.
void RunController::StepCharacter(PlayerCharacter& character, float delta)
{
    // The character's own update waits until the run lets it move.
    character.waitingToStart = false;
    character.hitThisFrame = false;
    InputController* input = LiveOrRaise(inputController);
    // UpdateCornerTurns starts this cooldown at a turn. While it lasts, ChaserTarget lets the
    // chasers drop ten units further back.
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
    if (!character.powerupActive)
        LiveOrRaise(runCamera)->guideFlag = false;
    // Called after the corner turns, since a turn on a long frame sets the character back to where
    // the corner was met.
    CheckSweptPosition(character.previousPosition, character.OwnTransform()->get_position());
    CheckFalling();
    if (!character.isDown)
    {
        UpdateDistanceCounters();
        UpdateRunRules();
        UpdateSectionTracking();
    }
}

// Busy while the game's object is active or its state is not idle, so the moments between opening
// and closing count too. It raises without a mini-game controller; HandleCharacterDown asks it
// last, so a scene without one gets as far as the first fall.
bool RunController::MiniGameBusy()
{
    MiniGameController* game = MiniGameController::Instance;
    if (!Game::IsLive(game))
        Game::RaiseNullReference();
    return game->get_gameObject()->get_active() || !game->IsIdle();
}

// Called in each moving frame, so the first tests make it act once per fall: a run already over or
// a mini-game already up ends it. A tutorial restarts, a character with the item active or locked
// in is revived at once, and otherwise target game 0 is opened to decide what follows.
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
    // A revival can fail when no fitting section lies behind the player. The run then ends with
    // half a second's delay, as leaving the character down would open the mini-game in the next
    // frame.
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

// Counts from GameOver until its delay has passed and stands still during a halt. Then the run
// either restarts, which clears runOver and stops this timer, or finished is raised for other code
// to read. After EndTutorialRun the restart comes once more than two seconds have gone by.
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

// The character carries a list of modifier numbers. Two kinds are acted on here; another number in
// the list is passed over.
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

// Sets the shared look of the guides first and then walks the tree from the root, which applies it
// to the sections in the run's direction.
void RunController::UpdateSections()
{
    if (!rootSection)
    {
        Game::LogDebug(kNoRootSectionMessage);
        return;
    }
    UpdateGuides();
    rootSection->UpdateGuides(true, heading, true, 0);
}

void RunController::UpdateGuides()
{
    // Without a player there is no protection to show: the guides keep
    // their look.
    PlayerCharacter* character = player.Get();
    if (character == nullptr)
        return;
    if (!AudioController::IsShieldOrProtected(character))
    {
        SectionGenerator::guideVisible = false;
        SectionGenerator::guideColour = KemraEngine::Color{0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    SectionGenerator::guideVisible = true;
    if (character->shieldTime > kGuideBlinkShieldSeconds)
    {
        SectionGenerator::guideColour = KemraEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
        return;
    }
    // The guides blink while the shield runs out: they fade and come back.
    float alpha = SectionGenerator::guideColour.a - kGuideFadePerSecond * FrameTime::Delta(true);
    // Also gives a clean start to the blink: guides that were hidden in the frame before have
    // alpha 0, so the first step falls below zero and jumps to full.
    if (alpha <= 0.0f)
        alpha = 1.0f;
    SectionGenerator::guideColour = KemraEngine::Color{alpha, alpha, alpha, alpha};
}

// The first call wins: once runOver is set, a later one can't change the delay or the restart. The
// delay itself is counted by StepRunEndTimer.
void RunController::GameOver(float delay, bool autoRestartAfter)
{
    if (runOver)
        return;
    runOver = true;
    runEndTimer = 0.0f;
    gameOverDelay = delay;
    autoRestart = autoRestartAfter;
    // distanceMark holds the distance at which the first coin was taken, set by
    // UpdateDistanceCounters. In a run without coins the whole distance stands in for it.
    if (PlayerCharacter* character = GetPlayer(); character != nullptr && character->GetCoinsCollected() == 0)
        distanceMark = distance;
    // Not saved here: the results screens report and save the run once.
    FinishRunStats(false, !autoRestart);
}

void RunController::EndTutorialRun()
{
    GameOver(2.0f, true);
    ShowHudMessage(Text(kTutorialEndNotice));
}

// summaryShown is set before the tutorial test, because AdvanceRun asks in each frame until it is.
// A tutorial shows no summary: EndTutorialRun has already asked for a restart.
void RunController::ShowRunSummary()
{
    summaryShown = true;
    if (tutorial)
        return;
    LiveOrRaise(hud)->CallHide();
    if (!Game::IsLive(ObjectivesScreen::Instance))
        Game::RaiseNullReference();
    ObjectivesScreen::Instance->SetCategory(0);
    ObjectivesScreen::Instance->Open(true, true);
}

// Starts the change between the two worlds without making it. Each request is counted, but one
// fade runs at a time. UpdateRunRules takes an idle tint as the sign that the fade is done, and
// calls SwitchModeNow then.
void RunController::StartTransition()
{
    ++transitionRequests;
    if (transitionStarted)
        return;
    transitionStarted = true;
    // The HUD fades up to white; the rules switch the world once it is there.
    HudScreen* shown = LiveOrRaise(hud);
    shown->FadeTintIn(kTransitionFadeSpeed);
    shown->UpdateFade();
    AudioController* sound = LiveOrRaise(audio);
    sound->ClearMusicSwitch();
    sound->PlayEffect(kTransitionEffect);
    powerupTaken = true;
}

// Clears the flags of the old run, prepares a new one and logs an event. With restart true it
// stops there and leaves the run off, which RestartRun uses on the way to the menu; with false the
// next run begins at once, HUD, chasers and intro included.
void RunController::ResetRun(bool restart, bool logScore)
{
    sharedOnce = alreadyShared = false;
    if (audio)
        audio->musicSilenced = false;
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
    // Note the direction: restart true means not running, because the menu comes first.
    running = !restart;
    runOver = false;
    finished = false;
    autoRestart = false;
    pauseResumeCountdown = false;
    paused = false;
    holdForTarget = false;
    downBranch = false;
    ApplyFogPreset(kMenuFogPreset, true, kFogFadeSeconds);
    // PrepareRun builds the track; ResetForRun then resets the values, HUD and player once more
    // and leaves that track standing. Its ResetPlayer hides the anchor and chasers again, so what
    // makes them appear has to come further down.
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
        AmbientSpawner::Instance->Rebuild();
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

// The part of PrepareRun that doesn't touch the track: values, hints, HUD and player, with the
// surroundings rebuilt at the end.
void RunController::ResetForRun()
{
    ResetRunValues();
    HideHintGroups();
    LiveOrRaise(hud)->Reset();
    ResetPlayer();
    if (Game::IsLive(AmbientSpawner::Instance))
        AmbientSpawner::Instance->Rebuild();
}

// Goes back to the menu. ResetRun leaves running off; this adds the menu's view, music and fog.
// OpenMainMenu comes last, when the world behind the menu is ready.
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
    OpenMainMenu();
}

// Takes the tutorial back to its first step and leaves the hint widgets both disabled and fully
// clear. The tutorial flag set here lasts until the next preparation, when ReadTutorialFlags reads
// it anew from the preferences.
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

// Holds the run after a revival until two things are true: the time has passed and neither the
// camera nor the companion is still flying. PlaceRevivedPlayer gives the flights the same length,
// so the path tests cover one that ends a little late.
void RunController::UpdateResumeCountdown()
{
    resumeTimer += FrameTime::Delta(true);
    if (resumeTimer < kReviveResumeSeconds)
        return;
    if (LiveOrRaise(runCamera)->pathActive || (companionEntity && companionEntity->pathActive))
        return;
    resumeCountdown = false;
    // The chasers stay switched off in the alternate mode.
    if (!altMode)
        for (int32_t i = 0; i < CountOf(chasers); ++i)
            ListAt<ChaserEntity>(chasers, i)->get_gameObject()->set_active(true);
    ResumePlay();
}

// Counts down after a pause while Update keeps the world still. The first frame freezes the music
// and animations and plays a tick, the time then adds up from the next frame, and past the limit
// everything is let go together.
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
    // The number is the floor of 4 minus the time: 0.5 seconds shows 3, 1.5 shows 2 and 2.5 shows
    // 1.
    if (shown->countdownLabel)
        shown->countdownLabel->SetText(DecimalText(static_cast<int32_t>(std::floor(4.0f - pauseResumeTime))));
    // The two flags make each tick sound once, at one and at two seconds; the first tick came with
    // the first frame. The else keeps a long frame from playing both together.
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
        // The sounds of effects that are still running are started again. One sound serves two
        // effects: it goes with the magnet in the normal world and with the shield in the
        // alternate mode.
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
    // A revived character starts at alpha 0 and comes up to half at 0.5 a second, so it takes
    // about one second. A character above half is left alone, which keeps this from dimming a
    // solid one.
    if (character != nullptr && character->GetAlpha() <= 0.5f)
        character->SetAlpha(std::fmin(character->GetAlpha() + 0.5f * FrameTime::Delta(true), 0.5f));
}

// The chasers are the entities meant; the companion and the targets are not touched.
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

// Static, so it works without a controller at hand: it goes through the audio controller's own
// instance and stays silent when there is none. The chance is passed on, so the draw is made over
// there.
void RunController::PlayVoice(int32_t line, float chance)
{
    if (KemraEngine::Object::op_Implicit(AudioController::Instance))
        AudioController::Instance->PlayVoiceLine(line, chance);
}

// Puts the run's numbers back, twice in a ResetRun because PrepareRun and ResetForRun both call
// it. The order matters in three places: the player is resolved before it is used, the tutorial
// flag is read before ResetGenerationParameters asks for it, and the plain durations are written
// before ApplyUpgrades replaces them.
void RunController::ResetRunValues()
{
    for (InputController* input :
        {static_cast<InputController*>(TouchTiltInput::Instance), static_cast<InputController*>(KeyMouseInput::Instance)})
        if (Game::IsLive(input))
            input->SetInputLock(false);
    // With a threshold of 0 the first zone can be armed as soon as the distance has passed 250. If
    // the last run ended inside a zone, SetInZone(false) further down draws a threshold of 250 to
    // 350 instead.
    scoreCarry = distance = distanceDelta = zoneArmDistance = zoneArmThreshold = 0.0f;
    // These intervals apply until ApplyDifficultyBand rewrites them from a distance of 750 on.
    specialSpawnIntervalA = 500.0f;
    specialSpawnIntervalB = 200.0f;
    specialSpawnCounter = 0.0f;
    altToggleOnInterval = 1000.0f;
    altToggleOffInterval = 100.0f;
    altToggleCounter = 0.0f;
    // Keeps both coin steps out of reach until ApplyUpgrades brings them nearer for a profile that
    // owns the upgrade.
    featureDistanceA = featureDistanceB = kNeverDistance;
    eventStartMark = secondStartMark = 0.0f;
    eventSpan = 1000.0f;
    eventInterval = 100.0f;
    // The character comes back for the run, and the game's clock runs at its
    // own pace again.
    FollowerEntity* anchor = LiveOrRaise(runAnchor);
    anchor->CallResetForRun();
    static covane::Class* playerClass = covane::ClassFromFullName(PlayerCharacter::kScriptTypeName);
    // The player is the anchor seen as its own class, not a second object. An anchor of another
    // class gives null, and the run then goes on as a world without a character, which the rest of
    // the code allows for.
    player = covane::ObjectIsInstanceOf(anchor, playerClass) ? static_cast<PlayerCharacter*>(anchor) : nullptr;
    chaserSpacing = 7.5f;
    if (runCamera)
        runCamera->useOverride = false;
    FrameTime::timeScale = 1.0f;
    altMode = false;
    transitionStarted = false;
    altCountdown = -1;
    ApplyEnvironmentTextures();
    ApplyFogPreset(kStartFogPreset, false, kFogFadeSeconds);
    if (player)
        player->SetSpeedFactorTarget(1.0f, true);
    SectionGenerator::EnsureParameters();
    SectionGenerator::sectionSerial = 0;
    SectionGenerator::lastNameIndex = -1;
    zoneActive = zoneArmed = false;
    zoneHitsTotal = 0;
    // SetInZone returns at once when the state is already off, so the indicator and the arming
    // threshold are touched here just for a run that was cut short in a zone.
    SetInZone(false);
    resumeCountdown = false;
    distanceMark = 0.0f;
    hazardTouched = false;
    powerupTaken = false;
    reviveCount = 0;
    resumeTimer = 0.0f;
    headStartAUsed = headStartBUsed = false;
    scoreMessageShown = false;
    ReadTutorialFlags();
    ReadRunOptions();
    BuildChasers();
    // Empties the list without destroying the entities, which belong to the sections or pools that
    // made them.
    while (CountOf(targets) > 0)
    {
        covane::ListRemoveAt(targets, 0);
    }
    themeChangeAllowed = true;
    runSpeedA = runSpeedB = 10.0f;
    bonusPickupPoints = 50;
    magnetDuration = shieldDuration = 15.0f;
    boostDistance = 250.0f;
    ProfileStore* store = RunProfileStore();
    const int32_t profileId = ProfileSelection::GetCurrentProfileId();
    // Comes after the plain values above, since it overwrites them by level; the other way round
    // each run would play without the profile's upgrades.
    ApplyUpgrades(store, profileId);
    runProfileLevel = store != nullptr ? store->GetProfileLevel(profileId) : 0;
    ProfileRecord* record = store != nullptr ? store->FindProfile(profileId) : nullptr;
    // A profile without a record counts as new, and so does a scene without a profile store.
    firstRun = record == nullptr || record->runsPlayed == 0;
    ResetGenerationParameters();
}

namespace
{
// The run values by upgrade level 0..5; kUnchanged keeps the value the call set before.
constexpr int32_t kUnchanged = -1;
constexpr int32_t kBonusPointsByLevel[] = {50, 50, 75, 100, 125, 150};
constexpr float kShieldByLevel[] = {15.0f, 15.0f, 17.5f, 20.0f, 22.5f, 25.0f};
constexpr float kMagnetByLevel[] = {15.0f, 15.0f, 20.0f, 20.0f, 25.0f, 25.0f};
// The magnet upgrade also decides what a coin is worth while the magnet runs. Level 0 leaves the
// multiplier alone, which is 1 after construction; levels 3 and 5 raise it to 2 and 3.
constexpr int32_t kCoinMultiplierByLevel[] = {kUnchanged, 1, 1, 2, 2, 3};
constexpr float kBoostByLevel[] = {250.0f, 250.0f, 375.0f, 500.0f, 625.0f, 750.0f};
constexpr float kChargeEffectByLevel[] = {9.0f, 6.0f, 7.0f, 8.0f, 9.0f, 9.0f};
constexpr int32_t kMaxChargesByLevel[] = {0, 1, 1, 1, 1, 2};
constexpr float kFeatureAByLevel[] = {kNeverDistance, 1500.0f, 1000.0f, 1000.0f, 1000.0f, 1000.0f};
// kUnchanged is an integer stored here as the float -1, which is exact, so the comparison in
// ApplyUpgrades works. Levels 1 and 2 therefore keep the distance no run reaches, and the second
// coin step starts with level 3.
constexpr float kFeatureBByLevel[] = {kNeverDistance, kUnchanged, kUnchanged, 3000.0f, 2500.0f, 2000.0f};
// These numbers are the item types under which the profile store keeps the upgrades: the count of
// such an item is taken as the upgrade's level.
constexpr int32_t kUpgradeBonus = 7;
constexpr int32_t kUpgradeShield = 6;
constexpr int32_t kUpgradeMagnet = 5;
constexpr int32_t kUpgradeBoost = 10;
constexpr int32_t kUpgradeCharge = 27;
constexpr int32_t kUpgradeFeature = 8;
constexpr int32_t kUpgradeZone = 9;
constexpr float kUpgradeSpawnChance = 0.2f;
constexpr const char* kZoneLevelFormat = "RunController: the zone upgrade's level %d is outside the %s of %d entries; level %d is used";

// Holds the level to the row, so a profile from outside the expected range still gets a value: in
// a row of six, level 7 reads the last entry and level -1 the first.
template<class T, size_t N>
T AtLevel(const T (&row)[N], int32_t level)
{
    return row[level < 0 ? 0 : level >= static_cast<int32_t>(N) ? N - 1 : level];
}

// Entry `level` of an Int32[] scene array, the level held to the array and a
// level outside it said once per call; a scene without the array leaves
// `value` alone.
void ReadByLevel(covane::Array* values, const char* name, int32_t level, int32_t& value, bool& warned)
{
    // An empty or absent array ends it here and the value set in the scene stays. Otherwise a
    // level of 5 with three entries uses entry 2. ApplyUpgrades passes the same warned flag to
    // both of its reads, so one warning covers the two arrays.
    const int32_t length = static_cast<int32_t>(covane::ArrayLength(values));
    if (length == 0)
        return;
    const int32_t used = level < 0 ? 0 : level >= length ? length - 1 : level;
    if (used != level && !warned)
    {
        warned = true;
        char text[192];
        std::snprintf(text, sizeof text, kZoneLevelFormat, level, name, length, used);
        KemraEngine::Debug::LogWarningMessage(covane::StringNew(text));
    }
    value = reinterpret_cast<int32_t*>(covane::ArrayElements(values))[used];
}
}

// The store set in the scene goes before the shared instance. Null is an accepted answer: callers
// then work with levels and counts of 0.
ProfileStore* RunController::RunProfileStore()
{
    if (profileStore)
        return profileStore.Get();
    return Game::IsLive(ProfileStore::Instance) ? ProfileStore::Instance : nullptr;
}

// Turns the levels the profile holds into this run's values and into the generator's static spawn
// chances. Owning the first level of an upgrade is enough for its spawn chance of 0.2; higher
// levels change the value and not the chance. Without a store every level is 0.
void RunController::ApplyUpgrades(ProfileStore* store, int32_t profileId)
{
    auto level = [&](int32_t type) { return store != nullptr ? store->GetItemCount(profileId, type) : 0; };
    using G = SectionGenerator;
    const int32_t bonus = level(kUpgradeBonus);
    bonusPickupPoints = AtLevel(kBonusPointsByLevel, bonus);
    G::spawnChanceBonus = bonus >= 1 ? kUpgradeSpawnChance : 0.0f;
    const int32_t shield = level(kUpgradeShield);
    shieldDuration = AtLevel(kShieldByLevel, shield);
    G::spawnChanceShield = shield >= 1 ? kUpgradeSpawnChance : 0.0f;
    const int32_t magnet = level(kUpgradeMagnet);
    magnetDuration = AtLevel(kMagnetByLevel, magnet);
    if (AtLevel(kCoinMultiplierByLevel, magnet) != kUnchanged)
        coinMultiplier = AtLevel(kCoinMultiplierByLevel, magnet);
    G::spawnChanceMagnet = magnet >= 1 ? kUpgradeSpawnChance : 0.0f;
    const int32_t boost = level(kUpgradeBoost);
    boostDistance = AtLevel(kBoostByLevel, boost);
    G::spawnChanceBoost = boost >= 1 ? kUpgradeSpawnChance : 0.0f;
    altCountdownStart = 35;
    chargeEffectValue = 9.0f;
    maxCharges = 0;
    const int32_t charge = level(kUpgradeCharge);
    chargeEffectValue = AtLevel(kChargeEffectByLevel, charge);
    maxCharges = AtLevel(kMaxChargesByLevel, charge);
    G::spawnChanceCharge = charge >= 1 ? kUpgradeSpawnChance : 0.0f;
    const int32_t feature = level(kUpgradeFeature);
    featureDistanceA = AtLevel(kFeatureAByLevel, feature);
    if (AtLevel(kFeatureBByLevel, feature) != kUnchanged)
        featureDistanceB = AtLevel(kFeatureBByLevel, feature);
    // The scene's arrays may be shorter than the levels a profile holds:
    // the level is held to them rather than stopping every run.
    const int32_t zone = level(kUpgradeZone);
    bool warned = false;
    ReadByLevel(targetHitPointsByLevel, "targetHitPointsByLevel", zone, targetHitPoints, warned);
    ReadByLevel(zoneRewardCoinsByLevel, "zoneRewardCoinsByLevel", zone, zoneRewardCoins, warned);
}

// The fallback handed to the preferences is the pending mark itself, so a key that was never
// written reads as pending. This is how a first start gets the tutorial and both mode hints.
void RunController::ReadTutorialFlags()
{
    auto pending = [](const char* key) {
        covane::String* stored = KemraEngine::PlayerPrefs::GetString(Text(key), Text(kTutorialPending));
        return covane::StringEquals(stored, Text(kTutorialPending));
    };
    // The condition spans the whole of the and: a pending key without the override gives true, and
    // in each other case forcedTutorial decides. With tutorialOverride set the stored key
    // therefore has no say.
    tutorial = pending(kTutorialKeys[0]) && !tutorialOverride ? true : forcedTutorial;
    modeHintA = pending(kTutorialKeys[1]);
    modeHintB = pending(kTutorialKeys[2]);
}

// Works like the tutorial keys: a preference that was never stored reads as its default and gives
// true.
void RunController::ReadRunOptions()
{
    auto isDefault = [](const char* key) {
        covane::String* fallback = Text(SavedOptionKeys::kRunOptionDefault);
        return covane::StringEquals(KemraEngine::PlayerPrefs::GetString(Text(key), fallback), fallback);
    };
    runOptionA = isDefault(SavedOptionKeys::kRunOptionA);
    runOptionB = isDefault(SavedOptionKeys::kRunOptionB);
}

// The base that ApplyDifficultyBand builds on. A band writes just the values it changes, so
// whatever a long run has raised, such as featureChance or the variant flags, has to be put back
// here or the next run would start with it.
void RunController::ResetGenerationParameters()
{
    using G = SectionGenerator;
    G::EnsureParameters();
    G::maxStraight = 6;
    G::featureGap = 6;
    G::featureChance = 0.0f;
    G::maxFeatureStreak = 2;
    // The reason ReadTutorialFlags has to run earlier in ResetRunValues: a tutorial gets 6 here
    // and a normal run 15.
    G::coinGap = tutorial ? 6 : 15;
    G::coinBlockLength = 5;
    G::limitStraights = G::allowPairedStart = G::allowVariant3 = G::allowVariant4 = G::allowVariant5 = false;
    G::allowSingleFeature = G::allowRunStart = G::noVariants = false;
    G::coinsEnabled = G::coinValueStep1 = G::coinValueStep2 = false;
    for (size_t i = 0; i < 3; ++i)
        reinterpret_cast<bool*>(covane::ArrayElements(G::tutorialFlags))[i] = true;
    G::currentTheme = 1;
    if (Game::IsLive(AmbientSpawner::Instance))
        AmbientSpawner::Instance->SetThemeOne(G::currentTheme == 1);
}

// Chasers still in the list are kept, so a later run goes on with the ones UpdateEntities left.
// New ones are made when the list is empty.
void RunController::BuildChasers()
{
    // A scene without chaser prefabs runs without chasers.
    if (CountOf(chasers) > 0 || covane::ArrayLength(chaserPrefabs) == 0)
        return;
    // Kind 0 is a single chaser that keeps 30 behind; kinds 1 to 3 come as eight at 7.5. Another
    // kind keeps the count it was given, and has to name an entry of the prefab array or the
    // lookup below raises.
    if (chaserKind == 0)
    {
        chaserCount = 1;
        chaserSpacing = 30.0f;
    }
    else if (chaserKind >= 1 && chaserKind <= 3)
    {
        chaserCount = 8;
        chaserSpacing = 7.5f;
    }
    if (chaserCount < 1)
        return;
    if (chaserKind < 0 || static_cast<size_t>(chaserKind) >= covane::ArrayLength(chaserPrefabs))
        Game::RaiseNullReference();
    auto* prefab = static_cast<KemraEngine::GameObject*>(covane::ArrayGetObject(chaserPrefabs, static_cast<size_t>(chaserKind)));
    if (!Game::IsLive(prefab))
        Game::RaiseNullReference();
    for (int32_t i = 0; i < chaserCount; ++i)
    {
        auto* made = KemraEngine::Object::Instantiate<KemraEngine::GameObject>(prefab);
        ChaserEntity* chaser = made->GetComponent<ChaserEntity>();
        covane::ListAdd(chasers, &chaser);
    }
}

// Puts the player at the start facing +Z with the chasers behind, and hides them all until
// StartRun or ResetRun shows them. The rotation is cleared before the forward direction is read,
// since the starting velocity and the chasers' place both follow from it.
void RunController::ResetPlayer()
{
    FollowerEntity* anchor = LiveOrRaise(runAnchor);
    KemraEngine::Transform* transform = anchor->OwnTransform();
    transform->set_position(Vector3(0.0f, 0.0f, -12.5f));
    transform->set_eulerAngles(Vector3(0.0f, 0.0f, 0.0f));
    anchor->CallSetVisible(false);
    SetWorldEntitiesVisible(false);
    ProfileStore* store = RunProfileStore();
    const int32_t profileId = ProfileSelection::GetCurrentProfileId();
    if (player)
        player->carriedItems = store != nullptr ? store->GetItemCount(profileId, 0) : 0;
    runObjectiveLevel = store != nullptr ? store->GetObjectiveLevel(profileId) : 0;
    AnalyticsTracker::LogGameEvent(Text(kAnalyticsCategory), Text(kAnalyticsLevelLabel),
        DecimalText(store != nullptr ? store->GetProfileLevel(profileId) : 0), Text(""));
    if (player)
    {
        const Vector3 forward = transform->get_forward();
        const float speed = player->referenceSpeed;
        player->SetVelocity(forward.x * speed, forward.y * speed, forward.z * speed);
    }
    const Vector3 behind = transform->get_position() + transform->get_forward() * kChaserStartBehind;
    for (int32_t i = 0; i < CountOf(chasers); ++i)
    {
        KemraEngine::Transform* placed = ListAt<ChaserEntity>(chasers, i)->OwnTransform();
        placed->set_eulerAngles(Vector3(0.0f, 0.0f, 0.0f));
        placed->set_position(behind);
    }
}

// The routine is dropped first, because it goes on building from the root that is about to go. The
// branches are removed before the root is released, as they are reached through it.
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

namespace
{
// Damps the character's drift across its way: the velocity's part along
// `right`, scaled by the speed factor, is taken back at ten times its size.
void DampDrift(PlayerCharacter& character, const Vector3& velocity, const Vector3& right)
{
    // The factor scales the ground part and leaves the vertical speed as it is, so a slowed
    // character falls at its usual rate.
    const float factor = character.speedFactor;
    Vector3 v(velocity.x * factor, velocity.y, velocity.z * factor);
    if (velocity.x == 0.0f && velocity.z == 0.0f)
        v = Vector3(0.0f, velocity.y, 0.0f);
    float nx = right.x;
    float nz = right.z;
    const float length = std::sqrt(nx * nx + nz * nz);
    // A right vector with no ground part can't be normalised; it gives a zero direction, and with
    // it no damping.
    if (length < 1e-5f)
        nx = nz = 0.0f;
    else
    {
        nx /= length;
        nz /= length;
    }
    // The drift is the projection of the velocity on the sideways direction. With right = (1, 0,
    // 0) and v = (2, 0, 80) it is 2, so the change asked for is -20 along x and the forward speed
    // is left out of it.
    const float d = nx * v.x + nz * v.z;
    const float damping = -d * 10.0f;
    character.AddVelocityChange(right.x * damping, right.y * damping, right.z * damping);
}

// This frame's steering step: the frame time scaled to 50 frames a second,
// capped at 1/15 s, times the tilt sensitivity's gain.
float SteeringStep()
{
    const float t = FrameTime::Delta(true);
    // At 60 frames a second this is about 0.83. The cap below is the value at 1/15 second, so a
    // long frame can't throw the character across the track.
    float stepScale = t * 50.0f;
    if (t > 1.0f / 15.0f)
        stepScale = 3.3333335f;
    TouchTiltInput* touch = TouchTiltInput::Instance;
    const float sensitivity = Game::IsLive(touch) ? touch->GetSensitivity() : TouchTiltInput::kDefaultSensitivity;
    // The gain goes from 0.25 at a sensitivity of 0 to 2 at a sensitivity of 1, so steering keeps
    // a little effect even at the lowest setting.
    return stepScale * (sensitivity * 1.75f + 0.25f);
}

// Moves the character across the section towards its lane target.
void SteerTowardsLane(PlayerCharacter& character, SectionGenerator& section, KemraEngine::Transform& own,
    const Vector3& right, float step)
{
    const Vector3 c = static_cast<KemraEngine::Transform*>(section.get_transform())->get_position();
    const Vector3 forward = own.get_forward();
    const Vector3 at = own.get_position();
    // The sideways direction tells which world axis lies across the track: a right vector along x
    // means the run goes along z, so x is the coordinate to steer.
    const bool alongX = std::fabs(right.x) > std::fabs(right.z);
    // A positive lateral target lies to the left. Running along +Z, forward.z is 1 and a target of
    // 6 gives x = centre - 6; a right-hand key sets -6 and gives centre + 6. The sign of forward
    // makes the same rule hold for the other headings.
    const float target =
        alongX ? c.x - character.lateralTargetSpeed * forward.z : c.z + character.lateralTargetSpeed * forward.x;
    const float coordinate = alongX ? at.x : at.z;
    const float centre = alongX ? c.x : c.z;
    const float e = target - coordinate;
    float moved;
    // High up during a power-up, a character more than six units off the centre is put on its
    // target at once. Otherwise it closes a tenth of the gap times the step, about 8 percent for a
    // step of 0.83.
    if (character.powerupActive && character.groundHeight > 7.5f && std::fabs(coordinate - centre) > 6.0f)
        moved = coordinate + e;
    else
        moved = coordinate + step * e * 0.1f;
    if (alongX)
        character.SetPositionX(moved);
    else
        character.SetPositionZ(moved);
}

// Holds the character at its top speed (unless a power-up's tail lets it
// fall back) or at the tutorial's; true when it did.
bool HoldsCappedSpeed(PlayerCharacter& character, float speed, float top, bool tutorial)
{
    if (speed >= top)
    {
        // In the tail of a power-up, with no shield or magnet running, the cap is let go so that
        // ForwardAcceleration can brake the character down.
        const bool fallingBack = character.powerupActive && character.powerupRemaining <= character.powerupTail &&
                                 !character.shieldActive && !character.magnetActive;
        if (!fallingBack)
        {
            character.SetForwardSpeed(top);
            return true;
        }
    }
    if (tutorial && speed >= character.tutorialMaxSpeed)
    {
        character.SetForwardSpeed(character.tutorialMaxSpeed);
        return true;
    }
    return false;
}

// The forward acceleration by the ratio of the speed to the top speed:
// steeper after a fall until the speed is back near the reference speed,
// fixed while a power-up runs.
float ForwardAcceleration(PlayerCharacter& character, float speed, float top)
{
    // A top speed of 0 gives the ratio 0, and so the steepest acceleration, without dividing by
    // it.
    const float ratio = top > 0.0f ? speed / top : 0.0f;
    float a;
    // A reference speed above zero marks a character that is getting back up to pace. It gets 7.5
    // and 2.5 in the upper two ranges, where a normal one gets 1.5 and 0.5.
    if (character.referenceSpeed > 0.0f && !character.isDown)
    {
        if (ratio < 0.5f)
            a = 30.0f;
        else if (ratio < 0.65f)
            a = 10.0f;
        else if (ratio < 0.85f)
            a = 7.5f;
        else
            a = 2.5f;
        // Ends the recovery. With a reference speed of 60 the limit is 51: at 52 the field is
        // cleared, and from the next frame on the gentler values apply.
        if (speed >= 0.85f * character.referenceSpeed)
            character.referenceSpeed = 0.0f;
    }
    else
    {
        if (ratio < 0.5f)
            a = 30.0f;
        else if (ratio <= 0.65f)
            a = 10.0f;
        else if (ratio <= 0.85f)
            a = 1.5f;
        else
            a = 0.5f;
    }
    // A power-up overrides the values above: it pushes at 150 until its remaining distance is down
    // to the tail, and then brakes at 150 while the speed is above powerupSpeed. Below that the
    // normal acceleration counts again.
    if (character.powerupActive)
    {
        if (character.powerupRemaining > character.powerupTail)
            a = 150.0f;
        else if (speed > character.powerupSpeed)
            a = -150.0f;
    }
    return a;
}

void AccelerateForward(PlayerCharacter& character, KemraEngine::Transform& own, float a)
{
    // The forward vector is brought to length 1 so that the acceleration means the same whatever
    // its length; one too short to normalise gives no push.
    Vector3 forward = own.get_forward();
    const float forwardLength = forward.get_magnitude();
    if (forwardLength > 1e-5f)
        forward = forward * (1.0f / forwardLength);
    else
        forward = Vector3(0.0f, 0.0f, 0.0f);
    character.AddVelocityChange(forward.x * a, forward.y * a, forward.z * a);
}
} // namespace

// Steers and accelerates by asking for velocity changes and by writing the sideways coordinate. It
// needs the section that UpdateSectionTracking found in the frame before, so before the first
// tracking nothing is steered.
void RunController::MovePlayer()
{
    PlayerCharacter* character = player.Get();
    if (character == nullptr || character->isDown || !currentSection)
        return;
    SectionGenerator* section = currentSection.Get();
    // A held sideways key puts the target on that side.
    KeyMouseInput* keys = KeyMouseInput::Instance;
    if (Game::IsLive(keys) && keys->sidewaysKey)
        character->lateralTargetSpeed = keys->sidewaysDirection == 1 ? -6.0f : keys->sidewaysDirection == -1 ? 6.0f : 0.0f;
    const Vector3 velocity = character->velocity;
    KemraEngine::Transform* own = character->OwnTransform();
    const Vector3 right = own->get_right();
    DampDrift(*character, velocity, right);
    if (character->powerupActive && character->groundHeight > 7.5f)
        character->lateralTargetSpeed = std::fmin(std::fmax(character->lateralTargetSpeed, -6.0f), 6.0f);
    const float step = SteeringStep();
    if (!character->steeringSuspended)
        SteerTowardsLane(*character, *section, *own, right, step);
    // In the alternate mode just the steering above applies; forward speed isn't set from here.
    if (altMode)
        return;
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
    currentSpeed = speed;
    const float top = character->GetTopSpeed();
    // A frame held at a cap returns here, before the voice lines and the acceleration.
    if (HoldsCappedSpeed(*character, speed, top, tutorial))
        return;
    if (section->theme != lastSectionTheme)
    {
        if (section->theme == 3)
            PlayVoice(6, 0.25f);
        else if (section->theme == 2)
            PlayVoice(8, 0.25f);
        lastSectionTheme = section->theme;
    }
    AccelerateForward(*character, *own, ForwardAcceleration(*character, speed, top));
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

// ---- Section tracking ----

void RunController::UpdateSectionTracking()
{
    // Follows the player through the tree: it finds the section underfoot, settles the ground,
    // acts on a section change, takes pickups and tests obstacles. The search starts at the root
    // in the run's heading with a depth of 3, which is enough because the root moves along at each
    // change.
    if (!runAnchor || !rootSection)
        return;
    PlayerCharacter* character = player.Get();
    // Read now because the field is overwritten at the end of this method; the crash test needs to
    // know how the last frame ended.
    const bool wasGrounded = character != nullptr && character->grounded;
    const Vector3 at = runAnchor->OwnTransform()->get_position();
    previousSection = currentSection;
    currentSection = rootSection->FindSectionAt(at.x, at.z, heading, true, 3);
    if (currentSection)
        lastSection = currentSection;
    // Needs a previous section, so the first one of a run is not a change. Leaving the track for
    // no section is one.
    const bool sectionChanged = previousSection && previousSection.Get() != currentSection.Get();
    if (character == nullptr)
    {
        if (sectionChanged)
            HandleSectionChange();
        return;
    }
    const float groundBefore = character->groundHeight;
    bool onSlope = false;
    // TrackGround also stores the new ground height, which the crash test then sets against
    // groundBefore. Example: the ground rises from 0 to 10; a player at y = 2 is below 10 - 6 = 4
    // and crashes, one at y = 5 is let through and stands on it.
    const bool grounded = currentSection && TrackGround(character, at, onSlope);
    // Running into a step that rose under the player.
    if (grounded && (!wasGrounded || character->groundHeight > groundBefore) && at.y < character->groundHeight - kCrashDepth &&
        !character->isDown && !AudioController::IsShieldOrProtected(character))
        Crash(character, 9 + KemraEngine::Random::Range(0, 3));
    if (sectionChanged)
        HandleSectionChange();
    // No ground, no slope and not yet down: the player has run off the side, and OnLeftGround
    // looks for something to hit there.
    if (!onSlope && !grounded && !character->isDown)
        OnLeftGround();
    // Pickups come before the obstacles, so a shield taken in this frame already counts when
    // VisitSection asks whether the player is protected.
    CollectPickupsDeep();
    if (currentSection)
        VisitSection(currentSection.Get());
    for (int32_t i = 0; i < CountOf(targets); ++i)
    {
        GameEntity* target = ListAt<GameEntity>(targets, i);
        PartsEntity* parts = AsPartsEntity(target);
        if (parts == nullptr || !parts->skip)
            VisitSection(target);
    }
    character->grounded = grounded;
    UpdateEntities();
}

// Decides whether there is ground under the player and how high it is. A false result leaves the
// height untouched. A protected player on a slope is carried along its line; an unprotected one
// has to stand in one of the section's areas and gets the section's theme height.
bool RunController::TrackGround(PlayerCharacter* character, Vector3 at, bool& onSlope)
{
    SectionGenerator* section = currentSection.Get();
    const float w = section->GetHeight();
    SectionGenerator* ahead = section->GetNeighbour(heading);
    SectionGenerator* behind = section->GetNeighbourBehind(heading);
    // A missing neighbour counts as level with this section, so the end of the built track never
    // looks like a slope.
    const float u = ahead != nullptr ? ahead->GetHeight() : w;
    const float v = behind != nullptr ? behind->GetHeight() : w;
    bool rising = u > w || v > w;
    // Themes 2 and 6 meet their neighbours with a step, never a slope.
    onSlope = section->featureType == 1 || section->featureType == 2 ||
              ((u != w || w != v) && behind != nullptr && section->theme != 2 && section->theme != 6);
    bool protectedOnSlope = false;
    if (onSlope)
    {
        if (PlayerInGroundFrame(section, at))
            protectedOnSlope = AudioController::IsShieldOrProtected(character);
        else
            rising = false;
    }
    // The areas are asked just when the slope hasn't already settled the matter, which lets a
    // protected player cross a slope where the section has no area.
    if (!protectedOnSlope && !section->AnyAreaContains(at))
        return false;
    float h;
    if (!protectedOnSlope)
        h = section->GetThemeHeight();
    else if (!rising)
        h = w;
    else
        h = SlopeHeight(section, at, w);
    character->SetGroundHeight(h);
    return true;
}

// Moves the one shared frame object on to the section and asks whether the point lies in its
// polygon. The frame is left where it was put, so its position means nothing between calls.
bool RunController::PlayerInGroundFrame(SectionGenerator* section, Vector3 at)
{
    // A scene without the frame has no slope area: the player keeps to the
    // sections' own areas.
    if (!groundFrame)
        return false;
    KemraEngine::Transform* frame = groundFrame->OwnTransform();
    auto* placed = static_cast<KemraEngine::Transform*>(section->get_transform());
    const Vector3 centre = placed->get_position();
    frame->set_position(Vector3(centre.x, 0.0f, centre.z));
    frame->set_rotation(placed->get_rotation());
    // The frame is turned by a further quarter for a section that runs along x, so that one
    // polygon serves both directions.
    frame->Rotate(0.0f, section->RunsAlongX() ? 90.0f : 0.0f, 0.0f);
    return AreaPolygon::AnyContains(groundFrame->get_gameObject(), at.x, at.z);
}

float RunController::SlopeHeight(SectionGenerator* section, Vector3 at, float own)
{
    SectionGenerator* ahead = section->GetNeighbour(heading);
    SectionGenerator* behind = section->GetNeighbourBehind(heading);
    const float u = ahead != nullptr ? ahead->GetHeight() : own;
    const float v = behind != nullptr ? behind->GetHeight() : own;
    // Can't be null here: TrackGround calls this when a neighbour is higher than the section, and
    // a missing neighbour counts as equal in height, so the higher side is one that exists.
    SectionGenerator* higher = u >= v ? ahead : behind;
    const float top = u >= v ? u : v;
    const Vector3 from = static_cast<KemraEngine::Transform*>(section->get_transform())->get_position();
    const Vector3 to = static_cast<KemraEngine::Transform*>(higher->get_transform())->get_position();
    const float dx = to.x - from.x;
    const float dz = to.z - from.z;
    const float span = dx * dx + dz * dz;
    // Two centres on the same spot give no direction to measure along, so the section's own height
    // is used.
    if (span <= 0.0f)
        return own;
    // How far the player stands from this section's centre towards the
    // higher neighbour's, 0 at this centre and 1 at that one.
    const float along = KemraEngine::Mathf::Clamp01(((at.x - from.x) * dx + (at.z - from.z) * dz) / span);
    // A straight line between the two centres. With 0 here and 10 at the neighbour, centres 60
    // apart and the player 15 along the way, along is 0.25 and the ground lies at 2.5.
    return own + (top - own) * along;
}

// Marks the character as down and leaves the rest to AdvanceRun, whose HandleCharacterDown picks
// it up later in the same frame.
void RunController::Crash(PlayerCharacter* character, int32_t reason)
{
    character->GoDown(reason);
    character->CallSetVisible(false);
    LiveOrRaise(runCamera)->StartCrashReaction();
}

// Work done once per section entered: it moves the root of the tree forward, lets the generator
// build on and gives the snapshot its chance. Clearing lastTurnSection first lets the same corner
// piece be turned on again after the player has left it.
void RunController::HandleSectionChange()
{
    lastTurnSection = nullptr;
    SectionGenerator* section = currentSection.Get();
    PlayerCharacter* character = player.Get();
    // The tutorial stops at this piece until a target is hit. The hold makes IsHalted true, so the
    // world stands; OnZoneTargetHit lifts it. A target already hit in this zone skips the stop.
    if (section != nullptr && section->tutorialHold && zoneHits == 0)
    {
        holdForTarget = true;
        if (character != nullptr)
            character->StopAnimation();
        ShowTutorialHint(tutorialStep, true);
    }
    // The quadrant names the side behind the player, so the way ahead is its opposite. A value of
    // 0 gives no direction, and the root stays where it is.
    const int32_t quadrant = LiveOrRaise(runAnchor)->GetHeadingQuadrant();
    if (quadrant != 0)
    {
        const int32_t newHeading = SectionGenerator::OppositeSide(quadrant);
        // StepModeSwitch raises this flag while a change of world is being worked through. The
        // root and heading then stay as they are, since the old tree is still needed.
        switchInProgress = false;
        StepModeSwitch();
        if (!switchInProgress)
        {
            // The branches are cut from the old root, before the current section takes its place.
            // During the intro they are kept.
            if (!intro && rootSection)
                rootSection->RemoveBranches(quadrant);
            heading = newHeading;
            rootSection = currentSection;
        }
        if (rootSection)
        {
            // Builds before the connectors are placed, so that the new sections are there to be
            // connected.
            StepTutorialRoutine();
            rootSection->PlaceConnectors(7, heading);
        }
    }
    AmbientSpawner* spawner = AmbientSpawner::Instance;
    if (Game::IsLive(spawner))
    {
        // A frame longer than a fiftieth of a second outside the intro thins the surroundings from
        // 0.25 to 0.1, which sheds load on a machine that falls behind.
        spawner->density = FrameTime::Delta(true) > 0.02f && !intro ? 0.1f : 0.25f;
        spawner->Refresh(rootSection.Get(), intro);
    }
    // Last, when the root, heading and new sections are settled, so that a snapshot sees one
    // consistent state.
    SnapshotStep();
}

// Moves the routine on by one section per call, that is, per section the player enters. In the
// call that finds it finished, the generator takes over straight away, so the track has no gap
// between the two.
void RunController::StepTutorialRoutine()
{
    // The routine yields the sections it builds; when it is done the
    // generator builds ahead on its own.
    if (tutorialRoutine != nullptr)
    {
        auto* routine = static_cast<covane::CoroutineEnumerator*>(tutorialRoutine);
        if (routine->MoveNext())
        {
            static covane::Class* sectionClass = covane::ClassFromFullName(SectionGenerator::kScriptTypeName);
            covane::Object* element = routine->get_Current();
            if (element == nullptr || !covane::ObjectIsInstanceOf(element, sectionClass))
                covane::RaiseNew("System", "InvalidCastException", "the tutorial routine yielded no section");
            nextSection = static_cast<SectionGenerator*>(element);
            return;
        }
        tutorialRoutine = nullptr;
    }
    // The lowest quality level keeps a shorter track ahead, seven steps instead of ten.
    const int32_t depth = KemraEngine::QualitySettings::GetQualityLevel() != 0 ? 10 : 7;
    nextSection = rootSection->BuildAhead(depth, heading);
}

// Tests the player's path of this frame against the obstacle markers under a section or a target.
// An obstacle counts when its area holds the starting point and is crossed on the way to the
// present one. Protection, a deadly marker or a plain one then lead to no harm, a crash or a
// stumble.
void RunController::VisitSection(KemraEngine::Component* owner)
{
    PlayerCharacter* character = player.Get();
    if (character == nullptr || !Game::IsLive(owner))
        return;
    covane::Array* markers = owner->GetComponentsInChildren<ObstacleMarker>(false);
    const bool protectedNow = AudioController::IsShieldOrProtected(character);
    const Vector3 at = character->OwnTransform()->get_position();
    // A ground position is two-dimensional: its y holds the world's z, which is why from.y is
    // paired with at.z below.
    const Vector2 from = character->GetPreviousGroundPosition();
    for (size_t i = 0; i < covane::ArrayLength(markers); ++i)
    {
        auto* obstacle = static_cast<ObstacleMarker*>(covane::ArrayGetObject(markers, i));
        KemraEngine::GameObject* object = obstacle->get_gameObject();
        if (!object->get_active() || !Game::IsLive(object->GetComponent<AreaPolygon>()))
            continue;
        // Tells the camera that an obstacle is being passed that a power-up or protection makes
        // harmless. StepCharacter lowers the flag again in frames without a power-up.
        if ((obstacle->guide && character->powerupActive) || (!obstacle->high && protectedNow))
            LiveOrRaise(runCamera)->guideFlag = true;
        const float base = static_cast<KemraEngine::Transform*>(obstacle->get_transform())->get_position().y;
        // A high obstacle is cleared by being above its top: with its base at 0 and a height of 5,
        // a player at y = 6 passes. One without the high mark isn't cleared by height at all.
        const bool clear = obstacle->high && at.y >= base + obstacle->height;
        if (clear || !AreaPolygon::AnyContains(object, from.x, from.y))
            continue;
        if (!AreaPolygon::AnyCrossedBy(object, from.x, from.y, at.x, at.z))
            continue;
        if (protectedNow)
        {
            // On a section of kind 6 the obstacle is switched off as the protected player runs
            // through it; elsewhere it stays.
            if (currentSection && currentSection->kind == 6)
                object->set_active(false);
        }
        else if (obstacle->deadly)
        {
            // The reason tells later code how the character went down: 4 for a guide obstacle, 6
            // or 7 at random for a high one and 8 for the rest.
            const int32_t reason = obstacle->guide ? 4 : obstacle->high ? KemraEngine::Random::Range(6, 8) : 8;
            Crash(character, reason);
        }
        else
        {
            character->Stumble(0.0f);
            LiveOrRaise(runCamera)->Shake(0.6666667f, 1.0f, 1.5f, 1.0f);
            hazardTouched = true;
        }
    }
}

// Gives a run off the track its own kind of crash when something of the surroundings stands within
// one unit. The item's category picks the reason: 1 gives 5, 2 and 3 give 15, another gives 0.
// With nothing near, no crash comes from here.
void RunController::OnLeftGround()
{
    AmbientSpawner* spawner = AmbientSpawner::Instance;
    PlayerCharacter* character = player.Get();
    if (!Game::IsLive(spawner) || character == nullptr)
        return;
    const Vector3 at = character->OwnTransform()->get_position();
    AmbientItem* item = spawner->FindItemNear(at.x, at.z, 1.0f);
    if (item == nullptr)
        return;
    const int32_t reason = item->category == 1 ? 5 : item->category == 2 || item->category == 3 ? 15 : 0;
    Crash(character, reason);
}

// Jump stands last in the test because calling it starts the jump; the checks before it have to
// pass first. If it refuses, the chasers aren't told.
void RunController::UpdateJumpNotice()
{
    PlayerCharacter* character = player.Get();
    InputController* input = inputController.Get();
    if (character == nullptr || input == nullptr || !input->jumpRequest || character->isDown || !character->Jump(0.0f))
        return;
    const Vector2 ground = character->GetGroundPosition();
    const float speed = character->GetEffectiveSpeed();
    for (int32_t i = 0; i < CountOf(chasers); ++i)
    {
        ChaserEntity* chaser = ListAt<ChaserEntity>(chasers, i);
        const Vector2 own = chaser->GetGroundPosition();
        const float dx = own.x - ground.x;
        const float dy = own.y - ground.y;
        const float gap = std::sqrt(dx * dx + dy * dy);
        // Each chaser jumps where the player jumped and not when: the delay is the time it needs
        // to get there. At a gap of 20 and a speed of 80 that is a quarter of a second. A player
        // at a standstill gives no delay.
        chaser->NoticeJump(speed > 0.0f ? gap / speed : 0.0f);
    }
}

// A request stays up until the character accepts it, so a press made a moment too early is tried
// again in the following frames.
void RunController::UpdateSpecialMoveRequest()
{
    PlayerCharacter* character = player.Get();
    InputController* input = inputController.Get();
    if (character == nullptr || input == nullptr || !input->specialMoveRequest || character->isDown ||
        !character->StartSpecialMove())
        return;
    input->specialMoveRequest = false;
    input->specialMoveRequestTime = 0.0f;
}

void RunController::UpdateCornerTurns()
{
    PlayerCharacter* character = player.Get();
    if (!rootSection || character == nullptr || character->isDown)
        return;
    InputController* input = LiveOrRaise(inputController);
    // Sweep back along this frame's travel for a corner or junction.
    const Vector3 v = character->velocity;
    const float speed = v.get_magnitude();
    const float d = speed * FrameTime::Delta(true);
    const float step = character->groundHeight > 7.5f ? 6.5f : 10.0f;
    // The number of extra samples grows with the way covered. Travelling 20 units with a step of
    // 10 gives n = 2, so three points are looked at; a short frame gives n = 0 and looks at the
    // player's place alone.
    const int32_t n = static_cast<int32_t>(d / step);
    const Vector3 direction = speed > 0.0f ? v * (1.0f / speed) : Vector3(0.0f, 0.0f, 0.0f);
    const Vector3 at = character->OwnTransform()->get_position();
    SectionGenerator* corner = nullptr;
    Vector3 sample = at;
    for (int32_t i = 0; i <= n && corner == nullptr; ++i)
    {
        // Goes backwards from the present position in equal parts: 20 units with n = 2 give points
        // 0, 6.7 and 13.3 behind. The starting point itself is left out, having been the end of
        // the last frame.
        sample = at - direction * (d / static_cast<float>(n + 1) * static_cast<float>(i));
        SectionGenerator* found = rootSection->FindSectionNear(sample, step, heading, true, 3);
        if (found != nullptr && found->IsCornerOrJunction())
            corner = found;
    }
    if (corner == nullptr)
        return;
    // Moves the root on to the corner before the turn, so that the next search starts at the piece
    // where the ways part.
    rootSection = corner;
    if (heading == 0)
        LogRunError(kNoHeadingMessage);
    // The request, from the player or drawn for it.
    const bool again = corner == lastTurnSection.Get();
    const bool automatic = (character->powerupActive || character->stumbleProtection) && !again;
    if (!automatic)
    {
        KeyMouseInput* keys = KeyMouseInput::Instance;
        if (Game::IsLive(keys) && keys->sidewaysDirection != 0 && !again)
        {
            if (keys->sidewaysDirection == -1 && corner->ContinuesLeft(heading))
                input->turnLeftRequest = true;
            else if (keys->sidewaysDirection == 1 && corner->ContinuesRight(heading))
                input->turnRightRequest = true;
        }
    }
    else
    {
        const bool left = corner->ContinuesLeft(heading);
        const bool right = corner->ContinuesRight(heading);
        // With both ways open the player's own request is respected and chance decides without
        // one. With one way open the requests are overwritten, so a wrong press can't spoil an
        // automatic turn.
        if (left && right)
        {
            if (!input->turnLeftRequest && !input->turnRightRequest)
                (KemraEngine::Random::Range(0, 2) == 1 ? input->turnRightRequest : input->turnLeftRequest) = true;
        }
        else if (left || right)
        {
            input->turnLeftRequest = left;
            input->turnRightRequest = right;
        }
    }
    bool turned = false;
    // A request is honoured just where the corner continues that way; otherwise it stays set. Left
    // is tried first if both are up.
    if (input->turnLeftRequest && corner->ContinuesLeft(heading))
    {
        character->TurnLeft();
        turned = true;
    }
    else if (input->turnRightRequest && corner->ContinuesRight(heading))
    {
        character->TurnRight();
        turned = true;
    }
    if (turned)
    {
        input->turnCooldown = true;
        input->turnCooldownTime = 0.0f;
        input->turnLeftRequest = input->turnRightRequest = false;
        lastTurnSection = corner;
        // When the frame covered more than one step, the corner may lie behind the player. Putting
        // the character back to the sample where it was found makes it turn there instead of
        // beside the new track.
        if (n >= 1)
            character->OwnTransform()->set_position(sample);
    }
    else if (automatic)
    {
        char message[200];
        std::snprintf(message, sizeof message, kNoAutomaticTurnFormat, input->turnLeftRequest ? "True" : "False",
            input->turnRightRequest ? "True" : "False",
            covane::StringToUTF8(corner->get_gameObject()->get_name()).c_str());
        LogRunError(message);
    }
}

// Guards against a long frame that carries the player on to the root section from outside it. It
// acts when the previous place was off the root and the present one is near it, and sets the
// anchor on a point of the way between that lies near the root.
void RunController::CheckSweptPosition(Vector3 previous, Vector3 current)
{
    if (!rootSection)
        return;
    SectionGenerator* root = rootSection.Get();
    const float r = player && player->groundHeight > 7.5f ? 6.5f : 10.0f;
    const auto ground = [](Vector3 p) { return Vector3(p.x, 0.0f, p.z); };
    if (root->ContainsNear(ground(previous), r))
        return;
    if (root->FindSectionNear(Vector3(previous.x, previous.z, 0.0f), 50.0f, heading, true, 3) == nullptr)
        return;
    if (!root->ContainsNear(ground(current), r))
        return;
    // A fifth of the way. The loop tries one, two and three fifths and goes on after a hit, so the
    // furthest fitting one stays: for a way of 50 these are 10, 20 and 30.
    const Vector3 d = (current - previous) * 0.2f;
    if (d.get_magnitude() == 0.0f)
        return;
    KemraEngine::Transform* own = LiveOrRaise(runAnchor)->OwnTransform();
    for (int32_t i = 1; i <= 3; ++i)
    {
        const Vector3 p = previous + d * static_cast<float>(i);
        if (root->ContainsNear(ground(p), r))
            own->set_position(p);
    }
}

namespace
{
// The headings a step back through a corner turns to: one code down (left)
// or up (right), and the reverse.
int32_t HeadingDown(int32_t h) { return h == 1 ? 4 : h - 1; }
// Codes wrap from 4 to 1. From 3 (+Z) up is 4 (+X), the direction of a right turn.
int32_t HeadingUp(int32_t h) { return h == 4 ? 1 : h + 1; }
}

// Walks back from the root to a plain piece and puts the player there; its argument is not used.
// The walk works on local copies, so a failure leaves the root, heading and character as they were
// and the caller can end the run instead.
bool RunController::RevivePlayer(bool)
{
    LiveOrRaise(audio)->StopSecondSource();
    if (!rootSection)
    {
        LogRunError(kReviveNoRootMessage);
        return false;
    }
    SectionGenerator* s = rootSection.Get();
    int32_t h = heading;
    bool accepted = false;
    for (int32_t step = 0; step < kReviveSearchSteps && !accepted; ++step)
    {
        // A corner would need a turn at once and a feature could bring the player down again, so
        // neither is taken to revive on.
        if (!s->IsCornerOrJunction() && !s->hasFeature)
        {
            accepted = true;
            break;
        }
        SectionGenerator* back = nullptr;
        if (h != 0)
        {
            if ((back = s->GetNeighbourBehind(h)) == nullptr)
            {
                if ((back = s->GetLeftBranch(h)) != nullptr)
                    h = HeadingDown(h);
                else if ((back = s->GetRightBranch(h)) != nullptr)
                    h = HeadingUp(h);
                else if ((back = s->GetNeighbour(h)) != nullptr)
                    h = SectionGenerator::OppositeSide(h);
            }
        }
        else
        {
            // Without a heading the four sides are tried in this order, and the heading is set
            // away from the side found. A neighbour on side 1 gives heading 3, which puts that
            // piece behind the player.
            static constexpr int32_t kSides[4] = {1, 3, 2, 4};
            static constexpr int32_t kHeadings[4] = {3, 1, 4, 2};
            for (int32_t k = 0; k < 4 && back == nullptr; ++k)
                if ((back = s->GetNeighbour(kSides[k])) != nullptr)
                    h = kHeadings[k];
        }
        if (back == nullptr)
            LogRunError(kReviveDeadEndMessage);
        else
            s = back;
    }
    if (!accepted)
    {
        LogRunError(kReviveNoSectionMessage);
        return false;
    }
    // From here on the revival is certain. resumeCountdown makes Update run UpdateResumeCountdown
    // in place of AdvanceRun, so the world waits for the camera.
    rootSection = s;
    heading = h;
    resumeCountdown = true;
    resumeTimer = 0.0f;
    ++reviveCount;
    AnalyticsTracker::LogGameEvent(Text(kAnalyticsCategory), Text(kAnalyticsReviveLabel), DecimalText(reviveCount), Text(""));
    PlaceRevivedPlayer(s, h);
    return true;
}

// Sets the player on the chosen piece with a shield and sends the camera and companion flying back
// behind it. The direction has to be settled before the velocity and the flight's end are worked
// out, because both are taken from it.
void RunController::PlaceRevivedPlayer(SectionGenerator* s, int32_t h)
{
    PlayerCharacter* character = player.Get();
    FollowerEntity* anchor = LiveOrRaise(runAnchor);
    KemraEngine::Transform* own = anchor->OwnTransform();
    own->set_position(static_cast<KemraEngine::Transform*>(s->get_transform())->get_position());
    if (character != nullptr)
    {
        character->SetGroundHeight(s->GetThemeHeight());
        character->Revive();
    }
    own->set_eulerAngles(Vector3(0.0f, 0.0f, 0.0f));
    // Starting unrotated, which is heading 3, the player is turned step by step: one left for 2,
    // two lefts for 1, one right for 4.
    const int32_t leftTurns = h == 2 ? 1 : h == 1 ? 2 : 0;
    for (int32_t i = 0; i < leftTurns && character != nullptr; ++i)
        character->TurnLeft();
    if (h == 4 && character != nullptr)
        character->TurnRight();
    if (character != nullptr)
    {
        // The pace comes from the speed kept in crashSpeed, laid along the new direction.
        const Vector3 forward = own->get_forward() * character->crashSpeed;
        character->SetVelocity(forward.x, forward.y, forward.z);
        character->CallSetVisible(true);
        character->StartShield(kReviveShieldSeconds);
        character->SetAlpha(0.0f);
    }
    SectionGenerator::guideColour = KemraEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
    SectionGenerator::guideVisible = true;
    // The camera and the companion fly back behind the player.
    const Vector3 at = own->get_position();
    // The flight ends 40 units behind and 31 above the player: for one at the origin facing +Z
    // that is (0, 31, -40).
    const Vector3 behind = at - own->get_forward() * 40.0f + Vector3(0.0f, 31.0f, 0.0f);
    for (GameEntity* follower : {static_cast<GameEntity*>(LiveOrRaise(runCamera)), companionEntity.Get()})
    {
        if (follower == nullptr)
            continue;
        const Vector3 from = follower->OwnTransform()->get_position();
        follower->StopPath();
        follower->AddPathKeyAt(0.0f, from.x, from.y, from.z, true);
        follower->AddPathKeyAt(kReviveResumeSeconds, behind.x, behind.y, behind.z, true);
        follower->StartPath();
    }
    if (companionEntity)
    {
        KemraEngine::Transform* companion = companionEntity->OwnTransform();
        companion->set_position(at + Vector3(0.0f, 3.0f, 0.0f));
        companion->set_rotation(own->get_rotation());
        companion->Rotate(0.0f, 180.0f, 0.0f);
    }
    SetWorldEntitiesVisible(false);
    SetWorldEntitiesVisible(true);
}

// ---- Chasers and targets ----

bool RunController::IsDownReason12To13()
{
    // Two ways of going down count as being caught. The chasers then close right up and draw their
    // formation together.
    PlayerCharacter* character = player.Get();
    return character != nullptr && character->isDown && (character->downReason == 12 || character->downReason == 13);
}

// Moves the chasers' common spacing towards its target and places each of them from it, then
// clears finished targets. The pruning runs even without chasers or a character.
void RunController::UpdateEntities()
{
    PlayerCharacter* character = player.Get();
    if (CountOf(chasers) > 0 && character != nullptr)
    {
        // Takes chasers off the end of the list, so the ones that stay keep their index and with
        // it their place in the formation.
        if (!intro)
            while (CountOf(chasers) > kChasersAfterIntro)
            {
                const int32_t last = CountOf(chasers) - 1;
                KemraEngine::Object::DestroyNow(ListAt<ChaserEntity>(chasers, last)->get_gameObject());
                covane::ListRemoveAt(chasers, last);
            }
        float target = 0.0f;
        float speed = 0.0f;
        ChaserTarget(character, target, speed);
        const float diff = target - chaserSpacing;
        // The chasers close in at 100 a second and fall back at the speed ChaserTarget gave.
        const float velocity = diff < 0.0f ? -100.0f : speed;
        float step = velocity * FrameTime::Delta(true);
        // Stops the step at the target instead of passing it, which would make the spacing swing
        // back and forth.
        if (std::fabs(step) > std::fabs(diff))
            step = diff;
        chaserSpacing += step;
        for (int32_t k = 0; k < CountOf(chasers); ++k)
            PlaceChaser(character, ListAt<ChaserEntity>(chasers, k), k);
    }
    PruneTargets();
}

// Works out how far behind the chasers should run and how fast they may drop back, from the time
// since the last stumble. The level of the extra sound loop follows the same value, so the chase
// is heard as it is seen.
void RunController::ChaserTarget(PlayerCharacter* character, float& distanceTarget, float& speed)
{
    AudioController* sound = LiveOrRaise(audio);
    // Grows by 4.6 a second from -23. It passes 21.5 about 9.7 seconds after a stumble and 45 at
    // about 14.8, so the chasers stay close for the first stretch, drop back during the second and
    // then keep 75 away.
    const float v = -23.0f + 46.0f * character->timeSinceStumble / 10.0f;
    if (v < 21.5f)
    {
        sound->SetExtraLoopLevel(1.0f);
        distanceTarget = 21.5f;
    }
    else if (v > 45.0f)
    {
        sound->SetExtraLoopLevel(0.0f);
        distanceTarget = 75.0f;
    }
    else
    {
        // A level of exactly 1 marks the start of the falling back, because the line below lowers
        // it; this ties the voice line to that moment.
        if (sound->GetExtraLoopLevel() == 1.0f)
            PlayVoice(2, 0.25f);
        sound->SetExtraLoopLevel(1.0f - (v - 21.5f) / 23.5f);
        distanceTarget = v;
    }
    // With the special move and the camera's override together the chasers are sent 75 further
    // back at ten times the usual pace.
    if (character->specialMoveActive && LiveOrRaise(runCamera)->useOverride)
    {
        distanceTarget += 75.0f;
        speed = 1000.0f;
    }
    else
    {
        speed = 100.0f;
        if (inputController && inputController->turnCooldown)
            distanceTarget += 10.0f;
    }
    // Placed last so that a caught player overrides each addition above: the spacing goes to zero.
    if (IsDownReason12To13())
        distanceTarget = 0.0f;
}

namespace
{
// The chasers' formation: lateral and back offsets in units of the
// formation's width and depth (row 0 in world units).
constexpr float kFormation[8][2] = {
    {0.0f, 10.0f},
    {-0.2888889f, 0.4545455f},
    {0.4222222f, 0.6363636f},
    {-0.1666667f, 4.545455f},
    {0.3555556f, 5.818182f},
    {-0.4666666f, 7.309091f},
    {0.02222222f, 9.6f},
    {0.5333334f, 12.81818f},
};

// The nearest track line's coordinate: lines lie 60 apart through 0.
float TrackLine(float c)
{
    // Rounds to the nearest multiple of 60 by moving half a tile outwards and cutting off. 70
    // becomes 100 and gives 60, 29 becomes 59 and gives 0, and -40 becomes -70 and gives -60.
    const float m = c > 0.0f ? c + 30.0f : c - 30.0f;
    return static_cast<float>(static_cast<int32_t>(m) / 60 * 60);
}
}

// Puts one chaser at its place in the formation behind the player. One whose index lies past the
// table gets no offset. While the player is below the ground the chaser stays where it was and
// doesn't follow it down.
void RunController::PlaceChaser(PlayerCharacter* character, ChaserEntity* chaser, int32_t index)
{
    chaser->groundHeight = character->groundHeight;
    if (character->belowGround)
        return;
    KemraEngine::Transform* own = character->OwnTransform();
    chaser->OwnTransform()->set_eulerAngles(own->get_eulerAngles());
    chaser->hopSpeed = KemraEngine::Mathf::Clamp(character->GetEffectiveSpeed(), 80.0f, 100.0f);
    float lateral = 0.0f;
    float back = 0.0f;
    if (index == 0)
    {
        lateral = kFormation[0][0];
        back = kFormation[0][1];
    }
    else if (index < 8)
    {
        // Index 1 with a width of 12 and a depth of 6 gives about 3.5 to the left and 2.7 further
        // back.
        lateral = kFormation[index][0] * chaserFormationWidth;
        back = kFormation[index][1] * chaserFormationDepth;
    }
    const bool caught = IsDownReason12To13();
    if (caught)
    {
        lateral *= 0.25f;
        back *= 0.25f;
    }
    const Vector3 at = own->get_position();
    Vector3 reference = at;
    const Vector3 right = own->get_right();
    // The chasers aim halfway between the player and the middle line of its track, so they sway
    // half as far: a player 10 off the line has them 5 off. Once caught, the player's own place is
    // the aim.
    if (!caught)
    {
        const bool alongX = std::fabs(right.x) > std::fabs(right.z);
        const float c = alongX ? at.x : at.z;
        const float moved = c + (TrackLine(c) - c) * 0.5f;
        (alongX ? reference.x : reference.z) = moved;
    }
    // The height is read before the move and put back after it, because the placement takes the
    // player's height and would lift the chaser along with each jump.
    const float heightBefore = chaser->OwnTransform()->get_position().y;
    const Vector3 placed = reference - own->get_forward() * (back + chaserSpacing) + right * lateral;
    chaser->OwnTransform()->set_position(placed);
    chaser->SetPositionY(heightBefore);
    chaser->groundFollowing = true;
    if (!chaser->chaserAnimation)
        return;
    KemraEngine::Animation* animation = chaser->chaserAnimation.Get();
    // A chaser's animation stops with a fallen player and starts again when it is up, so a revival
    // needs no call of its own here.
    if (character->isDown && animation->get_isPlaying())
        animation->Stop();
    else if (!character->isDown && !animation->get_isPlaying())
        animation->Play();
}

// Takes out targets that were hit or missed. The index stays after a removal, since the next entry
// has moved into its place. Entries of another class are left in the list.
void RunController::PruneTargets()
{
    for (int32_t i = 0; i < CountOf(targets);)
    {
        PartsEntity* target = AsPartsEntity(ListAt<GameEntity>(targets, i));
        if (target != nullptr && (target->hit || target->missed))
        {
            target->CallHop(0.0f);
            covane::ListRemoveAt(targets, i);
            continue;
        }
        ++i;
    }
}

// ---- Distance and run rules ----

void RunController::UpdateDistanceCounters()
{
    // Turns the ground covered this frame into the run's distance and feeds it to the counters for
    // score, spawns and power-ups. The height is left out, so a jump adds nothing.
    PlayerCharacter* character = player.Get();
    FollowerEntity* anchor = LiveOrRaise(runAnchor);
    const Vector3 at = anchor->OwnTransform()->get_position();
    const float dx = at.x - anchor->previousPosition.x;
    const float dz = at.z - anchor->previousPosition.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    const float t = FrameTime::Delta(true);
    // A frozen frame (time scale 0) runs no distance: d / t would be NaN
    // and stay in every counter for the rest of the run.
    const float perFrame = t > 0.0f ? (d / t) / 60.0f : 0.0f;
    // Grows with the square of the speed: it comes to speed squared times the time, over 1200. At
    // 60 units a second that is 3 a second, at 120 it is 12.
    distanceDelta = t > 0.0f ? perFrame * perFrame * (60.0f * t) / 20.0f : 0.0f;
    if (distance < kVoiceDistance && distance + distanceDelta >= kVoiceDistance)
        PlayVoice(7, 0.5f);
    distance += distanceDelta;
    specialSpawnCounter += distanceDelta;
    altToggleCounter += distanceDelta;
    scoreCarry += distanceDelta;
    // Points are whole while the distance is not, so the fraction waits for the next frame: 0.7
    // and 0.6 make 1.3, which gives one point and keeps 0.3.
    const float whole = std::floor(scoreCarry);
    if (character != nullptr && whole >= 1.0f)
        character->AddLevelScore(static_cast<int32_t>(whole));
    scoreCarry -= whole;
    if (character != nullptr)
    {
        // A power-up is measured in distance and not in seconds, so a faster character uses it up
        // sooner.
        if (character->powerupActive)
            character->powerupRemaining -= distanceDelta;
        // Zero means not set yet, so this notes the place of the first coin and leaves it alone
        // afterwards.
        if (distanceMark == 0.0f && character->GetCoinsCollected() >= 1)
            distanceMark = distance;
    }
    if (tutorial || junctionHints)
        UpdateJunctionHints();
    if (!intro && tutorialHintShown)
        UpdateTutorialHint();
}

// Settles what kind of frame the rules see: a finished fade switches the world, the alternate mode
// counts out, the zone is entered or left, and then one of three sets of rules applies: a tutorial
// retry, the tutorial or the normal run.
void RunController::UpdateRunRules()
{
    if (rulesSuspended || !running)
        return;
    HudScreen* shown = hud.Get();
    // The tint comes to rest when the screen is covered, which hides the change of world. Lowering
    // the flag first keeps the switch from being made again in the next frame.
    if (transitionStarted && shown != nullptr && shown->IsTintIdle())
    {
        transitionStarted = false;
        SwitchModeNow();
    }
    if (altMode && !transitionStarted && shown != nullptr && altCountdown <= 6)
    {
        // The HUD's tint is its fade: the amount its speed, the stored alpha
        // the peak its pulse rises to.
        shown->SetTintSpeed(1.8f - static_cast<float>(altCountdown) / 6.0f);
        // Sets the pulse going once; later frames find the mode already at 1 and change nothing
        // but its speed, which the line above raises from 0.8 at a count of 6 to 1.8 at 0.
        if (shown->tintMode != 1)
        {
            shown->tintMode = 1;
            shown->SetTintSpeed(1.2f);
            shown->tintTarget = shown->tintPulsePeak;
        }
        // StartTransition sets transitionStarted, which closes this block until the world has been
        // switched.
        if (altCountdown <= 0)
            StartTransition();
    }
    // The target zone.
    if (currentSection)
    {
        // The zone is judged by comparing the section underfoot with the state kept in inZone. The
        // hits are looked at before SetInZone(false), and leaving during a tutorial is not handled
        // here, because UpdateTutorialRules pays and ends the zone itself.
        const bool zoneSection = currentSection->IsZoneSection();
        if (inZone && !zoneSection && !tutorial)
        {
            if (zoneHits == zoneTargetCount)
                PayZoneReward();
            else
                PlayVoice(5, 0.25f);
            SetInZone(false);
        }
        else if (!inZone && zoneSection)
            SetInZone(true);
    }
    // The tutorial's steps.
    if (tutorialRetry)
    {
        // A retry waits for the next checkpoint once the running routine is finished, and then
        // begins the target step again. Until then no other rules apply.
        if (rootSection && rootSection->tutorialCheckpoint && tutorialRoutine == nullptr)
        {
            rootSection->tutorialCheckpoint = false;
            tutorialRoutine = rootSection->StartTutorialRoutine(3);
        }
        return;
    }
    if (tutorial)
    {
        UpdateTutorialRules();
        return;
    }
    UpdateNormalRules();
}

// Pays for a zone in which each target was hit. Two amounts are added: bonus coins, worth the same
// as a bonus pickup, and the run coins of the zone upgrade's level. The burst is left out at the
// lowest quality.
void RunController::PayZoneReward()
{
    PlayVoice(0, 0.25f);
    PlayEffect(kZoneRewardEffect);
    PlayerCharacter* character = player.Get();
    if (character != nullptr && character->rewardEffect)
        character->rewardEffect->set_enabled(true);
    if (character != nullptr)
        character->AddBonusCoins(bonusPickupPoints);
    if (KemraEngine::QualitySettings::GetQualityLevel() != 0)
        LiveOrRaise(hud)->SpawnBurst(25);
    if (character != nullptr)
        character->AddRunCoins(zoneRewardCoins);
}

// Moves the tutorial on at each checkpoint. Step 3 is the target step: its hint comes from
// HandleSectionChange, which stops the run for it, so it isn't shown here.
void RunController::UpdateTutorialRules()
{
    if (!tutorialHintShown && tutorialStep != 3)
        ShowTutorialHint(tutorialStep, false);
    if (!rootSection || !rootSection->tutorialCheckpoint)
        return;
    // A checkpoint counts once; left standing it would advance the tutorial in each frame the
    // player spends on the piece.
    rootSection->tutorialCheckpoint = false;
    tutorialHintShown = false;
    HideHintGroups();
    bool repeat = false;
    if (tutorialStep == 3)
    {
        if (zoneHits == zoneTargetCount)
        {
            PayZoneReward();
            SetInZone(false);
            ShowStepNotice(3);
        }
        else
        {
            repeat = true;
            ShowHudNotice(Text(kTutorialEndNotice));
            SetInZone(false);
            if (PlayerCharacter* character = player.Get())
            {
                // The character is reset for another try at the step, so its score multiplier is
                // kept aside and put back.
                const float multiplier = character->GetScoreMultiplier();
                character->CallResetForRun();
                character->SetScoreMultiplier(multiplier);
            }
            runTime = 0.0f;
            distance = 0.0f;
        }
    }
    else if (tutorialStep <= 5)
        ShowStepNotice(tutorialStep);
    // Two hits out of three at step 3 leave the step at 3, and the same routine is started again;
    // three hits go on to step 4. The routine starts from the present root, so the new track joins
    // on to the old.
    if (!repeat)
        ++tutorialStep;
    if (tutorialStep <= 8)
        tutorialRoutine = rootSection->StartTutorialRoutine(tutorialStep);
    hintClock = 0.0f;
}

// A flag per step says whether its notice is wanted. The cast makes a negative step a huge number,
// so the one comparison rejects both ends.
void RunController::ShowStepNotice(int32_t step)
{
    if (tutorialStepNotices == nullptr || static_cast<size_t>(step) >= covane::ArrayLength(tutorialStepNotices))
        return;
    if (!reinterpret_cast<const bool*>(covane::ArrayElements(tutorialStepNotices))[step])
        return;
    ShowHudNotice(Text(kStepNoticeKey));
    PlayEffectAtVolume(kStepNoticeEffect, 0.3f);
}

// The rules of a run outside the tutorial. They write the generator's static parameters anew in
// each frame, so a section built by the tracking that follows gets the values for the present
// distance.
void RunController::UpdateNormalRules()
{
    PlayerCharacter* character = player.Get();
    // Pickups are held back for 15 seconds after the last one.
    SectionGenerator::pickupsEnabled = character == nullptr || character->timeSincePickup >= 15.0f;
    // The special-spawn draw, once per interval.
    if (!zoneActive && !(transitionStarted && (!nextSection || nextSection->theme == 1)))
    {
        const float interval = SectionGenerator::currentTheme == 1 ? specialSpawnIntervalA : specialSpawnIntervalB;
        if (specialSpawnCounter > interval)
        {
            // Cleared whether or not the draw succeeds, so a failed one waits a full interval for
            // the next. The draw takes three of four values.
            specialSpawnCounter = 0.0f;
            if (KemraEngine::Random::Range(0, 4) <= 2)
                AdvanceTheme();
        }
    }
    SectionGenerator::coinsEnabled = true;
    SectionGenerator::coinValueStep1 = distance >= featureDistanceA;
    SectionGenerator::coinValueStep2 = distance >= featureDistanceB;
    if (altMode)
    {
        // Fixed values for the alternate mode. They need no undoing for these three as the first
        // band below writes them all, and a higher band writes at least the coin values.
        SectionGenerator::coinGap = 2;
        SectionGenerator::maxStraight = 10;
        SectionGenerator::coinBlockLength = 7;
    }
    else
    {
        // The band comes first, because StepCoinPhase works on the values it has just set.
        ApplyDifficultyBand();
        StepCoinPhase();
    }
    // The one-time score message.
    if (!scoreMessageShown && character != nullptr && character->GetRunScore() > scoreMessageThreshold)
    {
        ShowHudNotice(Text(kScoreNoticeKey));
        PlayEffect(character->IsNamedCharacter() ? 61 : 59);
        scoreMessageShown = true;
    }
}

// Makes the track harder with distance. A band writes just what changes there; the rest keeps what
// an earlier band or ResetGenerationParameters wrote. At a distance of 1600, for example,
// featureGap is still the 4 set between 500 and 750, so moving a value from one band to another
// also changes the bands after it.
void RunController::ApplyDifficultyBand()
{
    using G = SectionGenerator;
    G::coinBlockLength = 5;
    if (distance < 250.0f)
    {
        G::coinGap = 12;
        G::maxStraight = 12;
        G::featureGap = 6;
        G::limitStraights = G::allowPairedStart = G::allowVariant3 = G::allowVariant4 = true;
    }
    else if (distance < 500.0f)
    {
        G::coinGap = 10;
        G::maxStraight = 10;
        G::featureGap = 5;
    }
    else if (distance < 750.0f)
    {
        G::coinGap = 9;
        G::maxStraight = 8;
        G::featureGap = 4;
        G::featureChance = 0.05f;
        G::allowVariant5 = G::allowSingleFeature = true;
    }
    else if (distance < 1500.0f)
    {
        G::coinGap = 8;
        G::maxStraight = 6;
        altToggleOnInterval = 850.0f;
        specialSpawnIntervalA = 450.0f;
        specialSpawnIntervalB = 250.0f;
    }
    else if (distance < 2000.0f)
    {
        G::coinGap = 7;
        G::maxStraight = 5;
        G::featureChance = 0.1f;
        G::allowRunStart = true;
    }
    else if (distance < 3250.0f)
    {
        G::coinGap = 6;
        G::featureChance = 0.15f;
    }
    else if (distance < 4500.0f)
    {
        G::coinGap = 6;
        G::featureChance = 0.175f;
    }
    else
    {
        G::coinGap = 6;
        G::maxStraight = 2;
        G::featureChance = 0.2f;
        altToggleOnInterval = 750.0f;
        specialSpawnIntervalA = 375.0f;
        specialSpawnIntervalB = 300.0f;
    }
}

// Alternates between the normal track and a phase with noVariants set. A switch on is tried after
// the longer interval and a switch off after the short one, each with three chances in four, so
// the special phase is usually the brief one.
void RunController::StepCoinPhase()
{
    using G = SectionGenerator;
    if ((!G::noVariants && altToggleCounter > altToggleOnInterval) ||
        (G::noVariants && altToggleCounter > altToggleOffInterval))
    {
        altToggleCounter = 0.0f;
        if (KemraEngine::Random::Range(0, 4) <= 2)
            G::noVariants = !G::noVariants;
    }
    if (!G::noVariants)
        return;
    // In the band below 250 this makes 7 of 12. The floor of 2 keeps room for a straight piece.
    G::maxStraight = static_cast<int32_t>(static_cast<float>(G::maxStraight) * 0.65f);
    if (G::maxStraight <= 1)
        G::maxStraight = 2;
    G::coinGap = 0;
}

// ---- The target zone ----

void RunController::UpdateZoneCheck()
{
    // Brings the zone on in two stages. Past a distance of 250 the way run in theme 1 is added up
    // until it exceeds the threshold and arms the round; the armed round then waits for theme 1
    // and the end of a power-up before it starts.
    if (!running || inZone || tutorial || zoneActive)
        return;
    PlayerCharacter* character = player.Get();
    if (zoneArmed)
    {
        if (SectionGenerator::currentTheme == 1 && (character == nullptr || !character->powerupActive))
            StartZoneRound();
        return;
    }
    if (distance <= 250.0f)
        return;
    if (SectionGenerator::currentTheme == 1)
        zoneArmDistance += distanceDelta;
    if (zoneArmDistance > zoneArmThreshold)
        ArmZoneRound();
}

// Refuses during a change of world, in the alternate mode and in a tutorial retry. The caller asks
// again in the next frame, as its distance stays above the threshold.
void RunController::ArmZoneRound()
{
    if (zoneArmed || transitionStarted || altMode || tutorialRetry)
        return;
    zoneArmed = true;
}

// Opens a round: it draws the number of targets, clears the counters and switches the generator's
// features and turns off. EndZoneRound has to follow at some point, since it switches both on
// again.
void RunController::StartZoneRound()
{
    if (zoneActive)
        return;
    zoneActive = true;
    zoneArmed = false;
    // The upper bound of the integer draw is left out of the range, hence the + 1: with 3 and 6
    // the round gets three to six targets.
    SetZoneTargetCount(KemraEngine::Random::Range(targetCountMin, targetCountMax + 1));
    zoneCounterA = zoneCounterB = zoneCounterC = 0;
    zoneValueA = 5;
    zoneValueB = 15;
    SectionGenerator::SetFeaturesEnabled(false);
    SectionGenerator::SetTurnsEnabled(false);
}

void RunController::TryStartZoneRound()
{
    if (!zoneActive)
        StartZoneRound();
}

// The full end of a round. ClearZoneFlags lowers the flags alone and leaves the generator's
// features and turns as they are.
void RunController::EndZoneRound()
{
    zoneActive = false;
    SectionGenerator::SetFeaturesEnabled(true);
    SectionGenerator::SetTurnsEnabled(true);
}

// Work is left while the first counter is behind the second or the third is behind the number of
// targets. Right after StartZoneRound the counters are 0, so the second part holds.
bool RunController::ZoneHasWork()
{
    return zoneCounterA < zoneCounterB || zoneCounterC < zoneTargetCount;
}

void RunController::ClearZoneFlags()
{
    zoneActive = false;
    zoneArmed = false;
}

// Acts on a change alone, so a repeated call can't clear the hits in the middle of a zone or draw
// a new threshold.
void RunController::SetInZone(bool on)
{
    if (inZone == on)
        return;
    inZone = on;
    if (hintTargetIndicator)
        hintTargetIndicator->SetVisible(on);
    if (zoneWidget)
        zoneWidget->set_enabled(on);
    if (on)
        zoneHits = 0;
    else
    {
        // The way to the next zone starts again from zero at the exit, with a length drawn between
        // 250 and 350. zoneHits keeps its value until the next entry.
        zoneArmDistance = 0.0f;
        zoneArmThreshold = KemraEngine::Random::Range(250.0f, 350.0f);
    }
}

// ---- Pickups ----

namespace
{
constexpr float kAttractedRadius = 12.0f;
// Both limits are squared distances, compared without a root: 8100 is 90 units and 1000 about
// 31.6.
constexpr float kAttractFarthestSquared = 8100.0f;
constexpr float kAttractPullSquared = 1000.0f;
constexpr float kAttractPull = 10000000.0f;
constexpr float kAttractLerpPower = 0.05f;
constexpr int32_t kPickupVoiceChanceLineA = 3;
constexpr int32_t kPickupVoiceChanceLineB = 4;
constexpr float kPickupVoiceChance = 0.25f;
constexpr int32_t kBonusEffect = 6;
constexpr int32_t kPowerupPickupEffect = 2;
constexpr int32_t kEventTokenEffect = 42;
constexpr int32_t kBonusBurst = 25;
constexpr int32_t kHitVoiceLine = 9;
constexpr float kHitVoiceChance = 0.1f;
constexpr int32_t kNamedZoneHitEffect = 66;
// OnPartsEntityHit passes the first and last entry as the ends of a range, so the ids have to stay
// consecutive.
constexpr int32_t kZoneHitEffects[] = {69, 70, 71};
constexpr const char* kAnalyticsPickupLabels[] = {"Bonus", "Shield", "Magnet"};
constexpr const char* kAnalyticsBoostLabel = "Boost";
constexpr const char* kAnalyticsZoneHitLabels[] = {"ZoneHitRight", "ZoneHitLeft"};

// The reach is the greatest distance from the player's path at which a pickup is taken. An
// attracted pickup gets the larger kAttractedRadius in its place.
float ReachRadius(int32_t kind)
{
    return kind == 1 || kind == 5 || kind == 6 ? 3.0f : 2.25f;
}

// The short form drops needless digits: 17.5 stays 17.5 and 15.0 becomes 15.
covane::String* FloatText(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    return covane::StringNew(buffer);
}

// The neighbour links in scan order: the link, the side passed on, the side
// it is skipped for.
struct ScanLink
{
    KemraEngine::Ref<SectionGenerator> SectionGenerator::*link;
    int32_t passOn;
    int32_t skippedFrom;
};
// The codes are directions of travel, as for heading: 3 goes to +Z, 4 to +X, 1 to -Z and 2 to -X.
// A piece reached by going +Z has the code 3 and skips its link to -Z, so the scan doesn't turn
// back to the piece it came from.
constexpr ScanLink kScanLinks[] = {{&SectionGenerator::neighbourPosZ, 3, 1}, {&SectionGenerator::neighbourPosX, 4, 2},
    {&SectionGenerator::neighbourNegZ, 1, 3}, {&SectionGenerator::neighbourNegX, 2, 4}};
}

// Starts with an empty scan, so the player's swept box is worked out anew for this call, and just
// when a piece with pickups is met.
void RunController::CollectPickups(SectionGenerator* piece, int32_t cameFrom, bool visitAll, int32_t depth)
{
    PickupScan scan;
    CollectPickupsOn(piece, cameFrom, visitAll, depth, scan);
}

// Walks the pieces around the given one and tries each pickup on them. The box over the player's
// path is shared by the whole walk to save working it out per piece.
void RunController::CollectPickupsOn(SectionGenerator* piece, int32_t cameFrom, bool visitAll, int32_t depth,
    PickupScan& scan)
{
    if (!Game::IsLive(piece))
        return;
    if ((piece->hasCoins || piece->hasPickup) && piece->PickupCount() > 0)
    {
        if (!scan.current)
        {
            PlayerCharacter* character = LiveOrRaise(player);
            scan.player = ScanPlayer{character,
                SweptBox(character->CallGetBounds(), character->previousPosition, character->OwnTransform()->get_position())};
            scan.current = true;
        }
        // The section's own list, in placement order. A pickup taken here
        // leaves the list, so the index moves on only past one still in it;
        // one destroyed without being released is dropped.
        for (int32_t i = 0; i < piece->PickupCount();)
        {
            PooledEntity* pickup = piece->PickupAt(i);
            if (!Game::IsLive(pickup))
            {
                piece->RemovePickupAt(i);
                continue;
            }
            // A pickup that was taken may have changed the character, so the box is marked as out
            // of date and built again at the next piece with pickups.
            if (pickup->get_enabled() && pickup->PlacedObject()->get_active() && CollectPickup(scan.player, pickup))
                scan.current = false;
            if (i < piece->PickupCount() && piece->PickupAt(i) == pickup)
                ++i;
        }
    }
    // The depth counts the piece itself: 1 stops here and 3 reaches two pieces further. visitAll
    // opens each direction for the first piece alone, because the recursion passes false.
    if (depth < 2)
        return;
    for (const ScanLink& link : kScanLinks)
        if (visitAll || cameFrom != link.skippedFrom)
            CollectPickupsOn((piece->*link.link).Get(), link.passOn, false, depth - 1, scan);
}

// Pulls an attracted pickup, tests whether the player's path comes near it and, if so, applies it.
// True means taken, and tells the caller that its swept box may be stale.
bool RunController::CollectPickup(const ScanPlayer& scan, PooledEntity* pickup)
{
    PlayerCharacter* character = scan.character;
    const int32_t kind = pickup->pickupKind;
    float radius = ReachRadius(kind);
    KemraEngine::Transform* placed = pickup->PlacedTransform();
    const bool coin = kind >= 1 && kind <= 3;
    // The collected mark is set once a pull has begun, so a pickup on its way keeps coming even
    // after the magnet has run out.
    const bool attracted = (coin && (character->magnetActive || pickup->collected)) ||
                           (kind == 9 && (character->kind9Attraction || pickup->collected));
    // The pull divides by the frame's time: a frozen frame (no time passes)
    // pulls nothing rather than flinging the pickup to infinity.
    const float delta = attracted && !character->isDown ? FrameTime::Delta(true) : 0.0f;
    Vector3 at = placed->get_position();
    if (delta > 0.0f)
    {
        const Vector3 target = scan.path.current;
        // A distance of exactly zero is left out, as there is no direction to pull in; the pickup
        // is then close enough to be taken anyway.
        const float q = (at - target).get_sqrMagnitude();
        if (q > 0.0f && q <= kAttractFarthestSquared)
        {
            if (q > kAttractPullSquared)
            {
                // The pull weakens with the square of the distance and is scaled to the frame's
                // length. At 50 units and 60 frames a second it is 10,000,000 / 2500 = 4000, and
                // twice that for a frame half as long.
                const Vector3 pull = (target - at).get_normalized() * ((1.0f / q) * kAttractPull * ((1.0f / 60.0f) / delta));
                pickup->AddVelocityChange(pull.x, pull.y, pull.z);
            }
            else
            {
                pickup->ClearVelocityChange();
                // The small power makes the share nearly the same at any frame rate: about 0.81 of
                // the gap at 1/60 second and 0.84 at 1/30. Clearing the velocity first keeps the
                // earlier pull from adding to the move.
                const float t = std::pow(delta, kAttractLerpPower);
                at = at * (1.0f - t) + target * t;
                placed->set_position(at);
            }
            pickup->collected = true;
            radius = kAttractedRadius;
        }
    }
    // Pickups of kind 9 are drawn to the player here but not taken by this scan.
    if (kind == 9)
        return false;
    if (!scan.path.IsNear(at, radius))
        return false;
    pickup->Release();
    character->AddLevelScore(pickup->pickupValue);
    if (coin)
    {
        // The kind of a coin is also its worth, from 1 to 3. With the magnet running and a
        // multiplier of 2 a coin of kind 3 gives 6.
        const int32_t coins = kind * (character->magnetActive ? coinMultiplier : 1);
        character->AddRunCoins(coins);
        if (KemraEngine::QualitySettings::GetQualityLevel() > 0)
            LiveOrRaise(hud)->SpawnAt(kind);
        LiveOrRaise(audio)->PlayCoin();
        return true;
    }
    ApplyPickup(character, kind);
    return true;
}

// The effect of each pickup that isn't a coin. A voice line is tried first whatever the kind, one
// of two with equal odds. A kind without a case here has no effect beyond that and its score.
void RunController::ApplyPickup(PlayerCharacter* character, int32_t kind)
{
    PlayVoice(KemraEngine::Random::get_value() < 0.5f ? kPickupVoiceChanceLineA : kPickupVoiceChanceLineB,
        kPickupVoiceChance);
    auto reward = [&]() {
        if (character->rewardEffect)
            character->rewardEffect->set_enabled(true);
    };
    switch (kind)
    {
    case 4:
        PlayEffect(kBonusEffect);
        reward();
        character->AddBonusCoins(bonusPickupPoints);
        if (KemraEngine::QualitySettings::GetQualityLevel() > 0)
            LiveOrRaise(hud)->SpawnBurst(kBonusBurst);
        AnalyticsTracker::LogGameEvent(Text(kAnalyticsCategory), Text(kAnalyticsPickupLabels[0]),
            DecimalText(bonusPickupPoints), Text(""));
        break;
    case 5:
    case 6:
        powerupTaken = true;
        PlayEffect(kPowerupPickupEffect);
        reward();
        if (kind == 5)
            character->StartShield(shieldDuration);
        else
            character->StartMagnet(magnetDuration);
        // The labels start with the bonus, which is kind 4, so 5 gives the shield's and 6 the
        // magnet's.
        AnalyticsTracker::LogGameEvent(Text(kAnalyticsCategory), Text(kAnalyticsPickupLabels[kind - 4]),
            FloatText(kind == 5 ? shieldDuration : magnetDuration), Text(""));
        break;
    case 7:
        PlayEffect(kPowerupPickupEffect);
        StartBoost(boostDistance);
        break;
    case 8:
        StartTransition();
        break;
    case 10:
        PlayEffect(kEventTokenEffect);
        character->AddEventTokens(1);
        break;
    default:
        break;
    }
}

// The boost is a distance, which UpdateDistanceCounters uses up. It also sets one of the shake's
// values: 250 gives 2.5, and a boost of zero or less doesn't shake the camera.
void RunController::StartBoost(float boost)
{
    LiveOrRaise(player)->StartPowerup(boost, false);
    const float b = boost / 100.0f;
    if (b > 0.0f)
        LiveOrRaise(runCamera)->Shake(0.75f, b, 2.0f, 0.0f);
    PlayEffect(kBoostEffect);
    AnalyticsTracker::LogGameEvent(Text(kAnalyticsCategory), Text(kAnalyticsBoostLabel), FloatText(boost), Text(""));
}

// Pays for each part that is hit during a run. Just inside a zone round, and for a zone target, it
// goes on to count the hit for the zone, with a sound that depends on the character.
void RunController::OnPartsEntityHit(PartsEntity* entity)
{
    if (!running)
        return;
    PlayerCharacter* character = LiveOrRaise(player);
    character->AddRunCoins(targetHitPoints);
    LiveOrRaise(audio)->PlayCoin();
    PlayVoice(kHitVoiceLine, kHitVoiceChance);
    if (!(zoneActive || inZone))
        return;
    if (entity == nullptr)
        Game::RaiseNullReference();
    if (!entity->CallIsZoneTarget())
        return;
    // Cast after CallIsZoneTarget has said yes; the target's index is read from the result without
    // a further test.
    EffectEntity* target = EffectEntity::Cast(entity);
    AudioController* sound = LiveOrRaise(audio);
    if (character->IsNamedCharacter())
        sound->PlayEffectAtVolume(kNamedZoneHitEffect, 1.0f);
    else
        sound->PlayRandomEffect(kZoneHitEffects[0], kZoneHitEffects[2], 1.0f);
    OnZoneTargetHit(target->targetIndex);
    KemraEngine::Transform* space = static_cast<KemraEngine::Transform*>(LiveOrRaise(hud)->get_transform());
    // The sign of x in the HUD's own space tells the side of the hit for the log, whichever way
    // the run is heading in the world.
    const Vector3 local = space->InverseTransformPoint(entity->OwnTransform()->get_position());
    character->SetZoneTargetHits(character->GetZoneTargetHits() + 1);
    AnalyticsTracker::LogGameEvent(Text(kAnalyticsCategory), Text(kAnalyticsZoneHitLabels[local.x > 0.0f ? 0 : 1]),
        DecimalText(character->GetZoneTargetHits()), Text(""));
}

// A missed target fills its mark without adding to zoneHits. The count then can't reach the number
// of targets, and the zone's reward isn't paid on leaving.
void RunController::OnPartsEntityMissed(PartsEntity* entity)
{
    if (!(zoneActive || inZone))
        return;
    if (entity == nullptr)
        Game::RaiseNullReference();
    if (entity->CallIsZoneTarget())
        ClearZoneTarget(EffectEntity::Cast(entity)->targetIndex);
}

// Also lifts the hold a tutorial piece put on the run, so the world moves again from the next
// frame. The total runs on over the zones of a run, while zoneHits starts anew in each.
void RunController::OnZoneTargetHit(int32_t index)
{
    if (hintTargetIndicator)
        hintTargetIndicator->FillPip(index);
    ++zoneHits;
    ++zoneHitsTotal;
    holdForTarget = false;
}

// Fills the same mark as a hit does; the difference is that no counter moves.
void RunController::ClearZoneTarget(int32_t index)
{
    if (hintTargetIndicator)
        hintTargetIndicator->FillPip(index);
}

// The count is both the number of marks shown and the number of hits the reward asks for, so the
// two are set together.
void RunController::SetZoneTargetCount(int32_t count)
{
    zoneTargetCount = count;
    if (hintTargetIndicator)
        hintTargetIndicator->SetCount(count);
}

namespace
{
using namespace covane;

// Tells the script runtime the name, type and place of each field. Those marked as not serialized
// are run state and stay out of the scene's data. Lists and arrays need their managed class
// spelled out, because their C++ type doesn't carry the element class. A new field that scripts,
// scenes or snapshots should see by name has to be added here.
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
    COVANE_FIELD(RunController, snapshotWritten, kFieldPublic | kFieldNotSerialized),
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
    COVANE_FIELD_TYPED(RunController, materialRecords, kMaterialRecordListClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(RunController, reachedObjectives, kIntListClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(RunController, objectiveSeen, "System.Boolean[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, sharedMaterialsA, kFieldPublic),
    COVANE_FIELD(RunController, sharedMaterialsB, kFieldPublic),
    COVANE_FIELD(RunController, lowQualityMaterialA, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, lowQualityMaterialB, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, groundFrame, kFieldPublic),
    COVANE_FIELD(RunController, hazardTouched, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, distanceDelta, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, scoreCarry, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, specialSpawnCounter, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, specialSpawnIntervalA, kFieldPublic),
    COVANE_FIELD(RunController, specialSpawnIntervalB, kFieldPublic),
    COVANE_FIELD(RunController, altToggleCounter, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, altToggleOnInterval, kFieldPublic),
    COVANE_FIELD(RunController, altToggleOffInterval, kFieldPublic),
    COVANE_FIELD(RunController, featureDistanceA, kFieldPublic),
    COVANE_FIELD(RunController, featureDistanceB, kFieldPublic),
    COVANE_FIELD(RunController, scoreMessageThreshold, kFieldPublic),
    COVANE_FIELD(RunController, rulesSuspended, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, zoneArmed, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, zoneHits, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, zoneHitsTotal, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, zoneTargetCount, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, zoneCounterA, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, zoneCounterB, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, zoneCounterC, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, zoneValueA, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, zoneValueB, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, zoneArmDistance, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, zoneArmThreshold, kFieldPublic),
    COVANE_FIELD(RunController, zoneRewardCoins, kFieldPublic),
    COVANE_FIELD(RunController, bonusPickupPoints, kFieldPublic),
    COVANE_FIELD(RunController, coinMultiplier, kFieldPublic),
    COVANE_FIELD(RunController, magnetDuration, kFieldPublic),
    COVANE_FIELD(RunController, shieldDuration, kFieldPublic),
    COVANE_FIELD(RunController, boostDistance, kFieldPublic),
    COVANE_FIELD(RunController, targetHitPoints, kFieldPublic),
    COVANE_FIELD(RunController, chargeEffectValue, kFieldPublic),
    COVANE_FIELD(RunController, altCountdownStart, kFieldPublic),
    COVANE_FIELD_TYPED(RunController, targetHitPointsByLevel, "System.Int32[]", kFieldPublic),
    COVANE_FIELD_TYPED(RunController, zoneRewardCoinsByLevel, "System.Int32[]", kFieldPublic),
    COVANE_FIELD_TYPED(RunController, chaserPrefabs, "KemraEngine.GameObject[]", kFieldPublic),
    COVANE_FIELD(RunController, connectorPrefab, kFieldPublic),
    COVANE_FIELD(RunController, eventInterval, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, runProfileLevel, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, runObjectiveLevel, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, firstRun, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, forcedTutorial, kFieldPublic),
    COVANE_FIELD(RunController, tutorialOverride, kFieldPublic),
    COVANE_FIELD(RunController, modeHintA, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, modeHintB, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, runOptionA, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, runOptionB, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, themeChangeAllowed, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, runSpeedA, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, runSpeedB, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, headStartAUsed, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, headStartBUsed, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, serviceSyncPending, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, messagePending, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, messageHandled, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, specialPanel, kFieldPublic),
    COVANE_FIELD_TYPED(RunController, fogPresets, "System.Single[]", kFieldPublic),
    COVANE_FIELD(RunController, fogTargetFar, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, fogTargetDensity, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, fogTargetStart, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, fogTargetEnd, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, fogTargetColor, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, fogRateFar, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, fogRateDensity, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, fogRateStart, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, fogRateEnd, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, fogRateR, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, fogRateG, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, fogRateB, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, fogApplied, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(RunController, leaderboardIds, "System.String[]", kFieldPublic),
    COVANE_FIELD(RunController, debugCoinMultiplier, kFieldPublic),
    COVANE_FIELD(RunController, groundRenderer, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, altCountdown, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, junctionHints, kFieldPublic),
    COVANE_FIELD(RunController, hintClock, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, environmentTextures, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, modeSwitchStepping, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, modeSwitchFrame, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, savedTheme, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunController, hintDisplayTime, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD_TYPED(RunController, hintDisplayTimes, "System.Int32[]", kFieldPublic),
    COVANE_FIELD(RunController, zonePlacementOff, kFieldPublic),
    COVANE_FIELD(RunController, sharedOnce, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunController, alreadyShared, kFieldPublic | kFieldNotSerialized),
    COVANE_STATIC_FIELD(RunController, Instance, kFieldPublic),
    COVANE_STATIC_FIELD(RunController, cachedPlayerId, kFieldPublic),
    COVANE_STATIC_FIELD(RunController, profileDirty, kFieldPublic),
    ::covane::FieldDef{"qualityEffectTable", kQualityTableClass, 0,
        static_cast<uint16_t>(kFieldPrivate | kFieldStatic), &RunController::qualityEffectTable, nullptr},
};
// The methods that can be found by name. Awake looks up ApplySharedMaterials here and HandlerInto
// the two event handlers, so taking one out breaks the start of the scene and not the build. Those
// marked static are called without an object, which is what lets the pool's handler have a null
// target.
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
    COVANE_METHOD(RunController, UseHeadStartA, kMethodPublic),
    COVANE_METHOD(RunController, UseHeadStartB, kMethodPublic),
    COVANE_METHOD(RunController, SaveIfDirty, kMethodPublic),
    COVANE_METHOD(RunController, CheckSpecialPanel, kMethodPublic),
    COVANE_METHOD(RunController, AdvanceTheme, kMethodPublic),
    COVANE_METHOD(RunController, IsDownReason1To3, kMethodPublic),
    COVANE_METHOD(RunController, CollectAllCoins, kMethodPublic),
    COVANE_METHOD(RunController, OfferRatePrompt, kMethodPublic),
    COVANE_METHOD(RunController, ShowRatePrompt, kMethodPublic),
    COVANE_METHOD(RunController, OnMessageA, kMethodPublic),
    COVANE_METHOD(RunController, OnMessageB, kMethodPublic),
    COVANE_METHOD(RunController, UpdateAchievements, kMethodPublic),
    COVANE_METHOD(RunController, ReachObjective, kMethodPublic),
    COVANE_METHOD(RunController, FindLeaderboardIndex, kMethodPublic),
    COVANE_METHOD(RunController, ClearReportQueue, kMethodPublic),
    COVANE_METHOD(RunController, ReportRunResults, kMethodPublic),
    COVANE_METHOD(RunController, MaybeShowRatePrompt, kMethodPublic),
    COVANE_METHOD(RunController, ApplyFogPreset, kMethodPublic),
    COVANE_METHOD(RunController, ApplyMenuFog, kMethodPublic),
    COVANE_METHOD(RunController, StepEnvironment, kMethodPublic),
    COVANE_METHOD(RunController, SetLayerRecursively, kMethodPublic),
    COVANE_METHOD(RunController, MarkAndClearLayers, kMethodPublic),
    COVANE_METHOD(RunController, ApplyCameraEffectRule, kMethodPublic),
    COVANE_METHOD(RunController, DisableCameraComponent, kMethodPublic),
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
    COVANE_METHOD(RunController, StartBoost, kMethodPublic),
    COVANE_METHOD(RunController, OnPartsEntityHit, kMethodPublic),
    COVANE_METHOD(RunController, OnPartsEntityMissed, kMethodPublic),
    COVANE_METHOD(RunController, ApplyEnvironmentTextures, kMethodPublic),
    COVANE_METHOD(RunController, PlayVoice, kMethodPublic | kMethodStatic),
    COVANE_METHOD(RunController, ApplySharedMaterials, kMethodPublic | kMethodStatic),
    COVANE_METHOD(RunController, PlayEffectAtVolume, kMethodPublic),
    COVANE_METHOD(RunController, CollectPickupsDeep, kMethodPublic),
    COVANE_METHOD(RunController, StepModeSwitch, kMethodPublic),
    COVANE_METHOD(RunController, ApplyTreeTextures, kMethodPublic),
    COVANE_METHOD(RunController, SwitchModeNow, kMethodPublic),
    COVANE_METHOD(RunController, ShowTutorialHint, kMethodPublic),
    COVANE_METHOD(RunController, UpdateTutorialHint, kMethodPublic),
    COVANE_METHOD(RunController, UpdateJunctionHints, kMethodPublic),
    COVANE_METHOD(RunController, ShowHudArrow, kMethodPublic),
    COVANE_METHOD(RunController, ShowHudArrowMoving, kMethodPublic),
    COVANE_METHOD(RunController, CreateHudNotice, kMethodPublic),
    COVANE_METHOD(RunController, OnMessageClosed, kMethodPublic),
    COVANE_METHOD(RunController, OnAudioRouteChanged, kMethodPublic),
    COVANE_METHOD(RunController, OnNativeCompletion, kMethodPublic),
    COVANE_METHOD(RunController, UpdateGuides, kMethodPublic),
    COVANE_METHOD(RunController, UpdateJumpNotice, kMethodPublic),
    COVANE_METHOD(RunController, UpdateSpecialMoveRequest, kMethodPublic),
    COVANE_METHOD(RunController, UpdateCornerTurns, kMethodPublic),
    COVANE_METHOD(RunController, CheckSweptPosition, kMethodPublic),
    COVANE_METHOD(RunController, UpdateDistanceCounters, kMethodPublic),
    COVANE_METHOD(RunController, UpdateRunRules, kMethodPublic),
    COVANE_METHOD(RunController, HandleSectionChange, kMethodPublic),
    COVANE_METHOD(RunController, UpdateEntities, kMethodPublic),
    COVANE_METHOD(RunController, UpdateZoneCheck, kMethodPublic),
    COVANE_METHOD(RunController, VisitSection, kMethodPublic),
    COVANE_METHOD(RunController, OnLeftGround, kMethodPublic),
    COVANE_METHOD(RunController, IsDownReason12To13, kMethodPublic),
    COVANE_METHOD(RunController, SetInZone, kMethodPublic),
    COVANE_METHOD(RunController, StartZoneRound, kMethodPublic),
    COVANE_METHOD(RunController, TryStartZoneRound, kMethodPublic),
    COVANE_METHOD(RunController, EndZoneRound, kMethodPublic),
    COVANE_METHOD(RunController, ArmZoneRound, kMethodPublic),
    COVANE_METHOD(RunController, OnZoneTargetHit, kMethodPublic),
    COVANE_METHOD(RunController, ClearZoneTarget, kMethodPublic),
    COVANE_METHOD(RunController, ZoneHasWork, kMethodPublic),
    COVANE_METHOD(RunController, SetZoneActive, kMethodPublic),
    COVANE_METHOD(RunController, ClearZoneFlags, kMethodPublic),
    COVANE_METHOD(RunController, SetZoneTargetCount, kMethodPublic),
    COVANE_METHOD(RunController, CountAltTarget, kMethodPublic),
    COVANE_METHOD(RunController, ShowHudNotice, kMethodPublic),
    COVANE_METHOD(RunController, LoadRoutine, kMethodPrivate),
    COVANE_METHOD(RunController, ResumeSnapshotRoutine, kMethodPrivate),
    COVANE_METHOD(RunController, SnapshotStep, kMethodPublic),
    COVANE_METHOD(RunController, SaveSnapshotStep, kMethodPublic),
    COVANE_METHOD(RunController, CompleteSnapshotResume, kMethodPublic),
    COVANE_METHOD(RunController, OnApplicationPause, kMethodPrivate),
};
// Registers the class under its script name with its base class. The size given is that of the C++
// type, so an object made by the runtime has room for each field the table points at.
KEMRA_GAME_CLASS(RunControllerClass, With(Game::DeclareGameClass("RunController", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(RunController)), kFields, kMethods))
}

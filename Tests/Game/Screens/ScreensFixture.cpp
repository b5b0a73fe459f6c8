/*
 * Builds the script world that each screen test starts from and takes it apart afterwards. SetUp
 * resets the screen size, opens the script loop, clears the game's static instances, makes the
 * publisher sandbox, seeds the random generator and runs one frame; RunScreensTest then adds a run
 * that does not tick. Objects made with MakeObject are handed to the base fixture for destruction,
 * while the pools and the localization object are destroyed by hand before it. The screen size and
 * the registration flag are shared by the whole process.
 */
#include "Tests/Game/Screens/ScreensFixture.h"

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/AudioHelper.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/MiniGameController.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/PrefabCache.h"
#include "Tests/Game/Gameplay/PoolReset.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/TimedPopupObject.h"
#include "Game/Screens/ExternalLinkButtons.h"
#include "Game/Screens/HudScreen.h"
#include "Game/Screens/MainMenuScreen.h"
#include "Game/Screens/ObjectivesScreen.h"
#include "Game/Services/ShareFacade.h"
#include "Game/Screens/MessageLog.h"
#include "Game/Screens/PauseScreen.h"
#include "Game/Screens/StoreScreen.h"
#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Screens/ResultsScreen.h"
#include "Game/Screens/StaticPageScreen.h"
#include "Game/Screens/UiHelper.h"
#include "Game/Services/AnalyticsHelper.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UIButtonMessage.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UITable.h"
#include "Libraries/Plugins/iOS/PluginBridges.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Core/RandomState.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"

namespace scriptloop
{
extern const char* const kScriptLoopAssembly;
const char* const kScriptLoopAssembly = "Game.dll";
}

namespace screens
{
namespace
{
// The engine calls are answered by plain functions, which cannot reach the fixture object, so the
// size is kept in variables of the file.
int32_t s_ScreenWidth = kScreenWidth;
int32_t s_ScreenHeight = kScreenHeight;

int32_t AnswerScreenWidth()
{
    return s_ScreenWidth;
}

int32_t AnswerScreenHeight()
{
    return s_ScreenHeight;
}

// Registered before any script resolves them: the scripts' slots keep what
// they find first.
void RegisterEngineAnswers()
{
    covane::RegisterInternalCallTyped("KemraEngine.Screen::get_width", &AnswerScreenWidth);
    covane::RegisterInternalCallTyped("KemraEngine.Screen::get_height", &AnswerScreenHeight);
    RegisterPluginBridges();
}

void DestroyOwnerOf(covane::Object* component)
{
    // The script object can outlive its native half, in which case there is nothing left to
    // destroy.
    auto* native = static_cast<::Object*>(ScriptingObjectGetCachedPtr(component));
    if (native == nullptr)
        return;
    auto* behaviour = static_cast<::MonoBehaviour*>(native);
    if (behaviour->GetGameObjectPtr() != nullptr)
        DestroyObjectImmediate(behaviour->GetGameObjectPtr(), false);
}

// Static fields outlive a test. Without this a screen in the next test could reach an object that
// is already destroyed, and a time scale changed by one test would alter the timing of the next.
void ClearInstances()
{
    RunController::Instance = nullptr;
    PlayerCharacter::Instance = nullptr;
    ProfileStore::Instance = nullptr;
    AudioHelper::Instance = nullptr;
    AudioController::Instance = nullptr;
    MiniGameController::Instance = nullptr;
    TimedPopupObject::Instance = nullptr;
    MainMenuScreen::Instance = nullptr;
    MainMenuScreen::declineAction = nullptr;
    ObjectivesScreen::Instance = nullptr;
    ShareFacade::ResetState();
    StaticPageScreen::Instance = nullptr;
    ExternalLinkButtons::Instance = nullptr;
    UiHelper::Instance = nullptr;
    MessageLog::Instance = nullptr;
    ResultsScreen::Instance = nullptr;
    PauseScreen::Instance = nullptr;
    StoreScreen::Instance = nullptr;
    ProfileSelection::Instance = nullptr;
    HudScreen::Instance = nullptr;
    Localization::s_Instance = nullptr;
    FrameTime::timeScale = 1.0f;
}
}

void ScreensTest::SetScreenSize(int32_t width, int32_t height)
{
    s_ScreenWidth = width;
    s_ScreenHeight = height;
}

void ScreensTest::SetUp()
{
    SetScreenSize(kScreenWidth, kScreenHeight);
    ScriptPlayerLoopFixture::SetUp();
    static bool s_Registered = false;
    if (!s_Registered)
    {
        RegisterEngineAnswers();
        s_Registered = true;
    }
    ClearInstances();
    m_Publisher = std::make_unique<PublisherServiceSandbox>();
    PublisherServiceSandbox::InitClient();
    AnalyticsHelper::ready = false;
    GetGlobalRandom()->SetSeed(7);
    RunFrames(1);
}

void ScreensTest::TearDown()
{
    // Done while s_Instance still points at the object; ClearInstances below drops that pointer.
    DestroyOwnerOf(Localization::s_Instance);
    // The run controller's awake makes its missing pools on objects of their own.
    gameplay::DestroyPools();
    ScriptPlayerLoopFixture::TearDown();
    // Released after the base tear-down, so that scripts still have the service while their
    // objects go. The instances are cleared last, once nothing of this test is left to use them.
    m_Publisher.reset();
    ClearInstances();
}

KemraEngine::GameObject* ScreensTest::MakeObject(const char* name, KemraEngine::GameObject* parent)
{
    KemraEngine::GameObject* made = KemraEngine::GameObject::New(covane::StringNew(name));
    // Handing the object to the fixture here is what gets it destroyed even when a test fails
    // midway.
    Own(*static_cast<::Object*>(ScriptingObjectGetCachedPtr(made)));
    if (parent != nullptr)
        TransformOf(made)->set_parent(TransformOf(parent));
    return made;
}

UiHelper* ScreensTest::MakeDialog(UITable*& table)
{
    KemraEngine::GameObject* prefab = MakeObject("ButtonPrefab");
    Add<UIButtonMessage>(prefab)->functionName = Text("OnButtonClicked");
    MakeWith<UILabel>("Caption", prefab);
    // Switched off only once its parts are on it: components awake at once on an active object.
    prefab->set_active(false);
    KemraEngine::GameObject* dialog = MakeObject("Dialog");
    MakeWith<UILabel>("Title", dialog);
    table = MakeWith<UITable>("Buttons", dialog);
    // Added last, so that the title and the button table are already there when the helper awakes.
    UiHelper* helper = Add<UiHelper>(dialog);
    helper->buttonPrefab = prefab;
    return helper;
}

void RunScreensTest::SetUp()
{
    ScreensTest::SetUp();
    m_Audio = MakeWith<AudioHelper>("AudioHelper");
    m_Sound = MakeWith<AudioController>("Sound");
    m_Run = MakeWith<RunController>("Run");
    // The component was added to an active object, so its awake has run; switching it off keeps
    // its per-frame update from moving the run along during a screen test.
    m_Run->set_enabled(false);
    m_Run->audio = m_Sound;
    m_Player = MakeWith<PlayerCharacter>("Player");
    m_Player->set_enabled(false);
    m_Run->player = m_Player;
}

covane::String* Text(const char* text)
{
    return covane::StringNew(text);
}

std::string UTF8(covane::String* text)
{
    // A null string gets a text of its own, so that a comparison fails with a readable message and
    // null is not mistaken for empty.
    return text != nullptr ? covane::StringToUTF8(text) : std::string("<null>");
}

KemraEngine::Transform* TransformOf(KemraEngine::Component* component)
{
    return static_cast<KemraEngine::Transform*>(component->get_transform());
}

KemraEngine::Transform* TransformOf(KemraEngine::GameObject* object)
{
    return static_cast<KemraEngine::Transform*>(object->get_transform());
}

bool IsActive(KemraEngine::GameObject* object)
{
    return object->get_active();
}
}

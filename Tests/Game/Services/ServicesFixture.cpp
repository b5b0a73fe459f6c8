/*
 * Builds and clears the world the service tests share. Engine calls made by scripts are answered
 * from one EngineAnswers object, which tests write to and which also collects the level loads. The
 * calls are registered once for the process, while the answers and the scripts' static state are
 * set back before each test. TearDown has a fixed order: objects that scripts made for themselves
 * go first, then the base fixture's world, then the static pointers into it. The free functions at
 * the end convert text and coordinates to and from script objects.
 */
#include "Tests/Game/Services/ServicesFixture.h"

#include "Game/GameTime.h"
#include "Game/Gameplay/AudioHelper.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Services/AnalyticsHelper.h"
#include "Game/Services/AnalyticsTracker.h"
#include "Game/Services/CommonEventDispatcher.h"
#include "Game/Services/NativeAlert.h"
#include "Game/Services/PluginCallbackManager.h"
#include "Game/Services/PluginFacade.h"
#include "Game/Services/PublisherAnalytics.h"
#include "Game/Services/PublisherAnalyticsLog.h"
#include "Game/UIKit/Localization.h"
#include "Libraries/Plugins/iOS/PluginBridges.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/UIKit/UIAlertView.h"
#include "Platform/UIKit/UIApplication.h"
#include "ScriptAPI/math/MathValueTypes.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tests/Game/Gameplay/PoolReset.h"
#include "Runtime/Objects/GameObject.h"
#include "artifacts/generated/common/runtime/KemraEngineInputBindings.h"

namespace scriptloop
{
// A const pointer at namespace scope has internal linkage in C++. This extern declaration gives
// the definition below external linkage, so that other source files can link to it.
extern const char* const kScriptLoopAssembly;
const char* const kScriptLoopAssembly = "Game.dll";
}

namespace services
{
namespace
{
// The registered address stays the same for the whole process, so this and the answers below look
// up Answers() on every call. A test can then change a value between two frames.
float AnswerTime()
{
    return Answers().time;
}

float AnswerSmoothDeltaTime()
{
    return Answers().smoothDeltaTime;
}

float AnswerRealtime()
{
    return Answers().realtime;
}

int AnswerReachability()
{
    return Answers().reachability;
}

// Notes the index and returns null, so no scene is loaded and the script gets no load operation
// back.
covane::Object* RecordLevelLoad(covane::String*, int32_t index, bool, bool)
{
    Answers().loadedLevels.push_back(index);
    return nullptr;
}

// The objects scripts made for themselves (surviving singletons) go with the test.
void DestroyOwnerOf(covane::Object* component)
{
    // Goes from the script object to its native counterpart. If there is none, nothing is left to
    // destroy.
    auto* native = static_cast<::Object*>(ScriptingObjectGetCachedPtr(component));
    if (native == nullptr)
        return;
    // The cast is unchecked, so callers may pass only script components. The whole game object is
    // destroyed, not just the component.
    auto* behaviour = static_cast<::MonoBehaviour*>(native);
    if (behaviour->GetGameObjectPtr() != nullptr)
        DestroyObjectImmediate(behaviour->GetGameObjectPtr(), false);
}

void OpenURLOnApplication(const char* url)
{
    UIApplication::Shared().OpenURL(url);
}

// Reachability comes from Answers(), and opened addresses go to the shared UIApplication, whose
// list SetUp clears. The remaining hooks stay null.
const InputBindingHooks kTestHooks = {
    .getTouchCount = nullptr,
    .getTouch = nullptr,
    .getAcceleration = nullptr,
    .getInternetReachability = AnswerReachability,
    .getDeviceGeneration = nullptr,
    .openKeyboard = nullptr,
    .destroyKeyboard = nullptr,
    .isKeyboardDone = nullptr,
    .getKeyboardText = nullptr,
    .setKeyboardText = nullptr,
    .setKeyboardActive = nullptr,
    .openURL = OpenURLOnApplication,
};

// Registered before any script resolves them: the scripts' slots keep
// what they find first.
void RegisterEngineAnswers()
{
    covane::RegisterInternalCallTyped("KemraEngine.Time::get_time", &AnswerTime);
    covane::RegisterInternalCallTyped("KemraEngine.Time::get_smoothDeltaTime", &AnswerSmoothDeltaTime);
    covane::RegisterInternalCallTyped("KemraEngine.Time::get_realtimeSinceStartup", &AnswerRealtime);
    covane::RegisterInternalCallTyped(
        "KemraEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal", &RecordLevelLoad);
    RegisterPluginBridges();
}
}

EngineAnswers& Answers()
{
    // Made on first use. SetUp assigns new contents to the same object, so a reference to it stays
    // valid across tests.
    static EngineAnswers s_Answers;
    return s_Answers;
}

void ServicesTest::SetUp()
{
    ScriptPlayerLoopFixture::SetUp();
    // The registrations outlive a test, so the flag is static as well and only the first SetUp
    // makes them.
    static bool s_Registered = false;
    if (!s_Registered)
    {
        RegisterEngineAnswers();
        s_Registered = true;
    }
    SetInputBindingHooks(&kTestHooks);
    // A fresh object brings back the defaults, such as reachability 2, and empties loadedLevels.
    Answers() = EngineAnswers();
    m_Publisher = std::make_unique<PublisherServiceSandbox>();
    PublisherServiceSandbox::InitClient();
    UIAlertView::ClearForTests();
    UIApplication::Shared().ClearOpenedURLs();
    // Statics survive from one test to the next in the same process, so they are set back by hand
    // from here on. A new static in one of these classes needs its own reset here or in the
    // class's reset method.
    AnalyticsTracker::ResetState();
    AnalyticsHelper::ready = false;
    PublisherAnalyticsLog::debugLogging = false;
    PublisherAnalyticsLog::canUseNetwork = true;
    PublisherAnalytics::s_Instance = nullptr;
    NativeAlert::buttonPressed = nullptr;
    PluginCallbackManager::ResetState();
    PluginFacade::ResetAnswers();
}

void ServicesTest::TearDown()
{
    SetInputBindingHooks(nullptr);
    // Unanswered alerts give back what their answers would have freed.
    UIAlertView::ClearForTests();
    // These calls need the script objects and their native counterparts, so they come before the
    // base TearDown.
    DestroyOwnerOf(Localization::s_Instance);
    DestroyOwnerOf(CommonEventDispatcher::instance);
    DestroyOwnerOf(NativeAlert::s_Receiver);
    DestroyOwnerOf(PluginCallbackManager::Instance);
    // A run controller's awake makes its missing pools on objects of their own.
    gameplay::DestroyPools();
    ScriptPlayerLoopFixture::TearDown();
    // The publisher sandbox outlives the script world, which is torn down just above.
    m_Publisher.reset();
    // These pointers lead into the world that has just gone. Cleared, they cannot hand the next
    // test a dead instance.
    RunController::Instance = nullptr;
    ProfileStore::Instance = nullptr;
    AudioHelper::Instance = nullptr;
    Localization::s_Instance = nullptr;
    CommonEventDispatcher::instance = nullptr;
    NativeAlert::s_Receiver = nullptr;
    PluginCallbackManager::ResetState();
}

covane::String* Text(const char* text)
{
    return covane::StringNew(text);
}

std::string UTF8(covane::String* text)
{
    // The marker keeps a null string distinct from an empty one in expectations.
    return text != nullptr ? covane::StringToUTF8(text) : std::string("<null>");
}

covane::Array* Polygon(std::initializer_list<float> coordinates)
{
    // Two floats make a point, and an odd last one is dropped: five coordinates give two points.
    const size_t count = coordinates.size() / 2;
    covane::Array* points = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Vector2"), static_cast<int64_t>(count));
    // Points are written straight into the array's element storage, which requires the script
    // Vector2 and the C++ one to share a layout.
    auto* out = reinterpret_cast<KemraEngine::Vector2*>(covane::ArrayElements(points));
    auto it = coordinates.begin();
    for (size_t i = 0; i < count; ++i, it += 2)
        out[i] = KemraEngine::Vector2(*it, *(it + 1));
    return points;
}
}

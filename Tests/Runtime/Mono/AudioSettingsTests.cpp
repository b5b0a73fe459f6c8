/*
 * Checks that an audio configuration change raised on the engine's side reaches a handler on the
 * script side with its flag intact. A static probe method is registered with the runtime, wrapped
 * in a delegate and stored in the script class's static event. The test then calls the hook that
 * the seam installs, and reads the probe's counters.
 */
#include "MonoTestSupport.h"
#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Audio/AudioScriptingHooks.h"
#include "Runtime/Mono/AudioScriptingSeam.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "ScriptAPI/core/AudioSettings.h"

using KemraEngine::AudioSettings;
using namespace monotests;

namespace
{
// A script-side handler of the configuration notification.
struct AudioHandlerProbe : covane::Object
{
    // Static because the handler is static and has no instance to write to; the test resets the
    // count before it uses it.
    static inline int calls = 0;
    static inline bool lastDeviceWasChanged = false;
    static void OnChanged(bool deviceWasChanged)
    {
        ++calls;
        lastDeviceWasChanged = deviceWasChanged;
    }
};
constexpr covane::MethodDef kProbeMethods[] = {COVANE_METHOD(AudioHandlerProbe, OnChanged, covane::kMethodPublic)};
constexpr covane::ClassDef kProbe = covane::WithMethods(covane::DeclareClass("KemraTests.dll", "Tests",
    "AudioHandlerProbe", "System.Object", covane::kTypePublic, sizeof(covane::Object)), kProbeMethods);
COVANE_REGISTER_CLASS(AudioHandlerProbe, kProbe)

class AudioSettingsTests : public ScriptingFixture
{
};

TEST_F(AudioSettingsTests, TheEngineNotificationRunsTheScriptHandlers)
{
    AudioHandlerProbe::calls = 0;
    // Clears the static event, so that the first call below really runs with no handler.
    AudioSettings::onAudioConfigurationChanged = nullptr;
    // Without handlers, nothing.
    AudioSettings::InvokeOnAudioConfigurationChanged(true);
    EXPECT_EQ(0, AudioHandlerProbe::calls);

    covane::Class* handlerClass = covane::ClassFromFullName("KemraEngine.AudioSettings/AudioConfigurationChangeHandler");
    ASSERT_NE(nullptr, handlerClass);
    const covane::Method* method =
        covane::ClassGetMethod(covane::ClassFromFullName("Tests.AudioHandlerProbe"), "OnChanged", 1, covane::kLookupStaticOnly);
    ASSERT_NE(nullptr, method);
    // The target is null because the handler is static.
    AudioSettings::onAudioConfigurationChanged = covane::DelegateNew(handlerClass, nullptr, method);
    ASSERT_NE(nullptr, AudioSettings::onAudioConfigurationChanged);

    // The engine's side: the seam scripting installs at its start-up.
    FillCommonScriptingClasses();
    ASSERT_FALSE(GetCommonScriptingClasses().invokeOnAudioConfigurationChanged.IsNull());
    InstallAudioScriptingSeam();
    ASSERT_NE(nullptr, GetAudioScriptingHooks().invokeOnAudioConfigurationChanged);
    GetAudioScriptingHooks().invokeOnAudioConfigurationChanged(true);
    EXPECT_EQ(1, AudioHandlerProbe::calls);
    EXPECT_TRUE(AudioHandlerProbe::lastDeviceWasChanged);
    // The second call passes the opposite value, which shows that the flag is forwarded and not
    // fixed.
    GetAudioScriptingHooks().invokeOnAudioConfigurationChanged(false);
    EXPECT_EQ(2, AudioHandlerProbe::calls);
    EXPECT_FALSE(AudioHandlerProbe::lastDeviceWasChanged);
    // The hooks and the event outlive the test, so both are cleared to keep this handler out of
    // later ones.
    RemoveAudioScriptingSeam();
    AudioSettings::onAudioConfigurationChanged = nullptr;
}
}

// Scriptable objects made with new, by class name and by type through the
// three natives.
#include <gtest/gtest.h>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "ScriptAPI/core/EngineAssembly.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/artifacts/generated/common/runtime/BindingsTestClasses.h"
#include "Tests/artifacts/generated/common/runtime/BindingsWorld.h"
#include "artifacts/generated/common/runtime/KemraEngineScriptableObjectBindings.h"

namespace
{
using covane::StringNew;
using kemrabindings::Settings;

// Runs the three natives that create scriptable objects against a script class that counts its
// constructions. The fixture sets up the scripts the tests name and zeroes that counter. Each test
// then creates objects by one of the routes and checks three things: the result, the counter, and
// the log caught by a LogCapture declared before the calls it watches. Natives that come into
// being are handed to the base fixture through NativeOf.
class ScriptableObjectBindingsTests : public BindingsTest
{
public:
    void SetUp() override
    {
        BindingsTest::SetUp();
        ScriptFor("Settings");
        ScriptFor("Receiver");
        // The counter is static and outlives a test, so the exact counts of 0, 1 and 2 below hold
        // only because it starts again from zero here.
        Settings::s_Constructed = 0;
    }

    // The native scriptable object of a script object, owned by the test.
    MonoBehaviour* NativeOf(ScriptingObjectPtr object)
    {
        // The native is read from the script object's cached pointer. An object without one gives
        // null and nothing is owned, so callers that need the native assert on the result.
        auto* native = static_cast<MonoBehaviour*>(ScriptingObjectGetCachedPtr(object));
        if (native != nullptr)
            Own(*native);
        return native;
    }
};

constexpr const char* kNewWarning =
    "KemraTests.Settings must be instantiated using the ScriptableObject.CreateInstance method instead of new Settings.";
}

TEST_F(ScriptableObjectBindingsTests, TheConstructorBindsAnObjectMadeWithNewOnceWithAWarning)
{
    LogCapture log;
    // Allocation and construction are separate steps: NewObject makes the script object, and
    // Construct runs the constructor, which is what binds the native and logs the warning.
    auto* made = static_cast<Settings*>(covane::NewObject(kemrabindings::TestClass("Settings")));
    made->Construct();
    EXPECT_EQ(1, Settings::s_Constructed);
    MonoBehaviour* native = NativeOf(made);
    ASSERT_NE(nullptr, native);
    EXPECT_NE(0, ScriptingObjectGetInstanceID(made));
    EXPECT_EQ(made, native->GetInstance());
    // A scriptable object is held by a MonoBehaviour that has no game object.
    EXPECT_EQ(nullptr, native->GetGameObjectPtr());
    EXPECT_EQ(1u, log.CountContaining(kNewWarning));
    // Bound now: a second run of the native changes nothing.
    ScriptableObject_CUSTOM_Internal_CreateScriptableObject(made);
    // The cached pointer is compared directly, as NativeOf would hand the same native to the
    // fixture a second time.
    EXPECT_EQ(native, ScriptingObjectGetCachedPtr(made));
    EXPECT_EQ(1u, log.CountContaining(kNewWarning));
}

TEST_F(ScriptableObjectBindingsTests, AnInstanceTheEngineMakesRunsItsConstructorWithoutTheWarning)
{
    LogCapture log;
    ScriptingObjectPtr made = ScriptableObject_CUSTOM_CreateInstance(StringNew("Settings"));
    ASSERT_NE(nullptr, made);
    MonoBehaviour* native = NativeOf(made);
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(1, Settings::s_Constructed);
    // Only a fragment of the warning is searched for, so the check fails for a warning naming
    // another class too.
    EXPECT_EQ(0u, log.CountContaining("must be instantiated"));

    // The same class by type gives a second, distinct object. The counter goes from 1 to 2, so
    // each creation ran the constructor exactly once.
    ScriptingObjectPtr typed = ScriptableObject_CUSTOM_CreateInstanceFromType(KemraEngine::TypeOf<Settings>());
    ASSERT_NE(nullptr, typed);
    // Called only to have the fixture own the second native.
    NativeOf(typed);
    EXPECT_NE(made, typed);
    EXPECT_EQ(2, Settings::s_Constructed);
}

TEST_F(ScriptableObjectBindingsTests, NamesAndTypesWithoutAScriptableObjectClassAnswerNull)
{
    // Each row holds a label for failure messages, the call to make and the text its error must
    // contain. The rows by name expect the whole sentence with the name filled in, the rows by
    // type only the ending they share.
    const struct
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. A row that needs
        // a local variable would not convert to it.
        ScriptingObjectPtr (*create)();
        const char* error;
    } cases[] = {
        {"a component script by name", [] { return ScriptableObject_CUSTOM_CreateInstance(StringNew("Receiver")); },
            "Instance of Receiver couldn't be created. The the script class needs to derive from ScriptableObject."},
        {"an unknown name", [] { return ScriptableObject_CUSTOM_CreateInstance(StringNew("NoSuchScript")); },
            "Instance of NoSuchScript couldn't be created because there is no script with that name."},
        {"a component class by type",
            [] { return ScriptableObject_CUSTOM_CreateInstanceFromType(KemraEngine::TypeOf<kemrabindings::Receiver>()); },
            "needs to derive from ScriptableObject."},
        {"System.String by type",
            [] { return ScriptableObject_CUSTOM_CreateInstanceFromType(KemraEngine::TypeOfName("System.String")); },
            "needs to derive from ScriptableObject."},
        {"an abstract scriptable object by type",
            [] {
                return ScriptableObject_CUSTOM_CreateInstanceFromType(
                    KemraEngine::TypeOf<kemrabindings::AbstractSettings>());
            },
            "needs to derive from ScriptableObject."},
    };
    for (const auto& c : cases)
    {
        // A fresh capture for each row keeps the count at one: several rows expect the same text,
        // and a shared log would add them up.
        LogCapture log;
        EXPECT_EQ(nullptr, c.create()) << c.name;
        EXPECT_EQ(1u, log.CountContaining(c.error)) << c.name;
    }
    // No refused call got as far as running the Settings constructor.
    EXPECT_EQ(0, Settings::s_Constructed);
}

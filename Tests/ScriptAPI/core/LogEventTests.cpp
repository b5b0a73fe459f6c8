// The application's log events: the two handler lists, the legacy handler,
// delivery by thread, and handlers over plug-in functions.
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/Invoker.h"
#include "ScriptAPI/core/Application.h"
#include "Tests/ScriptAPI/core/ScriptAPITestWorld.h"
#include "artifacts/generated/common/runtime/KemraEngineDebugBindings.h"

using namespace scriptapitests;
using KemraEngine::Application;
using KemraEngine::LogCallback;
using ScriptLogType = KemraEngine::LogType;

namespace
{
// The script handlers are static and have no object to write to, so they share this list. It lives
// as long as the program, and SetUp empties it before each test.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> s_Heard;
    return s_Heard;
}

// Two script handlers, each noting "<who>:<message>:<type>".
struct LogListener : covane::Object
{
    static constexpr const char* kScriptTypeName = "ScriptAPITests.LogListener";
    // The second parameter, the stack trace, is left out of the note.
    static void First(covane::String* message, covane::String*, ScriptLogType type)
    {
        Heard().push_back("first:" + Utf8(message) + ":" + std::to_string(static_cast<int>(type)));
    }
    static void Second(covane::String* message, covane::String*, ScriptLogType type)
    {
        Heard().push_back("second:" + Utf8(message) + ":" + std::to_string(static_cast<int>(type)));
    }
};
constexpr covane::MethodDef kListenerMethods[] = {
    COVANE_METHOD(LogListener, First, covane::kMethodPublic),
    COVANE_METHOD(LogListener, Second, covane::kMethodPublic),
};
constexpr covane::ClassDef kListener = covane::WithMethods(covane::DeclareClass(kAssembly, "ScriptAPITests", "LogListener",
    "System.Object", covane::kTypePublic, sizeof(LogListener)), kListenerMethods);
COVANE_REGISTER_CLASS(ScriptAPITestsLogListener, kListener)

LogCallback* Handler(const char* method)
{
    covane::Class* listener = covane::ClassFromFullName(LogListener::kScriptTypeName);
    // The target is null because the handlers are static, and 3 is the parameter count the method
    // is looked up by. Each call makes a new delegate, so a test that removes through a second
    // Handler call relies on delegates matching by method and target, not by address.
    return static_cast<LogCallback*>(covane::DelegateNew(covane::ClassFromFullName(LogCallback::kScriptTypeName), nullptr,
        covane::ClassGetMethod(listener, method, 3)));
}

// The type is fixed to Warning, which the handlers note as 2. The thread is just an argument: no
// worker thread is started, so the notes are complete when the call returns.
void Deliver(const char* message, bool onMainThread)
{
    Application::CallLogCallback(Text(message), Text("trace"), ScriptLogType::Warning, onMainThread);
}

class LogEventTests : public ScriptAPITest
{
protected:
    void SetUp() override
    {
        ScriptAPITest::SetUp();
        Heard().clear();
    }
};
}

TEST_F(LogEventTests, AHandlerAddedTwiceRunsTwiceAndOnceAfterOneRemoval)
{
    LogCallback* first = Handler("First");
    Application::add_logMessageReceived(first);
    Application::add_logMessageReceived(first);
    Deliver("a", true);
    EXPECT_EQ((std::vector<std::string>{"first:a:2", "first:a:2"}), Heard());
    Heard().clear();
    // This is a different delegate over the same method. It takes out one of the two entries, so
    // "b" is heard once; the removal through the first delegate further down takes out the other.
    Application::remove_logMessageReceived(Handler("First"));
    Deliver("b", true);
    EXPECT_EQ((std::vector<std::string>{"first:b:2"}), Heard());
    Application::remove_logMessageReceived(first);
    Heard().clear();
    Deliver("c", true);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(LogEventTests, WorkerMessagesReachOnlyTheAnyThreadListAndMainMessagesTheMainListFirst)
{
    // The any-thread handler is added first on purpose. The main message still reaches "first"
    // before "second", so the order comes from the lists and not from the order of adding.
    Application::add_logMessageReceivedThreaded(Handler("Second"));
    Application::add_logMessageReceived(Handler("First"));
    Deliver("worker", false);
    EXPECT_EQ((std::vector<std::string>{"second:worker:2"}), Heard());
    Heard().clear();
    Deliver("main", true);
    EXPECT_EQ((std::vector<std::string>{"first:main:2", "second:main:2"}), Heard());
    // Both handlers are taken out again so that neither stays behind to hear messages raised after
    // this test.
    Application::remove_logMessageReceived(Handler("First"));
    Application::remove_logMessageReceivedThreaded(Handler("Second"));
}

TEST_F(LogEventTests, TheLegacyHandlerMovesBetweenListsAndNullTakesItOut)
{
    // With true the legacy handler goes on the any-thread list, so a message marked as coming from
    // a worker reaches it.
    Application::RegisterLogCallbackThreaded(Handler("First"), true);
    Deliver("threaded", false);
    EXPECT_EQ((std::vector<std::string>{"first:threaded:2"}), Heard());
    Heard().clear();
    // Registering replaces the earlier legacy handler and also moves the slot to the main-thread
    // list. "First" therefore hears nothing more, and "Second" misses the worker message but gets
    // the main one.
    Application::RegisterLogCallback(Handler("Second"));
    Deliver("worker", false);
    Deliver("main", true);
    EXPECT_EQ((std::vector<std::string>{"second:main:2"}), Heard());
    Heard().clear();
    Application::RegisterLogCallback(nullptr);
    Deliver("worker", false);
    Deliver("main", true);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(LogEventTests, AddingStartsTheEnginesForwardingAndRemovingAllKeepsIt)
{
    LogCallback* first = Handler("First");
    Application::add_logMessageReceived(first);
    EXPECT_TRUE(IsScriptLogCallbackForwarderRegistered());
    // This message goes in through Debug and comes back through the forwarder, not through
    // Deliver. Its type is Log, noted as 3.
    KemraEngine::Debug::Log(Text("through the engine"));
    EXPECT_EQ((std::vector<std::string>{"first:through the engine:3"}), Heard());
    Application::remove_logMessageReceived(first);
    // Taking out the last handler leaves the forwarder registered; later messages then simply find
    // no handler.
    EXPECT_TRUE(IsScriptLogCallbackForwarderRegistered());
    Heard().clear();
    KemraEngine::Debug::Log(Text("nobody listens"));
    EXPECT_TRUE(Heard().empty());
    // The other tests count log entries: the program goes on without the forwarder.
    Application::SetLogCallbackDefined(false);
}

namespace
{
// One call of the plug-in function. The text is copied, so the record does not depend on the
// caller's pointer after the call returns.
struct NativeCall
{
    std::string condition;
    bool stackTraceNull;
    int32_t type;
};
std::vector<NativeCall>& NativeCalls()
{
    static std::vector<NativeCall> s_Calls;
    return s_Calls;
}
// Building a std::string from a null pointer is undefined, so a null condition is noted as
// "(null)". For the stack trace it matters only whether the pointer was null.
void RecordNative(const char* condition, const char* stackTrace, int32_t type)
{
    NativeCalls().push_back(NativeCall{condition != nullptr ? condition : "(null)", stackTrace == nullptr, type});
}
}

TEST_F(LogEventTests, APlugInHandlerGetsUTF8CopiesNullAsNullAndTheTypeAsAnInt)
{
    NativeCalls().clear();
    // The plain function pointer is wrapped in a LogCallback, so it can be added and removed like
    // a script handler.
    LogCallback* native = Application::NewNativeLogCallback(&RecordNative);
    ASSERT_NE(nullptr, native);
    Application::add_logMessageReceivedThreaded(native);
    // The accented letter is the two bytes C3 A9 in UTF-8. It passes through a script string and
    // has to reach the plug-in as the same two bytes. The null trace must arrive as a null pointer
    // and not as empty text, and Error arrives as 0.
    Application::CallLogCallback(Text("caf\xC3\xA9"), nullptr, ScriptLogType::Error, false);
    Application::remove_logMessageReceivedThreaded(native);
    ASSERT_EQ(1u, NativeCalls().size());
    EXPECT_EQ("caf\xC3\xA9", NativeCalls()[0].condition);
    EXPECT_TRUE(NativeCalls()[0].stackTraceNull);
    EXPECT_EQ(0, NativeCalls()[0].type);
}

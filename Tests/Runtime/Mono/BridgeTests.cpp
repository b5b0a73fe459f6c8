/*
 * Exercises the layer through which engine code uses the script runtime: class and method queries,
 * string conversion, binding of native objects, exceptions, log stack traces, thread attachment
 * and the live object walk. The tests look up script classes by full name, call the Scripting
 * functions and compare the answers with fixed expectations or with the runtime's own functions.
 * The log tests add a fixture that installs the stack trace hook after the base set-up and removes
 * it before the base tear-down. Tests with worker threads join them before reading what they left.
 */
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "MonoTestSupport.h"
#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Support/TestAssembly.h"
#include "Tests/Support/LogCapture.h"

using namespace monotests;

namespace
{
class BridgeTests : public ScriptingFixture
{
};

ScriptingClassPtr Full(const char* name)
{
    return covane::ClassFromFullName(name);
}

// Copies the name before handing the buffer back to ScriptingFreeTypeName, so the result stays
// valid. A null name becomes an empty string.
std::string TypeName(ScriptingTypePtr type)
{
    char* name = ScriptingTypeGetName(type);
    std::string copy = name != nullptr ? name : "";
    ScriptingFreeTypeName(name);
    return copy;
}
}

TEST_F(BridgeTests, ClassQueriesAnswerAsTheRuntimeDeclaresThem)
{
    // Kind follows the type's shape and not just the value type flag: the struct and the enum
    // share 17, Box`1 as a definition is 18, and the same class closed over System.Int32 is 21.
    // The generic and inflated flags exclude each other in these rows.
    const struct
    {
        const char* name;
        bool valueType, isEnum, interface, abstract, generic, inflated;
        int kind;
    } rows[] = {
        {"Tests.Point", true, false, false, false, false, false, 17},
        {"Tests.SmallEnum", true, true, false, false, false, false, 17},
        {"Tests.IShape", false, false, true, true, false, false, 18},
        {"Tests.Shape", false, false, false, true, false, false, 18},
        {"Tests.Box`1", false, false, false, false, true, false, 18},
        {"Tests.Box`1<System.Int32>", false, false, false, false, false, true, 21},
        {"System.Collections.Generic.List`1<System.Int32>", false, false, false, false, false, true, 21},
        {"Tests.Node", false, false, false, false, false, false, 18},
        {"System.Int32", true, false, false, false, false, false, 8},
        {"System.Single", true, false, false, false, false, false, 12},
        {"System.Double", true, false, false, false, false, false, 13},
        {"System.Boolean", true, false, false, false, false, false, 2},
        {"System.String", false, false, false, false, false, false, 14},
        {"System.Object", false, false, false, false, false, false, 28},
        {"System.Int32[]", false, false, false, false, false, false, 29},
    };
    for (const auto& row : rows)
    {
        ScriptingClassPtr klass = Full(row.name);
        // Stops at the first unknown name, since the queries below need a class.
        ASSERT_NE(nullptr, klass) << row.name;
        EXPECT_EQ(row.valueType, ScriptingClassIsValueType(klass)) << row.name;
        EXPECT_EQ(row.isEnum, ScriptingClassIsEnum(klass)) << row.name;
        EXPECT_EQ(row.interface, ScriptingClassIsInterface(klass)) << row.name;
        EXPECT_EQ(row.abstract, ScriptingClassIsAbstract(klass)) << row.name;
        EXPECT_EQ(row.generic, ScriptingClassHasGenericFlag(klass)) << row.name;
        EXPECT_EQ(row.inflated, ScriptingClassIsInflated(klass)) << row.name;
        EXPECT_EQ(row.kind, ScriptingTypeGetKind(ScriptingClassToType(klass))) << row.name;
    }
    EXPECT_EQ("System.Int16", TypeName(ScriptingClassGetEnumBaseType(Full("Tests.SmallEnum"))));
    // A class that is not an enum has no base type to report, so the answer is null.
    EXPECT_EQ(nullptr, ScriptingClassGetEnumBaseType(Full("Tests.Node")));
    EXPECT_EQ(Full("Tests.Outer"), ScriptingClassGetDeclaringType(Full("Tests.Outer/Inner")));
    EXPECT_TRUE(ScriptingClassHasAttribute(Full("Tests.Circle"), Full("Tests.MarkerAttribute")));
    EXPECT_FALSE(ScriptingClassHasAttribute(Full("Tests.Shape"), Full("Tests.MarkerAttribute")));
    // The subclass query counts implemented interfaces, while the parent query follows base
    // classes only: for Circle, IShape passes the first and fails the second, and Shape passes the
    // parent query.
    EXPECT_TRUE(ScriptingClassIsSubclassOf(Full("Tests.Circle"), Full("Tests.IShape")));
    EXPECT_FALSE(ScriptingClassHasParent(Full("Tests.Circle"), Full("Tests.IShape")));
    EXPECT_TRUE(ScriptingClassHasParent(Full("Tests.Circle"), Full("Tests.Shape")));
    EXPECT_STREQ("CovaneTests.dll", ScriptingClassGetAssemblyName(Full("Tests.Node")));
    EXPECT_EQ(4, ScriptingClassGetArrayElementSize(Full("System.Int32[]")));
    EXPECT_EQ(Full("System.Single[]"), ScriptingArrayClassGet(Full("System.Single"), 1));
}

TEST_F(BridgeTests, GenericListElementFieldIsTheBackingArray)
{
    ScriptingClassPtr list = Full("System.Collections.Generic.List`1<System.Int32>");
    ASSERT_TRUE(IsGenericListClass(list));
    ScriptingFieldPtr items = GetGenericListElementField(list);
    ASSERT_NE(nullptr, items);
    EXPECT_STREQ("_items", ScriptingFieldGetName(items));
    EXPECT_EQ(16, ScriptingFieldGetOffset(items));
    EXPECT_EQ("System.Int32[]", TypeName(ScriptingFieldGetType(items)));
    // The same kind as the System.Int32[] row in the class query table, so the field is seen as an
    // array.
    EXPECT_EQ(29, ScriptingTypeGetKind(ScriptingFieldGetType(items)));
    // Being an inflated generic is not enough: Box`1 over the same element type must not be taken
    // for a list.
    EXPECT_FALSE(IsGenericListClass(Full("Tests.Box`1<System.Int32>")));
    EXPECT_EQ(nullptr, GetGenericListElementField(Full("Tests.Node")));
}

TEST_F(BridgeTests, MethodLookupFlagsSelectTheMethod)
{
    ScriptingClassPtr calculator = Full("Tests.Calculator");
    ScriptingClassPtr circle = Full("Tests.Circle");
    // A parameter count of -1 leaves the count open, so the flags decide between the two Add
    // overloads: the instance one takes three parameters and the static one two. The no-parameters
    // flag rejects both. Missing is a real method without parameters and is found, while Absent is
    // the name that does not exist. BaseOnly is found through Circle's parent until the lookup is
    // limited to declared methods.
    const struct
    {
        ScriptingClassPtr klass;
        const char* name;
        int params;
        int flags;
        bool found;
        int expectParams;
        bool expectInstance;
    } rows[] = {
        {calculator, "Add", 2, 0, true, 2, false},
        {calculator, "Add", 3, 0, true, 3, true},
        {calculator, "Add", -1, kScriptingMethodInstanceOnly, true, 3, true},
        {calculator, "Add", -1, kScriptingMethodStaticOnly, true, 2, false},
        {calculator, "Add", -1, kScriptingMethodNoParameters, false, 0, false},
        {calculator, "Missing", -1, kScriptingMethodNoParameters, true, 0, false},
        {calculator, "Generic", -1, 0, false, 0, false},
        {circle, "BaseOnly", 0, 0, true, 0, true},
        {circle, "BaseOnly", 0, kScriptingMethodDeclaredOnly, false, 0, false},
        {calculator, "Absent", -1, 0, false, 0, false},
    };
    for (const auto& row : rows)
    {
        ScriptingMethod method;
        ScriptingMethodLookupWithFlags(method, row.klass, row.name, row.params, row.flags);
        EXPECT_EQ(row.found, !method.IsNull()) << row.name << " flags " << row.flags;
        // An unexpected miss has already been recorded above; skipping here keeps the queries
        // below from getting a null method.
        if (!row.found || method.IsNull())
            continue;
        EXPECT_EQ(row.expectParams, ScriptingMethodGetParamCount(method)) << row.name;
        EXPECT_EQ(row.expectInstance, ScriptingMethodIsInstance(method)) << row.name;
    }
    ScriptingMethod inherited;
    ScriptingMethodLookup(inherited, circle, "BaseOnly", 0);
    // A method found through a derived class still reports the class that declares it, so the
    // answer is Shape although the lookup began at Circle.
    EXPECT_EQ(Full("Tests.Shape"), ScriptingMethodGetClass(inherited));
}

TEST_F(BridgeTests, StringsConvertBothWays)
{
    // The first row is a surrogate pair: 0x10000 + (0x3D << 10) + 0x200 gives U+1F600, which takes
    // four UTF-8 bytes. The second is a lone surrogate, which is encoded as three bytes of its own
    // and not replaced. Hex escapes are used because a universal character name cannot denote a
    // surrogate.
    const struct
    {
        std::u16string units;
        std::string utf8;
    } toUTF8[] = {
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {u"\xD800", "\xED\xA0\x80"},
        {u"\u00E9", "\xC3\xA9"},
    };
    for (const auto& row : toUTF8)
    {
        EngineString out;
        ScriptingStringToUTF8(out, covane::StringNewUTF16(row.units.data(), row.units.size()));
        // Built from pointer and size, so the comparison covers the whole length and would not
        // stop at a zero byte.
        EXPECT_EQ(row.utf8, std::string(out.c_str(), out.size()));
    }
    // Starts with text in it to show that converting a null string clears the output and does not
    // leave the old content.
    EngineString fromNull("stale");
    ScriptingStringToUTF8(fromNull, nullptr);
    EXPECT_TRUE(fromNull.empty());

    // Malformed input becomes U+FFFD. 0xC0 can never begin a valid sequence, so it alone is
    // replaced and the 0x41 after it survives as A. The two bytes E2 82 are the start of a
    // three-byte sequence cut short and give one replacement together, not two. The first literal
    // is split before the e because e is a hex digit and would otherwise join the escape.
    const struct
    {
        std::string utf8;
        std::u16string units;
    } toUTF16[] = {
        {"Gr\xC3\xBC\xC3\x9F" "e", u"Gr\u00FC\u00DFe"},
        {"\xC0\x41", u"\xFFFD\x0041"},
        {"\xE2\x82", u"\xFFFD"},
    };
    for (const auto& row : toUTF16)
    {
        ScriptingStringPtr s = ScriptingStringNewLength(row.utf8.data(), row.utf8.size());
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(row.units, std::u16string(covane::StringChars(s), static_cast<size_t>(covane::StringLength(s))));
    }
    // Two single-byte letters, two characters of two bytes each and the final e make 7, which
    // confirms that the split literal holds the intended bytes.
    EXPECT_EQ(7u, std::strlen("Gr\xC3\xBC\xC3\x9F" "e"));
    EXPECT_EQ(0, ScriptingArrayGetLengthOrZero(nullptr));
    EXPECT_TRUE(IsNullScriptingString(nullptr));
}

TEST_F(BridgeTests, NativeObjectsBindToTheirScriptClassOrTheNearestBase)
{
    ::Object* transform = NewNative(4);
    ::Object* layer = NewNative(124);
    ::Object* behaviour = NewNative(114);
    ASSERT_NE(nullptr, transform);
    ASSERT_NE(nullptr, layer);
    ASSERT_NE(nullptr, behaviour);

    ScriptingObjectPtr script = ScriptingObjectFromNative(transform);
    ASSERT_NE(nullptr, script);
    EXPECT_EQ(EngineClass("Transform"), ScriptingObjectGetClass(script));
    EXPECT_EQ(transform, ScriptingObjectGetCachedPtr(script));
    EXPECT_EQ(transform->GetInstanceID(), ScriptingObjectGetInstanceID(script));
    // Asking again returns the same script object, because the first call stored a handle to it in
    // the native object.
    EXPECT_EQ(script, ScriptingObjectFromNative(transform));
    EXPECT_NE(0u, transform->GetCachedScriptingObjectHandle());

    // This type has no script class of its own here, so it gets the nearest base that has one,
    // Behaviour.
    ScriptingObjectPtr layerScript = ScriptingObjectFromNative(layer);
    ASSERT_NE(nullptr, layerScript);
    EXPECT_EQ(EngineClass("Behaviour"), ScriptingObjectGetClass(layerScript));
    // No script object is made for this type on request; the answer is null, as it is for a null
    // native object.
    EXPECT_EQ(nullptr, ScriptingObjectFromNative(behaviour));
    EXPECT_EQ(nullptr, ScriptingObjectFromNative(nullptr));

    // Destroying the native object unbinds the script object and frees its handle.
    uint32_t handles = covane::GCHandleCount();
    DestroyNative(transform);
    // The script object itself outlives its native side. It can still be queried, but its pointer
    // and instance ID read as null and 0.
    EXPECT_EQ(nullptr, ScriptingObjectGetCachedPtr(script));
    EXPECT_EQ(0, ScriptingObjectGetInstanceID(script));
    // The count was taken just before the destruction, so a difference of one is the handle that
    // bound this pair.
    EXPECT_EQ(handles - 1, covane::GCHandleCount());
    DestroyNative(layer);
    DestroyNative(behaviour);
}

// Both threads ask for the script objects of the same natives in the same order, so they meet on
// first-time binding again and again. If each made its own object for one native, the comparison
// after the joins would show two different targets.
TEST_F(BridgeTests, TwoThreadsBindingTheSameObjectsGetOneScriptObjectEach)
{
    constexpr int kCount = 1000;
    std::vector<::Object*> natives;
    for (int i = 0; i < kCount; ++i)
        natives.push_back(NewNative(4));
    // One vector per thread, so filling them needs no lock. GC handles are stored instead of raw
    // pointers so that the objects can still be reached after both threads have detached.
    std::vector<ScriptingGCHandle> seen[2];
    std::atomic<int> ready{0};
    auto bind = [&](int which) {
        ScriptingThreadPtr thread = ScriptingThreadAttach(ScriptingGetDomain());
        ready.fetch_add(1);
        // Neither thread starts binding until both are attached, which makes their loops overlap.
        while (ready.load() < 2)
            std::this_thread::yield();
        for (::Object* native : natives)
            seen[which].push_back(ScriptingGCHandleNew(ScriptingObjectFromNative(native)));
        ScriptingThreadDetach(thread);
    };
    std::thread a(bind, 0);
    std::thread b(bind, 1);
    a.join();
    b.join();
    for (int i = 0; i < kCount; ++i)
    {
        ScriptingObjectPtr first = ScriptingGCHandleGetTarget(seen[0][i]);
        ASSERT_NE(nullptr, first) << i;
        EXPECT_EQ(first, ScriptingGCHandleGetTarget(seen[1][i])) << i;
        // The native object must also have cached the very object that both threads received.
        EXPECT_EQ(first, natives[i]->GetCachedScriptingObject()) << i;
        ScriptingGCHandleFree(seen[0][i]);
        ScriptingGCHandleFree(seen[1][i]);
        DestroyNative(natives[i]);
    }
}

TEST_F(BridgeTests, RaisesCarryTheirClassAndACutMessage)
{
    // Each row selects a raise, the length of the message asked for and the length that must
    // arrive. Row 2 arrives empty although 10 characters are passed, and row 3 shows the limit:
    // 6000 characters are cut to 5119.
    const struct
    {
        int row;
        const char* className;
        int length;
        size_t expectLength;
    } rows[] = {
        {0, "KemraEngine.KemraException", 10, 10},
        {1, "System.NullReferenceException", 10, 10},
        {2, "System.NullReferenceException", 10, 0},
        {3, "System.ArgumentException", 6000, 5119},
        {4, "System.IndexOutOfRangeException", 10, 10},
        {5, "System.InvalidOperationException", 10, 10},
        {6, "System.Security.SecurityException", 10, 10},
    };
    ScriptingMethod raise;
    ScriptingMethodLookup(raise, MonoTestClass("Raiser"), "Raise", 2);
    ASSERT_FALSE(raise.IsNull());
    for (const auto& row : rows)
    {
        // Reset for each row, so that the check for exactly one destructor run below is about this
        // raise alone.
        Raiser::destructorsRun = 0;
        int32_t which = row.row;
        int32_t length = row.length;
        // Value arguments are passed as pointers to them, so both locals must live until the
        // invoke returns.
        void* args[2] = {&which, &length};
        ScriptingObjectPtr thrown = nullptr;
        covane::RuntimeInvoke(raise.method, nullptr, args, 2, nullptr, &thrown);
        ASSERT_NE(nullptr, thrown) << row.row;
        EXPECT_EQ(row.className, std::string(ScriptingObjectGetClass(thrown)->fullName.c_str())) << row.row;
        EXPECT_EQ(row.expectLength, covane::ExceptionGetMessage(static_cast<covane::Exception*>(thrown)).size())
            << row.row;
        // The raise leaves a native frame that holds an object; one run means the frame was
        // unwound exactly once on the way out.
        EXPECT_EQ(1, Raiser::destructorsRun) << row.row;
    }
    // Row 7 is kept out of the table because its message is compared as text: it arrives as the
    // literal (null).
    int32_t checkRow = 7;
    int32_t length = 0;
    void* args[2] = {&checkRow, &length};
    ScriptingObjectPtr thrown = nullptr;
    covane::RuntimeInvoke(raise.method, nullptr, args, 2, nullptr, &thrown);
    ASSERT_NE(nullptr, thrown);
    EXPECT_EQ("(null)", covane::ExceptionGetMessage(static_cast<covane::Exception*>(thrown)));
}

TEST_F(BridgeTests, KemraExceptionIsFoundPastANullFirstImageAndWithoutAManager)
{
    ScriptingMethod raise;
    ScriptingMethodLookup(raise, MonoTestClass("Raiser"), "Raise", 2);
    int32_t row = 0;
    int32_t length = 4;
    void* args[2] = {&row, &length};

    // A null image at the front must be stepped over and not end the search for the engine's
    // exception class.
    m_Manager->images.insert(m_Manager->images.begin(), nullptr);
    ScriptingObjectPtr thrown = nullptr;
    covane::RuntimeInvoke(raise.method, nullptr, args, 2, nullptr, &thrown);
    ASSERT_NE(nullptr, thrown);
    EXPECT_EQ(EngineClass("KemraException"), ScriptingObjectGetClass(thrown));

    // No script manager: the core library only, so the base exception.
    SetManagerInContext(kMonoManager, nullptr);
    thrown = nullptr;
    covane::RuntimeInvoke(raise.method, nullptr, args, 2, nullptr, &thrown);
    // Put back before the assertions, because a failed ASSERT returns at once and would leave the
    // tear-down without its manager.
    SetManagerInContext(kMonoManager, m_Manager);
    ASSERT_NE(nullptr, thrown);
    EXPECT_STREQ("System.Exception", ScriptingObjectGetClass(thrown)->fullName.c_str());
    // The fallback changes only the class; the message of four characters still arrives whole.
    EXPECT_EQ("xxxx", covane::ExceptionGetMessage(static_cast<covane::Exception*>(thrown)));
}

namespace
{
// Keeps the stack trace hook installed for the length of each test and offers a way to log from
// inside a script method, so that there is a script frame on the stack to extract.
class LogHookTests : public BridgeTests
{
protected:
    void SetUp() override
    {
        // The base goes first, since the method lookup below needs a running runtime; TearDown
        // undoes the steps in reverse.
        BridgeTests::SetUp();
        InstallScriptStackTraceHook();
        ScriptingMethodLookup(m_LogFrom, MonoTestClass("ScriptLogger"), "LogFrom", 1);
    }
    void TearDown() override
    {
        RemoveScriptStackTraceHook();
        BridgeTests::TearDown();
    }
    void LogFromScript(int32_t mode)
    {
        void* args[1] = {&mode};
        ScriptingObjectPtr thrown = nullptr;
        covane::RuntimeInvoke(m_LogFrom.method, nullptr, args, 1, nullptr, &thrown);
        // A failed ASSERT leaves only this helper, so the calling test goes on to its own checks.
        ASSERT_EQ(nullptr, thrown);
    }
    ScriptingMethod m_LogFrom;
};

// The print hook is a plain function without a context argument, so the destination has to be
// reachable from file scope. While it is null, lines are dropped.
std::string* s_Console = nullptr;
int RecordConsole(int, const char* format, va_list args)
{
    char line[1024];
    // Cuts a line at 1023 characters plus the terminator.
    std::vsnprintf(line, sizeof(line), format, args);
    if (s_Console != nullptr)
        *s_Console += line;
    return 0;
}

// Returns a copy of the first entry whose message equals the text exactly. When there is none, it
// records a failure and returns an empty entry, so the caller's checks still run on valid data.
DispatchCapture::Entry OnlyEntryWith(const DispatchCapture& capture, const char* text)
{
    for (const DispatchCapture::Entry& entry : capture.Entries())
        if (entry.message == text)
            return entry;
    ADD_FAILURE() << "no entry " << text;
    return {};
}
}

TEST_F(LogHookTests, ScriptCodeGetsItsStackTraceByMode)
{
    // Mode 0 gives the full trace with the source position, 0x4000 keeps the frames but drops the
    // position, and 0x40000 gives no trace at all.
    const struct
    {
        int32_t mode;
        bool hasTrace;
        bool hasSuffix;
    } rows[] = {
        {0, true, true},
        {0x4000, true, false},
        {0x40000, false, false},
    };
    for (const auto& row : rows)
    {
        // Created inside the loop, so an entry from an earlier row cannot satisfy a later one.
        DispatchCapture capture;
        LogFromScript(row.mode);
        DispatchCapture::Entry entry = OnlyEntryWith(capture, "from script");
        EXPECT_EQ(row.hasTrace, entry.stackTrace.find("Tests.ScriptLogger:LogFrom(System.Int32)") != std::string::npos)
            << row.mode << ": " << entry.stackTrace;
        EXPECT_EQ(row.hasSuffix, entry.stackTrace.find("\n[Script.cs line 12]") != std::string::npos) << row.mode;
        EXPECT_EQ(row.hasTrace, entry.strippedStackTrace.find("Tests.ScriptLogger:LogFrom") != std::string::npos)
            << row.mode;
    }
}

TEST_F(LogHookTests, UnattachedThreadGetsNoTrace)
{
    DispatchCapture capture;
    // The thread never attaches to the runtime. Its message must still be dispatched, just without
    // a trace, and the join ensures that it has been before the capture is read.
    std::thread([] { LogString("from a foreign thread", 0, "", 0, kLogModeLog); }).join();
    DispatchCapture::Entry entry = OnlyEntryWith(capture, "from a foreign thread");
    EXPECT_TRUE(entry.stackTrace.empty());
    EXPECT_TRUE(entry.strippedStackTrace.empty());
}

TEST_F(LogHookTests, ThrowingExtractionPrintsOneConsoleLineAndLogsNothing)
{
    // Makes the lookup of StackTraceUtility yield a class whose extraction throws.
    m_Manager->replaced["StackTraceUtility"] = MonoTestClass("ThrowingTraces");
    std::string console;
    s_Console = &console;
    SetConsolePrintHook(RecordConsole);
    {
        DispatchCapture capture;
        LogFromScript(0);
        // The script's own message is the single entry: the failure goes to the console, because
        // logging it would send it through the same path.
        EXPECT_EQ(1u, capture.Entries().size());
        EXPECT_TRUE(OnlyEntryWith(capture, "from script").stackTrace.empty());
    }
    // Unhooked before the local string that receives the output goes out of scope.
    SetConsolePrintHook(nullptr);
    s_Console = nullptr;
    EXPECT_NE(std::string::npos, console.find("Failed to extract covane stacktrace from Log message\n"));
}

// The replaced extraction logs a message of its own while the hook is running. One call in total
// proves that this inner message did not start another extraction, which would otherwise recurse.
// The inner message is still dispatched, with an empty trace, and the outer one keeps the trace it
// was given.
TEST_F(LogHookTests, MessagesLoggedByTheExtractionAreNotHookedAgain)
{
    m_Manager->replaced["StackTraceUtility"] = MonoTestClass("LoggingTraces");
    LoggingTraces::calls = 0;
    DispatchCapture capture;
    LogFromScript(0);
    EXPECT_EQ(1, LoggingTraces::calls);
    EXPECT_TRUE(OnlyEntryWith(capture, "logged while extracting").stackTrace.empty());
    EXPECT_NE(std::string::npos, OnlyEntryWith(capture, "from script").stackTrace.find("LoggingTraces"));
}

TEST_F(BridgeTests, UnattachedThreadsAreRefusedWithOneErrorEach)
{
    ScriptingMethod touch;
    // Looked up on the fixture's thread, so that the worker tests only the invocation and not the
    // lookup.
    ScriptingMethodLookup(touch, Full("Tests.Callbacks"), "Seven", 0);
    LogCapture log;
    std::thread([&] {
        EXPECT_EQ(nullptr, ScriptingStringNew("text"));
        EXPECT_EQ(nullptr, ScriptingNewObject(Full("Tests.Node")));
        ScriptingInvocation invocation(touch);
        EXPECT_EQ(nullptr, invocation.Invoke(nullptr, false));
    }).join();
    // One line in total for the three refused calls on that thread, not one per call.
    EXPECT_EQ(1u, log.CountContaining("Thread not attached to the script runtime"));
}

TEST_F(BridgeTests, LiveObjectWalkFindsAScriptObjectHeldOnlyByAStatic)
{
    ::Object* native = NewNative(4);
    // From here on the static field is what the walk can find the object through.
    StaticHolder::s_Held = static_cast<KemraEngine::Object*>(ScriptingObjectFromNative(native));
    ASSERT_NE(nullptr, StaticHolder::s_Held);

    struct Found
    {
        std::vector<void*> natives;
        int started = 0;
    };
    // Static because the walk takes plain function pointers: the lambdas passed to it cannot
    // capture, but they can use a local with static storage.
    static Found found;
    auto walk = [&] {
        // Each walk starts from an empty record, so the second cannot pass or fail on the results
        // of the first.
        found = Found();
        ScriptingGCLiveObjectsState* state = ScriptingGCLiveObjectsBegin(
            EngineClass("Object"), 8,
            [](ScriptingObjectPtr* objects, int count, void*) {
                // Objects arrive in batches of count, so they are appended and their native
                // pointers collected for the comparison.
                for (int i = 0; i < count; ++i)
                    found.natives.push_back(ScriptingObjectGetCachedPtr(objects[i]));
            },
            nullptr, [] { ++found.started; }, nullptr);
        ScriptingGCLiveObjectsFromStatics(state);
        ScriptingGCLiveObjectsEnd(state);
    };
    walk();
    EXPECT_EQ(1, found.started);
    EXPECT_NE(found.natives.end(), std::find(found.natives.begin(), found.natives.end(), native));

    StaticHolder::s_Held = nullptr;
    walk();
    // The native object still exists at this point, so its absence is due to the cleared static;
    // it is destroyed only afterwards.
    EXPECT_EQ(found.natives.end(), std::find(found.natives.begin(), found.natives.end(), native));
    DestroyNative(native);
}

TEST_F(BridgeTests, AttachScopeAttachesAForeignThreadToTheRuntimeForItsLifetime)
{
    std::thread([] {
        EXPECT_EQ(nullptr, ScriptingGetCurrentThread());
        {
            ScriptingThreadAttachScope scope(ScriptingGetDomain());
            ASSERT_NE(nullptr, scope.GetThread());
            EXPECT_EQ(scope.GetThread(), ScriptingGetCurrentThread());
            EXPECT_NE(nullptr, ScriptingStringNew("made on an attached callback thread"));
            // A nested scope on the same thread adds to the attach count instead of attaching
            // anew. Both scopes end with the block, and only then does the thread count as
            // detached.
            ScriptingThreadAttachScope nested(ScriptingGetDomain());
            EXPECT_EQ(2, ScriptingCurrentThreadAttachCount());
        }
        EXPECT_EQ(nullptr, ScriptingGetCurrentThread());
        EXPECT_EQ(0, ScriptingCurrentThreadAttachCount());
    }).join();
    // Checked after the join: the finished thread must leave no entry behind.
    EXPECT_EQ(0, ScriptingAttachedThreadEntryCount());
}

/*
 * Builds the world the scripting tests run in. A global test environment starts the object model
 * and the script runtime before the tests and collects leftovers after them, while
 * ScriptingFixture gives each of its tests a fresh script manager and core class tables. That
 * manager answers class lookups from lists a test can change. The rest defines the script classes
 * of the test assembly, whose methods raise, log or record calls, and helpers that make and
 * destroy native objects.
 */
#include "MonoTestSupport.h"

#include <algorithm>

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Support/TestAssembly.h"
#include "Tests/Runtime/Objects/ObjectsStartup.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

namespace monotests
{
namespace
{
// Overwrites the stack below the caller: the collector scans it
// conservatively, and a test's dead locals must not keep their objects.
[[gnu::noinline]] void ClearStackBelow()
{
    // The writes have no reader, so volatile keeps them from being optimised away. As the function
    // is not inlined, the array lies in a frame of its own below the caller.
    volatile unsigned char scratch[64 * 1024];
    for (size_t i = 0; i < sizeof(scratch); ++i)
        scratch[i] = 0;
}

// Start-up as the engine does it: the object model, then every internal
// call, then the runtime.
class MonoStartup : public ObjectsStartup
{
public:
    void SetUp() override
    {
        ObjectsStartup::SetUp();
        RegisterAllInternalCalls();
        tests::EnsureRuntime();
    }
    // What the tests left unreferenced is collected and finalised, as the
    // script world's stop does, so the natives their wrappers own go too.
    void TearDown() override
    {
        // The order matters: stale pointers are wiped before the collection looks for them, and
        // finalisers run while the object model they destroy natives in is still up.
        ClearStackBelow();
        ScriptingCollectGarbage();
        ScriptingRunPendingFinalizers();
        ObjectsStartup::TearDown();
    }
};
// Registered during static initialisation, before the tests run. The test framework takes
// ownership of the object, so it is not deleted here.
testing::Environment* const s_Startup = testing::AddGlobalTestEnvironment(new MonoStartup());
}

TestScriptingManager::TestScriptingManager() : ScriptingManager(kMemScriptManager)
{
}

ScriptingClassPtr TestScriptingManager::FindClass(const char* nameSpace, const char* name)
{
    // A replacement wins even over a hidden name. Both lists go by the class name alone, so they
    // apply in any namespace.
    auto replacement = replaced.find(name);
    if (replacement != replaced.end())
        return replacement->second;
    if (std::find(hidden.begin(), hidden.end(), std::string(name)) != hidden.end())
        return nullptr;
    // The first match is returned, so a core library class comes before one of the same namespace
    // and name in the images.
    if (ScriptingClassPtr core = ScriptingClassFromName(ScriptingGetCorlib(), nameSpace, name))
        return core;
    for (ScriptingImagePtr image : images)
        if (ScriptingClassPtr klass = ScriptingClassFromName(image, nameSpace, name))
            return klass;
    return nullptr;
}

ScriptingImagePtr EngineImage()
{
    return ScriptingOpenAssemblyImage("KemraEngine.dll");
}

ScriptingClassPtr EngineClass(const char* name)
{
    return ScriptingClassFromName(EngineImage(), "KemraEngine", name);
}

void ScriptingFixture::SetUp()
{
    m_Manager = new TestScriptingManager();
    // The order is the search order of FindClass: engine first, then the two test assemblies.
    m_Manager->images = {EngineImage(), ScriptingOpenAssemblyImage(tests::kAssembly),
        ScriptingOpenAssemblyImage(kMonoTestAssembly)};
    // Done after the images are set, so that lookups through FindClass can reach them. The hidden
    // and replaced lists are still empty at this point.
    RebuildCoreScriptingClasses(m_Manager->GetCoreClasses());
    m_Manager->RebuildClassIDToScriptingClass();
}

void ScriptingFixture::TearDown()
{
    delete m_Manager;
    m_Manager = nullptr;
    // Tables filled against the test manager are not kept for the next test.
    ReleaseCommonScriptingClasses();
}

ScriptingClassPtr MonoTestClass(const char* name)
{
    // The namespace has to match the one Declare() gives the classes.
    return ScriptingClassFromName(ScriptingOpenAssemblyImage(kMonoTestAssembly), "Tests", name);
}

// Storage of the static field that kHolderFields declares to the script runtime.
KemraEngine::Object* StaticHolder::s_Held = nullptr;

namespace
{
// A local of each raising row, to see the native's destructors run.
struct CountsDestruction
{
    ~CountsDestruction() { ++Raiser::destructorsRun; }
};
}

// Rows 0 to 7 each raise in a different way; any other row returns normally. The message is
// messageLength times the letter x, so a caller can choose long texts. The length must not be
// negative, as it is converted to size_t.
void Raiser::Raise(int32_t row, int32_t messageLength)
{
    // Counted when the exception unwinds this frame, and also on a normal return.
    CountsDestruction local;
    std::string message(static_cast<size_t>(messageLength), 'x');
    const char* text = message.c_str();
    switch (row)
    {
        // The cases up to 6 have no break, because they count on the raising call not returning.
        case 0: RaiseKemraException("%s", text);
        case 1: RaiseNullExceptionFormat("%s", text);
        case 2: RaiseNullException(nullptr);
        case 3: RaiseArgumentException("%s", text);
        case 4: RaiseIndexOutOfRangeException("%s", text);
        case 5: RaiseInvalidOperationException("%s", text);
        case 6: RaiseSecurityException("%s", text);
        // Raises here because the pointer is null. The check can return for other values, hence
        // the break.
        case 7: ScriptingCheckNotNull(static_cast<void*>(nullptr)); break;
        default: break;
    }
}

void ScriptLogger::LogFrom(int32_t mode)
{
    LogString("from script", 0, "Script.cs", 12, mode);
}

covane::String* ThrowingTraces::ExtractStackTrace()
{
    // There is no return value, because RaiseNew does not come back.
    covane::RaiseNew("System", "InvalidOperationException", "no traces here");
}

void ThrowingTraces::ExtractStringFromExceptionInternal(covane::Object*, covane::String*&, covane::String*&)
{
    // Raises before either output string is written.
    covane::RaiseNew("System", "ArgumentException", "cannot extract");
}

covane::String* LoggingTraces::ExtractStackTrace()
{
    // Counted before logging, so the number shows it if the log call leads back into this method.
    ++calls;
    LogString("logged while extracting", 0, "", 0, kLogModeLog);
    return covane::StringNew("Tests.LoggingTraces:ExtractStackTrace()\n");
}

void Callbacks::WithObject(covane::Object* object)
{
    // Keeps the bare pointer, so a test can check which object was passed.
    lastObject = object;
    ++calls;
}

void Callbacks::Throw()
{
    covane::RaiseNew("System", "InvalidOperationException", "thrown by the script");
}

namespace
{
using namespace covane;

// Puts each class in the test assembly under the namespace "Tests". The size is that of the native
// struct, and the parent is given by its full name.
constexpr ClassDef Declare(const char* name, const char* parent, size_t size)
{
    return DeclareClass(kMonoTestAssembly, "Tests", name, parent, kTypePublic, size);
}

// Makes two names from the id: Raiser gives the definition kRaiser and the registration
// MonoRaiser. The method or field array a class uses must be defined before it.
#define MONO_TEST_CLASS(id, ...)              \
    constexpr ClassDef k##id = __VA_ARGS__;    \
    COVANE_REGISTER_CLASS(Mono##id, k##id)

// This class and the next have no methods or fields of their own; what matters is their parent
// class.
MONO_TEST_CLASS(MyBehaviour, Declare("MyBehaviour", "KemraEngine.MonoBehaviour", sizeof(MyBehaviour)))
MONO_TEST_CLASS(MyAsset, Declare("MyAsset", "KemraEngine.ScriptableObject", sizeof(MyAsset)))
constexpr MethodDef kRaiserMethods[] = {COVANE_METHOD(Raiser, Raise, kMethodPublic)};
MONO_TEST_CLASS(Raiser, WithMethods(Declare("Raiser", "System.Object", sizeof(Raiser)), kRaiserMethods))
constexpr MethodDef kLoggerMethods[] = {COVANE_METHOD(ScriptLogger, LogFrom, kMethodPublic)};
MONO_TEST_CLASS(ScriptLogger, WithMethods(Declare("ScriptLogger", "System.Object", sizeof(ScriptLogger)), kLoggerMethods))
constexpr MethodDef kThrowingMethods[] = {
    COVANE_METHOD(ThrowingTraces, ExtractStackTrace, kMethodPublic),
    COVANE_METHOD(ThrowingTraces, ExtractStringFromExceptionInternal, kMethodPublic),
};
MONO_TEST_CLASS(ThrowingTraces, WithMethods(Declare("ThrowingTraces", "System.Object", sizeof(ThrowingTraces)), kThrowingMethods))
constexpr MethodDef kLoggingMethods[] = {COVANE_METHOD(LoggingTraces, ExtractStackTrace, kMethodPublic)};
// Declares only ExtractStackTrace, whereas ThrowingTraces has both extraction methods.
MONO_TEST_CLASS(LoggingTraces, WithMethods(Declare("LoggingTraces", "System.Object", sizeof(LoggingTraces)), kLoggingMethods))
constexpr FieldDef kHolderFields[] = {COVANE_STATIC_FIELD(StaticHolder, s_Held, kFieldPublic)};
MONO_TEST_CLASS(StaticHolder, WithFields(Declare("StaticHolder", "System.Object", sizeof(StaticHolder)), kHolderFields))
constexpr MethodDef kCallbackMethods[] = {
    COVANE_METHOD(Callbacks, WithObject, kMethodPublic),
    COVANE_METHOD(Callbacks, Throw, kMethodPublic),
    COVANE_METHOD(Callbacks, Seven, kMethodPublic),
    COVANE_METHOD(Callbacks, True, kMethodPublic),
};
// Only the methods are declared to the runtime. The members lastObject and calls are in no field
// table and are plain native statics.
MONO_TEST_CLASS(Callbacks, WithMethods(Declare("Callbacks", "System.Object", sizeof(Callbacks)), kCallbackMethods))
#undef MONO_TEST_CLASS
}

::Object* NewNative(int classID)
{
    // The caller casts the result, so the class ID has to belong to the type it casts to.
    return CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault);
}

// The pointer is dead afterwards, so a caller that keeps it in a list has to remove it.
void DestroyNative(::Object* object)
{
    ::Object::LockRegistry();
    ::Object::DestroyAndFree(object);
    ::Object::UnlockRegistry();
}
}

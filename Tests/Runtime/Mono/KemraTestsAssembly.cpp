/*
 * Builds the script classes of the test assembly as constant metadata and registers them during
 * static initialisation. Method tables are built from the C++ structs in the header, Declare and
 * WithMethods join them to a class definition, and the local macro stores that definition and
 * registers it. Tests then fetch a class through TestClass, which opens the assembly by name. The
 * classes cover well-formed script components, methods with unusual signatures, inheritance, a
 * pair of names that hash alike, and kinds that a cache refuses.
 */
#include "KemraTestsAssembly.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Mono/ScriptingUtility.h"

// The assembly the script-loop fixture opens in the programs here.
namespace scriptloop
{
// A const variable at namespace scope has internal linkage by default. This extern declaration
// before the definition gives it external linkage, so that other translation units can link to it.
extern const char* const kScriptLoopAssembly;
// The initialiser is a constant expression, so the pointer is already set when dynamic
// initialisers in other translation units run.
const char* const kScriptLoopAssembly = kemratests::kAssembly;
}

namespace kemratests
{
ScriptingClassPtr TestClass(const char* nameSpace, const char* name)
{
    return ScriptingClassFromName(ScriptingOpenAssemblyImage(kAssembly), nameSpace, name);
}

void ScriptLog::Write()
{
    LogString("written by a script", 0, "ScriptLog.cs", 3, kLogModeLog);
}

namespace
{
using namespace covane;

// Fixes the assembly name for all classes below and makes plain public the default. It is
// constexpr because the macro stores the result in a constexpr variable.
constexpr ClassDef Declare(const char* nameSpace, const char* name, const char* parent, size_t size,
    uint32_t flags = kTypePublic)
{
    return DeclareClass(kAssembly, nameSpace, name, parent, flags, size);
}

// The id names both the constant and the registration, so it must be unique here, and it may
// differ from the script name: Abstract registers "AbstractScript". The variadic tail lets an
// initialiser contain commas outside parentheses.
#define KEMRA_TESTS_CLASS(id, ...)           \
    constexpr ClassDef k##id = __VA_ARGS__;   \
    COVANE_REGISTER_CLASS(KemraTests##id, k##id)

// Mixes public and private methods, so a lookup that saw public methods alone would miss Awake and
// OnApplicationPause.
constexpr MethodDef kSpinnerMethods[] = {
    COVANE_METHOD(Spinner, Update, kMethodPublic),
    COVANE_METHOD(Spinner, Awake, kMethodPrivate),
    COVANE_METHOD(Spinner, OnApplicationPause, kMethodPrivate),
};
// The parent is given as a script type name, while the size comes from the C++ struct, whose own
// base is KemraEngine::Object. The two must be kept in step by hand.
KEMRA_TESTS_CLASS(Spinner, WithMethods(Declare("", "Spinner", "KemraEngine.MonoBehaviour", sizeof(Spinner)), kSpinnerMethods))

constexpr MethodDef kBadUpdateMethods[] = {COVANE_METHOD(BadUpdate, Update, kMethodPublic)};
// Update takes an int32_t here, unlike the parameterless Update of Spinner.
KEMRA_TESTS_CLASS(BadUpdate,
    WithMethods(Declare("", "BadUpdate", "KemraEngine.MonoBehaviour", sizeof(BadUpdate)), kBadUpdateMethods))

constexpr MethodDef kCoroutineMethodsMethods[] = {
    COVANE_METHOD(CoroutineMethods, Update, kMethodPublic),
    COVANE_METHOD(CoroutineMethods, Start, kMethodPublic),
    COVANE_METHOD(CoroutineMethods, Awake, kMethodPublic),
};
// The three methods return a coroutine enumerator instead of void, which sets them apart from the
// same names in Spinner.
KEMRA_TESTS_CLASS(CoroutineMethods, WithMethods(Declare("", "CoroutineMethods", "KemraEngine.MonoBehaviour",
                                                     sizeof(CoroutineMethods)),
                                         kCoroutineMethodsMethods))

KEMRA_TESTS_CLASS(Collider, Declare("", "Collider", "System.Object", sizeof(Collider)))

constexpr MethodDef kCollisionColliderMethods[] = {COVANE_METHOD(CollisionTakesCollider, OnCollisionEnter, kMethodPublic)};
// This class and the next differ in the parameter type of OnCollisionEnter: a Collider here, a
// plain object there.
KEMRA_TESTS_CLASS(CollisionTakesCollider, WithMethods(Declare("", "CollisionTakesCollider", "KemraEngine.MonoBehaviour",
                                                           sizeof(CollisionTakesCollider)),
                                               kCollisionColliderMethods))

constexpr MethodDef kCollisionObjectMethods[] = {COVANE_METHOD(CollisionTakesObject, OnCollisionEnter, kMethodPublic)};
KEMRA_TESTS_CLASS(CollisionTakesObject, WithMethods(Declare("", "CollisionTakesObject", "KemraEngine.MonoBehaviour",
                                                         sizeof(CollisionTakesObject)),
                                             kCollisionObjectMethods))

constexpr MethodDef kBadMessagesMethods[] = {
    COVANE_METHOD(BadMessages, OnBecameVisible, kMethodPublic),
    COVANE_METHOD(BadMessages, OnTriggerEnter, kMethodPublic),
    COVANE_METHOD(BadMessages, OnApplicationPause, kMethodPublic),
};
// Known message names with other parameter lists: OnApplicationPause takes a float here but a bool
// in Spinner.
KEMRA_TESTS_CLASS(BadMessages,
    WithMethods(Declare("", "BadMessages", "KemraEngine.MonoBehaviour", sizeof(BadMessages)), kBadMessagesMethods))

constexpr MethodDef kOneImageMethods[] = {COVANE_METHOD(OneImage, OnRenderImage, kMethodPublic)};
KEMRA_TESTS_CLASS(OneImage,
    WithMethods(Declare("", "OneImage", "KemraEngine.MonoBehaviour", sizeof(OneImage)), kOneImageMethods))

constexpr MethodDef kBaseMethods[] = {
    COVANE_METHOD(Base, Update, kMethodPublic),
    COVANE_METHOD(Base, LateUpdate, kMethodPublic),
};
KEMRA_TESTS_CLASS(Base, WithMethods(Declare("", "Base", "KemraEngine.MonoBehaviour", sizeof(Base)), kBaseMethods))
constexpr MethodDef kDerivedMethods[] = {COVANE_METHOD(Derived, Update, kMethodPrivate)};
// The parent is the script class Base, and the table lists just the private Update. LateUpdate is
// therefore reachable only by walking up to Base, while Update exists at both levels.
KEMRA_TESTS_CLASS(Derived, WithMethods(Declare("", "Derived", "Base", sizeof(Derived)), kDerivedMethods))

constexpr MethodDef kScript31474Methods[] = {COVANE_METHOD(Script31474, Update, kMethodPublic)};
// The two numbered classes have different methods, Update and FixedUpdate, so a mix-up of their
// colliding names shows in the methods found.
KEMRA_TESTS_CLASS(Script31474,
    WithMethods(Declare("", "Script31474", "KemraEngine.MonoBehaviour", sizeof(Script31474)), kScript31474Methods))
constexpr MethodDef kScript69297Methods[] = {COVANE_METHOD(Script69297, FixedUpdate, kMethodPublic)};
KEMRA_TESTS_CLASS(Script69297,
    WithMethods(Declare("", "Script69297", "KemraEngine.MonoBehaviour", sizeof(Script69297)), kScript69297Methods))

constexpr MethodDef kScriptLogMethods[] = {COVANE_METHOD(ScriptLog, Write, kMethodPublic)};
KEMRA_TESTS_CLASS(ScriptLog, WithMethods(Declare("", "ScriptLog", "System.Object", sizeof(ScriptLog)), kScriptLogMethods))

// Classes that a cache refuses. The scriptable object DataProbe is one of
// the script-component probes (ScriptComponentProbes.cpp).
KEMRA_TESTS_CLASS(Abstract, Declare("", "AbstractScript", "KemraEngine.MonoBehaviour", sizeof(KemraEngine::Object),
                                kTypePublic | kTypeAbstract))
KEMRA_TESTS_CLASS(Interface, Declare("", "IScript", nullptr, sizeof(covane::Object),
                                 kTypePublic | kTypeInterface | kTypeAbstract))
KEMRA_TESTS_CLASS(Generic, [] {
    // Declare has no argument for generic parameters, so a lambda sets the count on a copy. The
    // count of 1 agrees with the `1 suffix of the name.
    ClassDef def = Declare("", "GenericScript`1", "KemraEngine.MonoBehaviour", sizeof(KemraEngine::Object));
    def.genericParamCount = 1;
    return def;
}())
KEMRA_TESTS_CLASS(Plain, Declare("", "PlainClass", "System.Object", sizeof(covane::Object)))

// Probe.Outer and its nested Probe.Outer/Inner.
KEMRA_TESTS_CLASS(Outer, Declare("Probe", "Outer", "KemraEngine.MonoBehaviour", sizeof(KemraEngine::Object)))
KEMRA_TESTS_CLASS(Inner, [] {
    ClassDef def = Declare("Probe", "Inner", "KemraEngine.MonoBehaviour", sizeof(KemraEngine::Object),
        kTypeNestedPublic);
    // The link to the outer class is its full name, namespace included, so it must match the Outer
    // declaration above.
    def.declaringType = "Probe.Outer";
    return def;
}())
#undef KEMRA_TESTS_CLASS
}
}

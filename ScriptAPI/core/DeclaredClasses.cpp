/*
 * Builds constant descriptions of the curve and gradient classes, a few attributes and a
 * serialisation callback interface, and registers them with the script runtime. Each description
 * starts from Declare, which places the class in the engine assembly, and is extended with field
 * and method tables where the class has them. The curve and gradient rows point at the working
 * methods in Curves.cpp, and these two classes also get a finaliser.
 */
#include "ScriptAPI/core/Coroutines.h"
#include "ScriptAPI/core/Curves.h"
#include "ScriptAPI/core/EngineAssembly.h"

// Every class and method of the engine assembly that the engine looks up by
// name, declared so that start-up finds them. A declared method has no body
// yet: calling it throws NotImplementedException naming it, until the family
// that owns it is written.
namespace KemraEngine
{
namespace
{
using namespace covane;

constexpr ClassDef Declare(const char* nameSpace, const char* name, const char* parent, uint32_t flags, size_t size)
{
    return DeclareEngineClass(nameSpace, name, parent, flags, size);
}

// The id becomes part of a constant's name (RPC_33 gives kRPC_33), so it must be unique within
// this namespace. Scripts see only the name passed to Declare.
#define DECLARED_CLASS(id, ...) KEMRA_ENGINE_CLASS(id, __VA_ARGS__)

constexpr FieldDef kAnimationCurve_5Fields[] = {COVANE_FIELD(AnimationCurve, m_Ptr, kFieldPrivate)};
// The two constructors share the name .ctor and differ in their parameters. By .NET convention
// get_Item is the getter behind the index operator.
constexpr MethodDef kAnimationCurve_5Methods[] = {
    COVANE_METHOD_NAMED(".ctor", &AnimationCurve::Construct, kMethodPublic),
    COVANE_METHOD_NAMED(".ctor", &AnimationCurve::ConstructWithKeys, kMethodPublic),
    COVANE_METHOD(AnimationCurve, Init, kMethodPrivate),
    COVANE_METHOD(AnimationCurve, Cleanup, kMethodPrivate),
    COVANE_METHOD(AnimationCurve, Evaluate, kMethodPublic),
    COVANE_METHOD(AnimationCurve, get_Item, kMethodPublic),
    COVANE_METHOD(AnimationCurve, GetKey_Internal, kMethodPrivate),
    COVANE_METHOD(AnimationCurve, INTERNAL_CALL_GetKey_Internal, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(AnimationCurve, get_length, kMethodPublic),
};
// The finaliser is set on the finished description, so a lambda builds it and is called on the
// spot. The result initialises a constexpr constant, so everything inside must be computable at
// compile time. Without the finaliser, collecting a curve would not release its native value.
DECLARED_CLASS(AnimationCurve_5, [] {
    ClassDef def = With(Declare("KemraEngine", "AnimationCurve", "System.Object", kTypePublic | kTypeSealed, sizeof(AnimationCurve)),
        kAnimationCurve_5Fields, kAnimationCurve_5Methods);
    def.finalizer = &AnimationCurve::Finalize;
    return def;
}())
DECLARED_CLASS(AssemblyIsEditorAssembly_7, Declare("KemraEngine", "AssemblyIsEditorAssembly", "System.Attribute", kTypePublic | kTypeSealed, sizeof(covane::Object)))
constexpr FieldDef kGradient_19Fields[] = {COVANE_FIELD_TYPED(Gradient, nativeGradient, "System.IntPtr", kFieldPrivate)};
constexpr MethodDef kGradient_19Methods[] = {
    COVANE_METHOD_NAMED(".ctor", &Gradient::Construct, kMethodPublic),
    COVANE_METHOD(Gradient, Init, kMethodPrivate),
    COVANE_METHOD(Gradient, Cleanup, kMethodPrivate),
};
DECLARED_CLASS(Gradient_19, [] {
    ClassDef def = With(Declare("KemraEngine", "Gradient", "System.Object", kTypePublic | kTypeSealed, sizeof(Gradient)),
        kGradient_19Fields, kGradient_19Methods);
    def.finalizer = &Gradient::Finalize;
    return def;
}())
constexpr MethodDef kISerializationCallbackReceiver_25Methods[] = {
    COVANE_METHOD_DECLARED0("OnAfterDeserialize", "System.Void", kMethodPublic | kMethodVirtual | kMethodAbstract),
    COVANE_METHOD_DECLARED0("OnBeforeSerialize", "System.Void", kMethodPublic | kMethodVirtual | kMethodAbstract),
};
// An interface has no parent and adds no fields, so it is declared with the size of a bare object.
// Its methods are abstract and are supplied by the implementing class.
DECLARED_CLASS(ISerializationCallbackReceiver_25, WithMethods(Declare("KemraEngine", "ISerializationCallbackReceiver", nullptr, kTypePublic | kTypeInterface | kTypeAbstract, sizeof(covane::Object)), kISerializationCallbackReceiver_25Methods))
DECLARED_CLASS(RPC_33, Declare("KemraEngine", "RPC", "System.Attribute", kTypePublic | kTypeSealed, sizeof(covane::Object)))
struct ExecuteInEditMode : covane::Object
{
    // The attribute holds no data, but the .ctor row below needs a real function to point at.
    void Construct() {}
};
constexpr MethodDef kExecuteInEditModeMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ExecuteInEditMode::Construct, kMethodPublic),
};
DECLARED_CLASS(ExecuteInEditMode_56, WithMethods(Declare("KemraEngine", "ExecuteInEditMode", "System.Attribute", kTypePublic | kTypeSealed, sizeof(ExecuteInEditMode)), kExecuteInEditModeMethods))
DECLARED_CLASS(SerializePrivateVariables_38, Declare("KemraEngine", "SerializePrivateVariables", "System.Attribute", kTypePublic | kTypeSealed, sizeof(covane::Object)))
DECLARED_CLASS(SharedBetweenAnimatorsAttribute_40, Declare("KemraEngine", "SharedBetweenAnimatorsAttribute", "System.Attribute", kTypePublic | kTypeSealed, sizeof(covane::Object)))
#undef DECLARED_CLASS
}
}

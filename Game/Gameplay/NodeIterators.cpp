/*
 * Publishes the curve iterators to the script runtime. A row struct for each template lists its
 * fields and the shared enumerator methods, and Def joins them into a class definition.
 * Definitions are registered for Transform and Vector3 nodes, with the two open generic families
 * beside them. The closed names come from NodeKind, the same constants Create looks up, so
 * registration and lookup stay in step. The two helpers at the top are what the header's templates
 * call to box a point and to refuse Reset.
 */
#include "Game/Gameplay/NodeIterators.h"

#include "ScriptAPI/core/Transform.h"

namespace nodeiterators
{
covane::Object* BoxPoint(KemraEngine::Vector3 point)
{
    // Looked up on the first call only; later points reuse the class.
    static covane::Class* vector3 = covane::ClassFromFullName("KemraEngine.Vector3");
    return covane::BoxValue(vector3, &point);
}

// Both iterators end their Reset here; a second walk goes through GetEnumerator instead.
void RaiseResetNotSupported()
{
    covane::RaiseNew("System", "NotSupportedException", "Specified method is not supported.");
}
}

namespace
{
using namespace covane;
using KemraEngine::Transform;
using KemraEngine::Vector3;

// One object is enumerable and enumerator at once, which is why GetEnumerator and MoveNext share a
// method table.
constexpr const char* kEnumerable = "System.Collections.IEnumerable,System.Collections.IEnumerator,System.IDisposable";

#define NODE_ITERATOR_METHODS(Type)                                            \
    COVANE_METHOD_NAMED("GetEnumerator", &Type::GetEnumerator, kMethodPublic), \
        COVANE_METHOD_NAMED("MoveNext", &Type::MoveNext, kMethodPublic),       \
        COVANE_METHOD_NAMED("get_Current", &Type::get_Current, kMethodPublic), \
        COVANE_METHOD_NAMED("Reset", &Type::Reset, kMethodPublic),             \
        COVANE_METHOD_NAMED("Dispose", &Type::Dispose, kMethodPublic)

template<class Node>
struct BezierRows
{
    using Type = BezierNodeIterator<Node>;
    // A covane::Array pointer doesn't tell its element type, so the three array fields name theirs
    // explicitly.
    static constexpr FieldDef kFields[] = {
        COVANE_FIELD_TYPED(Type, nodes, "System.Object[]", kFieldPrivate),
        COVANE_FIELD_TYPED(Type, points, "KemraEngine.Vector3[]", kFieldPrivate),
        COVANE_FIELD_TYPED(Type, steps, "System.Single[]", kFieldPrivate),
        COVANE_FIELD(Type, stepIndex, kFieldPrivate),
        COVANE_FIELD(Type, step, kFieldPrivate),
        COVANE_FIELD(Type, ease, kFieldPrivate),
        COVANE_FIELD(Type, duration, kFieldPrivate),
        COVANE_FIELD(Type, state, kFieldPrivate),
        COVANE_FIELD(Type, current, kFieldPrivate),
        COVANE_FIELD(Type, enumerated, kFieldPrivate),
    };
    static constexpr MethodDef kMethods[] = {NODE_ITERATOR_METHODS(Type)};
    static constexpr ClassDef Def()
    {
        // The size must be that of the closed C++ type, because Create casts the new object
        // straight to it.
        ClassDef def = With(Game::DeclareGameClass(NodeKind<Node>::kBezierName, "System.Object",
            kTypePublic | kTypeSealed, sizeof(Type)), kFields, kMethods);
        def.interfaces = kEnumerable;
        return def;
    }
};

template<class Node>
struct CatmullRomRows
{
    using Type = CatmullRomNodeIterator<Node>;
    static constexpr FieldDef kFields[] = {
        COVANE_FIELD_TYPED(Type, nodes, "System.Object[]", kFieldPrivate),
        COVANE_FIELD(Type, last, kFieldPrivate),
        COVANE_FIELD(Type, segment, kFieldPrivate),
        COVANE_FIELD(Type, loop, kFieldPrivate),
        COVANE_FIELD(Type, previousIndex, kFieldPrivate),
        COVANE_FIELD(Type, startIndex, kFieldPrivate),
        COVANE_FIELD(Type, endIndex, kFieldPrivate),
        COVANE_FIELD(Type, nextIndex, kFieldPrivate),
        COVANE_FIELD(Type, slices, kFieldPrivate),
        COVANE_FIELD(Type, stepCount, kFieldPrivate),
        COVANE_FIELD(Type, step, kFieldPrivate),
        COVANE_FIELD(Type, state, kFieldPrivate),
        COVANE_FIELD(Type, current, kFieldPrivate),
        COVANE_FIELD(Type, enumerated, kFieldPrivate),
    };
    static constexpr MethodDef kMethods[] = {NODE_ITERATOR_METHODS(Type)};
    static constexpr ClassDef Def()
    {
        ClassDef def = With(Game::DeclareGameClass(NodeKind<Node>::kCatmullRomName, "System.Object",
            kTypePublic | kTypeSealed, sizeof(Type)), kFields, kMethods);
        def.interfaces = kEnumerable;
        return def;
    }
};

// The families' definitions, and each closed type under its full name.
KEMRA_GAME_CLASS(BezierIteratorFamily, [] {
    // No member's type depends on Node, so the Vector3 instance gives the right size for the whole
    // family.
    ClassDef def = Game::DeclareGameClass("BezierNodeIterator`1", "System.Object", kTypePublic | kTypeSealed,
        sizeof(BezierNodeIterator<Vector3>));
    // Matches the `1 suffix of the name: one type parameter, the node type.
    def.genericParamCount = 1;
    return def;
}())
KEMRA_GAME_CLASS(CatmullRomIteratorFamily, [] {
    ClassDef def = Game::DeclareGameClass("CatmullRomNodeIterator`1", "System.Object", kTypePublic | kTypeSealed,
        sizeof(CatmullRomNodeIterator<Vector3>));
    def.genericParamCount = 1;
    return def;
}())
KEMRA_GAME_CLASS(BezierTransformIterator, BezierRows<Transform>::Def())
KEMRA_GAME_CLASS(BezierVectorIterator, BezierRows<Vector3>::Def())
KEMRA_GAME_CLASS(CatmullRomTransformIterator, CatmullRomRows<Transform>::Def())
KEMRA_GAME_CLASS(CatmullRomVectorIterator, CatmullRomRows<Vector3>::Def())
}

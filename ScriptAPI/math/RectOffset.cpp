/*
 * Gives scripts four integer edge offsets whose values live in an engine record, not in this
 * object. Each accessor passes the object itself to an engine internal call, so a record must be
 * in place before any side is read or written. Two constructors get one through Init, while the
 * style constructor only stores a pointer to an existing record. The sourceStyle field carries
 * that difference to finalisation, where it decides whether Cleanup runs. The tables at the end
 * describe the fields, methods and finaliser to the script runtime.
 */
#include "ScriptAPI/math/RectOffset.h"

#include "Platform/ScriptRuntime/Invoker.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/EngineAssembly.h"
#include "ScriptAPI/core/HandleFinalizer.h"
#include "ScriptAPI/core/KemraString.h"

namespace KemraEngine
{
using namespace covane;

namespace
{
// One signature serves six getters: the four sides and the two sums.
typedef int32_t Getter(ScriptingObjectPtr);
typedef void Setter(ScriptingObjectPtr, int32_t);
}

void RectOffset::Construct()
{
    // sourceStyle is not written here, so the finaliser's ownership test relies on the field being
    // null already.
    Init();
}

void RectOffset::ConstructForStyle(covane::Object* style, void* source)
{
    // The style must not be null: with a null sourceStyle the finaliser would take the borrowed
    // record for an owned one and call Cleanup on it.
    sourceStyle = style;
    nativeOffset = source;
}

void RectOffset::ConstructWithOffsets(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    // Init comes first because the four setters write through the engine into the record.
    Init();
    set_left(left);
    set_right(right);
    set_top(top);
    set_bottom(bottom);
}

String* RectOffset::ToString()
{
    // The two class lookups are function statics, so they run on the first call only.
    static Class* objectClass = ClassFromFullName("System.Object");
    static Class* intClass = ClassFromFullName("System.Int32");
    // The order matches the placeholders {0} to {3}: offsets 1, 2, 3 and 4 print as "RectOffset
    // (l:1 r:2 t:3 b:4)".
    const int32_t values[] = {get_left(), get_right(), get_top(), get_bottom()};
    Array* args = ArrayNew(objectClass, 4);
    // The argument array holds object references, so each integer is boxed before it is stored.
    for (size_t i = 0; i < 4; ++i)
        ArraySetObject(args, i, BoxValue(intClass, &values[i]));
    return KemraString::Format(StringNew("RectOffset (l:{0} r:{1} t:{2} b:{3})"), args);
}

void RectOffset::Init()
{
    // The engine receives the script object, not the nativeOffset pointer.
    KEMRA_INTERNAL_CALL("KemraEngine.RectOffset::Init()", void(ScriptingObjectPtr))(this);
}

void RectOffset::Cleanup()
{
    // Only for an object that owns its record; Finalize makes that check before calling.
    KEMRA_INTERNAL_CALL("KemraEngine.RectOffset::Cleanup()", void(ScriptingObjectPtr))(this);
}

// The side is pasted into the method name and turned into text for the lookup name: left gives
// get_left and "KemraEngine.RectOffset::get_left()". The setter's lookup name also spells its
// parameter type.
#define RECT_OFFSET_PROPERTY(side)                                                                       \
    int32_t RectOffset::get_##side()                                                                     \
    {                                                                                                    \
        return KEMRA_INTERNAL_CALL("KemraEngine.RectOffset::get_" #side "()", Getter)(this);             \
    }                                                                                                    \
    void RectOffset::set_##side(int32_t value)                                                           \
    {                                                                                                    \
        KEMRA_INTERNAL_CALL("KemraEngine.RectOffset::set_" #side "(System.Int32)", Setter)(this, value); \
    }
RECT_OFFSET_PROPERTY(left)
RECT_OFFSET_PROPERTY(right)
RECT_OFFSET_PROPERTY(top)
RECT_OFFSET_PROPERTY(bottom)
#undef RECT_OFFSET_PROPERTY

int32_t RectOffset::get_horizontal()
{
    // The engine is asked for the sum; left and right are not read and added here.
    return KEMRA_INTERNAL_CALL("KemraEngine.RectOffset::get_horizontal()", Getter)(this);
}

int32_t RectOffset::get_vertical()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.RectOffset::get_vertical()", Getter)(this);
}

void RectOffset::INTERNAL_CALL_Add(RectOffset* self, Rect* rect, Rect* value)
{
    // The casts depend on Rect and Rectf having the same layout, as the pointers are passed on
    // without converting any values.
    KEMRA_INTERNAL_CALL("KemraEngine.RectOffset::INTERNAL_CALL_Add", void(ScriptingObjectPtr, Rectf*, Rectf*))(
        self, reinterpret_cast<Rectf*>(rect), reinterpret_cast<Rectf*>(value));
}

void RectOffset::Finalize(covane::Object* self)
{
    FinalizeHandleObject(
        self,
        [](covane::Object* object) {
            auto* offset = static_cast<RectOffset*>(object);
            // The style is only compared with null, never followed, so this holds even if the
            // style has been finalised already.
            if (offset->sourceStyle == nullptr)
                offset->Cleanup();
        },
        "System.Object");
}

namespace
{
constexpr FieldDef kRectOffsetFields[] = {
    COVANE_FIELD(RectOffset, nativeOffset, kFieldPrivate),
    COVANE_FIELD_TYPED(RectOffset, sourceStyle, "System.Object", kFieldPrivate),
};
// Finalize has no row here: it is attached through the class definition's finalizer field below.
constexpr MethodDef kRectOffsetMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &RectOffset::Construct, kMethodPublic),
    COVANE_METHOD_NAMED(".ctor", &RectOffset::ConstructForStyle, kMethodPublic),
    COVANE_METHOD_NAMED(".ctor", &RectOffset::ConstructWithOffsets, kMethodPublic),
    COVANE_METHOD(RectOffset, ToString, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(RectOffset, Init, kMethodPrivate),
    COVANE_METHOD(RectOffset, Cleanup, kMethodPrivate),
    COVANE_METHOD(RectOffset, get_left, kMethodPublic),
    COVANE_METHOD(RectOffset, set_left, kMethodPublic),
    COVANE_METHOD(RectOffset, get_right, kMethodPublic),
    COVANE_METHOD(RectOffset, set_right, kMethodPublic),
    COVANE_METHOD(RectOffset, get_top, kMethodPublic),
    COVANE_METHOD(RectOffset, set_top, kMethodPublic),
    COVANE_METHOD(RectOffset, get_bottom, kMethodPublic),
    COVANE_METHOD(RectOffset, INTERNAL_CALL_Add, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(RectOffset, set_bottom, kMethodPublic),
    COVANE_METHOD(RectOffset, get_horizontal, kMethodPublic),
    COVANE_METHOD(RectOffset, get_vertical, kMethodPublic),
};
// The lambda is called on the spot, so the macro receives a finished ClassDef with the finaliser
// already set.
KEMRA_ENGINE_CLASS(RectOffset, [] {
    ClassDef def = With(DeclareEngineClass("KemraEngine", "RectOffset", "System.Object",
        kTypePublic, sizeof(RectOffset)), kRectOffsetFields, kRectOffsetMethods);
    def.finalizer = &RectOffset::Finalize;
    return def;
}())
}
}

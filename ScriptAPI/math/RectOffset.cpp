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
typedef int32_t Getter(ScriptingObjectPtr);
typedef void Setter(ScriptingObjectPtr, int32_t);

int32_t Get(ScriptingObjectPtr self, InternalCallSlot<Getter>& slot, const char* name)
{
    return slot.Get(name)(self);
}
void Set(ScriptingObjectPtr self, InternalCallSlot<Setter>& slot, const char* name, int32_t value)
{
    slot.Get(name)(self, value);
}
}

void RectOffset::Construct()
{
    Init();
}

void RectOffset::ConstructForStyle(covane::Object* style, void* source)
{
    sourceStyle = style;
    nativeOffset = source;
}

void RectOffset::ConstructWithOffsets(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    Init();
    set_left(left);
    set_right(right);
    set_top(top);
    set_bottom(bottom);
}

String* RectOffset::ToString()
{
    static Class* objectClass = ClassFromFullName("System.Object");
    static Class* intClass = ClassFromFullName("System.Int32");
    const int32_t values[] = {get_left(), get_right(), get_top(), get_bottom()};
    Array* args = ArrayNew(objectClass, 4);
    for (size_t i = 0; i < 4; ++i)
        ArraySetObject(args, i, BoxValue(intClass, &values[i]));
    return KemraString::Format(StringNew("RectOffset (l:{0} r:{1} t:{2} b:{3})"), args);
}

void RectOffset::Init()
{
    static InternalCallSlot<void(ScriptingObjectPtr)> s_Native;
    s_Native.Get("KemraEngine.RectOffset::Init()")(this);
}

void RectOffset::Cleanup()
{
    static InternalCallSlot<void(ScriptingObjectPtr)> s_Native;
    s_Native.Get("KemraEngine.RectOffset::Cleanup()")(this);
}

#define RECT_OFFSET_PROPERTY(side)                                                   \
    int32_t RectOffset::get_##side()                                                 \
    {                                                                                \
        static InternalCallSlot<Getter> s_Native;                                    \
        return Get(this, s_Native, "KemraEngine.RectOffset::get_" #side "()");      \
    }                                                                                \
    void RectOffset::set_##side(int32_t value)                                       \
    {                                                                                \
        static InternalCallSlot<Setter> s_Native;                                    \
        Set(this, s_Native, "KemraEngine.RectOffset::set_" #side "(System.Int32)", value); \
    }
RECT_OFFSET_PROPERTY(left)
RECT_OFFSET_PROPERTY(right)
RECT_OFFSET_PROPERTY(top)
RECT_OFFSET_PROPERTY(bottom)
#undef RECT_OFFSET_PROPERTY

int32_t RectOffset::get_horizontal()
{
    static InternalCallSlot<Getter> s_Native;
    return Get(this, s_Native, "KemraEngine.RectOffset::get_horizontal()");
}

int32_t RectOffset::get_vertical()
{
    static InternalCallSlot<Getter> s_Native;
    return Get(this, s_Native, "KemraEngine.RectOffset::get_vertical()");
}

void RectOffset::INTERNAL_CALL_Add(RectOffset* self, Rect* rect, Rect* value)
{
    static InternalCallSlot<void(ScriptingObjectPtr, Rectf*, Rectf*)> s_Native;
    s_Native.Get("KemraEngine.RectOffset::INTERNAL_CALL_Add")(self, reinterpret_cast<Rectf*>(rect), reinterpret_cast<Rectf*>(value));
}

void RectOffset::Finalize(covane::Object* self)
{
    FinalizeHandleObject(
        self,
        [](covane::Object* object) {
            auto* offset = static_cast<RectOffset*>(object);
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
KEMRA_ENGINE_CLASS(RectOffset, [] {
    ClassDef def = With(DeclareEngineClass("KemraEngine", "RectOffset", "System.Object",
        kTypePublic, sizeof(RectOffset)), kRectOffsetFields, kRectOffsetMethods);
    def.finalizer = &RectOffset::Finalize;
    return def;
}())
}
}

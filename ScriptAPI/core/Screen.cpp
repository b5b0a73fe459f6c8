#include "ScriptAPI/core/Screen.h"

#include "Runtime/Mono/ScriptingBindings.h"

namespace KemraEngine
{
int32_t Screen::get_width()
{
    static InternalCallSlot<int32_t()> s_Native;
    return s_Native.Get("KemraEngine.Screen::get_width")();
}

int32_t Screen::get_height()
{
    static InternalCallSlot<int32_t()> s_Native;
    return s_Native.Get("KemraEngine.Screen::get_height")();
}

float Screen::get_dpi()
{
    static InternalCallSlot<float()> s_Native;
    return s_Native.Get("KemraEngine.Screen::get_dpi")();
}

namespace
{
using namespace covane;

constexpr MethodDef kMethods[] = {
    COVANE_METHOD(Screen, get_width, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Screen, get_height, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Screen, get_dpi, kMethodPublic | kMethodStatic),
};
KEMRA_ENGINE_CLASS(Screen, WithMethods(DeclareEngineClass("KemraEngine", "Screen", "System.Object", kTypePublic | kTypeSealed,
    sizeof(Screen)), kMethods))
}
}

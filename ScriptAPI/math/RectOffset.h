#pragma once

#include "Platform/ScriptRuntime/ScriptObject.h"

namespace KemraEngine
{
// Four distances inward from a rectangle's edges, kept in an engine record
// that the constructor creates and the finaliser frees.
struct RectOffset : covane::Object
{
    void* nativeOffset;  // the engine record: left, right, top, bottom
    static constexpr const char* kScriptTypeName = "KemraEngine.RectOffset";

    void Construct();
    void Init();
    void Cleanup();
    int32_t get_left();
    void set_left(int32_t value);
    int32_t get_right();
    void set_right(int32_t value);
    int32_t get_top();
    void set_top(int32_t value);
    int32_t get_bottom();
    void set_bottom(int32_t value);

    static void Finalize(covane::Object* self);
};
}

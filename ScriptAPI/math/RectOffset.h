#pragma once

#include <cstddef>

#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "ScriptAPI/math/MathValueTypes.h"

namespace KemraEngine
{
// Four distances inward from a rectangle's edges, kept in an engine record:
// one that the constructor allocates and the finaliser frees, or one that a
// GUI style owns, which this object only wraps (and keeps the style alive).
struct RectOffset : covane::Object
{
    void* nativeOffset;           // the engine record: left, right, top, bottom
    covane::Object* sourceStyle;  // the style owning the record; null when this object owns it
    static constexpr const char* kScriptTypeName = "KemraEngine.RectOffset";

    // A zeroed record of its own.
    void Construct();
    // Wraps the style's record: nothing is allocated.
    void ConstructForStyle(covane::Object* style, void* source);
    // A record of its own, then left, right, top and bottom in that order.
    void ConstructWithOffsets(int32_t left, int32_t right, int32_t top, int32_t bottom);
    // Left, right, top, bottom, read through the accessors.
    covane::String* ToString();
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
    // Left plus right, top plus bottom.
    int32_t get_horizontal();
    int32_t get_vertical();
    // `rect` grown by the offsets, into `value`.
    static void INTERNAL_CALL_Add(RectOffset* self, Rect* rect, Rect* value);

    // Frees an owned record only; the base finaliser runs in every case.
    static void Finalize(covane::Object* self);
};
static_assert(sizeof(void*) == 8 && offsetof(RectOffset, nativeOffset) == covane::kObjectHeaderSize,
    "the record's address is the 8-byte first field");
}

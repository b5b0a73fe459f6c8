#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/EngineAssembly.h"
#include "ScriptAPI/math/MathValueTypes.h"

// The argument records the style natives read, by their engine names.
struct GUIStyleDrawArguments;
struct GUIStyleDrawWithTextSelectionArguments;

// The GUI family's internal calls: one slot per call site, resolved on
// first use. `name` is the requested name, the rest the slot's C++ type.
#define KEMRA_GUI_NATIVE(name, ...) KEMRA_INTERNAL_CALL(name, __VA_ARGS__)

namespace KemraEngine
{
inline Rectf* NativeRect(Rect* value)
{
    return reinterpret_cast<Rectf*>(value);
}
inline Vector2f* NativeVector(Vector2* value)
{
    return reinterpret_cast<Vector2f*>(value);
}
inline ColorRGBAf* NativeColor(Color* value)
{
    return reinterpret_cast<ColorRGBAf*>(value);
}
inline Matrix4x4f* NativeMatrix(Matrix4x4* value)
{
    return reinterpret_cast<Matrix4x4f*>(value);
}
}

// A static field whose script type the C++ type cannot tell.
#define KEMRA_GUI_STATIC_FIELD(Type, member, typeName, flags)                                       \
    ::covane::FieldDef{#member, typeName, 0, static_cast<uint16_t>((flags) | ::covane::kFieldStatic), \
        &Type::member, nullptr}

// The GUI family's class declarations: all in the engine's namespace of the
// engine assembly, with the two member-flag sets their tables use.
namespace KemraEngine::GUIDeclaration
{
constexpr covane::ClassDef Declare(const char* name, const char* parent, uint32_t flags, size_t size)
{
    return DeclareEngineClass("KemraEngine", name, parent, flags, size);
}
constexpr uint32_t kPublic = covane::kMethodPublic;
constexpr uint32_t kStatic = covane::kMethodPublic | covane::kMethodStatic;
}

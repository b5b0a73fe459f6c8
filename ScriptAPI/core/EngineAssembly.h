#pragma once

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Mono/ScriptingObject.h"

// The engine's script assembly, "KemraEngine.dll": the script-side engine
// interface, written as if converted ahead of time. Its classes register
// themselves (see Platform/ScriptRuntime/Metadata.h); programs link the
// KemraEngineAssembly target, which takes the whole archive.
namespace KemraEngine
{
constexpr const char* kAssemblyName = "KemraEngine.dll";

constexpr covane::ClassDef DeclareEngineClass(const char* nameSpace, const char* name, const char* parent,
    uint32_t flags, size_t size)
{
    return covane::DeclareClass(kAssemblyName, nameSpace, name, parent, flags, size);
}

// KemraEngine.Object: instance ID and native pointer after the header.
struct Object : ScriptingEngineObject
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Object";
};
static_assert(offsetof(Object, instanceID) == 16 && offsetof(Object, cachedPtr) == 24, "engine object layout");

struct KemraException : covane::Exception
{
    static constexpr const char* kScriptTypeName = "KemraEngine.KemraException";
};
}

#define KEMRA_ENGINE_CLASS(id, ...)                 \
    constexpr ::covane::ClassDef k##id = __VA_ARGS__; \
    COVANE_REGISTER_CLASS(id, k##id)

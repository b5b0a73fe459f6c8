#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "ScriptAPI/core/Behaviours.h"
#include "ScriptAPI/core/EngineAssembly.h"

// The game's script assembly, "Game.dll": script components and plain
// script objects written against the engine's script interface alone. A
// class is a C++ struct deriving from its script base with a constant table
// beside it (fields in declaration order, a ".ctor" row for its defaults,
// a method row for every message and every member called by name). No C++
// virtual, constructor or destructor: the script runtime lays the object
// out and runs ".ctor". Managed references live only in script fields,
// arrays, statics and the runtime's List`1 / Dictionary`2.
namespace Game
{
constexpr const char* kAssemblyName = "Game.dll";

constexpr covane::ClassDef DeclareGameClass(const char* name, const char* parent, uint32_t flags, size_t size)
{
    return covane::DeclareClass(kAssemblyName, "", name, parent, flags, size);
}
}

#define KEMRA_GAME_CLASS(id, ...)                   \
    constexpr ::covane::ClassDef k##id = __VA_ARGS__; \
    COVANE_REGISTER_CLASS(id, k##id)

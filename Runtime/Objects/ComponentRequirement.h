#pragma once

#include <vector>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/ScriptingTypes.h"

namespace Kemra
{
class GameObject;
class Component;
}

// Sorted, duplicate-free class IDs.
typedef std::vector<int, stl_allocator<int, kMemBaseObject>> ClassIDList;

// The engine's component rules, filled on the first query after all classes
// are registered. Thread safety: main thread only.
const ClassIDList& FindRequiredComponents(int classID);
const ClassIDList& FindConflictingComponents(int classID);
bool IsMultipleComponentsAllowed(int classID);

// Adds a component of `classID` (and, first, every component it requires).
// Null when refused; a given `error` then holds the refusal, and messages of
// the creation steps are appended to it.
Kemra::Component* AddComponent(Kemra::GameObject& gameObject, int classID, ScriptingClassPtr scriptClass,
    EngineString* error);
// Drops a leading "KemraEngine.", then adds the native class or the script of
// that name. True when a component was added.
bool AddComponentByName(Kemra::GameObject& gameObject, const char* name, EngineString* error);
// Adds each name of `names`, which ends with null, logging each failure.
void AddComponentsByNameList(Kemra::GameObject& gameObject, const char* const* names);
// Adds each name given, logging each failure; the list needs no terminator.
template<class... Names>
void AddComponentsByNames(Kemra::GameObject& gameObject, const char* firstName, Names... moreNames)
{
    const char* const names[] = {firstName, moreNames..., nullptr};
    AddComponentsByNameList(gameObject, names);
}
// False, with the reason in `error` where there is one, while another
// component of the game object requires `component`.
bool CanRemoveComponent(Kemra::Component& component, EngineString* error);

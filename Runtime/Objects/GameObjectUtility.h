#pragma once

#include <cstdint>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"

class Object;
class Behaviour;
struct MessageIdentifier;
struct MessageData;
namespace Kemra
{
class GameObject;
class Component;
}

// Creating game objects with a given set of components, messages to every
// active game object, tag and main-camera lookups, component lookups by class
// and up the parent chain, and the texts that describe objects in messages.
// Thread safety: main thread only.

// The creation of a game object: constructed with label BaseObject, given a
// run-time ID, reset, named, awakened (mode 4), then activated when `activate`
// is 1, and only then given the listed components (a name that is neither a
// class nor a script is logged and skipped). `hideFlags` is set right after
// the ID when not 0. `componentNames` ends with null. Null only when the
// run-time IDs are used up (logged).
Kemra::GameObject* CreateGameObjectFromNameList(const char* name, int activate, int hideFlags,
    const char* const* componentNames);

// An active game object named `name` with the listed components, e.g.
// CreateGameObject("Sun", "Transform", "Light"); the list needs no terminator.
template<class... Names>
Kemra::GameObject* CreateGameObject(const char* name, const char* firstComponent, Names... moreComponents)
{
    const char* const names[] = {firstComponent, moreComponents..., nullptr};
    return CreateGameObjectFromNameList(name, 1, 0, names);
}

// As CreateGameObject with `hideFlags`; activated only when `activate` is 1.
template<class... Names>
Kemra::GameObject* CreateGameObjectWithHideFlags(const char* name, int activate, int hideFlags,
    const char* firstComponent, Names... moreComponents)
{
    const char* const names[] = {firstComponent, moreComponents..., nullptr};
    return CreateGameObjectFromNameList(name, activate, hideFlags, names);
}

// An active game object with a transform only; null names it "New Game Object".
Kemra::GameObject* CreateGameObjectWithTransform(const char* name);

// Sends `message` to every game object active in the hierarchy. The IDs are
// collected first and each is then looked up in the instance-ID map (nothing
// loads), so a handler that destroys or creates game objects is safe: the
// destroyed are skipped, the new ones not visited.
void SendMessageToAllGameObjects(const MessageIdentifier& message, MessageData& data);

typedef dynamic_array<Kemra::GameObject*> GameObjectPtrArray;
// Appends, in active-list order, the active game objects tagged `tag`.
// Untagged (0) game objects are never found.
void FindGameObjectsWithTag(int tag, GameObjectPtrArray& out);
// The first "MainCamera"-tagged active game object whose camera is enabled;
// null when none.
Kemra::GameObject* FindMainCameraObject();

// The first component of `classID`; for script components (114) the first
// whose script class is `script`'s class or derives from it (null without
// `script`).
Kemra::Component* QueryComponentImplementation(Kemra::GameObject& gameObject, int classID, Object* script);
// The first component of exactly `classID` on the game object, else on its
// ancestors' game objects, nearest first; null without a transform.
Kemra::Component* QueryComponentInParents(Kemra::GameObject& gameObject, int classID);

// "null" for null, else "<name> (<type>)": the script's namespace-qualified
// class name for script components, "KemraEngine.<class>" otherwise.
EngineString GetObjectDisplayText(Object* object);
// The names from the root down to the game object (of a component), joined by
// "/": "Body/Arm/Hand". Empty for other objects and without a transform.
EngineString GetSceneHierarchyPath(Object& object);
// "Scene hierarchy path \"<path>\"", or empty when the path is.
EngineString GetSceneHierarchyPathMessage(Object& object);

// Seconds a download still needs at the rate so far. `startTime` is in
// seconds since start-up; the elapsed time counts as at least 0.1 s. 0 once
// nothing remains (also when nothing was expected); +infinity while nothing
// has arrived of something expected.
double EstimateDownloadSecondsRemaining(uint64_t bytesReceived, uint64_t bytesExpected, double startTime);

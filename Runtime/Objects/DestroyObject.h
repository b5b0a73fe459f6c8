#pragma once

class Object;

namespace Kemra
{
class GameObject;
}

// Destroying objects at once or after a delay. A component is deactivated,
// told, removed from its game object and deleted; a game object is
// deactivated with its hierarchy, every object of it is told, and the objects
// go to the batch deleter; anything else is deleted outright.
//
// Every request that would corrupt the scene is refused with a logged error
// and leaves all objects untouched: destroying while destroy-immediate is
// forbidden (physics and animation callbacks), destroying twice, destroying
// while the hierarchy is being activated or deactivated, removing a component
// that others require, removing a rect transform.
//
// Thread safety: main thread only.

// Null does nothing. `skipDependencyCheck` lets engine code remove an
// auxiliary component that others still require.
void DestroyObjectImmediate(Object* object, bool skipDependencyCheck);
// Queues the destruction `delaySeconds` from now through the delayed-call
// manager (fixed-step or frame clock, whichever is due first; also run when
// the manager is cleared while the object lives). Null queues a call that
// never finds its object.
void DestroyObjectDelayed(Object* object, float delaySeconds);
// The hierarchy destruction under DestroyObjectImmediate. A game object of
// the hierarchy that is in the middle of its own activation or deactivation
// is left alive with its subtree and detached from the destroyed parent.
void DestroyGameObject(Kemra::GameObject& gameObject);

// Called for each game object of a destroyed hierarchy, parents first, just
// before its components are told. Null removes it.
typedef void (*GameObjectWillDestroyHook)(Kemra::GameObject& gameObject);
void SetGameObjectWillDestroyHook(GameObjectWillDestroyHook hook);

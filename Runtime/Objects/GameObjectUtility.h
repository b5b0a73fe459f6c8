#pragma once

#include <cstdint>

struct MessageIdentifier;
class Object;

// Destroys `object` at once. A game object takes its child game objects
// (deepest first) and its components with it; a component leaves its game
// object first. Null, an object already being destroyed, and any call while
// immediate destruction is forbidden do nothing (the last with a logged
// error). `allowDestroyingAssets` is accepted for the script-side call, which
// passes false; persistent objects are destroyed either way here.
// Thread safety: main thread only.
void DestroyObjectImmediate(Object* object, bool allowDestroyingAssets = false);

// Sends a built-in message to every game object active in the hierarchy.
// `argumentKind` and `argument` fill the message data (0 and 0 for none; the
// bool messages pass their value as the argument). Game objects destroyed by
// a receiver are skipped.
// Thread safety: main thread only.
void SendMessageToAllGameObjects(const MessageIdentifier& message, int argumentKind = 0, intptr_t argument = 0);

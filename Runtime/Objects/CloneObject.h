#pragma once

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Serialize/Transfer/RemapFunctors.h"

class Object;

// Run-time copies of engine objects. A game object, or any component of one,
// is copied with its whole hierarchy: every game object, component and child
// below that game object, with references between copied objects redirected
// to the copies. Any other object is copied alone. Each copy's state goes
// through its own serialization (written to memory, read back, references
// remapped); game objects and transforms are copied field by field instead,
// since the walk itself rebuilds their component lists and parent links.
//
// The copies are new run-time objects (label BaseObject), registered from the
// moment the walk creates them and awake only after AwakeClonedObjects. They
// keep their sources' own active flags; their hide flags are cleared. The root
// copy has no parent.
//
// Thread safety: main thread. The registry lock is held while the copies are
// created, and released before their state is copied; nothing loads under it.

// The copy of `source` (not null), named with "(Clone)" appended, awake.
Object* CloneObject(Object& source);
// As CloneObject, with the copy's transform placed at `position` and
// `rotation` (world space) before the copies awake.
Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation);
// The copy, named and placed, not yet awake; `table` keeps every pair.
Object* CloneObjectWithPositionRotation(Object& source, const Vector3f& position, const Quaternionf& rotation,
    CloneRemapTable& table);
// The copy of `source` (for a component, the copy of that component), with
// its state copied; the name is the source's, nothing is awake. `table`
// receives every (source, copy) pair, sorted by source.
Object* CloneObjectImpl(Object& source, CloneRemapTable& table);
// Clears the hide flags of every copy in `table` and awakens them together
// (mode 4, in the awake queue's order).
void AwakeClonedObjects(const CloneRemapTable& table);

#pragma once

#include "Runtime/Mono/Serialization/ScriptTransferCommands.h"

// The TypeTreeReader kind of script-field transfer: fills a script object
// from data whose layout a stored type tree describes, which may differ from
// the class's own tree. Every field is looked up by name (a name registered
// as its former one for the current type counts too) among the stored
// children of the current node, and only what is found is read:
// - scalars with conversions: the same stored type is read as it is, another
//   through the registered conversion, none keeps the field's value;
// - a string found under any type becomes a new string ("" when its stored
//   type cannot be converted);
// - engine value types and references whatever their stored type name,
//   members by name ("m_FileID", "m_PathID" with conversions); the wrapped
//   types are read into a default native value, stored only when found;
// - nested class fields are created (when a null class field) before the
//   lookup, then read under their class's name;
// - arrays and lists through a temporary native vector of the stored count,
//   scattered into the field's array (kept when the count is its length); a
//   stored node without "Array" empties the field.
// Fields absent from the stored tree keep their values; each lookup that is
// found is ended exactly once. Counts are checked against the bytes left
// before anything is made from them.

// The reader's table (key 5, 0).
const ScriptTransferKindCommands& GetTypeTreeReaderCommands();

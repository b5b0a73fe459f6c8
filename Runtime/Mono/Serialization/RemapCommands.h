#pragma once

#include "Runtime/Mono/Serialization/ScriptTransferCommands.h"

// The PPtrRemapTransfer kind of script-field transfer (references only): it
// hands the instance ID of every object reference in the serialized fields
// to the transfer's functor, with the meta flags of the fields on the way
// down pushed, in field order, depth first, element order, and a GUI style's
// eight backgrounds then its font. Every reference is stored again from its
// (with write-back: the functor's) ID, so a reference to a destroyed object
// becomes null in any pass. Arrays and lists are stored back only with
// write-back (a null array as an empty one, a null list as a new list);
// null nested class fields and elements and null styles receive constructed
// objects in every pass. A class whose fields reach no reference, style or
// serialization callback has an empty list.

// The remap kind's table (key 7, 1).
const ScriptTransferKindCommands& GetRemapCommands();

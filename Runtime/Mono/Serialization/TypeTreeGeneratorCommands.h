#pragma once

#include "Runtime/Mono/Serialization/ScriptTransferCommands.h"

// The TypeTreeGenerator kind of script-field transfer: one subtree per
// serialized field, appended under the node the caller opened, in the order
// of the class's list. It reads no value; the one thing it changes is a null
// class-typed nested field of an instance, which first receives a new
// constructed object (so its nodes describe a real instance). Without an
// instance (the elements of an array of nested classes) nested commands add
// their nodes and create nothing.
//
// Types: "UInt8" for bool and byte, "UInt16" for char, "int", "string" with
// its "Array" of "char", "PPtr<$Class>" for references (the declared class),
// the nested class's own name, "vector" (or the element class's name for an
// array of nested classes) around "Array", "size" and "data", the element of
// nested classes being "Generic Mono"; the engine value types as their own
// transfers give them. Values of one and two bytes are followed by alignment.

// The generator's table (key 6, 0).
const ScriptTransferKindCommands& GetTypeTreeGeneratorCommands();

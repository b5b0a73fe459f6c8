#pragma once

#include "Runtime/Mono/Serialization/ScriptTransferCommands.h"

// The StreamedWriter kind of script-field transfer: the one place where the
// binary layout of script fields inside serialized objects is fixed. Every
// multi-byte value goes as it lies in memory (little-endian); 1- and 2-byte
// single values, and arrays of them after their last element, are followed
// by alignment to 4; counts are SInt32; strings are a UInt32 byte length,
// the UTF-8 bytes and alignment; object references are 12-byte PPtrs.
//
// The writer changes the script object only to fill a null nested class
// field or a null element of an array of nested classes with a new object.

// The writer's table (key 3, 0).
const ScriptTransferKindCommands& GetStreamedWriterCommands();
// Its serialization-callback command: invokes the before-serialize method only.
ScriptTransferCommandFunction GetStreamedWriterSerializationCallback();

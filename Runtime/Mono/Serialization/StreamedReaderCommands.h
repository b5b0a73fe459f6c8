#pragma once

#include "Runtime/Mono/Serialization/ScriptTransferCommands.h"

// The StreamedReader kind of script-field transfer: it consumes exactly the
// bytes the StreamedWriter kind lays down (StreamedWriterCommands.h) and
// fills the script object with them.
//
// What a read keeps and what it creates: strings and references always get
// new values; an array keeps its identity when the stored count equals its
// length and is replaced by a new array of exactly the stored count
// otherwise; nested objects, lists and wrapped-value objects that exist are
// filled in place, null ones are created (constructor run) and stored first.
// Bool fields and elements store (byte != 0), as a C++ bool admits nothing else.
//
// Damaged data: every count is checked against the bytes left in the
// object's range before anything is made from it; a count that cannot fit
// (or a negative one) is the cached reader's range error, reported once,
// and reads as an empty array with zeros after it. A stored reference to an
// object whose class is not the field's is logged and read as null. Fields
// of a holder that could not be had are read into scratch storage and dropped.

// The reader's table (key 1, 0).
const ScriptTransferKindCommands& GetStreamedReaderCommands();
// The byte-swapping reader's table (key 2, 0): the same reading of data of
// the other byte order, every 16-, 32- and 64-bit value (counts, lengths,
// scalars, references, value-type members) reversed after reading, one-byte
// values, string bytes and packed colours as stored. Its lists are built per
// transfer and never cached.
const ScriptTransferKindCommands& GetStreamedSwapReaderCommands();
// Its serialization-callback command: invokes the after-deserialize method only.
ScriptTransferCommandFunction GetStreamedReaderSerializationCallback();

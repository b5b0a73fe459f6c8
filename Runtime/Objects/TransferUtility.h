#pragma once

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/RemapFunctors.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"

class Object;

// Writes `object` through its StreamedWriter transfer into `buffer`, which is
// emptied and freed first. Logs "Error while writing serialized data." when
// the sink refuses the data or the size it ends at disagrees with the buffer.
void WriteObjectToVector(Object& object, dynamic_array<uint8_t>& buffer, TransferInstructionFlags flags);

// Reads `object` through its StreamedReader transfer from the whole of
// `buffer`, containers labelled with the object's label. Logs "Error while
// reading serialized data." when the reader ends beyond the buffer; reading
// fewer bytes than stored is not reported.
void ReadObjectFromVector(Object& object, const dynamic_array<uint8_t>& buffer, TransferInstructionFlags flags);

// Copies the serialized state of `source` into `destination` through memory
// (persistent pointers as instance IDs), then awakens the destination with
// mode 4. Objects of different classes, or script objects whose generated
// type trees differ, log "Source and Destination Types do not match" and are left alone.
void CopySerialized(Object& source, Object& destination);

// The data copy of object cloning: every clone in `table` (sorted) gets its
// source's serialized state, game objects and transforms excepted, and then
// every reference to a cloned source is made to name its clone.
void CopyClonedObjectsData(const CloneRemapTable& table);

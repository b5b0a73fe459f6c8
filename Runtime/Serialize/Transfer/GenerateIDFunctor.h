#pragma once

#include <cstdint>

#include "Runtime/Serialize/Transfer/TransferFlags.h"

// Called by PPtrRemapTransfer for every persistent pointer of an object.
class GenerateIDFunctor
{
public:
    // The instance ID the pointer should hold from now on (the remap
    // transfer stores it only when its write-back is on). `metaFlags` are the
    // flags in force at the field (those of enclosing fields included).
    virtual int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) = 0;
    virtual ~GenerateIDFunctor() {}
};

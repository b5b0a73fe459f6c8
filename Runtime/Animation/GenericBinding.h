#pragma once

#include <cstdint>

#include "Runtime/Objects/PPtr.h"

// One animated value of the muscle clip: a transform part (attribute 1
// position, 2 rotation, 3 scale) or a property hash, on the component of
// classID below the transform of path hash `path`. In a header of its own so
// that modules with properties of their own to animate (their
// IAnimationBinding) fill bindings without the clip's headers.
struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    PPtr<Object> script;
    uint16_t classID = 0;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;

    static const char* GetTypeString() { return "GenericBinding"; }
    static constexpr bool kMightContainPPtr = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(path, "path");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(script, "script");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(customType, "customType");
        transfer.Transfer(isPPtrCurve, "isPPtrCurve");
    }
};
static_assert(sizeof(GenericBinding) == 16, "bindings are 16 bytes with no padding");

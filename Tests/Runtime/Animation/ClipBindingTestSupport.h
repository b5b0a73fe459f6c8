/*
 * Makes generic bindings and small runtime clips from a few numbers, and wraps them as the sources
 * a binding set is built from. Fields the helpers do not set keep GenericBinding's defaults.
 */
#pragma once

#include <cstring>
#include <vector>

#include "Runtime/Animation/ClipBindingSet.h"
#include "Runtime/Core/CRC32.h"
#include "Tests/Runtime/Animator/kinetra/TestClip.h"

// Bindings and runtime clips for the binding set, value binding and writer
// tests: each clip is `sampled` dense curves followed by constant curves.
namespace clipbinding
{
inline uint32_t Crc(const char* text)
{
    return CRC32::Finalize(CRC32::Update(CRC32::Init(), text, std::strlen(text)));
}

// The attribute is the transform kind: 1 position, 2 quaternion, 3 scale, 4 Euler rotation, whose
// customType is its rotation order plus 10.
inline GenericBinding TransformBinding(uint32_t path, uint32_t attribute, uint8_t customType = 0)
{
    GenericBinding b;
    b.path = path;
    b.attribute = attribute;
    b.classID = 4;
    b.customType = customType;
    return b;
}

inline GenericBinding FloatBinding(uint32_t path, uint32_t attribute, uint16_t classID, uint8_t customType = 0)
{
    GenericBinding b;
    b.path = path;
    b.attribute = attribute;
    b.classID = classID;
    b.customType = customType;
    return b;
}

inline GenericBinding ReferenceBinding(uint32_t path, uint32_t attribute)
{
    GenericBinding b = FloatBinding(path, attribute, 114);
    b.isPPtrCurve = 1;
    return b;
}

// A clip of `sampled` dense curves followed by the constant curves.
struct SourceClip
{
    SourceClip(uint32_t sampled, const std::vector<float>& constants, const std::vector<GenericBinding>& list,
        size_t blockSize = 1 << 16)
        : data(blockSize), bindings(list)
    {
        // One zero sample for each dense curve; the constants then take the curve numbers from
        // `sampled` on.
        data.SetDense(1, sampled, 1.0f, 0.0f, std::vector<float>(sampled, 0.0f));
        data.SetConstants(constants);
    }
    // The source points into this object, so the SourceClip must outlive it and its bindings must
    // not be resized meanwhile.
    ClipBindingSource Source(const char* name = "clip")
    {
        ClipBindingSource source;
        source.runtimeClip = &data.Constant();
        source.bindings = bindings.data();
        source.bindingCount = (uint32_t)bindings.size();
        source.name = name;
        return source;
    }

    kinetra::fixture::TestClip data;
    std::vector<GenericBinding> bindings;
};

}

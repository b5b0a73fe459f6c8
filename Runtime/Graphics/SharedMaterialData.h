#pragma once

#include <cstdint>

#include "Runtime/Core/ThreadSharedObject.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class Shader;

// What render code on any thread reads of a material: its property sheet,
// keywords and hashes, shared by reference so that a queue entry stays valid
// while the material changes or goes away. Made with KEMRA_NEW under
// kMemMaterial and released with that label.
class SharedMaterialData : public ThreadSharedObject
{
public:
    enum Flags : uint8_t
    {
        // A property changed since the last pass set-up.
        kSheetChanged = 1 << 0,
        // The sheet holds the shader's properties.
        kPropertiesBuilt = 1 << 1,
        // The hash and state variant must be recomputed.
        kHashesStale = 1 << 2,
    };

    SharedMaterialData() : properties(kMemMaterial) {}
    // A private copy for a writer: count 1, everything else as the source.
    SharedMaterialData(const SharedMaterialData& other)
        : ThreadSharedObject(), shader(other.shader), properties(kMemMaterial, other.properties),
          keywords(other.keywords), hash(other.hash), stateVariant(other.stateVariant), flags(uint8_t(other.flags & 7))
    {
    }
    SharedMaterialData& operator=(const SharedMaterialData&) = delete;

    void Release() { ThreadSharedObject::Release(kMemMaterial); }

    Shader* shader = nullptr;
    ShaderPropertySheet properties;
    ShaderKeywordSet keywords{};
    uint32_t hash = 0;
    int32_t stateVariant = 0;
    uint8_t flags = 0;
};

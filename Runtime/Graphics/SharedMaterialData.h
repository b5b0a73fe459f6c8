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
        kSheetChanged = 1 << 0,
        kPropertiesBuilt = 1 << 1,
    };

    SharedMaterialData() : properties(kMemMaterial) {}

    void Release() { ThreadSharedObject::Release(kMemMaterial); }

    Shader* shader = nullptr;
    ShaderPropertySheet properties;
    ShaderKeywordSet keywords{};
    uint32_t hash = 0;
    int32_t stateVariant = 0;
    uint8_t flags = 0;
};

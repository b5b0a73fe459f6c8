#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"

// A list of shader variants to prepare before the first frame that needs
// them. The graphics settings warm up each preloaded collection once at
// graphics start-up: every listed variant draws one invisible triangle, so the
// device builds its program then rather than in the middle of play.
// Thread safety: main thread only.
class ShaderVariantCollection
{
public:
    // One variant: the keywords it is compiled for and the kind of pass.
    struct ShaderVariant
    {
        ShaderKeywordSet keywords;
        int32_t passType;
    };
    typedef dynamic_array<ShaderVariant> VariantList;

    struct ShaderLess
    {
        bool operator()(const PPtr<Shader>& a, const PPtr<Shader>& b) const
        {
            return a.GetInstanceID() < b.GetInstanceID();
        }
    };
    typedef std::map<PPtr<Shader>, VariantList, ShaderLess,
        stl_allocator<std::pair<const PPtr<Shader>, VariantList>, kMemShader>>
        ShaderMap;

    // Pass types run from 0 to this; a variant naming a later one is skipped.
    static constexpr int32_t kLastPassType = 11;

    ShaderVariantCollection() = default;
    ShaderVariantCollection(const ShaderVariantCollection&) = delete;
    ShaderVariantCollection& operator=(const ShaderVariantCollection&) = delete;

    // Appends a variant to the shader's list (the list is made on first use).
    void AddVariant(PPtr<Shader> shader, const ShaderKeywordSet& keywords, int32_t passType);
    const ShaderMap& GetShaders() const { return m_Shaders; }

    // Draws each variant once on the active device; only the first call does
    // anything. Begins a device frame when none is open (and then ends it);
    // the device's matrices and the global keyword set are as before
    // afterwards. The null device draws nothing.
    void WarmUp();
    bool IsWarmedUp() const { return m_IsWarmedUp; }

private:
    bool m_IsWarmedUp = false;
    ShaderMap m_Shaders;
};

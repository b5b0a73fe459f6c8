/*
 * Moves material values between the saved maps, which are keyed by interned name, and the runtime
 * sheet, which is walked by section. Declared values flow in through AddMissingFromSheet and saved
 * ones flow out through AssignToSheet, so running them in that order lets saved values win over
 * declared defaults. The calls that fill the maps only close gaps and never overwrite an entry.
 */
#include "Runtime/Graphics/KemraPropertySheet.h"

#include "Runtime/Shaders/ShaderPropertySheet.h"

bool KemraPropertySheet::AddMissingFromSheet(const ShaderPropertySheet& declared)
{
    const dynamic_array<int32_t>& names = declared.GetNames();
    bool added = false;
    // The start of the next kind is the end of this one: with starts 0 and 3 the loop visits 0, 1
    // and 2, and equal starts mean there are no floats. emplace leaves an existing entry alone,
    // and its second is true only for a new one.
    for (int i = declared.GetSectionStart(ShaderPropertySheet::kFloat); i < declared.GetSectionStart(ShaderPropertySheet::kFloat + 1); ++i)
        added |= m_Floats.emplace(FastPropertyName(names[size_t(i)]), declared.GetFloatAt(i)).second;
    for (int i = declared.GetSectionStart(ShaderPropertySheet::kVector); i < declared.GetSectionStart(ShaderPropertySheet::kVector + 1); ++i)
    {
        // A texture's scale-offset, texel-size and HDR vectors come with the texture.
        if (declared.GetFlags()[size_t(i)] & ShaderPropertySheet::kDerived)
            continue;
        const Vector4f v = declared.GetVectorAt(i);
        added |= m_Colors.emplace(FastPropertyName(names[size_t(i)]), ColorRGBAf(v.x, v.y, v.z, v.w)).second;
    }
    for (int i = declared.GetSectionStart(ShaderPropertySheet::kTexture); i < declared.GetSectionStart(ShaderPropertySheet::kTexture + 1); ++i)
    {
        const FastPropertyName name(names[size_t(i)]);
        if (m_TexEnvs.count(name) != 0)
            continue;
        const TextureEnvironment& record = declared.GetValueAt<TextureEnvironment>(declared.GetOffsets()[size_t(i)]);
        const Vector4f st = declared.GetTextureScaleOffset(record.scaleOffsetValue);
        // The declared default texture is the shader's business: it is never saved.
        KemraTexEnv entry;
        // The vector packs scale in x, y and offset in z, w: (2, 2, 0.5, 0) gives scale (2, 2) and
        // offset (0.5, 0).
        entry.m_Scale = Vector2f(st.x, st.y);
        entry.m_Offset = Vector2f(st.z, st.w);
        m_TexEnvs.emplace(name, entry);
        added = true;
    }
    return added;
}

void KemraPropertySheet::AssignToSheet(ShaderPropertySheet& runtime) const
{
    // A name may have been saved for another shader or as another kind, hence the lookup by kind
    // before each write.
    for (const auto& [name, value] : m_Floats)
        if (runtime.FindPropertyIndex(name.index, ShaderPropertySheet::kFloat) >= 0)
            runtime.SetFloat(name.index, value);
    for (const auto& [name, colour] : m_Colors)
        if (runtime.FindPropertyIndex(name.index, ShaderPropertySheet::kVector) >= 0)
            runtime.SetVector(name.index, Vector4f(colour.r, colour.g, colour.b, colour.a));
    for (const auto& [name, entry] : m_TexEnvs)
    {
        if (runtime.FindPropertyIndex(name.index, ShaderPropertySheet::kTexture) < 0)
            continue;
        const Texture* texture = entry.m_Texture;
        runtime.SetTextureWithScaleOffset(name.index, texture, entry.m_Scale.x, entry.m_Scale.y, entry.m_Offset.x,
            entry.m_Offset.y);
    }
}

void KemraPropertySheet::MergeMissing(const KemraPropertySheet& source)
{
    // Range insert skips keys already present, so a texture saved in both sheets keeps this
    // sheet's scale and offset as well.
    m_Floats.insert(source.m_Floats.begin(), source.m_Floats.end());
    m_Colors.insert(source.m_Colors.begin(), source.m_Colors.end());
    m_TexEnvs.insert(source.m_TexEnvs.begin(), source.m_TexEnvs.end());
}

void KemraPropertySheet::GetSortedTexEnvs(std::vector<std::pair<FastPropertyName, KemraTexEnv>>& out) const
{
    SortedByName(m_TexEnvs, out);
}

void KemraPropertySheet::GetSortedFloats(std::vector<std::pair<FastPropertyName, float>>& out) const
{
    SortedByName(m_Floats, out);
}

void KemraPropertySheet::GetSortedColors(std::vector<std::pair<FastPropertyName, ColorRGBAf>>& out) const
{
    SortedByName(m_Colors, out);
}

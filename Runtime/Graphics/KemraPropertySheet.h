#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"
#include "Runtime/Shaders/FastPropertyName.h"

class ShaderPropertySheet;

// A saved texture property: the texture and its scale and offset.
struct KemraTexEnv
{
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    PPtr<Texture> m_Texture;

    static const char* GetTypeString() { return "KemraTexEnv"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Texture, "m_Texture");
        transfer.Transfer(m_Scale, "m_Scale", kTransferAsColorOrBoundsMask);
        transfer.Transfer(m_Offset, "m_Offset", kTransferAsColorOrBoundsMask);
    }
};

// The stored values of a material's properties, keyed by interned name: what
// files carry and what the material builds its runtime sheet from. Matrices
// and plain vectors are never saved.
// Thread safety: main thread, owned by its material.
class KemraPropertySheet
{
public:
    typedef std::map<FastPropertyName, KemraTexEnv> TexEnvMap;
    typedef std::map<FastPropertyName, float> FloatMap;
    typedef std::map<FastPropertyName, ColorRGBAf> ColorMap;

    // Adds an entry for every property `declared` has and this sheet lacks,
    // leaving existing entries alone; answers whether anything was added.
    bool AddMissingFromSheet(const ShaderPropertySheet& declared);
    // Writes the saved values into `runtime` for the properties it already
    // has as the same kind; the rest stay saved but unused.
    void AssignToSheet(ShaderPropertySheet& runtime) const;
    // Copies every entry of `source` whose name this sheet lacks.
    void MergeMissing(const KemraPropertySheet& source);
    // The entries of each map in the order files list them: by name text.
    void GetSortedTexEnvs(std::vector<std::pair<FastPropertyName, KemraTexEnv>>& out) const;
    void GetSortedFloats(std::vector<std::pair<FastPropertyName, float>>& out) const;
    void GetSortedColors(std::vector<std::pair<FastPropertyName, ColorRGBAf>>& out) const;
    void Clear()
    {
        m_TexEnvs.clear();
        m_Floats.clear();
        m_Colors.clear();
    }

    static const char* GetTypeString() { return "KemraPropertySheet"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;
};

// Files list properties by name, bytewise, whatever numbers the names got
// in this run.
struct PropertyNameOrder
{
    bool operator()(const FastPropertyName& a, const FastPropertyName& b) const
    {
        return std::strcmp(a.GetName(), b.GetName()) < 0;
    }
};

// A map's entries copied out in name order.
template<class Value>
void SortedByName(const std::map<FastPropertyName, Value>& map, std::vector<std::pair<FastPropertyName, Value>>& out)
{
    out.clear();
    out.reserve(map.size());
    for (const auto& entry : map)
        out.push_back(entry);
    std::sort(out.begin(), out.end(),
        [](const std::pair<FastPropertyName, Value>& a, const std::pair<FastPropertyName, Value>& b)
        { return PropertyNameOrder()(a.first, b.first); });
}

// Reading goes straight into the map keyed by ID: a name already read keeps
// its first entry. Writing goes through a copy ordered by name.
template<class Value, class TransferFunction>
void TransferPropertyMap(std::map<FastPropertyName, Value>& map, const char* name, TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsReading || TransferFunction::kIsRemapPPtrTransfer)
    {
        transfer.Transfer(map, name);
    }
    else
    {
        std::map<FastPropertyName, Value, PropertyNameOrder> ordered(map.begin(), map.end());
        transfer.Transfer(ordered, name);
    }
}

template<class TransferFunction>
void KemraPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferPropertyMap(m_TexEnvs, "m_TexEnvs", transfer);
    TransferPropertyMap(m_Floats, "m_Floats", transfer);
    TransferPropertyMap(m_Colors, "m_Colors", transfer);
}

#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

// The objects that must be in memory before a scene (or the global managers)
// can be used, and the asset-bundle files they depend on. A scene's
// shared-assets file keeps one at path ID 1; the scene load reads its list
// before anything else.
// Thread safety: as any asset; read on the loading thread before it is
// integrated, then main thread only.
class PreloadData : public NamedObject
{
public:
    static constexpr int kClassID = 150;
    static constexpr bool kIsAbstract = false;
    typedef NamedObject Super;
    static const char* GetClassStringStatic() { return "PreloadData"; }

    explicit PreloadData(MemoryLabel label);
    ~PreloadData() override {}
    int GetClassID() const override { return kClassID; }
    int GetClassFlag() const override { return 1; }

    // Replaces `out` with the instance IDs of m_Assets, in stored order,
    // duplicates and nulls (0) included.
    void GetAssets(dynamic_array<int32_t>& out) const;

    // Stored form: m_Name, "m_Assets" (vector of PPtr<Object>), then
    // "m_Dependencies" (vector of string). Only the assets hold references.
    DECLARE_OBJECT_SERIALIZE()

    dynamic_array<PPtr<Object>> m_Assets;
    std::vector<EngineString> m_Dependencies;
};

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
    if constexpr (!TransferFunction::kIsRemapPPtrTransfer)
        transfer.Transfer(m_Dependencies, "m_Dependencies");
}

#pragma once

#include <vector>

#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Substance/SubstanceTypes.h"

// A procedural package asset: the assembly text its materials are linked
// from. Its only stored field is "m_PackageData", the assembly bytes; after
// load they live in a shared package data record that materials and their
// snapshots keep a reference to.
//
// Thread safety: loaded on the loading thread; the package data is then read
// by the generation thread through its own references.
class SubstanceArchive : public NamedObject
{
public:
    static constexpr int kClassID = 184;
    static constexpr bool kIsAbstract = false;
    typedef NamedObject Super;
    static const char* GetClassStringStatic() { return "SubstanceArchive"; }

    explicit SubstanceArchive(MemoryLabel label);
    ~SubstanceArchive() override;
    int GetClassID() const override { return kClassID; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    DECLARE_OBJECT_SERIALIZE()

    // Replaces the assembly (the builder's importer).
    void SetAssembly(const char* bytes, size_t size);
    const std::vector<char>& GetAssembly() const { return m_Assembly; }
    // The record made after load; null before. Borrowed: callers that keep
    // it retain it.
    SubstancePackageData* GetPackageData() const { return m_PackageData; }

private:
    void RebuildPackageData();

    std::vector<char> m_Assembly;
    SubstancePackageData* m_PackageData = nullptr;
};

/*
 * Holds a substance package's bytes and publishes them as a reference-counted record, which is
 * replaced rather than edited whenever the bytes are loaded or assigned, so AwakeFromLoad must
 * follow a reading Transfer before the record matches.
 */
#include "Runtime/Substance/SubstanceArchive.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

SubstanceArchive::SubstanceArchive(MemoryLabel label) : NamedObject(label)
{
}

SubstanceArchive::~SubstanceArchive()
{
    if (m_PackageData != nullptr)
        m_PackageData->Release(kMemSubstance);
}

void SubstanceArchive::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    RebuildPackageData();
}

void SubstanceArchive::SetAssembly(const char* bytes, size_t size)
{
    m_Assembly.assign(bytes, bytes + size);
    RebuildPackageData();
}

// Materials that linked the old record keep it; new links see the new bytes.
void SubstanceArchive::RebuildPackageData()
{
    if (m_PackageData != nullptr)
        m_PackageData->Release(kMemSubstance);
    m_PackageData = KEMRA_NEW(SubstancePackageData, kMemSubstance)();
    m_PackageData->assembly = m_Assembly;
}

template<class TransferFunction>
void SubstanceArchive::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    uint32_t size = static_cast<uint32_t>(m_Assembly.size());
    transfer.TransferTypeless(&size, "m_PackageData");
    // When reading, `size` now holds the stored length, so the vector must be resized before its
    // data pointer is taken below; when writing, it already has that length.
    if constexpr (TransferFunction::kIsReading)
        m_Assembly.resize(size);
    transfer.TransferTypelessData(size, size > 0 ? m_Assembly.data() : nullptr);
}

IMPLEMENT_OBJECT_SERIALIZE(SubstanceArchive)

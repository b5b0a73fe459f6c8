/*
 * Answers questions about input types, converts floats to integers and manages the shared
 * references of a procedural material's record. Linked data, package data and shared blobs are
 * reference counted: the setters, assignment and destructor of ProceduralMaterialData keep one
 * reference for each such pointer it stores. Copy construction goes through the assignment
 * operator, which retains before it releases.
 */
#include "Runtime/Substance/SubstanceTypes.h"

#include <cmath>
#include <limits>

int SubstanceInputComponentCount(int internalType)
{
    // Negative types are caught before the unsigned cast, which would turn -1 into 4294967295.
    return internalType < 0 ? 0 : substanceGetInputComponents(uint32_t(internalType));
}

bool SubstanceInputIsInteger(int internalType)
{
    return internalType >= 0 && substanceInputIsInteger(uint32_t(internalType));
}

namespace
{
int32_t SaturatingTruncate(double value)
{
    if (std::isnan(value))
        return 0;
    const double truncated = std::trunc(value);
    // Both limits are tested before the cast because converting an out-of-range double to int32_t
    // is undefined; 3e9 yields 2147483647.
    if (truncated >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (truncated <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(truncated);
}
} // namespace

int32_t RoundSubstanceInteger(float value)
{
    // Adding in double avoids float rounding: 0.49999997 gives 0, where a float sum would round up
    // to 1.0. An input of 2.5 gives 3.
    return SaturatingTruncate(static_cast<double>(value) + 0.5);
}

int32_t TruncateSubstanceInteger(float value)
{
    return SaturatingTruncate(static_cast<double>(value));
}

SubstanceLinkedData::~SubstanceLinkedData()
{
    if (engine != nullptr)
        substanceHandleRelease(engine);
}

ProceduralMaterialData::~ProceduralMaterialData()
{
    SetLinkedData(nullptr);
    SetPackageData(nullptr);
    for (auto& entry : m_SharedBlobs)
        entry.second->Release(kMemSubstance);
}

void ProceduralMaterialData::SetLinkedData(SubstanceLinkedData* linked)
{
    // Retaining first keeps the object alive when the same pointer is set again and this record
    // holds its last reference.
    if (linked != nullptr)
        linked->AddRef();
    if (m_LinkedData != nullptr)
        m_LinkedData->Release(kMemSubstance);
    m_LinkedData = linked;
}

void ProceduralMaterialData::SetPackageData(SubstancePackageData* package)
{
    if (package != nullptr)
        package->AddRef();
    if (m_PackageData != nullptr)
        m_PackageData->Release(kMemSubstance);
    m_PackageData = package;
}

void ProceduralMaterialData::MarkAllInputsDirty()
{
    for (SubstanceInput& input : m_Inputs)
        input.flags |= kSubstanceInputDirty;
}

ProceduralMaterialData& ProceduralMaterialData::operator=(const ProceduralMaterialData& other)
{
    if (this == &other)
        return *this;
    SetLinkedData(other.m_LinkedData);
    SetPackageData(other.m_PackageData);
    // Both maps may hold the same blobs, so the new references are taken before the old ones are
    // dropped.
    for (auto& entry : other.m_SharedBlobs)
        entry.second->AddRef();
    for (auto& entry : m_SharedBlobs)
        entry.second->Release(kMemSubstance);
    m_SharedBlobs = other.m_SharedBlobs;
    m_OwnerID = other.m_OwnerID;
    m_Flags = other.m_Flags;
    m_Inputs = other.m_Inputs;
    m_InputImages.resize(other.m_InputImages.size());
    for (size_t i = 0; i < other.m_InputImages.size(); ++i)
    {
        m_InputImages[i].texture = other.m_InputImages[i].texture;
        m_InputImages[i].desc = other.m_InputImages[i].desc;
        // Pixels are never shared: the copy asks for its own.
        m_InputImages[i].desc.buffer = nullptr;
        m_InputImages[i].pixels.clear();
    }
    m_Outputs = other.m_Outputs;
    m_PrototypeName = other.m_PrototypeName;
    m_LoadingBehavior = other.m_LoadingBehavior;
    m_Hash = other.m_Hash;
    return *this;
}

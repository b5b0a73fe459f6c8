#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/Substance/substance.h"
#include "Runtime/Core/Hash128.h"
#include "Runtime/Core/ThreadSharedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

class Texture2D;

// The records a procedural material keeps of its graph: inputs and their
// values, output descriptions, and the generation state the generation
// thread copies into snapshots.

// Material flag bits.
enum ProceduralMaterialFlags : uint32_t
{
    kProceduralLoadingFromFlag = 0x1,
    kProceduralAnimated = 0x4,
    kProceduralCloneTextures = 0x8,
    kProceduralConstSizeAndSeed = 0x20,
    kProceduralGenerateExplicitly = 0x40,
    kProceduralStoreBinary = 0x80,
    kProceduralReloaded = 0x200,
    kProceduralBroken = 0x800,
    kProceduralReadable = 0x1000,
    kProceduralLinkedThisBatch = 0x8000,
    kProceduralCached = 0x10000,
    kProceduralInputsChanged = 0x20000,
    kProceduralFrozen = 0x40000,
    kProceduralFirstGeneration = 0x80000,
};

// Input flag bits.
enum SubstanceInputFlags : uint32_t
{
    kSubstanceInputNoHint = 0x1,
    kSubstanceInputChanged = 0x2,
    kSubstanceInputClearedOnRead = 0x4,
    kSubstanceInputDirty = 0x8,
    kSubstanceInputClamp = 0x10,
};

enum ProceduralLoadingBehavior
{
    kProceduralDoNothing = 0,
    kProceduralGenerate = 1,
    kProceduralBakeAndKeep = 2,
    kProceduralBaked = 3,
    kProceduralCacheOnLoad = 4,
    kProceduralCacheOnRequest = 5,
};

struct SubstanceValue
{
    DECLARE_SERIALIZE(SubstanceValue)
    float scalar[4] = {0, 0, 0, 0};
    PPtr<Texture2D> texture;
};

struct SubstanceEnumItem
{
    DECLARE_SERIALIZE(SubstanceEnumItem)
    int32_t value = 0;
    std::string text;
};

struct SubstanceInput
{
    DECLARE_SERIALIZE(SubstanceInput)
    std::string name;
    std::string label;
    std::string group;
    std::string visibleIf;
    int32_t type = 0;
    SubstanceValue value;
    int32_t internalType = 0;
    uint32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    uint32_t linkedIdentifier = 0; // run time only
    std::vector<std::string> componentLabels;
    float minimum = -3.4028235e38f;
    float maximum = 3.4028235e38f;
    float step = 0.0f;
    std::vector<SubstanceEnumItem> enumValues;
    uint32_t flags = kSubstanceInputDirty;
    std::set<uint32_t> alteredTexturesUID;
};

// Components of an input's kit type; 0 for images and unknown types.
int SubstanceInputComponentCount(int internalType);
bool SubstanceInputIsInteger(int internalType);

struct ProceduralOutputDesc
{
    int32_t texture = 0; // instance ID of the output's ProceduralTexture
    int32_t Type = 0;
    uint32_t stateFlags = 0;
    int32_t AlphaSource = 0;
    uint32_t shuffleSourceUID = 0;
    int32_t textureFormat = 0;
    int32_t Format = 0;
    bool AlphaSourceIsGrayscale = true;
    bool m_AlphaSourceIsInverted = false;
    int32_t m_Mipmaps = 0;
    uint64_t m_SubstanceTextureUID = 0; // low: linked identifier, high: base identifier
    uint64_t m_AlphaSourceUID = 0;
    int32_t uploadState = 0;
    bool hasDeviceData = false;
    int32_t usageFormat = 0;

    uint32_t LinkedID() const { return uint32_t(m_SubstanceTextureUID); }
    uint32_t BaseID() const { return uint32_t(m_SubstanceTextureUID >> 32); }
    void SetLinkedID(uint32_t id) { m_SubstanceTextureUID = (m_SubstanceTextureUID & ~0xFFFFFFFFull) | id; }
};

// Output state bits.
enum ProceduralOutputStateFlags : uint32_t
{
    kProceduralOutputOnDevice = 0x2,
    kProceduralOutputRebind = 0x4,
};

// A package's assembly and what links of it keep; shared by its archive, its
// materials and their snapshots. Linking touches the pushed state on the
// generation thread only.
class SubstancePackageData : public ThreadSharedObject
{
public:
    std::vector<char> assembly;
    std::map<std::string, std::vector<char>> storedBinaries;
    bool pushed = false;
    std::set<std::string> pushedNames;
};

// A linked binary and the kit engine handle made on it.
class SubstanceLinkedData : public ThreadSharedObject
{
public:
    ~SubstanceLinkedData() override;
    std::vector<char> binary;
    SubstanceEngineHandle* engine = nullptr;
    int32_t activeBudgetIndex = 0;
    int32_t idleBudgetIndex = 4;
};

// Input images: the texture of an image input, the description handed to the
// kit and the pixels it points at.
struct ProceduralInputImage
{
    int32_t texture = 0;
    SubstanceTextureDesc desc = {};
    std::vector<uint8_t> pixels;
};

// Everything linking and generation read and write; copied whole into snapshots.
struct ProceduralMaterialData
{
    ProceduralMaterialData() = default;
    ProceduralMaterialData(const ProceduralMaterialData& other) { *this = other; }
    ~ProceduralMaterialData();
    // Retains the source's shared references and releases this record's; the
    // animation rate and time are not copied, input images keep only their
    // textures and descriptions.
    ProceduralMaterialData& operator=(const ProceduralMaterialData& other);

    void SetLinkedData(SubstanceLinkedData* linked);
    void SetPackageData(SubstancePackageData* package);
    void MarkAllInputsDirty();

    int32_t m_OwnerID = 0;
    SubstanceLinkedData* m_LinkedData = nullptr;
    SubstancePackageData* m_PackageData = nullptr;
    std::string m_PrototypeName;
    uint32_t m_Flags = 0;
    std::vector<SubstanceInput> m_Inputs;
    std::vector<ProceduralInputImage> m_InputImages;
    std::vector<ProceduralOutputDesc> m_Outputs;
    std::map<int32_t, ThreadSharedObject*> m_SharedBlobs;
    Hash128 m_Hash;
    int32_t m_LoadingBehavior = kProceduralGenerate;
    int32_t m_AnimationUpdateRate = 42;
    float m_LastAnimationTime = 0.0f;
};

// Integer inputs from script floats: NaN counts as 0, values saturate at the
// int32 limits, then add 0.5 and truncate toward zero.
int32_t RoundSubstanceInteger(float value);
// The same saturation, truncating toward zero without rounding.
int32_t TruncateSubstanceInteger(float value);

template<class TransferFunction>
void SubstanceValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scalar[0], "scalar[0]");
    transfer.Transfer(scalar[1], "scalar[1]");
    transfer.Transfer(scalar[2], "scalar[2]");
    transfer.Transfer(scalar[3], "scalar[3]");
    transfer.Transfer(texture, "texture");
}

template<class TransferFunction>
void SubstanceEnumItem::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "value");
    transfer.Transfer(text, "text");
    transfer.Align();
}

template<class TransferFunction>
void SubstanceInput::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(label, "label");
    transfer.Transfer(group, "group");
    transfer.Transfer(visibleIf, "visibleIf");
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(value, "value");
    transfer.Transfer(internalType, "internalType");
    transfer.Transfer(internalIndex, "internalIndex");
    transfer.Transfer(internalIdentifier, "internalIdentifier");
    transfer.Transfer(componentLabels, "componentLabels");
    transfer.Transfer(minimum, "minimum");
    transfer.Transfer(maximum, "maximum");
    transfer.Transfer(step, "step");
    transfer.Transfer(flags, "flags");
    transfer.Transfer(alteredTexturesUID, "alteredTexturesUID");
    transfer.Transfer(enumValues, "enumValues");
    if constexpr (TransferFunction::kIsReading)
        flags = (flags & ~(kSubstanceInputClearedOnRead | kSubstanceInputDirty)) | kSubstanceInputDirty;
}

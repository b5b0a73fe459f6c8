#pragma once

#include <vector>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Substance/SubstanceTypes.h"

class ProceduralTexture;
class SubstanceArchive;

// A material whose textures are generated from a procedural package graph.
// It keeps the generation state and validates input values; the procedural
// material system links and generates on its own thread from snapshots of
// that state and hands them back (ApplySnapshot).
//
// Thread safety: main thread only.
class ProceduralMaterial : public Material
{
public:
    static constexpr int kClassID = 185;
    static constexpr bool kIsAbstract = false;
    typedef Material Super;
    static const char* GetClassStringStatic() { return "ProceduralMaterial"; }

    explicit ProceduralMaterial(MemoryLabel label);
    ~ProceduralMaterial() override;
    int GetClassID() const override { return kClassID; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override {}
    void MainThreadCleanup() override;
    DECLARE_OBJECT_SERIALIZE()

    // A copy sharing this material's textures until its first generation;
    // null, with the frozen message, when frozen.
    ProceduralMaterial* Clone();
    // True (after reporting) when frozen.
    bool CheckIfFrozen(const char* memberName) const;
    bool IsFrozen() const { return (m_Data.m_Flags & kProceduralFrozen) != 0; }
    // The refusal of `memberName` ("Clone", "QueueSubstance") on a frozen
    // material; script members raise it as an InvalidOperationException.
    EngineString GetFrozenMessage(const char* memberName) const;
    // The package data of the material's package again (none when it does
    // not resolve).
    void TakePackageData();
    void SetupOutputs();
    void ResolveAlphaSources();
    void RebuildTextures();
    void CloneTextures();
    void Unlink();
    SubstanceEngineHandle* GetEngineHandle() const;
    void SetInputByName(const char* name, const float values[4]);
    void UpdateAnimation(float time);
    void ApplySnapshot(const ProceduralMaterialData& snapshot);
    // Every live procedural material regenerates (or re-uploads its baked
    // pixels) after the ordinary textures were reloaded.
    static void ReloadAll(bool unload, bool reload);

    SubstanceInput* FindInput(const char* name);
    bool IsReadable() const { return (m_Data.m_Flags & kProceduralReadable) != 0; }
    bool IsBroken() const { return (m_Data.m_Flags & kProceduralBroken) != 0; }
    ProceduralMaterialData& GetData() { return m_Data; }
    const ProceduralMaterialData& GetData() const { return m_Data; }
    std::vector<PPtr<ProceduralTexture>>& GetTextures() { return m_Textures; }
    void SetSubstancePackage(SubstanceArchive* package);
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    void SetSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
    }
    bool GetGenerateMipmaps() const { return m_GenerateMipmaps; }
    void SetGenerateMipmaps(bool generate) { m_GenerateMipmaps = generate; }
    int GetPendingGenerations() const { return m_PendingGenerations; }
    void AddPendingGenerations(int delta) { m_PendingGenerations += delta; }

private:
    template<class TransferFunction>
    void TransferFlagsAndBehavior(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferSize(TransferFunction& transfer);
    void QueueGeneration();

    int32_t m_PendingGenerations = 0;
    PPtr<SubstanceArchive> m_SubstancePackage;
    int32_t m_Width = 9;
    int32_t m_Height = 9;
    bool m_GenerateMipmaps = true;
    std::vector<PPtr<ProceduralTexture>> m_Textures;
    ProceduralMaterialData m_Data;
    int32_t m_SystemStamp = 0;
};

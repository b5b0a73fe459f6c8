/*
 * Sets up what the procedural material tests run on: the object model lives for the whole suite,
 * while each test gets its own recording device, its own graphics caps and a freshly installed
 * module. Objects made through the helpers are remembered by instance ID and deleted at the end of
 * the test. A test builds a package, then a material that refers to it, and reads results from the
 * material's texture or from the uploads the device recorded. The material helper repeats by hand
 * the inputs and the output number that the sample graph declares, so the two have to change
 * together.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Substance/ProceduralMaterial.h"
#include "Runtime/Substance/ProceduralMaterialSystem.h"
#include "Runtime/Substance/ProceduralTexture.h"
#include "Runtime/Substance/SubstanceArchive.h"
#include "Runtime/Substance/SubstanceModule.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/RecordingGfxDevice.h"

// The sample package: a solid output tinted by "tint", 8 × 8.
inline const char* kTintPackage = "kpkg 1\n"
                                  "graph Tint\n"
                                  "input 1 tint 3 1 1 1 1\n"
                                  "input 2 $outputsize 8 3 3\n"
                                  "input 3 $randomseed 4 0\n"
                                  "output 10 diffuse solid @tint\n"
                                  "end\n";

// The object model with the procedural module over a recording device; the
// system made by a test is stopped after it.
class SubstanceFixture : public testing::Test
{
protected:
    static void SetUpTestSuite() { StartObjectModel(); }
    static void TearDownTestSuite() { StopObjectModel(); }

    void SetUp() override
    {
        // The caps are global, so they are kept here and put back in TearDown; otherwise the 4096
        // limit would reach later tests.
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 4096;
        SetGfxDevice(&m_Device);
        InstallSubstanceModule();
    }
    void TearDown() override
    {
        // The module goes first, and the objects are deleted while the device is still set.
        UninstallSubstanceModule();
        // Newest first, so a material goes before the package that was made ahead of it. The
        // lookup by ID skips objects the test has already deleted.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DeleteObject(object);
        m_Objects.clear();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }

    template<class T>
    T* Create()
    {
        T* object = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }

    SubstanceArchive* MakePackage(const char* assembly = kTintPackage)
    {
        SubstanceArchive* package = Create<SubstanceArchive>();
        package->SetAssembly(assembly, std::strlen(assembly));
        return package;
    }

    // A material of the tint graph with one RGBA output, not yet loaded.
    ProceduralMaterial* MakeTintMaterial(SubstanceArchive* package, int loadingBehavior, const float tint[4])
    {
        ProceduralMaterial* material = Create<ProceduralMaterial>();
        material->SetName("Tinted");
        ProceduralTexture* texture = ProceduralTexture::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad,
            kMemBaseObject);
        // This texture does not come from Create, so it has to be registered for deletion by hand.
        m_Objects.push_back(texture->GetInstanceID());
        ProceduralOutputDesc& output = texture->GetOutput();
        output.Format = 1;
        output.m_Mipmaps = 1;
        output.AlphaSourceIsGrayscale = false; // the output's own alpha
        // Both 32-bit halves hold 10, the output's number in the sample graph, which makes
        // 42949672970.
        output.m_SubstanceTextureUID = (uint64_t(10) << 32) | 10;
        // Has to follow the assignment of Format, since the texture format is worked out here.
        texture->DeriveFormats();
        material->GetTextures().push_back(texture);
        ProceduralMaterialData& data = material->GetData();
        data.m_PrototypeName = "Tint";
        data.m_LoadingBehavior = loadingBehavior;
        data.m_Flags |= kProceduralFirstGeneration;
        const char* names[3] = {"tint", "$outputsize", "$randomseed"};
        const int types[3] = {3, 8, 4};
        for (int i = 0; i < 3; ++i)
        {
            SubstanceInput input;
            input.name = names[i];
            input.internalType = types[i];
            // The index counts from 0 and the identifier is the graph's own number: "$outputsize"
            // has index 1 and identifier 2.
            input.internalIndex = uint32_t(i);
            input.internalIdentifier = uint32_t(i + 1);
            input.alteredTexturesUID = {10};
            data.m_Inputs.push_back(input);
        }
        std::copy(tint, tint + 4, data.m_Inputs[0].value.scalar);
        // Sizes are powers of two: 3 and 3 give 8 × 8.
        data.m_Inputs[1].value.scalar[0] = data.m_Inputs[1].value.scalar[1] = 3;
        material->SetSubstancePackage(package);
        return material;
    }

    ProceduralTexture* TextureOf(ProceduralMaterial* material)
    {
        return material->GetTextures()[0].Dereference();
    }

    // The bytes of the last upload into `texture`.
    const RecordingGfxDevice::TextureUpload* LastUpload(const Texture* texture) const
    {
        // Searches from the newest upload back, so the first match is the latest. The result
        // points into the device's own list, and is null if the texture had no upload.
        for (auto it = m_Device.textureUploads.rbegin(); it != m_Device.textureUploads.rend(); ++it)
            if (it->texture == texture->GetTextureID())
                return &*it;
        return nullptr;
    }

    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    std::vector<int32_t> m_Objects;
};

// Writes the seeds of the procedural material fuzz target from the classes'
// own writers, for each reader: a material of two outputs over the engine's
// package and texture, with plain, enumeration and image inputs, and a
// texture with and without baked pixels.
//   seeds_proceduralmaterialreadseeds procedural_material_read <folder>
#include <string>

#include "Runtime/Graphics/TextureFormat.h"
#include "Tests/fuzz/ProceduralMaterialFuzzSupport.h"

using namespace proceduralfuzz;

namespace
{
SubstanceInput MakeInput(const char* name, int internalType, int type)
{
    SubstanceInput input;
    input.name = name;
    input.internalType = internalType;
    input.type = type;
    input.alteredTexturesUID = {10, 11};
    return input;
}

bool WriteSeeds(const std::string& folder)
{
    Engine& engine = StartEngine();
    bool ok = true;
    ProceduralMaterial* material = MakeObject<ProceduralMaterial>();
    ok = WriteReaderSeeds(folder + "/material_default", kMaterialKind, Write(*material)) && ok;
    material->SetName("Seeded");
    material->SetSubstancePackage(engine.package);
    material->GetTextures() = {engine.texture, engine.texture};
    ProceduralMaterialData& state = material->GetData();
    state.m_PrototypeName = "Tint";
    state.m_LoadingBehavior = kProceduralCacheOnLoad;
    state.m_Flags = kProceduralReadable | kProceduralConstSizeAndSeed;
    state.m_Inputs = {MakeInput("tint", 3, 0), MakeInput("$outputsize", 8, 0), MakeInput("choice", 4, 7),
        MakeInput("picture", 5, 8)};
    state.m_Inputs[0].componentLabels = {"r", "g", "b", "a"};
    state.m_Inputs[2].enumValues = {{1, "one"}, {4, "four"}};
    state.m_Inputs[2].flags |= kSubstanceInputClamp;
    state.m_Hash.bytes[3] = 0x5A;
    ok = WriteReaderSeeds(folder + "/material_inputs", kMaterialKind, Write(*material)) && ok;
    DeleteObject(material);

    ProceduralTexture* texture = MakeObject<ProceduralTexture>();
    ok = WriteReaderSeeds(folder + "/texture_default", kTextureKind, Write(*texture)) && ok;
    ProceduralOutputDesc& output = texture->GetOutput();
    output.Format = 1;
    output.AlphaSource = 2;
    output.m_SubstanceTextureUID = (uint64_t(10) << 32) | 10;
    texture->GetBakedData().assign(4 * 4 * 4 + 2 * 2 * 4 + 4, 0x7F);
    texture->GetBakedParameters() = {4, 4, 3, kTexFormatRGBA32};
    ok = WriteReaderSeeds(folder + "/texture_baked", kTextureKind, Write(*texture)) && ok;
    DeleteObject(texture);
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    return SeedMain(argc, argv, "procedural_material_read", WriteSeeds);
}

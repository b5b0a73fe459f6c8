// Reads arbitrary bytes as a stored procedural material or procedural texture
// with the reader the first byte picks. What was read must write and read
// back to itself; a material then sets up its outputs and alpha sources
// against the engine's package and texture (an output for every texture, an
// image record for every image input), and a texture loads onto the
// recording device, placeholder or baked pixels, whatever its sizes say.
#include "Runtime/Substance/SubstanceTypes.h"
#include "Tests/fuzz/ProceduralMaterialFuzzSupport.h"

using namespace proceduralfuzz;

namespace
{
void RunMaterial(const uint8_t* data, size_t size, uint8_t selector)
{
    ProceduralMaterial* material = MakeObject<ProceduralMaterial>();
    ReadSelected(*material, selector, data, size);
    TrapUnlessWriteReadsBackRegistered(*material, MakeObject<ProceduralMaterial>());
    material->SetupOutputs();
    material->ResolveAlphaSources();
    const ProceduralMaterialData& state = material->GetData();
    if (!material->IsBroken() && state.m_Outputs.size() != material->GetTextures().size())
        __builtin_trap();
    size_t images = 0;
    for (const SubstanceInput& input : state.m_Inputs)
        images += input.internalType == Substance_IType_Image ? 1 : 0;
    if (!material->IsBroken() && state.m_InputImages.size() < images)
        __builtin_trap();
    // The engine's texture must not keep a link to a material about to go.
    for (PPtr<ProceduralTexture>& entry : material->GetTextures())
        if (ProceduralTexture* texture = entry.Dereference())
            if (texture->GetSubstanceMaterial() == material)
                texture->SetSubstanceMaterial(nullptr);
    DeleteObject(material);
}

void RunTexture(const uint8_t* data, size_t size, uint8_t selector)
{
    ProceduralTexture* texture = MakeObject<ProceduralTexture>();
    ReadSelected(*texture, selector, data, size);
    if (texture->GetOutput().Format < 0 || texture->GetOutput().Format > 3)
        __builtin_trap();
    TrapUnlessWriteReadsBackRegistered(*texture, MakeObject<ProceduralTexture>());
    texture->SetSubstanceMaterial(nullptr);
    texture->AwakeFromLoad(kDidLoadFromDisk);
    (void)texture->GetOutput().textureFormat;
    DeleteObject(texture);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Engine& engine = StartEngine();
    RunSelected(data, size, kKindCount, [](uint8_t kind, uint8_t selector, const uint8_t* stored, size_t storedSize) {
        if (kind == kMaterialKind)
            RunMaterial(stored, storedSize, selector);
        else
            RunTexture(stored, storedSize, selector);
    });
    engine.device.calls.clear();
    engine.device.textureUploads.clear();
    return 0;
}

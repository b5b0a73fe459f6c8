// Writes the seeds of the material fuzz target from the classes' own
// writers, for each reader, so no binary seeds are kept in the repository:
//   seeds_materialreadseeds material_read <folder>
#include <string>

#include "Tests/fuzz/MaterialReadFuzzSupport.h"

using namespace materialfuzz;

namespace
{
bool WriteSeeds(const std::string& folder)
{
    Engine& engine = StartEngine();
    bool ok = true;
    Material& material = *engine.material;
    ok = WriteReaderSeeds(folder + "/material_declared", kMaterialKind, Write(material)) && ok;
    material.SetFloat(FastPropertyName::IDFromName("_Gloss"), 0.75f);
    material.SetColor(FastPropertyName::IDFromName("_Color"), ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    material.SetShaderKeywords("FOG_ON SHADOWS_SOFT");
    material.SetCustomRenderQueue(2450);
    ok = WriteReaderSeeds(folder + "/material_set", kMaterialKind, Write(material)) && ok;

    MeshRenderer* renderer = MakeRenderer(engine);
    ok = WriteReaderSeeds(folder + "/renderer_default", kMeshRendererKind, Write(*renderer)) && ok;
    renderer->SetMaterialCount(2);
    renderer->SetMaterialAt(0, &material);
    renderer->SetMaterialAt(1, &material);
    renderer->SetSubsetIndex(0, 1);
    renderer->SetSubsetIndex(1, 0);
    renderer->SetSortingOrder(-3);
    ok = WriteReaderSeeds(folder + "/renderer_subsets", kMeshRendererKind, Write(*renderer)) && ok;
    DestroyObjectImmediate(&renderer->GetGameObject(), false);
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    return SeedMain(argc, argv, "material_read", WriteSeeds);
}

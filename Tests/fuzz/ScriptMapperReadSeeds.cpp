// Writes the seeds of the shader-name-map fuzz target from round trips of
// maps the build could write, so no binary seeds are kept in the repository:
//   seeds_scriptmapperreadseeds script_mapper_read <folder>
#include <string>

#include "Runtime/Shaders/ShaderClasses.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

using namespace objectfuzz;

namespace
{
bool WriteSeeds(const std::string& folder)
{
    ScriptMapper mapper(kMemBaseObject);
    bool ok = WriteSeed(folder + "/empty", 0, Write(mapper));
    // References of shaders that are not loaded: the seeds carry no shader.
    mapper.AddShader(PPtr<Shader>::FromInstanceID(2), "Legacy Shaders/Diffuse");
    mapper.AddShader(PPtr<Shader>::FromInstanceID(4), "Kemra/Packed");
    mapper.SetPreloadShaders(true);
    const std::vector<uint8_t> two = Write(mapper);
    ok = WriteSeed(folder + "/two", 0, two) && ok;
    ok = WriteSeed(folder + "/two_tree", kTypeTree, two) && ok;
    return ok;
}
}

int main(int argc, char** argv)
{
    return SeedMain(argc, argv, "script_mapper_read", &WriteSeeds);
}

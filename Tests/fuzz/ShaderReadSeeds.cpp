// Writes the seeds of the shader-read fuzz target, so no binary seeds are
// kept in the repository:
//   seeds_shaderreadseeds shader_read <folder>
#include <cstdio>
#include <string>

#include "Tests/fuzz/FuzzSeedFile.h"
#include "Tests/fuzz/ShaderReadFuzzSupport.h"

using namespace shaderreadfuzz;
using fuzzseeds::WriteSeed;

namespace
{
// A blob of two entries of four bytes each.
std::vector<uint8_t> TwoEntryBlob()
{
    std::vector<uint8_t> blob;
    Append32(blob, 2);
    Append32(blob, 20);
    Append32(blob, 4);
    Append32(blob, 24);
    Append32(blob, 4);
    Append32(blob, 0x11111111u);
    Append32(blob, 0x22222222u);
    return blob;
}
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: %s shader_read <folder>\n", argv[0]);
        return 2;
    }
    Start();
    const std::string folder = argv[2];
    bool ok = true;
    Shader* shader = new Shader(kMemBaseObject);
    shader->SetName("Written");
    shader->SetScriptText("Shader \"Seed\" { SubShader { Pass { } } }");
    ok = WriteSeed(folder + "/written", 0, Write(*shader)) && ok;
    delete shader;
    ok = WriteSeed(folder + "/with_blob", 0, StoredShader("Shader \"Seed\" { }", TwoEntryBlob())) && ok;
    ok = WriteSeed(folder + "/empty_blob", 0, StoredShader("", {})) && ok;
    return ok ? 0 : 1;
}

// Writes the seeds of the shader-read fuzz target, so no binary seeds are
// kept in the repository:
//   seeds_shaderreadseeds shader_read <folder>
#include <cstdio>
#include <string>

#include "Tests/fuzz/ShaderReadFuzzSupport.h"

using namespace shaderreadfuzz;

namespace
{
bool WriteSeed(const std::string& path, uint8_t selector, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = fwrite(&selector, 1, 1, file) == 1 && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}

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

// Writes the seed corpora of the shader fuzz targets, so no seeds are kept
// in the repository:
//   seeds_shaderfuzzseeds shader_text|subprogram_blob <folder>
// Shader texts are the Tesslar sources under Data/Shaders and a few snippets;
// blobs are written by the blob writer and laid out by hand with bindings,
// constant buffers and resources.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/SubProgramBlob.h"
#include "Tests/fuzz/FuzzSeedFile.h"

namespace
{
// The first argument selects one of two seed families, which main collects in memory as strings
// and then writes as seed_0, seed_1 and so on in the order they were added. Text seeds start with
// these literals, followed by the .shader files when KEMRA_DATA_SHADERS is defined. Blob seeds
// come from WrittenBlob, which calls the real writer, and from FullBlob, which builds its bytes
// with AppendWord and AppendString.
const char* const kTextSeeds[] = {
    "Shader \"Seed/Plain\" { SubShader { Pass { } } }",
    "Shader \"Seed/State\" {\r\n Properties { [HideInInspector] _Color (\"Color\", Color) = (1, 1, 1, 1)\n"
    " _MainTex (\"Tex\", 2D) = \"white\" { TexGen SphereMap } _R (\"R\", Range(0, 2)) = 1 }\n"
    " Category { Cull Front SubShader { Tags { \"Queue\"=\"Transparent+1\" } LOD 200\n"
    "  Pass { Name \"Base\" ZTest LEqual ZWrite Off ColorMask RGB Blend SrcAlpha OneMinusSrcAlpha, One One\n"
    "   BlendOp Add Offset -1, -1 Stencil { Ref [_Ref] Comp Always Pass Replace }\n"
    "   Fog { Mode Off } Material { Diffuse [_Color] } BindChannels { Bind \"vertex\", vertex }\n"
    "   SetTexture [_MainTex] { combine texture * primary double, texture }\n"
    "  } GrabPass { \"_Grab\" } UsePass \"Other/BASE\" } } /* a /* nested */ comment */\n"
    " Fallback \"Seed/Plain\" }",
    "Shader \"Seed/Programs\" { SubShader { Pass {\n#line 40\n#warning look\n"
    " Program \"vp\" { SubProgram \"gles3 \" { Keywords { \"SPOT\" } Bind \"vertex\" vertex Vector 0 [_V] 3\n"
    "  Matrix 4 [_M] ConstBuffer \"CB\" 64 BindCB \"CB\" 0 SetBuffer 1 [_B] SetTexture 0 [_T] 2D 1 \"code\" }\n"
    "  SubProgram \"gles \" { GpuProgramIndex 3 } }\n"
    " Program \"fp\" { SubProgram { } } } } }",
};

// Shifting puts the lowest byte first whatever the host's byte order, so 0x10 becomes 10 00 00 00.
void AppendWord(std::string& out, uint32_t word)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back((char)(word >> shift));
}

// The length word leaves out the padding. Padding goes by the size of the whole output, so
// "_Color" at an aligned position takes 4 + 6 + 2 = 12 bytes and the next word starts aligned
// again.
void AppendString(std::string& out, const std::string& text)
{
    AppendWord(out, (uint32_t)text.size());
    out += text;
    while (out.size() % 4 != 0)
        out.push_back('\0');
}

// The result is a std::string so that blobs and texts fit one seed list; built from an iterator
// range, it keeps zero bytes.
std::string WrittenBlob(uint32_t type, const std::vector<const char*>& keywords, const std::string& code)
{
    Tesslar::ParserStringList names;
    for (const char* keyword : keywords)
        names.emplace_back(keyword);
    Tesslar::ParserByteArray bytes;
    Tesslar::WriteSubProgramBlob(type, names, reinterpret_cast<const uint8_t*>(code.data()), code.size(), bytes);
    return std::string(bytes.begin(), bytes.end());
}

// Every section filled: bindings, two constant buffers and each resource kind.
std::string FullBlob()
{
    std::string out;
    AppendWord(out, Tesslar::kSubProgramBlobMagic);
    AppendWord(out, 4);
    for (int i = 0; i < 3; ++i)
        AppendWord(out, 0);
    // Counts come before their entries, here one keyword string, and nothing checks them against
    // each other: whoever adds an entry must raise its count too.
    AppendWord(out, 1);
    AppendString(out, "SHADOWS_SCREEN");
    AppendString(out, "void main() {}");
    AppendWord(out, 0x10);
    // Two bindings follow, the pairs (0, 0) and (3, 4).
    AppendWord(out, 2);
    AppendWord(out, 0), AppendWord(out, 0);
    AppendWord(out, 3), AppendWord(out, 4);
    // Two constant buffers follow. Each is a name, a word, a member count of 1, then that member's
    // name and six words.
    AppendWord(out, 2);
    AppendString(out, "$Globals"), AppendWord(out, 16), AppendWord(out, 1);
    AppendString(out, "_Color");
    for (uint32_t word : {0u, 1u, 4u, 0u, 0u, 0u})
        AppendWord(out, word);
    AppendString(out, "PerDraw"), AppendWord(out, 64), AppendWord(out, 1);
    AppendString(out, "_World");
    for (uint32_t word : {0u, 4u, 4u, 1u, 0u, 0u})
        AppendWord(out, word);
    // Three resources follow, each a name and three words. The first of those words differs for
    // each, 0, 1 and 2, and "PerDraw" repeats the name of the second constant buffer.
    AppendWord(out, 3);
    AppendString(out, "_MainTex"), AppendWord(out, 0), AppendWord(out, 0), AppendWord(out, 0xFFFFFF02u);
    AppendString(out, "PerDraw"), AppendWord(out, 1), AppendWord(out, 0), AppendWord(out, 0);
    AppendString(out, "_Data"), AppendWord(out, 2), AppendWord(out, 1), AppendWord(out, 0);
    return out;
}
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: %s shader_text|subprogram_blob <folder>\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const std::string folder = argv[2];
    std::vector<std::string> seeds;
    if (kind == "shader_text")
    {
        for (const char* text : kTextSeeds)
            seeds.emplace_back(text);
#ifdef KEMRA_DATA_SHADERS
        // With an error code passed, a folder that cannot be opened gives an empty range instead
        // of an exception, leaving just the literals as seeds.
        std::error_code error;
        // The check shaders sit in a folder of their own; the README is no shader.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(KEMRA_DATA_SHADERS, error))
        {
            if (!entry.is_regular_file() || entry.path().extension() != ".shader")
                continue;
            // Binary mode keeps line endings byte for byte on every platform.
            std::ifstream file(entry.path(), std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
#endif
    }
    else if (kind == "subprogram_blob")
    {
        ShaderKeyword::InitializeTable();
        // The smallest case: no keywords and no code.
        seeds.push_back(WrittenBlob(5, {}, ""));
        seeds.push_back(WrittenBlob(4, {"SPOT", "FOG_LINEAR"}, "#ifdef VERTEX\nvoid main() {}\n#endif\n"));
        seeds.push_back(FullBlob());
    }
    else
    {
        // This returns before anything is written; exit code 2 means wrong arguments, 1 a failed
        // write.
        fprintf(stderr, "unknown target '%s'\n", kind.c_str());
        return 2;
    }
    // The number is the position in the list. Directory iteration has no specified order, so a
    // given shader file may get another number on another machine.
    for (size_t i = 0; i < seeds.size(); ++i)
    {
        // The first failure ends the run, and seeds written before it stay in the folder.
        if (!fuzzseeds::WriteSeed(folder + "/seed_" + std::to_string(i), seeds[i]))
        {
            fprintf(stderr, "cannot write the seeds into %s\n", folder.c_str());
            return 1;
        }
    }
    return 0;
}

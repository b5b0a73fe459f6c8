// shader-dump <source.shader>: packs a Tesslar source as the player-data
// builder does, builds its runtime shader on the null device and prints the
// error list (message, line) and the runtime shader: per subshader its LOD,
// queue and render-path mask; per pass its name, light mode, states and the
// keyword sets of each stage's variants. Exits 1 when the source cannot be
// read or packed, or the build reports an error or builds nothing.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <lz4.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Shaders/ShaderBuilder.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderTextParser.h"
#include "Runtime/Shaders/Tesslar.h"
#include "Tools/PlayerDataBuilder/BuilderEngine.h"
#include "Tools/PlayerDataBuilder/ShaderPacker.h"

namespace
{
// PrintPass subscripts this table with the index it uses for ShaderState::programs, so the order
// must match that array and there must be a name for each index below kStageCount.
const char* const kStageNames[] = {"none", "vertex", "fragment", "geometry", "hull", "domain"};

// Renders one state value as the shader holds it. A property index other than -1 means the value
// is bound to a material property and prints in brackets, so property 12 gives "[12]"; with -1 the
// literal counts, so 4.0 gives "4".
std::string Value(const Tesslar::FloatValue& value)
{
    if (value.property != -1)
        return "[" + std::to_string(value.property) + "]";
    char text[32];
    // %g writes at most six significant digits and drops trailing zeros, so 0.5 prints "0.5" and
    // 1.0 prints "1"; the result fits the 32 bytes with room to spare.
    std::snprintf(text, sizeof(text), "%g", value.value);
    return text;
}

// Lists the enabled keyword numbers in ascending order, so equal sets print equal text: keywords 3
// and 17 give "{3 17}", and a variant without keywords gives "{}".
std::string Keywords(const ShaderKeywordSet& set)
{
    std::string text = "{";
    for (int keyword = 0; keyword < ShaderKeywordSet::kMaxKeywords; ++keyword)
    {
        // The text starts as "{", so a size above 1 means a number is already there and a space
        // must come first.
        if (set.IsEnabled(keyword))
            text += (text.size() > 1 ? " " : "") + std::to_string(keyword);
    }
    return text + "}";
}

// Takes the pass as non-const because ComputeLightModeAndOptions works on it. That call comes
// before the state is read, so the light mode printed is the one it has worked out.
void PrintPass(int index, Tesslar::Pass& pass)
{
    pass.ComputeLightModeAndOptions();
    const Tesslar::ShaderState& s = pass.GetState();
    std::printf("    pass %d \"%s\": kind %d, light mode %s\n", index, pass.GetName().c_str(), pass.GetKind(),
        Tesslar::GetLightModeName(s.lightMode));
    // Only a normal pass has its states and programs printed; for another kind the header line is
    // the whole output.
    if (pass.GetKind() != Tesslar::Pass::kNormal)
        return;
    std::printf("      ZTest %s ZWrite %s Cull %s Offset %s, %s\n", Value(s.zTest).c_str(), Value(s.zWrite).c_str(),
        Value(s.cull).c_str(), Value(s.offsetFactor).c_str(), Value(s.offsetUnits).c_str());
    std::printf("      Blend %s %s, %s %s BlendOp %s, %s ColorMask %s AlphaToMask %s\n", Value(s.blendSrc).c_str(),
        Value(s.blendDst).c_str(), Value(s.blendSrcAlpha).c_str(), Value(s.blendDstAlpha).c_str(),
        Value(s.blendOp).c_str(), Value(s.blendOpAlpha).c_str(), Value(s.colorMask).c_str(),
        Value(s.alphaToMask).c_str());
    // The labels give the order of stencilBoth: 0 is the comparison, 1 the pass, 2 the fail and 3
    // the depth-fail operation.
    std::printf("      Stencil Ref %s ReadMask %s WriteMask %s Comp %s Pass %s Fail %s ZFail %s\n",
        Value(s.stencilRef).c_str(), Value(s.stencilReadMask).c_str(), Value(s.stencilWriteMask).c_str(),
        Value(s.stencilBoth[0]).c_str(), Value(s.stencilBoth[1]).c_str(), Value(s.stencilBoth[2]).c_str(),
        Value(s.stencilBoth[3]).c_str());
    for (int stage = 0; stage < Tesslar::ShaderState::kStageCount; ++stage)
    {
        const Tesslar::Program* program = s.programs[stage];
        // A stage without a program prints no line, which differs from a program without variants:
        // that one prints its stage name and an empty list.
        if (program == nullptr)
            continue;
        // Each set brings its own leading space, so subprograms with no keywords and with keyword
        // 5 print as "variants: {} {5}", in subprogram order.
        std::string sets;
        for (int i = 0; i < program->GetSubProgramCount(); ++i)
            sets += " " + Keywords(program->GetSubProgram(i)->GetKeywords());
        std::printf("      %s variants:%s\n", kStageNames[stage], sets.c_str());
    }
}

// Runs pack, decompress, build and print in turn and returns the process exit code. The report
// goes to stdout and the tool's own failure messages to stderr, so the report can be redirected
// alone.
int Dump(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        std::fprintf(stderr, "shader-dump: cannot read \"%s\"\n", path);
        return 1;
    }
    const std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    PackedShader packed;
    std::string error;
    if (!PackShaderSource(source, packed, error))
    {
        std::printf("%s", error.c_str());
        std::fprintf(stderr, "shader-dump: \"%s\" does not pack\n", path);
        return 1;
    }
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    blob.resize_uninitialized(packed.decompressedSize);
    // LZ4_decompress_safe returns the number of bytes written, or a negative value for malformed
    // input. Anything but the exact expected size empties the blob, so the build sees either the
    // whole blob or none, never a partly filled buffer.
    if (packed.decompressedSize > 0 &&
        LZ4_decompress_safe(reinterpret_cast<const char*>(packed.subProgramBlob.data()),
            reinterpret_cast<char*>(blob.data()), int(packed.subProgramBlob.size()), int(blob.size())) !=
            int(packed.decompressedSize))
        blob.clear();

    // The cast is unchecked and relies on class ID 48 creating a Shader. The blob is set before
    // the build because ParseAndBuildShader is handed this object.
    Shader* shader = static_cast<Shader*>(CreateObjectFromClassID(48, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetSubProgramBlob(blob);
    Tesslar::ShaderErrors errors;
    Tesslar::IntShader* built = Tesslar::ParseAndBuildShader(packed.script.c_str(), shader->GetDependencies(), false,
        int(GetGfxDevice().GetRenderer()), shader, errors);
    // The name comes from the parser's global state rather than from the result, so it is read
    // after the build and is printed even when nothing was built.
    std::printf("shader \"%s\"\n", Tesslar::GetParseShaderName().c_str());
    for (const Tesslar::ShaderError& entry : errors.GetErrors())
        std::printf("%s: %s (line %d)\n", entry.isWarning ? "warning" : "error", entry.message.c_str(), entry.line);
    // A build can return a shader and still report errors; its passes are then printed all the
    // same, but the exit code is 1.
    const bool ok = built != nullptr && !errors.HasErrors();
    if (built != nullptr)
    {
        // The Shader object receives the result while the loop goes on reading it through the
        // local pointer, so DeleteObject must wait until the printing is done.
        shader->SetParsedShader(built);
        for (int i = 0; i < built->GetSubShaderCount(); ++i)
        {
            Tesslar::SubShader& subShader = built->GetSubShader(i);
            std::printf("  subshader %d: LOD %d, queue %d, path mask %d\n", i, subShader.GetLOD(),
                built->GetSubShaderQueue(i), subShader.GetRenderPathMask());
            for (int p = 0; p < subShader.GetPassCount(); ++p)
                PrintPass(p, *subShader.GetPass(p));
        }
    }
    DeleteObject(shader);
    return ok ? 0 : 1;
}
}

int main(int argc, char** argv)
{
    // Exactly one argument is accepted. A usage mistake returns 2 before the engine starts, which
    // keeps it apart from the 1 of a failed dump.
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: shader-dump <source.shader>\n");
        return 2;
    }
    // The builder's engine: the shader is packed and built as the builder does.
    StartPlayerDataBuilderEngine();
    Tesslar::InitializeGlobalMaximumLOD();
    // The result is kept instead of returned at once so that the teardown below runs after a
    // failed dump too; the default shader is cleaned up while the engine still runs.
    const int result = Dump(argv[1]);
    Shader::CleanupDefaultShader();
    StopPlayerDataBuilderEngine();
    return result;
}

// Feeds arbitrary bytes to the Tesslar parser as a shader text, for each
// renderer kind that chooses sub-programs differently.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderTextParser.h"
#include "Tests/fuzz/ShaderFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ShaderFuzz::PrepareTables();
    GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    gles.shaderKeywordPrefixes[0] = "gles3 ";
    gles.shaderKeywordPrefixCount = 1;
    // The first byte picks the renderer; the text is the whole input.
    const int renderer = size > 0 && (data[0] & 1) ? kGfxRendererOpenGLES3x : kGfxRendererNull;
    Tesslar::ShaderErrors errors;
    Tesslar::ParserShader* shader =
        Tesslar::ParseShaderText(reinterpret_cast<const char*>(data), size, renderer, errors);
    if (shader != nullptr)
    {
        for (const Tesslar::ParserSubShader* subShader : shader->subShaders)
        {
            if (subShader->passes.empty())
                __builtin_trap();
        }
    }
    else if (!errors.HasErrors())
        __builtin_trap();
    KEMRA_DELETE(shader, kMemShader);
    return 0;
}

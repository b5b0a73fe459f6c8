// Feeds arbitrary text to the stage-block extraction and the stage split:
// the first byte picks the define, the rest is the source. The extracted
// block and the remaining text always come from the source's own bytes.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/gles/GlslSourceGLES.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kDefines[] = {"VERTEX", "FRAGMENT", "GEOMETRY", "DOMAIN", "HULL", "V"};
    if (size == 0)
        return 0;
    const EngineString define(kDefines[data[0] % 6]);
    const EngineString source(reinterpret_cast<const char*>(data + 1), size - 1);

    EngineString block;
    EngineString remaining;
    ExtractDefineBlock(block, define, source, &remaining);
    if (block.size() > source.size() || remaining.size() > source.size())
        __builtin_trap();
    if (block.empty() && remaining != source)
        __builtin_trap();
    EngineString alone;
    ExtractDefineBlock(alone, define, source, nullptr);
    if (alone != block)
        __builtin_trap();

    const GlslStageTextsGLES stages = SplitGlslStages(source);
    for (const EngineString& text : stages.text)
    {
        if (text.size() > 2 * source.size())
            __builtin_trap();
    }
    const GlslPatchCapsGLES caps = {1 + data[0] % 4, (data[0] & 0x10) != 0, (data[0] & 0x20) != 0};
    PatchFragmentTextGLES(source, caps);
    return 0;
}

// Feeds arbitrary bytes to the compiled sub-program blob reader.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Shaders/SubProgramBlob.h"
#include "Tests/fuzz/ShaderFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ShaderFuzz::PrepareTables();
    const int type = Tesslar::PeekSubProgramBlobType(data, data + size);
    Tesslar::ParserSubProgram* subProgram = Tesslar::ParseSubProgramBlob(data, data + size);
    if (subProgram != nullptr)
    {
        // The type peeked from the blob has to agree with the parsed one, and the code may not be
        // larger than the blob it came from. A null result means the blob was refused and skips
        // these checks.
        if ((int)subProgram->programType != type || subProgram->code.size() > size)
            __builtin_trap();
        for (int target = 0; target < Tesslar::ChannelBindings::kTargetCount; ++target)
        {
            // -1 is accepted beside the source channel numbers, which start at 0.
            const int source = subProgram->channelBindings.slots[target];
            if (source < -1 || source >= Tesslar::ChannelBindings::kSourceChannelCount)
                __builtin_trap();
        }
    }
    KEMRA_DELETE(subProgram, kMemShader);
    return 0;
}

// Reads arbitrary bytes as a stored shader (plain or byte-swapped reader):
// the claimed decompressed size and the blob come from the input, so the
// decompression and every blob entry lookup meet hostile sizes. What was
// read must write a stored form that reads back to itself.
#include <cstring>

#include "Tests/fuzz/ShaderReadFuzzSupport.h"

using namespace shaderreadfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    if (size == 0)
        return 0;
    const bool swapped = (data[0] & 1) != 0;
    Shader* shader = new Shader(kMemBaseObject);
    if (swapped)
        Read<StreamedSwapReader>(*shader, data + 1, size - 1);
    else
        Read<StreamedReader>(*shader, data + 1, size - 1);
    // Every entry the blob's count names is looked up.
    const dynamic_array<uint8_t>& blob = shader->GetSubProgramBlob();
    uint32_t count = 0;
    if (blob.size() >= 4)
        std::memcpy(&count, blob.data(), 4);
    for (uint32_t i = 0; i < count && i < 4096; ++i)
    {
        const uint8_t* entry = nullptr;
        uint32_t entrySize = 0;
        if (shader->GetSubProgramBlobEntry(int(i), entry, entrySize) && entrySize > 0)
        {
            volatile uint8_t last = entry[entrySize - 1];
            (void)last;
        }
    }

    const std::vector<uint8_t> first = Write(*shader);
    Shader* again = new Shader(kMemBaseObject);
    Read<StreamedReader>(*again, first.data(), first.size());
    const std::vector<uint8_t> second = Write(*again);
    if (first != second)
        __builtin_trap();
    delete again;
    delete shader;
    return 0;
}

// Reads arbitrary bytes as a stored script manager asset, script asset or
// text asset (plain or byte-swapped reader), then checks that what was read
// writes a stored form that reads back to itself.
#include <cstring>

#include "Tests/fuzz/ScriptAssetFuzzSupport.h"

using namespace scriptassetfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    if (size == 0)
        return 0;
    const Kind kind = (Kind)(data[0] % kKindCount);
    const bool swapped = (data[0] & 0x80) != 0;
    Object* object = Make(kind);
    if (swapped)
        Read<StreamedSwapReader>(*object, data + 1, size - 1);
    else
        Read<StreamedReader>(*object, data + 1, size - 1);

    const std::vector<uint8_t> first = Write(*object);
    Object* again = Make(kind);
    Read<StreamedReader>(*again, first.data(), first.size());
    const std::vector<uint8_t> second = Write(*again);
    if (first != second)
        __builtin_trap();
    delete again;
    delete object;
    return 0;
}

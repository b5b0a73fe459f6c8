// Reads arbitrary bytes as the script fields of a class with every field
// kind, then checks that what was read writes bytes that read back to
// themselves. Counts from the data must never allocate past the input.
#include "Tests/fuzz/ScriptFieldFuzzSupport.h"

using namespace scriptfieldfuzz;

SCRIPT_FIELD_FUZZ_CLASSES()

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fields* fields = NewFields();
    Read(fields, data, size);
    const std::vector<uint8_t> first = Write(fields);
    Fields* again = NewFields();
    Read(again, first.data(), first.size());
    const std::vector<uint8_t> second = Write(again);
    if (first != second)
        __builtin_trap();
    ReleaseNatives(again);
    ReleaseNatives(fields);
    return 0;
}

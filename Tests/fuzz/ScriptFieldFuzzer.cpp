// Reads arbitrary bytes as the script fields of a class with every field
// kind, then checks that what was read writes bytes that read back to
// themselves. The same bytes are read byte-swapped and against stored type
// trees (the class's own, either byte order, and one the input begins with).
// Counts from the data must never allocate past the input.
#include "Runtime/Serialize/SerializedFile.h"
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

    Fields* swapped = NewFields();
    ReadSwapped(swapped, data, size);
    ReleaseNatives(swapped);
    for (bool swap : {false, true})
    {
        Fields* treed = NewFields();
        ReadAgainstTree(treed, OwnTree(), data, size, swap);
        ReleaseNatives(treed);
    }
    // A stored tree from the input (its first half), then the bytes after it.
    TypeTree stored(kMemTypeTree);
    const uint8_t* position = data;
    const uint8_t* end = data + size / 2;
    if (size > 8 && stored.Read(position, end, (int)kCurrentSerializeVersion, false) && stored.Nodes().size() != 0)
    {
        Fields* treed = NewFields();
        ReadAgainstTree(treed, stored, end, size - size / 2, false);
        ReleaseNatives(treed);
    }
    return 0;
}

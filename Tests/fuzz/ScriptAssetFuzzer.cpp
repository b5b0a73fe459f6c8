// Reads arbitrary bytes as a stored script manager asset, script asset or
// text asset (plain or byte-swapped reader), then checks that what was read
// writes a stored form that reads back to itself.
#include "Tests/fuzz/ScriptAssetFuzzSupport.h"

using namespace scriptassetfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Only the byte-swap bit picks the reader here; the read-back is the whole check.
    return FuzzObjectRead<Kind>(data, size, kKindCount, kSwapped, Make, [](Object&, Kind) {});
}

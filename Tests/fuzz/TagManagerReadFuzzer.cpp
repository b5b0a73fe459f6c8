// Reads arbitrary bytes as a stored tag manager, then checks what the read
// left: tag numbers a game object can hold, a default sorting layer where the
// default index says, and a stored form that reads back to itself.
#include <cstddef>
#include <cstdint>

#include "Runtime/Objects/TagManager.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

using namespace objectfuzz;

namespace
{
void Check(const TagManager& tags)
{
    if (tags.StringToTag("Untagged") != 0 || tags.TagToString(5) != "MainCamera")
        __builtin_trap();
    const TagManager::SortingLayers& layers = tags.GetSortingLayers();
    const int defaultIndex = tags.GetDefaultSortingLayer();
    if (defaultIndex < 0 || (size_t)defaultIndex >= layers.size() || layers[defaultIndex].uniqueID != 0)
        __builtin_trap();
    if (!tags.TagToString(TagManager::kLastTagNumber + 1).empty())
        __builtin_trap();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    TagManager* tags = new TagManager(kMemBaseObject);
    Read<StreamedReader>(*tags, data, size);
    Check(*tags);

    // Read back into the same manager: what it keeps across reads must hold too.
    const std::vector<uint8_t> first = Write(*tags);
    Read<StreamedReader>(*tags, first.data(), first.size());
    Check(*tags);
    if (Write(*tags) != first)
        __builtin_trap();
    delete tags;
    return 0;
}

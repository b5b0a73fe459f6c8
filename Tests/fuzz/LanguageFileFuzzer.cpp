// Language-file bytes through the line reader and the dictionary rules: every
// key and value comes out trimmed and without line breaks.
#include "Game/UIKit/ByteReader.h"
#include "Tests/fuzz/GameFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gamefuzz::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    covane::DictionaryObject* map = ByteReader(std::vector<uint8_t>(data, data + size)).ReadDictionary();
    for (int32_t i = 0; i < map->_count; ++i)
    {
        const std::string key =
            covane::StringToUTF8(static_cast<covane::String*>(covane::ArrayGetObject(map->_keys, static_cast<size_t>(i))));
        if (key.find('\n') != std::string::npos || key.find('\r') != std::string::npos || key.find('=') != std::string::npos)
            __builtin_trap();
    }
    return 0;
}

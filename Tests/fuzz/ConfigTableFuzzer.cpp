// Configuration-table text through the line rules: no key or value keeps a
// line break or an equals sign.
#include <string>

#include "Game/Gameplay/ConfigTable.h"
#include "Tests/fuzz/GameFuzzSupport.h"

// The script runtime is started once, before the first input, because every input allocates a
// dictionary and strings from it. Each input is then parsed into a new dictionary, whose stored
// text is converted back to UTF-8 and checked.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gamefuzz::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* table = static_cast<covane::DictionaryObject*>(covane::NewObject(
        covane::ClassFromFullName("System.Collections.Generic.Dictionary`2<System.String,System.String>")));
    ConfigTable::ParseInto(table, std::string(reinterpret_cast<const char*>(data), size));
    // Keys and values lie in parallel arrays, so one index covers a pair; slots from _count on are
    // not read.
    for (int32_t i = 0; i < table->_count; ++i)
        for (covane::Array* side : {table->_keys, table->_values})
        {
            const std::string text =
                covane::StringToUTF8(static_cast<covane::String*>(covane::ArrayGetObject(side, static_cast<size_t>(i))));
            if (text.find_first_of("\n=") != std::string::npos)
                __builtin_trap();
        }
    return 0;
}

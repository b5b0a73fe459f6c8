// The game service's answers on any bytes: the script-side JSON reader never
// crashes, and whatever it accepts is a tree of the value kinds it promises.
#include <string>

#include "Game/Services/Json.h"
#include "Tests/fuzz/GameFuzzSupport.h"

namespace
{
// Each input becomes one string for Json::Deserialize, and the returned tree is walked
// recursively, trapping on a value of another class or one nested too deep. Null passes at every
// level, the root included. The root has depth 0, so a value at exactly Json::kMaxDepth still
// passes and one level deeper fails, whatever its class.
bool IsPromisedKind(covane::Object* value, int depth)
{
    if (value == nullptr)
        return true;
    if (depth > Json::kMaxDepth)
        return false;
    const std::string name = value->m_Class->fullName.c_str();
    if (name == "System.Collections.Generic.Dictionary`2<System.String,System.Object>")
    {
        auto* dictionary = static_cast<covane::DictionaryObject*>(value);
        // Just the values are checked, not the keys.
        for (int32_t i = 0; i < dictionary->_count; ++i)
            if (!IsPromisedKind(covane::ArrayGetObject(dictionary->_values, static_cast<size_t>(i)), depth + 1))
                return false;
        return true;
    }
    if (name == "System.Collections.Generic.List`1<System.Object>")
    {
        auto* list = static_cast<covane::ListObject*>(value);
        for (int32_t i = 0; i < list->_size; ++i)
            if (!IsPromisedKind(*static_cast<covane::Object**>(covane::ListElementAddress(list, i)), depth + 1))
                return false;
        return true;
    }
    return name == "System.String" || name == "System.Int64" || name == "System.Double" || name == "System.Boolean";
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gamefuzz::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The copy supplies the terminating zero that the raw input lacks; the parsed text therefore
    // ends at the input's first zero byte.
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!IsPromisedKind(Json::Deserialize(covane::StringNew(text.c_str())), 0))
        __builtin_trap();
    return 0;
}

/*
 * Turns JSON text into script objects: dictionaries, lists, strings and boxed numbers and
 * booleans. Deserialize parses the UTF-8 form of the text under a nesting limit, and ToScript then
 * converts the finished tree recursively. Null text, bad syntax and excessive nesting each log an
 * error and return null.
 */
#include "Game/Services/Json.h"

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Debug.h"

namespace
{
constexpr const char* kDictionaryClass = "System.Collections.Generic.Dictionary`2<System.String,System.Object>";
constexpr const char* kListClass = "System.Collections.Generic.List`1<System.Object>";

// Recurses once per nesting level, so it relies on Deserialize having refused trees deeper than
// kMaxDepth.
covane::Object* ToScript(const nlohmann::json& value)
{
    switch (value.type())
    {
        case nlohmann::json::value_t::object:
        {
            static covane::Class* dictionaryClass = covane::ClassFromFullName(kDictionaryClass);
            auto* dictionary = static_cast<covane::DictionaryObject*>(covane::NewObject(dictionaryClass));
            for (const auto& [key, member] : value.items())
            {
                covane::String* name = covane::StringNew(key.c_str());
                covane::Object* converted = ToScript(member);
                // A repeated member keeps its last value, as the reader of
                // a JSON object sees it.
                const int32_t index = covane::DictionaryFind(dictionary, &name);
                if (index >= 0)
                    covane::ArraySetObject(dictionary->_values, static_cast<size_t>(index), converted);
                else
                    covane::DictionaryAdd(dictionary, &name, &converted);
            }
            return dictionary;
        }
        case nlohmann::json::value_t::array:
        {
            static covane::Class* listClass = covane::ClassFromFullName(kListClass);
            covane::ListObject* list = covane::ListNew(listClass);
            for (const nlohmann::json& element : value)
            {
                covane::Object* converted = ToScript(element);
                covane::ListAdd(list, &converted);
            }
            return list;
        }
        case nlohmann::json::value_t::string:
            return covane::StringNew(value.get_ref<const std::string&>().c_str());
        case nlohmann::json::value_t::boolean:
            return Game::Box(value.get<bool>());
        // The parser uses this type for negative integers; others arrive as unsigned and are
        // handled below.
        case nlohmann::json::value_t::number_integer:
            return Game::Box(value.get<int64_t>());
        case nlohmann::json::value_t::number_unsigned:
        {
            const uint64_t number = value.get<uint64_t>();
            // Whole numbers up to INT64_MAX are boxed as int64, so 5 and -5 get the same script
            // type. 9223372036854775808 is one too large and becomes a double, which may lose low
            // digits.
            if (number <= static_cast<uint64_t>(INT64_MAX))
                return Game::Box(static_cast<int64_t>(number));
            return Game::Box(static_cast<double>(number));
        }
        case nlohmann::json::value_t::number_float:
            return Game::Box(value.get<double>());
        // JSON null ends up here.
        default:
            return nullptr;
    }
}

// kMalformedError is the format that takes the reason. snprintf cuts a longer message to 255
// characters and a terminator.
void LogMalformed(const char* reason)
{
    char text[256];
    std::snprintf(text, sizeof(text), Json::kMalformedError, reason);
    KemraEngine::Debug::LogErrorMessage(covane::StringNew(text));
}
}

// A null result alone does not mean failure: the text `null` also gives null, but without a logged
// error.
covane::Object* Json::Deserialize(covane::String* text)
{
    if (text == nullptr)
    {
        LogMalformed("no text");
        return nullptr;
    }
    const std::string utf8 = covane::StringToUTF8(text);
    int depth = 0;
    bool tooDeep = false;
    // The nesting is checked while parsing, so that a deep text never
    // builds (or converts) a deep tree.
    const nlohmann::json::parser_callback_t limit = [&](int level, nlohmann::json::parse_event_t event, nlohmann::json&) {
        if (event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start)
        {
            // The parser counts the outermost container as level 0, so depth is 1 there. tooDeep
            // is never reset, and from then on the callback rejects everything.
            depth = level + 1;
            if (depth > kMaxDepth)
                tooDeep = true;
        }
        return !tooDeep;
    };
    // The false turns off exceptions, so a syntax error yields a discarded value.
    const nlohmann::json value = nlohmann::json::parse(utf8, limit, false);
    // Tested before is_discarded, because rejection by the callback can also leave a discarded
    // value, which would be reported as a syntax error.
    if (tooDeep)
    {
        LogMalformed("nested too deep");
        return nullptr;
    }
    if (value.is_discarded())
    {
        LogMalformed("a syntax error");
        return nullptr;
    }
    return ToScript(value);
}

namespace
{
using namespace covane;

// Static method on a sealed, abstract class: script code calls it without an instance.
constexpr MethodDef kMethods[] = {COVANE_METHOD(Json, Deserialize, kMethodPublic | kMethodStatic)};
KEMRA_GAME_CLASS(JsonClass, WithMethods(Game::DeclareGameClass("Json", "System.Object",
    kTypePublic | kTypeSealed | kTypeAbstract, sizeof(Json)), kMethods))
}

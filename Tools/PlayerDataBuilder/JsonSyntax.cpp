/*
 * Runs a text through the JSON parser only to learn whether and where it breaks.
 * DescribeJsonSyntaxError feeds the text to a handler that builds no document, then cuts the
 * library's own prefix from the message the handler kept.
 */
#include "Tools/PlayerDataBuilder/JsonSyntax.h"

#include <nlohmann/json.hpp>

namespace
{
using Json = nlohmann::json;

// Takes every value and keeps the first syntax error; the parser stops there
// without throwing.
struct SyntaxErrorCatcher : nlohmann::json_sax<Json>
{
    // A callback that returns true lets the parser go on; the values themselves are dropped.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override
    {
        message = error.what();
        return false;
    }

    std::string message;
};
}

std::string DescribeJsonSyntaxError(const std::string& text)
{
    SyntaxErrorCatcher catcher;
    if (Json::sax_parse(text, &catcher) || catcher.message.empty())
        return "";
    // "[json.exception.parse_error.101] parse error at line 3, column 14: ..."
    std::string reason = catcher.message;
    const std::string lead = "parse error ";
    const size_t at = reason.find(lead);
    // Other errors lack these words, such as a number out of range like 1e999; their message is
    // kept whole.
    if (at != std::string::npos)
        reason = reason.substr(at + lead.size());
    return "not valid JSON " + reason;
}

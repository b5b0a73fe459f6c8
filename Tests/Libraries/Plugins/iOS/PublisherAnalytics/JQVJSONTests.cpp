/*
 * Fixes the exact layout of the JSON text written from property list values, including its spaces,
 * and reads some of it back with nlohmann::json to prove that it is valid. The helpers fill
 * PropertyListValue trees directly, so the entries keep the order in which a test lists them.
 */
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVJSON.h"

namespace
{
PropertyListValue Dictionary(std::vector<PropertyListEntry> entries)
{
    PropertyListValue value;
    value.kind = PropertyListValue::kDictionary;
    value.dictionary = std::move(entries);
    return value;
}

PropertyListValue Null()
{
    PropertyListValue value;
    value.kind = PropertyListValue::kNull;
    return value;
}

PropertyListValue List(std::vector<PropertyListValue> elements)
{
    PropertyListValue value;
    value.kind = PropertyListValue::kArray;
    value.array = std::move(elements);
    return value;
}
}

TEST(JQVJSONTests, WritesTheContextTextExactly)
{
    const PropertyListValue empty = Dictionary({});
    const PropertyListValue quote = Dictionary({{"k", PropertyListValue::String("a\"b")}});
    // Entries are written in insertion order, and a boolean comes out as the number 1, not as
    // true.
    const PropertyListValue mixed = Dictionary({
        {"n", PropertyListValue::Integer(3)},
        {"b", PropertyListValue::Boolean(true)},
        {"z", Null()},
        {"l", List({PropertyListValue::Integer(1), PropertyListValue::String("x")})},
    });
    const PropertyListValue nested = Dictionary({{"d", Dictionary({{"r", PropertyListValue::Real(0.1)}})}});
    // A null context gives empty text, while an empty dictionary gives braces with two spaces
    // between them.
    const struct { const char* name; const PropertyListValue* context; const char* text; } cases[] = {
        {"none", nullptr, ""},
        {"empty", &empty, "{  }"},
        {"quote", &quote, "{ \"k\" : \"a\\\"b\" }"},
        {"mixed", &mixed, "{ \"n\" : 3, \"b\" : 1, \"z\" : null, \"l\" : [ 1, \"x\" ] }"},
        {"nested real", &nested, "{ \"d\" : { \"r\" : 0.1 } }"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, JQVJSON::JSONStringFromDictionary(c.context)) << c.name;
}

TEST(JQVJSONTests, EscapedKeysAndBadUtf8StillParseBack)
{
    const PropertyListValue context = Dictionary({
        {"a \"quoted\"\nkey\\", PropertyListValue::String("tab\there")},
        {"bad", PropertyListValue::String(std::string("x\xff\xfey"))},
        {"control", PropertyListValue::String(std::string("\x01", 1))},
    });
    const std::string text = JQVJSON::JSONStringFromDictionary(&context);
    // With exceptions turned off, bad text yields a discarded value, so the assertion can print
    // the text that failed.
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << text;
    EXPECT_EQ("tab\there", parsed["a \"quoted\"\nkey\\"].get<std::string>());
    // Each of the two invalid bytes is replaced by its own U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ("x\xEF\xBF\xBD\xEF\xBF\xBDy", parsed["bad"].get<std::string>());
    EXPECT_EQ(std::string("\x01", 1), parsed["control"].get<std::string>());
}

TEST(JQVJSONTests, RealsAreShortestRoundTripAndNonFiniteIsNull)
{
    // One third gets the fewest digits that read back as the same double, and 2.0 loses its
    // fraction. JSON has no infinity, so null takes its place.
    const PropertyListValue context = Dictionary({
        {"third", PropertyListValue::Real(1.0 / 3.0)},
        {"whole", PropertyListValue::Real(2.0)},
        {"inf", PropertyListValue::Real(std::numeric_limits<double>::infinity())},
    });
    const std::string text = JQVJSON::JSONStringFromDictionary(&context);
    EXPECT_EQ("{ \"third\" : 0.3333333333333333, \"whole\" : 2, \"inf\" : null }", text);
    const nlohmann::json parsed = nlohmann::json::parse(text);
    EXPECT_EQ(1.0 / 3.0, parsed["third"].get<double>());
}

TEST(JQVJSONTests, ArraysAndNonDictionaries)
{
    const PropertyListValue list = List({PropertyListValue::String("a"), Dictionary({})});
    EXPECT_EQ("[ \"a\", {  } ]", JQVJSON::JSONStringFromArray(&list));
    // A value of the wrong kind is treated like a null pointer: empty text and no partial output.
    EXPECT_EQ("", JQVJSON::JSONStringFromDictionary(&list));
    EXPECT_EQ("", JQVJSON::JSONStringFromArray(nullptr));
}

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// nlohmann-json as the analytics library uses it: escaping texts without
// throwing on bad UTF-8, and parsing without exceptions, in document order.
TEST(JsonTests, EscapesReplacesAndParsesWithoutThrowing)
{
    const std::string escaped =
        nlohmann::json(std::string("a\"b\xff")).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    EXPECT_EQ("\"a\\\"b\xEF\xBF\xBD\"", escaped);
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse("{\"z\": 1, \"a\": [true]}", nullptr, false);
    ASSERT_FALSE(parsed.is_discarded());
    EXPECT_EQ("z", parsed.begin().key());
    EXPECT_TRUE(nlohmann::json::parse("{broken", nullptr, false).is_discarded());
}

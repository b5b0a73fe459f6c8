// A description that is not JSON is reported with the line and column where
// reading stopped, so that a user finds the fault in a long scene.
#include <gtest/gtest.h>

#include <string>

#include "Tools/PlayerDataBuilder/JsonSyntax.h"

TEST(JsonSyntaxTests, AMalformedTextNamesItsLineAndColumn)
{
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"({"gameObjects": []})", ""},
        {"[1, 2]\n", ""},
        {"{\"gameObjects\": [\n  {\"name\": \"A\"},\n]}\n",
            "not valid JSON at line 3, column 1: syntax error while parsing value - unexpected ']'; expected '[', '{', or a literal"},
        {"{\n  \"name\": \"A\"\n", "not valid JSON at line 3, column 1: syntax error while parsing object - unexpected end of input; "
                                  "expected '}'"},
        {"{\"a\": tru}", "not valid JSON at line 1, column 10: syntax error while parsing value - invalid literal; last read: '\"a\": tru}'"},
        {"", "not valid JSON at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', "
             "'{', or a literal"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, DescribeJsonSyntaxError(c.text)) << c.text;
}

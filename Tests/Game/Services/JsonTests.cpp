/*
 * Checks that JSON text turns into script objects, and that text which is no JSON gives null and
 * one logged error. Each test passes a script string to Json::Deserialize and walks the resulting
 * graph with unchecked static casts. The helpers look up dictionary members, unbox values and name
 * classes, so a wrong shape shows up as a failed expectation.
 */
#include <gtest/gtest.h>

#include "Game/Services/Json.h"
#include "Tests/Game/Services/ServicesFixture.h"
#include "Tests/Support/LogCapture.h"

namespace services
{
namespace
{
class JsonTests : public ServicesTest
{
};

// A missing key fails the test and gives null, while a key holding a JSON null gives null without
// a failure.
covane::Object* Member(covane::Object* dictionary, const char* key)
{
    auto* d = static_cast<covane::DictionaryObject*>(dictionary);
    covane::String* name = Text(key);
    const int32_t index = covane::DictionaryFind(d, &name);
    EXPECT_GE(index, 0) << key;
    return index >= 0 ? covane::ArrayGetObject(d->_values, static_cast<size_t>(index)) : nullptr;
}

// T must be the exact boxed type, since the bytes are read as T unchecked. A null box fails the
// test and yields T() instead of being dereferenced.
template<class T>
T Unboxed(covane::Object* boxed)
{
    EXPECT_NE(nullptr, boxed);
    return boxed != nullptr ? *static_cast<T*>(covane::UnboxValue(boxed)) : T();
}

std::string ClassOf(covane::Object* object)
{
    return object != nullptr ? std::string(object->m_Class->fullName.c_str()) : "null";
}

TEST_F(JsonTests, NestedValuesBecomeDictionariesListsAndBoxedValues)
{
    covane::Object* value = Json::Deserialize(Text(
        R"({"player": "p1", "scores": [10, 2.5, true, null, {"deep": [9007199254740993]}], "neg": -3, "big": 18446744073709551615})"));
    // ASSERT rather than EXPECT, because the casts below are valid only for this class.
    ASSERT_EQ("System.Collections.Generic.Dictionary`2<System.String,System.Object>", ClassOf(value));
    EXPECT_EQ("p1", UTF8(static_cast<covane::String*>(Member(value, "player"))));
    auto* scores = static_cast<covane::ListObject*>(Member(value, "scores"));
    ASSERT_EQ("System.Collections.Generic.List`1<System.Object>", ClassOf(scores));
    ASSERT_EQ(5, scores->_size);
    auto element = [scores](int32_t i) { return *static_cast<covane::Object**>(covane::ListElementAddress(scores, i)); };
    EXPECT_EQ(10, Unboxed<int64_t>(element(0)));
    EXPECT_DOUBLE_EQ(2.5, Unboxed<double>(element(1)));
    EXPECT_TRUE(Unboxed<bool>(element(2)));
    EXPECT_EQ(nullptr, element(3));
    auto* deep = static_cast<covane::ListObject*>(Member(element(4), "deep"));
    EXPECT_EQ(9007199254740993LL, Unboxed<int64_t>(*static_cast<covane::Object**>(covane::ListElementAddress(deep, 0))))
        << "2^53 + 1 stays exact";
    EXPECT_EQ(-3, Unboxed<int64_t>(Member(value, "neg")));
    // 18446744073709551615 is 2^64 - 1, above the int64 maximum, so it becomes a double.
    EXPECT_EQ("System.Double", ClassOf(Member(value, "big")));
}

TEST_F(JsonTests, EscapedSurrogatePairsBecomeOneCharacter)
{
    covane::Object* value = Json::Deserialize(Text(R"(["\ud83d\ude00", "caf\u00e9"])"));
    auto* list = static_cast<covane::ListObject*>(value);
    ASSERT_EQ(2, list->_size);
    auto* face = *static_cast<covane::String**>(covane::ListElementAddress(list, 0));
    // Length counts UTF-16 units: U+1F600 takes the two units D83D and DE00.
    ASSERT_EQ(2, covane::StringLength(face));
    EXPECT_EQ(0xD83D, covane::StringChars(face)[0]);
    EXPECT_EQ(0xDE00, covane::StringChars(face)[1]);
    EXPECT_EQ("café", UTF8(*static_cast<covane::String**>(covane::ListElementAddress(list, 1))));
}

TEST_F(JsonTests, MalformedTextsReadAsNullWithAnError)
{
    // The brackets balance, so nothing but the depth, one past the limit, can make this text fail.
    const std::string deep = std::string(Json::kMaxDepth + 1, '[') + std::string(Json::kMaxDepth + 1, ']');
    for (const char* text : {"{\"a\": }", "[1, 2", "tru", "", "\"\\ud83d\"x", deep.c_str()})
    {
        // A fresh capture for each text keeps the expected count at one.
        LogCapture log;
        EXPECT_EQ(nullptr, Json::Deserialize(Text(text))) << text;
        EXPECT_EQ(1u, log.CountContaining("Json: the text is no JSON")) << text;
    }
    LogCapture log;
    EXPECT_EQ(nullptr, Json::Deserialize(nullptr));
    EXPECT_EQ(1u, log.CountContaining("Json: the text is no JSON"));
}
}
}

/*
 * Exercises reading and writing of property lists as trees of PropertyListValue, where the kind
 * tells which field holds the content. Trees are parsed from XML text, or built by hand, written
 * as XML or binary and read back. One parse function takes both forms and tells them apart by the
 * bytes alone. It returns false for malformed input and then leaves the caller's value as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Foundation/PropertyList.h"

namespace
{
// Passes the length explicitly, so binary lists with zero bytes inside are read to their end.
bool Parse(const std::string& text, PropertyListValue& out)
{
    return ParsePropertyList(text.data(), text.size(), out);
}
}

TEST(PropertyListTests, ReadsEveryKindWithItsTypeCode)
{
    PropertyListValue root;
    ASSERT_TRUE(Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>i</key><integer> -12 </integer><key>r</key><real>2.5</real>"
                      "<key>s</key><string> a &amp; b </string><key>t</key><true/><key>d</key><data>AAH/</data>"
                      "<key>l</key><array><false/><date>2026-12-16T12:00:00Z</date></array></dict></plist>",
        root));
    ASSERT_EQ(PropertyListValue::kDictionary, root.kind);
    ASSERT_NE(nullptr, root.Find("i"));
    // The blanks around the number are skipped, whereas the string below keeps its own.
    EXPECT_EQ(-12, root.Find("i")->integer);
    EXPECT_EQ('q', root.Find("i")->typeCode);
    EXPECT_EQ(2.5, root.Find("r")->real);
    EXPECT_EQ('d', root.Find("r")->typeCode);
    EXPECT_EQ(" a & b ", root.Find("s")->text);
    EXPECT_TRUE(root.Find("t")->boolean);
    // Four base64 characters give three bytes. The length is spelled out because the first byte is
    // zero and would otherwise end the literal.
    EXPECT_EQ(std::string("\x00\x01\xFF", 3), root.Find("d")->text);
    ASSERT_EQ(2u, root.Find("l")->array.size());
    EXPECT_EQ(PropertyListValue::kDate, root.Find("l")->array[1].kind);
    EXPECT_EQ(nullptr, root.Find("missing"));
}

TEST(PropertyListTests, WhatIsWrittenReadsBackTheSame)
{
    PropertyListValue root;
    root.kind = PropertyListValue::kDictionary;
    root.dictionary.emplace_back("text", PropertyListValue::String("\xC3\xA9t\xC3\xA9 <&>\r\n\t"));
    // 0.1 has no exact binary form, so the exact comparison below holds only if enough digits are
    // written.
    root.dictionary.emplace_back("tiny", PropertyListValue::Real(0.1));
    // The smallest value has no positive counterpart in 64 bits, so reading the digits first and
    // negating afterwards would overflow.
    root.dictionary.emplace_back("big", PropertyListValue::Integer(INT64_MIN));
    PropertyListValue data;
    data.kind = PropertyListValue::kData;
    data.text = "ab";
    root.dictionary.emplace_back("data", data);
    const std::string written = WritePropertyList(root);
    PropertyListValue again;
    ASSERT_TRUE(Parse(written, again)) << written;
    EXPECT_EQ("\xC3\xA9t\xC3\xA9 <&>\r\n\t", again.Find("text")->text);
    EXPECT_EQ(0.1, again.Find("tiny")->real);
    EXPECT_EQ(INT64_MIN, again.Find("big")->integer);
    EXPECT_EQ("ab", again.Find("data")->text);
    // Writing the reread tree gives the same bytes, so key order and number format are stable as
    // well.
    EXPECT_EQ(written, WritePropertyList(again));
}

// A date with a fraction of a second is written at its second, not at the
// binary form's epoch.
TEST(PropertyListTests, ABinaryDateWithAFractionKeepsItsSecond)
{
    PropertyListValue root;
    root.kind = PropertyListValue::kArray;
    PropertyListValue date;
    date.kind = PropertyListValue::kDate;
    date.text = "2020-01-01T10:00:00.5Z";
    root.array.push_back(date);
    const std::string written = WriteBinaryPropertyList(root);
    PropertyListValue again;
    ASSERT_TRUE(Parse(written, again));
    ASSERT_EQ(1u, again.array.size());
    EXPECT_EQ(PropertyListValue::kDate, again.array[0].kind);
    // A search limited to position 0 is a prefix test: the second must match, while the form of
    // the fraction is left open.
    EXPECT_EQ(0u, again.array[0].text.rfind("2020-01-01T10:00:00", 0)) << again.array[0].text;
}

TEST(PropertyListTests, RefusesWhatIsNotAPropertyList)
{
    // Among these are a missing end tag, a missing plist element, a key without a value and a
    // value without a key. The long integer is refused because it exceeds the 64-bit maximum of
    // about 9.2e18.
    const char* const refused[] = {
        "",
        "<plist>",
        "<dict></dict>",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><string>no key</string></dict></plist>",
        "<plist><integer>1.5</integer></plist>",
        "<plist><integer>99999999999999999999</integer></plist>",
        "<plist><real></real></plist>",
        "<plist><unknown/></plist>",
        "<plist><string>a</string><string>b</string></plist>",
        "<plist>text<dict/></plist>",
        "<plist><string><key>x</key></string></plist>",
        "<plist><data>!!</data></plist>",
    };
    for (const char* text : refused)
    {
        // The marker value shows that a failed parse does not touch the output, not even halfway
        // through.
        PropertyListValue value = PropertyListValue::String("kept");
        EXPECT_FALSE(Parse(text, value)) << text;
        EXPECT_EQ("kept", value.text) << text;
    }
    // All 600 arrays are properly closed, so it is the depth of nesting alone that gets this text
    // refused.
    std::string deep = "<plist>";
    for (int i = 0; i < 600; ++i)
        deep += "<array>";
    for (int i = 0; i < 600; ++i)
        deep += "</array>";
    PropertyListValue value;
    EXPECT_FALSE(Parse(deep + "</plist>", value));
}

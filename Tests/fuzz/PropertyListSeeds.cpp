// Writes the seeds of the property-list fuzz target with the writer itself,
// so no seed files are kept in the repository:
//   seeds_propertylistseeds plist <folder>
#include <cstdio>
#include <string>

#include "Platform/Foundation/PropertyList.h"
#include "Tests/fuzz/FuzzSeedFile.h"

namespace
{
using fuzzseeds::WriteSeed;

PropertyListValue Preferences()
{
    PropertyListValue root;
    root.kind = PropertyListValue::kDictionary;
    root.dictionary.emplace_back("KemraGraphicsQuality", PropertyListValue::Integer(3));
    // 0.25 is a power of two, so it is held exactly and no rounding enters the written number.
    root.dictionary.emplace_back("volume", PropertyListValue::Real(0.25));
    // Mixes two-byte and three-byte UTF-8 sequences with the characters XML reserves, so the text
    // form has to escape some and keep the others whole.
    root.dictionary.emplace_back("name", PropertyListValue::String("r\xC3\xA9sum\xC3\xA9 <&> \xE2\x9C\x93"));
    root.dictionary.emplace_back("StatsDone", PropertyListValue::Boolean(true));
    return root;
}

PropertyListValue Nested()
{
    PropertyListValue data;
    data.kind = PropertyListValue::kData;
    // The explicit length keeps all three bytes; built from the bare literal, the string would end
    // at the leading zero and be empty.
    data.text = std::string("\x00\x01\xFF", 3);
    PropertyListValue date;
    date.kind = PropertyListValue::kDate;
    date.text = "2026-12-16T12:00:00Z";
    PropertyListValue list;
    list.kind = PropertyListValue::kArray;
    list.array = {data, date, PropertyListValue::Integer(-7), PropertyListValue::Boolean(false)};
    PropertyListValue root;
    root.kind = PropertyListValue::kDictionary;
    root.dictionary.emplace_back("CFBundleIdentifier", PropertyListValue::String("com.Company.ProductName"));
    root.dictionary.emplace_back("list", list);
    // Puts a dictionary inside a dictionary, next to the array above, so the reader has to return
    // from one container and go on with its parent.
    root.dictionary.emplace_back("inner", Preferences());
    return root;
}
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: %s plist <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[2];
    PropertyListValue empty;
    empty.kind = PropertyListValue::kDictionary;
    // The chain stops at the first failed write, so later seeds are then not made. The last one
    // uses the binary writer because the fuzz target picks its writer by the input's first eight
    // bytes, and text seeds alone would exercise only the text form.
    const bool ok = WriteSeed(folder + "/preferences", WritePropertyList(Preferences())) &&
        WriteSeed(folder + "/nested", WritePropertyList(Nested())) &&
        WriteSeed(folder + "/empty", WritePropertyList(empty)) &&
        WriteSeed(folder + "/nested-binary", WriteBinaryPropertyList(Nested()));
    return ok ? 0 : 1;
}

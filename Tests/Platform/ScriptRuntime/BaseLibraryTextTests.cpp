/*
 * Checks the native base library calls for splitting strings, parsing integers, combining paths
 * and asking about files. Inputs are turned into script strings and results back into std::string,
 * so failures print readable text. Calls that must fail run through a helper that turns a raised
 * script exception into its class name and message. There is no fixture here, so each test starts
 * the runtime itself before it creates a script object.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/BaseLibraryText.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Tests/Support/TestAssembly.h"

using namespace covane;

namespace
{
// Keeps the order of the given texts, which matters because the split tries the separators in that
// order.
Array* Separators(std::initializer_list<const char*> texts)
{
    Array* array = ArrayNew(ClassFromFullName("System.String"), static_cast<int64_t>(texts.size()));
    size_t i = 0;
    for (const char* text : texts)
        ArraySetObject(array, i++, StringNew(text));
    return array;
}

// Expects an array of strings, as the cast is unchecked. An empty array gives an empty vector.
std::vector<std::string> Pieces(Array* array)
{
    std::vector<std::string> pieces;
    for (size_t i = 0; i < ArrayLength(array); ++i)
        pieces.push_back(StringToUTF8(static_cast<String*>(ArrayGetObject(array, i))));
    return pieces;
}

// The class name and message of what `call` raised; empty when it returned.
std::pair<std::string, std::string> Raised(const std::function<void()>& call)
{
    // Only script exceptions are caught; another C++ exception passes through and fails the test.
    // Both texts are copied into strings before the handler ends.
    try
    {
        call();
    }
    catch (const ExceptionCarrier& carried)
    {
        return {ObjectGetClass(carried.Get())->name, ExceptionGetMessage(carried.Get())};
    }
    return {};
}
}

TEST(ScriptRuntimeBaseLibrary, SplittingDropsEmptyPiecesAndTriesTheSeparatorsInOrder)
{
    tests::EnsureRuntime();
    // In "a::b:c" the separator "::" comes first and is taken whole. In "a::b" the single ":"
    // comes first and matches twice, and the empty piece between is dropped. An empty separator
    // matches nothing and is skipped.
    const struct
    {
        const char* text;
        std::initializer_list<const char*> separators;
        std::vector<std::string> pieces;
    } rows[] = {
        {"id||file", {"|"}, {"id", "file"}},
        {"|a|b|", {"|"}, {"a", "b"}},
        {"", {"|"}, {}},
        {"|||", {"|"}, {}},
        {"no separator", {"|"}, {"no separator"}},
        {"a::b:c", {"::", ":"}, {"a", "b", "c"}},
        {"a::b", {":", "::"}, {"a", "b"}},
        {"a--b", {"", "-"}, {"a", "b"}},
        {"x<>y<>", {"<>"}, {"x", "y"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.pieces, Pieces(StringSplitRemovingEmpty(StringNew(row.text), Separators(row.separators)))) << row.text;
    // A null text gives an empty array and raises nothing.
    EXPECT_EQ(0u, ArrayLength(StringSplitRemovingEmpty(nullptr, Separators({"|"}))));
}

TEST(ScriptRuntimeBaseLibrary, Int32ParseTakesWhiteSpaceAndASignAndRaisesFormatAndOverflowErrors)
{
    tests::EnsureRuntime();
    // Covers both ends of the int32 range. The lowest value has a magnitude one greater than the
    // highest, so it cannot be parsed as a positive number in 32 bits and then negated.
    const struct
    {
        const char* text;
        int32_t value;
    } good[] = {{"0", 0}, {"  42 ", 42}, {"\t-7\n", -7}, {"+15", 15}, {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN}, {"007", 7}};
    for (const auto& row : good)
        EXPECT_EQ(row.value, Int32Parse(StringNew(row.text))) << row.text;
    // A null string parses as 0, unlike an empty one, which is a format error.
    EXPECT_EQ(0, Int32Parse(static_cast<const String*>(nullptr)));
    for (const char* text : {"x", "", "  ", "-", "1 2", "1.0", "--1", "0x10", "12a"})
        EXPECT_EQ((std::pair<std::string, std::string>{"FormatException", kFormatErrorText}),
            Raised([&] { Int32Parse(StringNew(text)); })) << text;
    // The first two are one past either end of the range. The last has twenty digits and does not
    // fit in 64 bits either, so a wider accumulator alone would not catch it.
    for (const char* text : {"2147483648", "-2147483649", "99999999999999999999"})
        EXPECT_EQ((std::pair<std::string, std::string>{"OverflowException", kInt32OverflowText}),
            Raised([&] { Int32Parse(StringNew(text)); })) << text;
}

TEST(ScriptRuntimeBaseLibrary, PathCombinePutsOneSeparatorAndARootedSecondPathWins)
{
    tests::EnsureRuntime();
    // A separator is added only when the first path lacks one at its end. An empty side returns
    // the other unchanged, and a rooted second path replaces the first.
    const struct
    {
        const char* first;
        const char* second;
        const char* combined;
    } rows[] = {{"", "b", "b"}, {"/data", "b", "/data/b"}, {"/data/", "b", "/data/b"}, {"/data", "/etc/x", "/etc/x"},
        {"a", "b/c", "a/b/c"}, {"a", "", "a"}};
    for (const auto& row : rows)
        EXPECT_EQ(row.combined, StringToUTF8(PathCombine(StringNew(row.first), StringNew(row.second))))
            << row.first << " + " << row.second;
    EXPECT_EQ("ArgumentNullException", Raised([] { PathCombine(nullptr, StringNew("b")); }).first);
    EXPECT_TRUE(PathIsRooted(StringNew("/x")));
    EXPECT_FALSE(PathIsRooted(StringNew("x/")));
}

TEST(ScriptRuntimeBaseLibrary, AFileExistsWithItsSizeAndAMissingOneRaisesOnItsLength)
{
    tests::EnsureRuntime();
    const std::string folder = ::testing::TempDir();
    const std::string name = folder + "/base-library-length.bin";
    // The temporary stream closes at the end of this statement, so the 1234 bytes are in the file
    // before its length is read.
    std::ofstream(name, std::ios::binary) << std::string(1234, 'x');
    EXPECT_TRUE(FileExists(StringNew(name.c_str())));
    EXPECT_EQ(1234, FileLength(StringNew(name.c_str())));
    // Removed here because the checks that follow use the same name as their missing file.
    std::remove(name.c_str());
    EXPECT_FALSE(FileExists(StringNew(name.c_str())));
    EXPECT_FALSE(FileExists(StringNew(folder.c_str()))) << "a folder is no file";
    EXPECT_FALSE(FileExists(StringNew("")));
    EXPECT_FALSE(FileExists(nullptr));
    EXPECT_EQ("FileNotFoundException", Raised([&] { FileLength(StringNew(name.c_str())); }).first);
}

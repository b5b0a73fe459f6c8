/*
 * Looks up installed font faces by family name and by bold and italic traits, and checks the
 * record that the lookup fills in. The folders searched can be replaced through KEMRA_FONT_DIRS,
 * so the fixture clears that variable and the remembered fonts around each test. The expected
 * files are those of the DejaVu Sans family, which must be installed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Platform/CoreText/SystemFont.h"

namespace
{
// The faces fonts-dejavu-core installs, which the set-up puts on every machine.
class SystemFontTest : public testing::Test
{
protected:
    void SetUp() override
    {
        unsetenv("KEMRA_FONT_DIRS");
        ForgetSystemFontsForTests();
    }
    void TearDown() override
    {
        // Needed after the test that points the variable at a missing folder, or later lookups in
        // this process would find no fonts.
        unsetenv("KEMRA_FONT_DIRS");
        ForgetSystemFontsForTests();
    }
};

bool EndsWith(const std::string& text, const std::string& tail)
{
    // The size check comes first because the subtraction would wrap around for a text shorter than
    // the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(SystemFontTest, AFamilyGivesTheFaceWithTheAskedTraits)
{
    struct Row
    {
        bool bold;
        bool italic;
        const char* file;
        const char* style;
    };
    const Row rows[] = {
        {false, false, "/DejaVuSans.ttf", "Book"},
        {true, false, "/DejaVuSans-Bold.ttf", "Bold"},
        {false, true, "/DejaVuSans-Oblique.ttf", "Oblique"},
        {true, true, "/DejaVuSans-BoldOblique.ttf", "Bold Oblique"},
    };
    for (const Row& row : rows)
    {
        SystemFontRecord record;
        // Asked for in lower case, while the record below carries the family's own spelling.
        FindSystemFontFile(record, "dejavu sans", row.bold, row.italic);
        EXPECT_TRUE(EndsWith(record.filePath, row.file)) << record.filePath;
        EXPECT_EQ("DejaVu Sans", record.familyName);
        EXPECT_EQ(row.style, record.styleName);
        EXPECT_EQ(row.bold, record.bold);
        EXPECT_EQ(row.italic, record.italic);
        EXPECT_FALSE(record.fontName.empty());
    }
}

TEST_F(SystemFontTest, AMissingFamilyLeavesTheRecordEmpty)
{
    // The cast gives the null entry the same type as the literals, without which the list has no
    // single element type.
    for (const char* family : {"No Such Family", "", static_cast<const char*>(nullptr)})
    {
        SystemFontRecord record;
        // A leftover path shows that a failed lookup clears the record instead of leaving it
        // untouched.
        record.filePath = "stale";
        FindSystemFontFile(record, family, true, false);
        EXPECT_TRUE(record.filePath.empty());
        EXPECT_TRUE(record.familyName.empty());
        EXPECT_FALSE(record.bold);
        EXPECT_FALSE(record.italic);
    }
}

TEST_F(SystemFontTest, TheFontFoldersComeFromTheSetting)
{
    setenv("KEMRA_FONT_DIRS", "/nonexistent-fonts", 1);
    SystemFontRecord record;
    FindSystemFontFile(record, "DejaVu Sans", false, false);
    EXPECT_TRUE(record.filePath.empty());
}
}

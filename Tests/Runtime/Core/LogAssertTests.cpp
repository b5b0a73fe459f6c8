#include <gtest/gtest.h>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Tests/Support/LogCapture.h"

TEST(LogAssertTests, LogErrorCarriesFileLineAndMode)
{
    LogCapture log;
    LogError(FormatString("Broken %d", 7));
    ASSERT_EQ(1u, log.Count());
    LogCapture::Entry entry = log.Entries()[0];
    EXPECT_EQ("Broken 7", entry.message);
    EXPECT_NE(std::string::npos, entry.file.find("LogAssertTests.cpp"));
    EXPECT_EQ(kLogModeError, entry.mode);
    EXPECT_GT(entry.line, 0);
}

TEST(LogAssertTests, NullMessageAndFileAreEmptyText)
{
    LogCapture log;
    LogString(nullptr, 0, nullptr, 0, kLogModeWarning);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("", log.Entries()[0].message);
    EXPECT_EQ("", log.Entries()[0].file);
}

/*
 * Tests how arguments are split into switches and their values, and the settings that follow from
 * them. Parse() replaces the process-wide command line that the query functions read, so a second
 * call within a test starts afresh. TearDown parses an empty list and sets the stack trace type to
 * ScriptOnly, because both are global and would otherwise leak into later tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/LogAssert.h"

namespace
{
// Keeps the argument texts alive for the parsed command line.
class CommandLineTest : public testing::Test
{
protected:
    void Parse(std::vector<const char*> arguments)
    {
        m_Arguments = std::move(arguments);
        ParseCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
    }
    void TearDown() override
    {
        ParseCommandLine(0, nullptr);
        SetStackTraceLogType(kStackTraceLogScriptOnly);
    }
    std::vector<const char*> m_Arguments;
};

// Copies the values into standard strings, so a whole list can be compared in one expectation.
std::vector<std::string> Values(const char* name)
{
    std::vector<std::string> values;
    for (const EngineString& value : GetValuesForArgument(name))
        values.emplace_back(value.c_str());
    return values;
}
}

TEST_F(CommandLineTest, SwitchNamesFoldCase)
{
    Parse({"/usr/bin/player", "-BatchMode", "-AUTOMATED"});
    EXPECT_TRUE(HasCommandLineArgument("batchmode"));
    EXPECT_TRUE(HasCommandLineArgument("BatchMode"));
    EXPECT_TRUE(IsBatchmode());
    EXPECT_TRUE(IsAutomated());
    EXPECT_FALSE(IsInteractiveSession());
    EXPECT_FALSE(IsRunNativeTests());
    // A mere prefix of a given switch must not match.
    EXPECT_FALSE(HasCommandLineArgument("batch"));
    // The program path is an argument like the others.
    Parse({"-runNativeTests"});
    EXPECT_TRUE(IsRunNativeTests());
    EXPECT_TRUE(IsInteractiveSession());
}

TEST_F(CommandLineTest, ValuesRunUpToTheNextSwitch)
{
    // The values of a switch are the arguments behind it, up to the next one that starts with a
    // dash: logFile gets a and b, x gets c.
    Parse({"player", "-logFile", "a", "b", "-x", "c"});
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Values("logFile"));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Values("LOGFILE"));
    EXPECT_EQ("a", GetFirstValueForArgument("logFile"));
    EXPECT_EQ((std::vector<std::string>{"c"}), Values("x"));
    EXPECT_TRUE(Values("missing").empty());
    EXPECT_EQ("", GetFirstValueForArgument("missing"));
    // With -x directly behind it, -logFile is present but has no values, which gives the same
    // empty list as a missing switch.
    Parse({"player", "-logFile", "-x"});
    EXPECT_TRUE(Values("logFile").empty());
    // Only the first occurrence counts.
    Parse({"player", "-logFile", "first", "-logFile", "second"});
    EXPECT_EQ((std::vector<std::string>{"first"}), Values("logFile"));
}

TEST_F(CommandLineTest, StackTraceLogTypeValueIsExact)
{
    const struct { const char* value; int setting; } cases[] = {
        {"None", kStackTraceLogNone},
        {"Full", kStackTraceLogFull},
        {"ScriptOnly", kStackTraceLogScriptOnly},
        {"full", kStackTraceLogFull},
        {"NONE", kStackTraceLogFull},
    };
    // Each case starts from the previous one's setting: wrong case changes nothing.
    SetStackTraceLogType(kStackTraceLogScriptOnly);
    for (const auto& c : cases)
    {
        // The row before leaves ScriptOnly, so Full is set by hand here. The NONE row then
        // inherits it, and for both rows Full means that nothing changed.
        if (std::string(c.value) == "full")
            SetStackTraceLogType(kStackTraceLogFull);
        Parse({"player", "-stackTraceLogType", c.value});
        EXPECT_EQ(c.setting, GetStackTraceLogType()) << c.value;
    }
    // Starting from Full, an accepted "full" looks the same as an ignored one. Starting from None
    // tells them apart, because the setting must stay None.
    SetStackTraceLogType(kStackTraceLogNone);
    Parse({"player", "-stackTraceLogType", "full"});
    EXPECT_EQ(kStackTraceLogNone, GetStackTraceLogType());
    // A switch without a value leaves the setting alone too.
    Parse({"player", "-stackTraceLogType"});
    EXPECT_EQ(kStackTraceLogNone, GetStackTraceLogType());
}

// The arguments are copied: a caller's array and texts may go once the call
// returns (a set-up function's local array); a null entry ends them.
TEST_F(CommandLineTest, TheArgumentsOutliveTheCallersArray)
{
    {
        char program[] = "player";
        char batchmode[] = "-batchmode";
        char logFile[] = "-logFile";
        char path[] = "out.log";
        // The count of 6 includes the null at index 4, so -automated at index 5 lies behind the
        // end and must not be seen.
        const char* arguments[] = {program, batchmode, logFile, path, nullptr, "-automated"};
        ParseCommandLine(6, arguments);
        // Spoils the texts and then two array slots, so a parser that kept pointers to either
        // would fail the checks below.
        for (char* text : {program, batchmode, logFile, path})
            text[0] = 'x';
        arguments[1] = arguments[2] = "-overwritten";
    }
    EXPECT_TRUE(HasCommandLineArgument("batchmode"));
    EXPECT_EQ((std::vector<std::string>{"out.log"}), Values("logFile"));
    EXPECT_FALSE(HasCommandLineArgument("automated"));
    EXPECT_FALSE(HasCommandLineArgument("overwritten"));
}

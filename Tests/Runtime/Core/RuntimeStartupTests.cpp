// A program of its own: it needs a process in which nothing has run the
// runtime initialise table yet.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/ConstantString.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Core/StringUtilities.h"

namespace
{
std::vector<std::string> s_Console;
int RecordConsole(int, const char* format, va_list args)
{
    s_Console.push_back(VFormatString(format, args).c_str());
    return 0;
}
}

TEST(RuntimeStartupTests, InitializeBringsUpTheProcessStaticsAndCleanupTakesThemDown)
{
    SetConsolePrintHook(RecordConsole);
    // Before the runtime initialisation: no index, and every LogStringOnce logs.
    EXPECT_FALSE(ConstantStringTable::HasIndex());
    EXPECT_NE(nullptr, ConstantStringTable::Find("float"));
    LogStringOnce("early", 0x1, 0);
    LogStringOnce("early", 0x1, 0);
    EXPECT_EQ(2u, s_Console.size());

    RuntimeInitialize();
    EXPECT_TRUE(ConstantStringTable::HasIndex());
    EXPECT_TRUE(CurrentThreadIsMainThread());
    bool otherIsMain = true;
    std::thread other([&] { otherIsMain = CurrentThreadIsMainThread(); });
    other.join();
    EXPECT_FALSE(otherIsMain);

    // The logged-once set keys on (object, mode, message).
    s_Console.clear();
    LogStringOnce("once", 0x1, 4);
    LogStringOnce("once", 0x1, 4);
    LogStringOnce("once", 0x1, 6);
    LogStringOnce("once", 0x200, 4);
    LogStringOnce("once!", 0x1, 4);
    EXPECT_EQ(4u, s_Console.size());
    EXPECT_EQ("once\n \n(Filename:  Line: 0)\n\n", s_Console[0]);
    ClearLoggedOnceMessages();
    LogStringOnce("once", 0x1, 4);
    EXPECT_EQ(5u, s_Console.size());

    RuntimeCleanup();
    EXPECT_FALSE(ConstantStringTable::HasIndex());
    s_Console.clear();
    LogStringOnce("once", 0x1, 4);
    LogStringOnce("once", 0x1, 4);
    EXPECT_EQ(2u, s_Console.size());
    SetConsolePrintHook(nullptr);
}

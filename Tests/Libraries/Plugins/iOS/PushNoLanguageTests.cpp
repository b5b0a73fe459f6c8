// In a program of its own: the preferred language is read once per process,
// and here no variable names one.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "PushPluginTestSupport.h"

namespace
{
void NoShellHandling(UIApplicationDelegate*, UIApplication*, const std::string*) {}

class PushNoLanguageTests : public PushPluginFixture
{
protected:
    PushNoLanguageTests() : PushPluginFixture(&NoShellHandling) {}
};
}

TEST_F(PushNoLanguageTests, WithoutAPreferredLanguageTheRegistrationSaysEn)
{
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        unsetenv(variable);
    setenv("KEMRA_REMOTE_NOTIFICATION_TYPES", "1", 1);
    DeliverToken(std::string("\x10\x20", 2));
    ASSERT_TRUE(m_Push.WaitFor(1));
    EXPECT_EQ("en", m_Push.Posts().at(0).at("locale.language"));
    EXPECT_EQ("1020", m_Push.Posts().at(0).at("device_token"));
}

/*
 * Checks how the documents path is derived from three environment variables and the application
 * name. Both are state of the whole process, so the fixture saves the variables before each test
 * and afterwards restores them and sets the name to "Kemra".
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/DocumentsDirectory.h"
#include "Platform/Foundation/PlatformHooks.h"

namespace
{
// Sets or clears the variables the documents directory reads, and restores them.
class DocumentsDirectoryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : kNames)
        {
            const char* value = getenv(name);
            // An unset variable is kept apart from an empty one, so that TearDown can unset it
            // again instead of leaving it as "".
            m_Saved.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override
    {
        // Entries pair with kNames by index, so both loops must run in the same order.
        for (size_t i = 0; i < m_Saved.size(); ++i)
        {
            if (m_Saved[i])
                setenv(kNames[i], m_Saved[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
        // The tests expect "Kemra" at their start, and one of them changes it to "Runner".
        SetApplicationName("Kemra");
    }
    static void Set(const char* name, const char* value)
    {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    static constexpr const char* kNames[] = {"KEMRA_APP_ROOT", "XDG_DATA_HOME", "HOME"};
    std::vector<std::optional<std::string>> m_Saved;
};
}

TEST_F(DocumentsDirectoryTest, RootComesFromTheEnvironment)
{
    // The rows fix the precedence: the app root wins, then XDG_DATA_HOME, then HOME. An empty
    // value counts as unset, and a relative one is skipped: "relative/data" falls through to
    // "/home/u/.local/share". With nothing usable the path is empty.
    const struct { const char* appRoot; const char* xdg; const char* home; const char* path; } cases[] = {
        {"/tmp/app", "/data", "/home/u", "/tmp/app/Documents"},
        {"/tmp/app/", nullptr, nullptr, "/tmp/app/Documents"},
        {nullptr, "/data", "/home/u", "/data/kemra3d/Kemra/Documents"},
        {"", "/data", "/home/u", "/data/kemra3d/Kemra/Documents"},
        {nullptr, "relative/data", "/home/u", "/home/u/.local/share/kemra3d/Kemra/Documents"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share/kemra3d/Kemra/Documents"},
        {nullptr, nullptr, nullptr, ""},
        {nullptr, "", "relative", ""},
    };
    for (const auto& c : cases)
    {
        Set("KEMRA_APP_ROOT", c.appRoot);
        Set("XDG_DATA_HOME", c.xdg);
        Set("HOME", c.home);
        EXPECT_EQ(c.path, GetDocumentsDirectoryPath()) << c.path;
    }
}

TEST_F(DocumentsDirectoryTest, ApplicationNameNamesTheFolder)
{
    EXPECT_EQ("Kemra", GetApplicationName());
    Set("KEMRA_APP_ROOT", nullptr);
    Set("XDG_DATA_HOME", "/data");
    SetApplicationName("Runner");
    EXPECT_EQ("/data/kemra3d/Runner/Documents", GetDocumentsDirectoryPath());
    IgnorePlatformFocusHook();
}

#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

// Runs the built programs (the player-data builder, the player, the file
// dumper) the way scripts/play does, in a fresh temporary folder per fixture.
struct ProcessResult
{
    int exitCode = -1;
    std::string output;  // standard output and standard error, interleaved
};

inline ProcessResult RunProgram(const std::string& command)
{
    ProcessResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    size_t read;
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, read);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A new empty folder under the system's temporary folder, removed by the destructor.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        char pattern[] = "/tmp/kemra-player-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr)
        {
            // An empty path would send the builder's output ("Data/",
            // "Info.plist", ...) into the test's working folder, the source
            // tree: the program stops instead (a full disk, most often).
            std::fprintf(stderr, "cannot make a temporary folder like %s: %s\n", pattern, std::strerror(errno));
            std::abort();
        }
        m_Path = made;
    }
    ~TemporaryFolder()
    {
        if (!m_Path.empty())
            RunProgram("rm -rf '" + m_Path + "'");
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

// The player data of `switches` built into `folder`/Data; fails the test when
// the builder does.
inline void BuildPlayerDataFixture(const std::string& folder, const std::string& switches = "")
{
    const ProcessResult built = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder + "' " + switches);
    ASSERT_EQ(0, built.exitCode) << built.output;
}

// A suite of player runs over one folder of the default player data, built
// once for the suite.
class PlayerDataSuite : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Folder = new TemporaryFolder();
        BuildPlayerDataFixture(s_Folder->Path());
    }
    static void TearDownTestSuite()
    {
        delete s_Folder;
        s_Folder = nullptr;
    }
    static inline TemporaryFolder* s_Folder = nullptr;
};

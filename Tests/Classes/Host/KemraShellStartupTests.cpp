// The process entry's first steps, each in a child process of its own: the
// system-log hook depends on where standard output goes, and the exception
// logger ends the process.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "Classes/Host/KemraShellStartup.h"
#include "Classes/Kemra/KemraExceptionLogger.h"
#include "Classes/Kemra/KemraOSVersion.h"
#include "Platform/Foundation/NSException.h"
#include "Tests/Classes/Host/RecordingEngine.h"

namespace
{
// Looks through the calls the recording engine holds, so the answer covers only what was recorded
// since its last Reset.
bool HandlerWasInstalled()
{
    for (const std::string& call : RecordingEngine::Get().calls)
    {
        if (call == "KemraSetLogEntryHandler")
            return true;
    }
    return false;
}

// Runs KemraInitShell in a child whose standard output is `fd`; answers the
// child's exit code: 1 when it installed the system-log handler, else 0.
int InitShellWithStandardOutput(int fd)
{
    // Text still buffered at the fork would be copied into the child and flushed into `fd` as
    // well, upsetting the one-byte counts below.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
    {
        // Done in the child only, so the test program keeps its own standard output.
        dup2(fd, 1);
        RecordingEngine::Get().Reset();
        KemraInitShell();
        // _exit does not flush stdio, so without this the newline the tests look for would be
        // lost.
        std::fflush(stdout);
        _exit(HandlerWasInstalled() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives -1, which matches neither expected answer.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PreviousHandler(const NSException& exception)
{
    std::fprintf(stderr, "previous handler ran for %s\n", exception.name.c_str());
}
}

TEST(KemraShellStartupTests, TheSystemLogTakesTheEngineLogWhenStandardOutputIsAPipeNotAFile)
{
    int pipeEnds[2];
    ASSERT_EQ(0, pipe(pipeEnds));
    EXPECT_EQ(1, InitShellWithStandardOutput(pipeEnds[1]));
    // With the child gone, this is the last write end: if nothing was written, the read below gets
    // end of file instead of blocking.
    close(pipeEnds[1]);
    char newline = 0;
    EXPECT_EQ(1, read(pipeEnds[0], &newline, 1));
    EXPECT_EQ('\n', newline);
    close(pipeEnds[0]);

    char path[] = "/tmp/kemra-stdout-XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    EXPECT_EQ(0, InitShellWithStandardOutput(file));
    // The end offset is the file's size: one byte, even though no handler was installed.
    EXPECT_EQ(1, lseek(file, 0, SEEK_END));
    close(file);
    unlink(path);
}

TEST(KemraShellStartupTests, TheInitialisationComputesTheSystemVersionFlags)
{
    setenv("KEMRA_OS_VERSION", "8.1", 1);
    KemraComputeOSVersionFlags(nullptr);
    EXPECT_TRUE(osAtLeast70 && osAtLeast80 && osAtLeast81);
    EXPECT_FALSE(osAtLeast82 || osAtLeast90 || osAtLeast91);
    unsetenv("KEMRA_OS_VERSION");
    // Parts compare as numbers, so 10.0 is above 9.1 although "1" sorts before "9"; a missing part
    // counts as zero, so 9 equals 9.0.
    const struct
    {
        const char* a;
        const char* b;
        int sign;
    } rows[] = {{"10.0", "9.1", 1}, {"9.1", "9.1", 0}, {"9", "9.0", 0}, {"9.0.1", "9.1", -1}, {"6.1", "7.0", -1},
        {"", "7.0", -1}};
    for (const auto& row : rows)
    {
        const int compared = KemraCompareVersions(row.a, row.b);
        EXPECT_EQ(row.sign, compared > 0 ? 1 : (compared < 0 ? -1 : 0)) << row.a << " " << row.b;
    }
    // The flags outlive this test, so they are not left at 8.1 for later ones in the same process.
    KemraComputeOSVersionFlags("9.3");
}

TEST(KemraShellStartupTests, AnUncaughtExceptionIsLoggedThenThePreviousHandlerRuns)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The previous handler is set first, so the logger finds it when installing. The pattern wants
    // at least one non-empty line after the reason, then the previous handler's text.
    EXPECT_DEATH(
        {
            NSSetUncaughtExceptionHandler(&PreviousHandler);
            InstallUncaughtExceptionLogger();
            NSRaise(NSMakeException("KemraTestException", "the reason"));
        },
        "Uncaught exception: KemraTestException: the reason\n[^\n]+\n(.|\n)*previous handler ran for KemraTestException");
}

TEST(KemraShellStartupTests, AnAssertionFailureRaisesThroughTheLogger)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            InstallUncaughtExceptionLogger();
            NSHandleAssertionFailure("Classes/KemraAppController", 115, "called twice");
        },
        "Assertion failure in Classes/KemraAppController:115: called twice\n(.|\n)*"
        "Uncaught exception: NSInternalInconsistencyException: called twice");
}

TEST(KemraShellStartupTests, TheFatalTrapEndsAtOnceWithoutExitHandlers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only standard error is matched, and it must be empty: a run of the exit handler would print
    // there and fail the test.
    EXPECT_DEATH(
        {
            std::atexit([] { std::fprintf(stderr, "exit handler ran\n"); });
            std::printf("flushed before the end\n");
            KemraFatalTrap();
        },
        "^$");
}

// A process killed in the middle of writing a backlog file: in a program of
// its own, since it forks.
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "AnalyticsTestSupport.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendConnection.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendResponse.h"

namespace
{
std::vector<std::shared_ptr<JQVBackendResponse>> Requests(const std::shared_ptr<JQVBackendConnection>& connection,
    const std::string& prefix, size_t count)
{
    std::vector<std::shared_ptr<JQVBackendResponse>> requests;
    for (size_t i = 0; i < count; ++i)
    {
        PropertyListValue params;
        params.kind = PropertyListValue::kDictionary;
        JQVSetValue(params, "method", PropertyListValue::String(prefix + std::to_string(i)));
        requests.push_back(JQVBackendResponse::InitWithConnection(connection, params));
    }
    return requests;
}

// Writes half the file, then stops the process as a crash would find it.
bool StopHalfWay(int descriptor, const char* data, size_t size, void*)
{
    if (write(descriptor, data, size / 2) != (ssize_t)(size / 2))
        _exit(3);
    fsync(descriptor);
    raise(SIGSTOP);
    _exit(4);
}
}

TEST(CrashWriteTests, AKilledWriteLeavesNoPartialBacklogAndTheEarlierFilesIntact)
{
    AnalyticsSandbox sandbox;
    FixedClock clock;
    auto connection = JQVBackendConnection::InitWithURL("http://127.0.0.1:9/zerdo/bi/v1", "KEY1", "s3cr3t");
    JQVBacklogManager& backlog = JQVBacklogManager::SharedBacklogManager();
    ASSERT_TRUE(backlog.SaveQueueToBacklog(Requests(connection, "before", 5)));
    std::string before;
    ASSERT_TRUE(NSFileManager::ContentsAtPath(sandbox.Analytics() + "/2023/11/14/1700000000.backlog", before));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        backlog.SetWriterForTests(&StopHalfWay, nullptr);
        backlog.SaveQueueToBacklog(Requests(connection, "lost", 40));
        _exit(5);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, WUNTRACED));
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    kill(child, SIGKILL);
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status));

    // The half-written temporary is there, under a name no scan reads.
    const auto entries = NSFileManager::ContentsOfDirectoryAtPath(sandbox.Analytics() + "/2023/11/14");
    EXPECT_EQ(2u, entries.size());
    EXPECT_EQ((std::vector<std::string>{"2023/11/14/1700000000.backlog"}), sandbox.BacklogFiles());
    std::string after;
    ASSERT_TRUE(NSFileManager::ContentsAtPath(sandbox.Analytics() + "/2023/11/14/1700000000.backlog", after));
    EXPECT_EQ(before, after);

    auto restored = backlog.RestoreQueueFromBacklog();
    ASSERT_TRUE(restored);
    EXPECT_EQ(5u, restored->size());
    EXPECT_FALSE(backlog.RestoreQueueFromBacklog());
    // The scan took the stale temporary away with the folders.
    EXPECT_FALSE(NSFileManager::FileExistsAtPath(sandbox.Analytics() + "/2023"));
}

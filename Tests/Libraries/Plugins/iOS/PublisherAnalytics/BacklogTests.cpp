/*
 * Saves queued analytics requests as backlog files in a sandboxed folder and reads them back,
 * checking file names, split sizes, order, clean-up and log lines. The fixture builds numbered
 * requests, so the method names that come back show which requests survived and in what order. A
 * restore hands back one file's requests and deletes that file, so reading until nothing is left
 * also empties the folder. File names come from a fixed clock, which makes saves in one test
 * compete for the same name unless the test moves the clock on.
 */
#include <cerrno>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnalyticsTestSupport.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendConnection.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendResponse.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBacklogManager.h"

namespace
{
class BacklogTests : public ::testing::Test
{
protected:
    // Requests "e0", "e1", ... as posted dictionaries (no send).
    std::vector<std::shared_ptr<JQVBackendResponse>> Requests(size_t count, size_t first = 0)
    {
        // The numbering starts at first, so a later save can carry on from an earlier one:
        // Requests(2, 3) gives "e3" and "e4".
        std::vector<std::shared_ptr<JQVBackendResponse>> requests;
        for (size_t i = first; i < first + count; ++i)
        {
            PropertyListValue params;
            params.kind = PropertyListValue::kDictionary;
            JQVSetValue(params, "method", PropertyListValue::String("e" + std::to_string(i)));
            JQVSetValue(params, "timestamp", PropertyListValue::String("1700000000"));
            requests.push_back(JQVBackendResponse::InitWithConnection(m_Connection, params));
        }
        return requests;
    }

    std::vector<std::string> Methods(const std::vector<PropertyListValue>& restored)
    {
        std::vector<std::string> methods;
        // A request without a method becomes "?" instead of being dropped, so counts and positions
        // still match the file.
        for (const auto& params : restored)
            methods.push_back(params.Find("method") != nullptr ? params.Find("method")->text : "?");
        return methods;
    }

    // Every request of every file, read until none is left.
    std::vector<std::string> RestoreAll()
    {
        std::vector<std::string> methods;
        // The loop tests whether a result came back, not whether it holds requests. A file that
        // yields an empty list therefore doesn't end the loop early.
        while (auto restored = m_Backlog.RestoreQueueFromBacklog())
        {
            for (const std::string& method : Methods(*restored))
                methods.push_back(method);
        }
        return methods;
    }

    size_t CountIn(const std::string& relative)
    {
        std::string bytes;
        // EXPECT is used because ASSERT can only return from a void function. After a failed read
        // the count is still taken, from whatever bytes holds.
        EXPECT_TRUE(NSFileManager::ContentsAtPath(m_Sandbox.Analytics() + "/" + relative, bytes)) << relative;
        return JQVBacklogManager::ParseBacklog(bytes).size();
    }

    void WriteRaw(const std::string& relative, const std::string& bytes)
    {
        // Puts arbitrary bytes on disk without going through the manager, creating the parent
        // folders first. The stream is a temporary, so it is flushed and closed before the helper
        // returns. A failed ASSERT here leaves only this helper, and the calling test runs on.
        const std::string path = m_Sandbox.Analytics() + "/" + relative;
        ASSERT_TRUE(NSFileManager::CreateDirectoryAtPath(path.substr(0, path.find_last_of('/')), nullptr));
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Members are initialised in declaration order, so the sandbox is in place before the
    // connection is built and the manager is fetched.
    AnalyticsSandbox m_Sandbox;
    FixedClock m_Clock;
    std::shared_ptr<JQVBackendConnection> m_Connection =
        JQVBackendConnection::InitWithURL("http://127.0.0.1:9/zerdo/bi/v1", "KEY1", "s3cr3t");
    // Only a reference is held, so the manager isn't rebuilt with the fixture. A test that changes
    // it, for example by setting a writer, has to put it back.
    JQVBacklogManager& m_Backlog = JQVBacklogManager::SharedBacklogManager();
};

// Fails the second file write of a save.
bool FailSecondWrite(int descriptor, const char* data, size_t size, void* context)
{
    // The context pointer carries the test's own counter, which also lets the test check how many
    // writes were tried.
    int& calls = *static_cast<int*>(context);
    if (++calls == 2)
    {
        // Sets the error a real failed write would leave behind.
        errno = EIO;
        return false;
    }
    // The other calls really write, and a short write counts as a failure too.
    return write(descriptor, data, size) == (ssize_t)size;
}
}

TEST_F(BacklogTests, SavesSplitAtSixHundredTwentyFive)
{
    // A save that fits one file gets the plain name, while a split numbers its slices from _1.
    // With 626 requests the first slice takes 625 and the second takes the remaining 1. An empty
    // queue succeeds without creating a file.
    const struct { size_t events; std::vector<std::string> files; std::vector<size_t> counts; } cases[] = {
        {0, {}, {}},
        {625, {"2023/11/14/1700000000.backlog"}, {625}},
        {626, {"2023/11/14/1700000000_1.backlog", "2023/11/14/1700000000_2.backlog"}, {625, 1}},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(m_Backlog.SaveQueueToBacklog(Requests(c.events))) << c.events;
        EXPECT_EQ(c.files, m_Sandbox.BacklogFiles()) << c.events;
        for (size_t i = 0; i < c.files.size() && i < c.counts.size(); ++i)
            EXPECT_EQ(c.counts[i], CountIn(c.files[i])) << c.files[i];
        // Besides checking the total, this empties the folder, so the next case finds its names
        // free again. Otherwise the file from the 625 case would still be there for the 626 case.
        EXPECT_EQ(c.events, RestoreAll().size()) << c.events;
    }
}

TEST_F(BacklogTests, FilesAreReadInOrderAndKeepTheQueueOrder)
{
    ASSERT_TRUE(m_Backlog.SaveQueueToBacklog(Requests(3)));
    EXPECT_EQ((std::vector<std::string>{"e0", "e1", "e2"}), RestoreAll());
}

TEST_F(BacklogTests, TwoSavesInOneSecondKeepBothFiles)
{
    ASSERT_TRUE(m_Backlog.SaveQueueToBacklog(Requests(3)));
    // The clock hasn't moved, so the plain name is taken and this save falls back to _1 instead of
    // overwriting.
    ASSERT_TRUE(m_Backlog.SaveQueueToBacklog(Requests(2, 3)));
    EXPECT_EQ((std::vector<std::string>{"2023/11/14/1700000000.backlog", "2023/11/14/1700000000_1.backlog"}),
        m_Sandbox.BacklogFiles());
    EXPECT_EQ((std::vector<std::string>{"e0", "e1", "e2", "e3", "e4"}), RestoreAll());
}

TEST_F(BacklogTests, ASplitSaveAfterAPlainOneTakesTheNextFreeNames)
{
    ASSERT_TRUE(m_Backlog.SaveQueueToBacklog(Requests(1)));
    // The 626 requests split into 625 and 1 and take _1 and _2, which leaves _3 for the next
    // single save. In total 1 + 626 + 1 = 628 requests come back.
    ASSERT_TRUE(m_Backlog.SaveQueueToBacklog(Requests(626, 1)));
    ASSERT_TRUE(m_Backlog.SaveQueueToBacklog(Requests(1, 627)));
    EXPECT_EQ((std::vector<std::string>{"2023/11/14/1700000000.backlog", "2023/11/14/1700000000_1.backlog",
                  "2023/11/14/1700000000_2.backlog", "2023/11/14/1700000000_3.backlog"}),
        m_Sandbox.BacklogFiles());
    EXPECT_EQ(628u, RestoreAll().size());
}

TEST_F(BacklogTests, AFailedSliceRemovesTheSavesOtherSlices)
{
    ASSERT_TRUE(m_Backlog.SaveQueueToBacklog(Requests(2)));
    int calls = 0;
    // The first slice is written for real and the second fails, so there is a finished slice for
    // the manager to take back.
    m_Backlog.SetWriterForTests(&FailSecondWrite, &calls);
    LogLines log;
    EXPECT_FALSE(m_Backlog.SaveQueueToBacklog(Requests(626, 2)));
    // The counter is a local variable, so the manager must not keep a pointer to it after the
    // test.
    m_Backlog.SetWriterForTests(nullptr, nullptr);
    EXPECT_EQ(2, calls);
    EXPECT_TRUE(log.Contains("Could not create backlog file at path: " + m_Sandbox.Analytics() +
                             "/2023/11/14/1700000000_2.backlog"))
        << log.Text();
    // Only the earlier save's file; no temporary left either.
    EXPECT_EQ((std::vector<std::string>{"2023/11/14/1700000000.backlog"}), m_Sandbox.BacklogFiles());
    // Counts every entry in the day's folder, so a leftover under any other name would show up as
    // well.
    EXPECT_EQ(1u, NSFileManager::ContentsOfDirectoryAtPath(m_Sandbox.Analytics() + "/2023/11/14").size());
}

TEST_F(BacklogTests, ADirectoryThatCannotBeMadeIsLogged)
{
    // A file where the year's folder would go.
    WriteRaw("2023", "");
    LogLines log;
    EXPECT_FALSE(m_Backlog.SaveQueueToBacklog(Requests(1)));
    EXPECT_TRUE(log.Contains("Could not create backlog directories: ")) << log.Text();
}

TEST_F(BacklogTests, TheDaysLastFileTakesItsEmptyFoldersButNotAnalytics)
{
    ASSERT_TRUE(m_Backlog.SaveQueueToBacklog(Requests(1)));
    // Removing the only file leaves the day, month and year folders empty in turn. The clean-up
    // climbs through all three and stops at the analytics folder.
    ASSERT_TRUE(m_Backlog.RestoreQueueFromBacklog());
    EXPECT_FALSE(NSFileManager::FileExistsAtPath(m_Sandbox.Analytics() + "/2023"));
    EXPECT_TRUE(NSFileManager::FileExistsAtPath(m_Sandbox.Analytics()));
    EXPECT_FALSE(m_Backlog.RestoreQueueFromBacklog());
}

TEST_F(BacklogTests, AFolderThatStillHoldsAFileStays)
{
    WriteRaw("2023/10/01/1.backlog", "x");
    ASSERT_TRUE(m_Backlog.SaveQueueToBacklog(Requests(1)));
    // Read both (sorted: October's first, which is garbage).
    ASSERT_TRUE(m_Backlog.RestoreQueueFromBacklog());
    // One restore takes one file, here October's. Its day and month folders become empty and go,
    // while the year stays because November still holds the saved file.
    EXPECT_FALSE(NSFileManager::FileExistsAtPath(m_Sandbox.Analytics() + "/2023/10"));
    EXPECT_TRUE(NSFileManager::FileExistsAtPath(m_Sandbox.Analytics() + "/2023/11/14"));
}

TEST_F(BacklogTests, AFileDirectlyInAnalyticsIsReadAndAnalyticsStays)
{
    ASSERT_TRUE(NSFileManager::CreateDirectoryAtPath(m_Sandbox.Analytics(), nullptr));
    // The path is given outright, so the file sits beside the year folders, with no dated folder
    // between it and the analytics folder.
    ASSERT_TRUE(m_Backlog.SaveParameters({m_Connection->CallRemoteMethod("shallow", nullptr)->GetParams()},
        m_Sandbox.Analytics() + "/1.backlog"));
    auto restored = m_Backlog.RestoreQueueFromBacklog();
    ASSERT_TRUE(restored);
    EXPECT_EQ((std::vector<std::string>{"shallow"}), Methods(*restored));
    EXPECT_TRUE(NSFileManager::FileExistsAtPath(m_Sandbox.Analytics()));
    EXPECT_TRUE(NSFileManager::FileExistsAtPath(m_Sandbox.Analytics() + "/.."));
}

TEST_F(BacklogTests, GarbageGivesNoRequestsAndIsDeleted)
{
    // The bytes begin with the real binary property list marker, so looking at the header alone
    // would not reject them.
    WriteRaw("2023/11/14/5.backlog", "bplist00 this is not a property list");
    auto restored = m_Backlog.RestoreQueueFromBacklog();
    // A result that exists but is empty means a file was read and gave nothing, which differs from
    // the missing result when no file is left.
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->empty());
    EXPECT_TRUE(m_Sandbox.BacklogFiles().empty());
}

TEST_F(BacklogTests, ElementsThatAreNotDictionariesAreSkipped)
{
    PropertyListValue root;
    root.kind = PropertyListValue::kArray;
    root.array.push_back(Requests(1)[0]->GetParams());
    // The string sits between two dictionaries, so the test shows that reading goes on past it and
    // keeps the order.
    root.array.push_back(PropertyListValue::String("stray"));
    root.array.push_back(Requests(1, 1)[0]->GetParams());
    WriteRaw("2023/11/14/7.backlog", WriteBinaryPropertyList(root));
    LogLines log;
    auto restored = m_Backlog.RestoreQueueFromBacklog();
    ASSERT_TRUE(restored);
    EXPECT_EQ((std::vector<std::string>{"e0", "e1"}), Methods(*restored));
    EXPECT_TRUE(log.Contains("WARNING")) << log.Text();
}

TEST_F(BacklogTests, AStrayTemporaryFileIsNeverReadAndGoesAtTheScan)
{
    // The content is a valid backlog, so only the name's prefix can keep it from being restored.
    PropertyListValue root;
    root.kind = PropertyListValue::kArray;
    root.array.push_back(Requests(1)[0]->GetParams());
    const std::string temporary = std::string("2023/11/14/") + JQVBacklogManager::kTemporaryPrefix + "abc123";
    WriteRaw(temporary, WriteBinaryPropertyList(root));
    EXPECT_FALSE(m_Backlog.RestoreQueueFromBacklog());
    EXPECT_FALSE(NSFileManager::FileExistsAtPath(m_Sandbox.Analytics() + "/" + temporary));
}

TEST_F(BacklogTests, ANewScanOnlyOnceTheListIsUsedUp)
{
    ASSERT_TRUE(m_Backlog.SaveQueueToBacklog(Requests(1)));
    ASSERT_TRUE(m_Backlog.SaveQueueToBacklog(Requests(1, 1)));
    // This scan lists both files and uses up the first, "e0", leaving the _1 file for the next
    // call.
    ASSERT_TRUE(m_Backlog.RestoreQueueFromBacklog());
    // Written after the scan: not in the list until it is used up.
    m_Clock.Set(1700000100);
    ASSERT_TRUE(m_Backlog.SaveQueueToBacklog(Requests(1, 2)));
    auto second = m_Backlog.RestoreQueueFromBacklog();
    ASSERT_TRUE(second);
    EXPECT_EQ((std::vector<std::string>{"e1"}), Methods(*second));
    // The list is now used up, so this call scans again and finds the file saved at 1700000100.
    auto third = m_Backlog.RestoreQueueFromBacklog();
    ASSERT_TRUE(third);
    EXPECT_EQ((std::vector<std::string>{"e2"}), Methods(*third));
}

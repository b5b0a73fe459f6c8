/*
 * Downloads bodies from a loopback server and checks when a request feeds them to an asset bundle
 * stream. SplitBody can hold back the rest of a body, which lets a test look at the request while
 * only the first bytes have arrived. The tests also follow the step from a finished transfer to a
 * finished request, which happens in a live update or a blocking wait. The number of live requests
 * is compared with the count taken in SetUp, to show that none is left behind.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "Classes/Net/WWWConnection.h"
#include "Runtime/Export/WebRequest/WWWBundleStream.h"
#include "Runtime/Export/WebRequest/iPhoneWWW.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Tests/Runtime/Export/WebRequest/Eventually.h"
#include "Tests/Support/LoopbackServer.h"
#include "Tools/ArchiveFixtures/ArchiveFixtures.h"

namespace
{
// A small archive in the current layout ("KemraFS"): one stored block.
std::string ArchiveBody()
{
    FixtureArchive archive;
    const std::string data = FixtureBytes(3000, 5);
    archive.blocks.push_back({data, 0, false});
    // The single node covers all 3000 bytes of the stored block.
    archive.nodes.push_back({"CAB-stones", 0, data.size(), 4});
    return MakeCurrentArchive(archive);
}

// Serves `body`: its first `split` bytes, then, once the test let it go on,
// the rest.
struct SplitBody
{
    std::string body;
    size_t split = 0;
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;

    void Serve(LoopbackServer& server)
    {
        server.Get().Get("/bundle", [this](const httplib::Request&, httplib::Response& res) {
            // The server calls this again with the offset reached so far. With a split of 3, the
            // first call sends bytes 0 to 2, the second waits at offset 3 and sends the rest, and
            // the third ends the body. With a split of 0, everything goes out in one piece.
            res.set_chunked_content_provider("application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
                if (offset >= body.size())
                {
                    sink.done();
                    return true;
                }
                if (offset == split && split != 0)
                {
                    std::unique_lock<std::mutex> guard(lock);
                    // Testing the flag covers a release that came before the wait. After 10
                    // seconds the body goes on regardless, so a failed test cannot hang the
                    // server.
                    changed.wait_for(guard, std::chrono::seconds(10), [this] { return released; });
                }
                const size_t end = offset < split ? split : body.size();
                return sink.write(body.data() + offset, end - offset);
            });
        });
    }
    void Release()
    {
        // The flag changes under the lock, so a waiter cannot miss the notice between testing the
        // flag and going to sleep.
        std::lock_guard<std::mutex> guard(lock);
        released = true;
        changed.notify_all();
    }
};

class WWWBundleStreamTest : public testing::Test
{
protected:
    // Bundles without a cache entry convert into "mem:/".
    void SetUp() override
    {
        // Clears any file system left from before, so each test starts with a new one.
        DestroyVirtualFileSystem();
        SetupVirtualFileSystem();
        InstallWWWConnections();
        m_LiveBefore = GetLiveWWWRequestCount();
    }

    void TearDown() override { DestroyVirtualFileSystem(); }

    iPhoneWWW* Download(SplitBody& body)
    {
        body.Serve(m_Server);
        return static_cast<iPhoneWWW*>(WWW::Create(m_Server.URL("/bundle").c_str(), nullptr, -1, {}));
    }

    LoopbackServer m_Server;
    size_t m_LiveBefore = 0;
};
}

TEST_F(WWWBundleStreamTest, AnArchiveStreamsAndIsDoneOnlyAfterTheNextLiveUpdate)
{
    SplitBody body;
    body.body = ArchiveBody();
    iPhoneWWW* request = Download(body);
    ASSERT_TRUE(Eventually([&] { return request->IsTransferDone(); }));
    WWWBundleStream* stream = request->GetAssetBundleStream();
    ASSERT_NE(nullptr, stream);
    EXPECT_TRUE(stream->IsComplete());
    ASSERT_FALSE(stream->HasError()) << stream->GetErrorText().c_str();
    EXPECT_EQ(body.body.size(), stream->GetBytesFed());
    // The connection has delivered everything, but the request counts as done, and leaves the live
    // count, only once this thread has run the live update.
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(m_LiveBefore + 1, GetLiveWWWRequestCount());
    UpdateLiveWWWRequests();
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(nullptr, request->GetError());
    EXPECT_EQ(m_LiveBefore, GetLiveWWWRequestCount());
    request->Release();
}

// A first block shorter than the longest signature does not decide yet.
TEST_F(WWWBundleStreamTest, AnArchiveWhoseFirstBlockIsThreeBytesStillStreams)
{
    SplitBody body;
    body.body = ArchiveBody();
    body.split = 3;
    iPhoneWWW* request = Download(body);
    // The server is holding at the split, so the count stays at exactly 3 while the missing stream
    // is checked.
    ASSERT_TRUE(Eventually([&] { return request->GetDownloadBuffer().GetBytesReceived() == 3; }));
    EXPECT_EQ(nullptr, request->GetAssetBundleStream());
    body.Release();
    request->BlockUntilDone();
    WWWBundleStream* stream = request->GetAssetBundleStream();
    ASSERT_NE(nullptr, stream);
    EXPECT_FALSE(stream->HasError()) << stream->GetErrorText().c_str();
    EXPECT_EQ(body.body.size(), stream->GetBytesFed());
    // The blocking wait integrates on its own.
    EXPECT_TRUE(request->IsDone());
    request->Release();
    EXPECT_EQ(m_LiveBefore, GetLiveWWWRequestCount());
}

TEST_F(WWWBundleStreamTest, ABodyThatIsNoArchiveMakesNoStream)
{
    // The first text ends while it could still become a signature; the second is long enough to be
    // ruled out by its seventh letter.
    for (const char* text : {"Kem", "KemraFX and more text than a signature"})
    {
        // Each text gets its own server, because every body is served under the same path.
        LoopbackServer server;
        SplitBody body;
        body.body = text;
        body.Serve(server);
        iPhoneWWW* request = static_cast<iPhoneWWW*>(WWW::Create(server.URL("/bundle").c_str(), nullptr, -1, {}));
        request->BlockUntilDone();
        EXPECT_EQ(nullptr, request->GetAssetBundleStream()) << text;
        EXPECT_TRUE(request->IsDone()) << text;
        request->Release();
    }
    EXPECT_EQ(m_LiveBefore, GetLiveWWWRequestCount());
}

/*
 * Brings a server manager, a client manager and a facilitator together in one process over
 * loopback and checks how a NAT punch-through ends, both when it works and when it fails. Time is
 * a counter that the tests move by hand, so timeouts pass without waiting. Most tests first link
 * the server to the facilitator, then let the client ask for it by GUID, pump all three parties
 * until something shows, and judge the result from the captured log. The remaining tests feed
 * hand-made result packets to the dispatcher or connect directly to a known port, without the
 * facilitator.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "Platform/RakNet/MessageIdentifiers.h"
#include "Platform/RakNet/RakNetTime.h"
#include "Platform/RakNet/RakPeerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Object.h"
#include "Tests/Runtime/Network/Services/FacilitatorService.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Runtime/Network/NetworkTestManagers.h"

namespace
{
// Shared by the whole file and only ever increased, so time never runs backwards between one test
// and the next.
std::atomic<uint64_t> g_Now{9000000};
uint64_t TestClock()
{
    return g_Now.load();
}

// A server and a client that meet through a facilitator on 127.0.0.1.
class NatPunchthroughTests : public testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is installed before either manager exists and removed after both are deleted,
        // so neither can read a time from another source. The facilitator is a fixture member, so
        // it already has its port here and outlives both managers.
        RakNet::SetTimeSource(TestClock);
        m_Server = NewManager();
        m_Client = NewManager();
        m_Server->SetFacilitatorHost("127.0.0.1", m_Facilitator.GetPort());
        m_Client->SetFacilitatorHost("127.0.0.1", m_Facilitator.GetPort());
    }
    void TearDown() override
    {
        DeleteObject(m_Client);
        DeleteObject(m_Server);
        RakNet::SetTimeSource(nullptr);
    }

    // The condition is tested before each round, so one that already holds costs no time. The
    // default 500 rounds of 10 ms give up after 5000 ms of test time without reporting it, which
    // is why callers check their condition again afterwards.
    void Pump(const std::function<bool()>& done, int rounds = 500)
    {
        for (int round = 0; round < rounds && !done(); ++round)
        {
            g_Now += 10;
            m_Facilitator.Poll();
            m_Server->NetworkUpdate();
            m_Client->NetworkUpdate();
        }
    }

    void StartReachableServer()
    {
        ASSERT_TRUE(m_Server->StartServer(4, 0, "127.0.0.1"));
        ASSERT_TRUE(m_Server->ConnectToFacilitator());
        ASSERT_TRUE(m_Server->IsUsingNATPunchthrough());
        // ConnectToFacilitator only starts the link. It has to be up before a client asks for this
        // server, because the facilitator answers a request for a GUID it does not know with a
        // failure.
        Pump([&] { return m_Server->GetPeer()->IsConnected(m_Server->GetFacilitatorAddress()); });
        ASSERT_TRUE(m_Server->GetPeer()->IsConnected(m_Server->GetFacilitatorAddress()));
    }

    // Hands the manager a packet that never crossed a socket, so its bytes, sender and GUID are
    // free to choose. The packet comes from the manager's own peer and goes back to it once
    // DispatchPacket has returned.
    void Dispatch(NetworkManager* manager, const std::vector<unsigned char>& bytes, uint64_t guid = 0)
    {
        Packet* packet = manager->GetPeer()->AllocatePacket(static_cast<unsigned>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), packet->data);
        packet->systemAddress.FromString("127.0.0.1:4000");
        packet->guid.g = guid;
        manager->DispatchPacket(packet);
        manager->GetPeer()->DeallocatePacket(packet);
    }

    FacilitatorService m_Facilitator;
    NetworkManager* m_Server = nullptr;
    NetworkManager* m_Client = nullptr;
};
} // namespace

TEST_F(NatPunchthroughTests, AClientPunchesThroughToTheServerAndConnects)
{
    StartReachableServer();
    LogCapture log;
    // The 0 only says that the attempt has begun. The link to the facilitator, the punch and the
    // final connection all happen during the pumping that follows.
    ASSERT_EQ(m_Client->ConnectThroughNAT(m_Server->GetLocalGUID().c_str(), ""), 0);
    Pump([&] { return m_Client->IsClient(); });
    EXPECT_TRUE(m_Client->IsClient());
    EXPECT_EQ(m_Server->GetPlayerCount(), 1);
    EXPECT_EQ(m_Facilitator.GetRequests(), 1);
    // The server was started with port 0, which lets the system pick one, so the expected text has
    // to be built from the port really bound.
    const std::string server = "127.0.0.1:" + std::to_string(m_Server->GetLocalPort());
    EXPECT_TRUE(log.Contains("Connected to facilitator at 127.0.0.1:"));
    EXPECT_TRUE(log.Contains("Doing NAT punch through to " + m_Server->GetLocalGUID() + " using 127.0.0.1:"));
    EXPECT_TRUE(log.Contains("Successfully performed NAT punchthrough to " + server + "\n"));
    EXPECT_TRUE(log.Contains("Successfully accepted NAT punchthrough connection from 127.0.0.1:"));
    // The player's record is the client's game socket, not its facilitator link.
    EXPECT_EQ(m_Server->GetPlayers()[0].address.port, m_Client->GetLocalPort());
}

TEST_F(NatPunchthroughTests, ATargetUnknownToTheFacilitatorFailsTheConnection)
{
    StartReachableServer();
    LogCapture log;
    ASSERT_EQ(m_Client->ConnectThroughNAT("12345", ""), 0);
    // Waits for a short piece of the message and compares the full text afterwards, so a wrong
    // wording shows up in the expectation.
    Pump([&] { return log.Contains("NAT target"); });
    EXPECT_TRUE(log.Contains("NAT target 12345 not connected to NAT facilitator 127.0.0.1:" +
        std::to_string(m_Facilitator.GetPort()) + "\n"));
    EXPECT_FALSE(m_Client->IsClient());
}

TEST_F(NatPunchthroughTests, PunchesThatNeverGetAnAnswerFailTheInitiatingSide)
{
    StartReachableServer();
    m_Facilitator.SetTellTarget(false);
    // The server's socket is gone: nothing answers the punches.
    const std::string guid = m_Server->GetLocalGUID();
    LogCapture log;
    ASSERT_EQ(m_Client->ConnectThroughNAT(guid.c_str(), ""), 0);
    // The request must have reached the facilitator before the server goes. Otherwise the target
    // would be unknown there and the test would see that failure in place of the unanswered
    // punches.
    Pump([&] { return m_Facilitator.GetRequests() == 1; });
    m_Server->Disconnect(0);
    Pump([&] { return log.Contains("Initiating NAT punchthrough attempt"); });
    EXPECT_TRUE(log.Contains("Initiating NAT punchthrough attempt to target " + guid + " failed\n"));
    EXPECT_FALSE(m_Client->IsClient());
}

TEST_F(NatPunchthroughTests, ATargetThatLeavesTheFacilitatorDuringThePunchFailsTheConnection)
{
    StartReachableServer();
    m_Facilitator.SetHoldIntroductions(true);
    const std::string guid = m_Server->GetLocalGUID();
    LogCapture log;
    ASSERT_EQ(m_Client->ConnectThroughNAT(guid.c_str(), ""), 0);
    // The held introduction keeps the request waiting, which gives the server a moment to leave
    // between the request and the punch.
    Pump([&] { return m_Facilitator.GetWaitingCount() == 1; });
    ASSERT_EQ(m_Facilitator.GetWaitingCount(), 1u);
    m_Server->Disconnect(100);
    Pump([&] { return log.Contains("Connection to target"); });
    EXPECT_TRUE(log.Contains("Connection to target " + guid + " lost\n"));
    EXPECT_EQ(m_Facilitator.GetWaitingCount(), 0u);
    // This text belongs to the failure for a target that was never known, so its absence tells the
    // two failures apart.
    EXPECT_FALSE(log.Contains("NAT target"));
    EXPECT_FALSE(log.Contains("Successfully performed NAT punchthrough"));
    EXPECT_FALSE(m_Client->IsClient());
}

TEST_F(NatPunchthroughTests, ResultPacketsAreReadWithinTheirBounds)
{
    // A GUID is eight bytes after the message number, highest byte first, so seven zeros and a 7
    // read as 7. With only three bytes there, the packet counts as unhandled. For 73, a zero flag
    // and a missing flag both mean the receiving side. The 9 in those texts comes from the
    // packet's guid field, set by Dispatch, and not from the bytes.
    const struct { const char* name; std::vector<unsigned char> bytes; const char* log; } cases[] = {
        {"71 with its GUID", {ID_NAT_CONNECTION_TO_TARGET_LOST, 0, 0, 0, 0, 0, 0, 0, 7}, "Connection to target 7 lost\n"},
        {"69 cut short", {ID_NAT_TARGET_NOT_CONNECTED, 0, 0, 7}, "Unhandled message 69 from 127.0.0.1:4000"},
        {"73 from the other side", {ID_NAT_PUNCHTHROUGH_FAILED, 0x00},
            "Receiving NAT punchthrough attempt from target 9 failed\n"},
        {"73 without its bit", {ID_NAT_PUNCHTHROUGH_FAILED}, "Receiving NAT punchthrough attempt from target 9 failed\n"},
        {"74 on the accepting side", {ID_NAT_PUNCHTHROUGH_SUCCEEDED, 0},
            "Successfully accepted NAT punchthrough connection from 127.0.0.1:4000\n"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        Dispatch(m_Client, c.bytes, 9);
        EXPECT_TRUE(log.Contains(c.log)) << c.name;
    }
}

TEST_F(NatPunchthroughTests, AnInternalConnectJoinsTheFirstHostToAnswerItsPing)
{
    ASSERT_TRUE(m_Server->StartServer(4, 0, "127.0.0.1"));
    LogCapture log;
    ASSERT_TRUE(m_Client->ConnectInternally({"127.0.0.1"}, m_Server->GetLocalPort(), ""));
    Pump([&] { return m_Client->IsClient(); });
    EXPECT_TRUE(m_Client->IsClient());
    EXPECT_TRUE(log.Contains("Received pong from 127.0.0.1:" + std::to_string(m_Server->GetLocalPort())));
}

TEST_F(NatPunchthroughTests, AnInternalConnectThatHearsNothingFailsAfterFiveSeconds)
{
    // A peer bound to port 0 is given a free port, and leaving the block destroys the peer, so
    // nothing listens on that number when the client tries it.
    unsigned short closedPort = 0;
    {
        RakPeerInterface gone;
        SocketDescriptor socket(0, "127.0.0.1");
        ASSERT_TRUE(gone.Startup(1, 30, &socket, 1));
        closedPort = gone.GetInternalID().port;
    }
    LogCapture log;
    ASSERT_TRUE(m_Client->ConnectInternally({"127.0.0.1"}, closedPort, ""));
    // Nothing else moves the clock here, so the first update runs 10 ms before the limit and the
    // second 10 ms after it.
    g_Now += NetworkManager::kNATConnectTimeoutMS - 10;
    m_Client->NetworkUpdate();
    EXPECT_FALSE(log.Contains("Unable to connect internally"));
    g_Now += 20;
    m_Client->NetworkUpdate();
    EXPECT_TRUE(log.Contains("Unable to connect internally to NAT target(s), no response."));
    EXPECT_FALSE(m_Client->IsClient());
}

/*
 * Checks a network manager as a server, as a client, as a stored object and as the subject of a
 * connection test. Some tests connect real clients over loopback, while others pass hand-made
 * packets straight to the dispatcher, which lets them choose the sender and cut the bytes as they
 * like. Time is a counter moved by the tests, and each waiting loop has a limited number of
 * rounds. The fixture owns the server and the clients it hands out, and the connection tests add a
 * tester service that has to be polled along with the server.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>

#include "Platform/RakNet/MessageIdentifiers.h"
#include "Platform/RakNet/RakNetTime.h"
#include "Platform/RakNet/RakPeerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Tests/Runtime/Network/Services/ConnectionTesterService.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Runtime/Network/NetworkTestManagers.h"

namespace
{
class ObjectModel : public testing::Environment
{
public:
    void SetUp() override { StartObjectModel(); }
    void TearDown() override { StopObjectModel(); }
};
testing::Environment* const s_ObjectModel = testing::AddGlobalTestEnvironment(new ObjectModel());

// Runs on from test to test and is never set back, so a manager created later does not meet an
// earlier time.
std::atomic<uint64_t> g_Now{5000000};
uint64_t TestClock()
{
    return g_Now.load();
}

// A server manager and clients on 127.0.0.1 over the test clock.
class NetworkManagerTests : public testing::Test
{
protected:
    void SetUp() override
    {
        RakNet::SetTimeSource(TestClock);
        m_Server = NewManager();
    }
    // The managers go before the clock does, so they keep the same time source until they are
    // deleted.
    void TearDown() override
    {
        for (NetworkManager* client : m_Clients)
            DeleteObject(client);
        DeleteObject(m_Server);
        RakNet::SetTimeSource(nullptr);
    }

    int ServerPort() { return m_Server->GetLocalPort(); }

    // The fixture keeps the pointer and deletes it in TearDown, so tests must not delete it. From
    // here on Pump updates this client too, whether or not it is connected.
    NetworkManager* AddClient()
    {
        m_Clients.push_back(NewManager());
        return m_Clients.back();
    }

    // Runs every manager's network update with the clock 10 ms further each
    // round, until `done` or the rounds run out (a lost packet cannot hang).
    void Pump(const std::function<bool()>& done, int rounds = 1000)
    {
        for (int round = 0; round < rounds && !done(); ++round)
        {
            g_Now += 10;
            m_Server->NetworkUpdate();
            for (NetworkManager* client : m_Clients)
                client->NetworkUpdate();
        }
    }

    // Returns the client even when the 1000 rounds, 10 seconds of test time, were not enough, so a
    // test that depends on the connection checks IsClient itself. The start is checked with EXPECT
    // because ASSERT needs a function that returns nothing.
    NetworkManager* ConnectClient()
    {
        NetworkManager* client = AddClient();
        EXPECT_EQ(client->StartClient("127.0.0.1", ServerPort(), ""), 0);
        Pump([&] { return client->IsClient(); });
        return client;
    }

    // A packet as the kit would hand it over, from `from`.
    Packet* ForgedPacket(const std::vector<unsigned char>& bytes, const SystemAddress& from)
    {
        // The packet comes from the server's peer even when it is meant for a client, so it has to
        // be given back to that same peer, as Dispatch does.
        Packet* packet = m_Server->GetPeer()->AllocatePacket(static_cast<unsigned>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), packet->data);
        packet->systemAddress = from;
        return packet;
    }

    void Dispatch(NetworkManager* manager, const std::vector<unsigned char>& bytes, const SystemAddress& from)
    {
        Packet* packet = ForgedPacket(bytes, from);
        manager->DispatchPacket(packet);
        m_Server->GetPeer()->DeallocatePacket(packet);
    }

    NetworkManager* m_Server = nullptr;
    std::vector<NetworkManager*> m_Clients;
};

// Builds a packet of one ID byte followed by each value in four bytes, highest first. For example,
// {1, 50} with ID 129 becomes 129, 0, 0, 0, 1, 0, 0, 0, 50. The cast to unsigned makes the shifts
// well defined for negative values too, so -1 becomes four bytes of 255.
std::vector<unsigned char> BigEndian(std::initializer_list<int32_t> values, unsigned char id)
{
    std::vector<unsigned char> bytes = {id};
    for (int32_t v : values)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> shift));
    return bytes;
}

SystemAddress Address(const char* text)
{
    SystemAddress address;
    address.FromString(text);
    return address;
}
} // namespace

TEST_F(NetworkManagerTests, ClientConnectsAndReceivesItsIDAndWholeBatches)
{
    // Batches are handed out whole. With 50 IDs in each, a minimum of 100 takes two, and 101
    // already needs a third.
    const struct { int minimum; int batches; } cases[] = {{100, 2}, {101, 3}};
    for (const auto& c : cases)
    {
        // Stops the server left running by the previous case, so that the new minimum is in place
        // before the next start and player numbers begin at 1 again.
        m_Server->Disconnect(0);
        m_Server->SetMinimumAllocatableViewIDs(c.minimum);
        ASSERT_TRUE(m_Server->StartServer(4, 0, "127.0.0.1"));
        LogCapture log;
        NetworkManager* client = ConnectClient();
        ASSERT_TRUE(client->IsClient()) << c.minimum;
        EXPECT_EQ(client->GetPlayerID(), 1);
        EXPECT_EQ(client->GetViewIDAllocator().GetOwnBatches().size(), static_cast<size_t>(c.batches)) << c.minimum;
        EXPECT_EQ(client->GetViewIDAllocator().GetBatchSize(), 50);
        // With 50 IDs to a batch, 60 lies in batch 60 / 50 = 1, which went to the client, and 10
        // lies in batch 0, which the server kept. Both sides have to agree on the owner of 60.
        EXPECT_EQ(client->GetViewIDAllocator().FindOwner(NetworkViewID::Allocated(60)), 1);
        EXPECT_EQ(m_Server->GetViewIDAllocator().FindOwner(NetworkViewID::Allocated(60)), 1);
        EXPECT_EQ(m_Server->GetViewIDAllocator().FindOwner(NetworkViewID::Allocated(10)), 0);
        ASSERT_EQ(m_Server->GetPlayerCount(), 1);
        EXPECT_EQ(m_Server->GetPlayers()[0].playerIndex, 1);
        // The client's list holds one record as well, which stands for the server with index 0.
        ASSERT_EQ(client->GetPlayerCount(), 1);
        EXPECT_EQ(client->GetPlayers()[0].playerIndex, 0);
        EXPECT_TRUE(log.Contains("Allocated " + std::to_string(c.batches) + " batches of size 50 for player 1"));
        EXPECT_TRUE(log.Contains("Set player ID to 1"));
        client->Disconnect(100);
        // Waits until the server has noticed the departure, so the next case starts without a
        // leftover player.
        Pump([&] { return m_Server->GetPlayerCount() == 0; });
    }
}

TEST_F(NetworkManagerTests, ForgedAssignmentAndRepeatedInitLeaveTheServerAServerWithOneRecord)
{
    ASSERT_TRUE(m_Server->StartServer(4, 0, "127.0.0.1"));
    NetworkManager* client = ConnectClient();
    ASSERT_TRUE(client->IsClient());
    LogCapture log;
    const SystemAddress server = Address(("127.0.0.1:" + std::to_string(ServerPort())).c_str());
    const auto assignment = BigEndian({1, 7, 0, 50, 0}, 129);
    const auto init = BigEndian({1}, 131);
    // These go through the client's real connection, so they reach the server from a sender it
    // knows as a player. Both are reliable and ordered on channel 0, so once 131 is reported, 129
    // has been dealt with as well.
    client->GetPeer()->Send(reinterpret_cast<const char*>(assignment.data()), static_cast<int>(assignment.size()),
        HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false);
    client->GetPeer()->Send(reinterpret_cast<const char*>(init.data()), static_cast<int>(init.size()), HIGH_PRIORITY,
        RELIABLE_ORDERED, 0, server, false);
    Pump([&] { return log.Contains("Unhandled message 131"); });
    EXPECT_TRUE(log.Contains("Unhandled message 129 from 127.0.0.1:"));
    EXPECT_TRUE(log.Contains("Unhandled message 131 from 127.0.0.1:"));
    EXPECT_TRUE(m_Server->IsServer());
    EXPECT_EQ(m_Server->GetPlayerID(), 0);
    EXPECT_EQ(m_Server->GetPlayerCount(), 1);
    // A second assignment to the connected client is not believed either.
    Dispatch(client, BigEndian({1, 0, 9, 50, 0}, 129), server);
    // The sender is the right one this time. What rules the message out is that the client already
    // has its assignment.
    EXPECT_EQ(client->GetPlayerID(), 1);
}

TEST_F(NetworkManagerTests, AssignmentsWithImpossibleBatchCountsAreRefused)
{
    const SystemAddress server = Address("127.0.0.1:4000");
    // The last value of an assignment announces how many batch numbers follow, and batchesWritten
    // says how many really do. A negative count, or one larger than the bytes left, must refuse
    // the whole assignment and leave the manager unconnected. Only the case where the two agree is
    // accepted.
    const struct { const char* name; int32_t count; size_t batchesWritten; bool accepted; } cases[] = {
        {"minus one", -1, 0, false},
        {"largest int", 0x7FFFFFFF, 1, false},
        {"one more than the packet holds", 3, 2, false},
        {"two as written", 2, 2, true},
    };
    for (const auto& c : cases)
    {
        // Each case gets a fresh client, because one that already holds an assignment would not
        // take another and the result would depend on the order of the cases.
        NetworkManager* client = AddClient();
        // The accept sets the server address the assignment must come from.
        Dispatch(client, {ID_CONNECTION_REQUEST_ACCEPTED}, server);
        std::vector<unsigned char> bytes = BigEndian({1, 0, 1, 50, c.count}, 129);
        for (size_t i = 0; i < c.batchesWritten; ++i)
        {
            // BigEndian puts an ID byte in front, which is skipped here because only the four
            // bytes of the number belong in the list. The numbers are i + 4, so two batches read
            // back as 4 and 5.
            const auto batch = BigEndian({static_cast<int32_t>(i + 4)}, 0);
            bytes.insert(bytes.end(), batch.begin() + 1, batch.end());
        }
        LogCapture log;
        Dispatch(client, bytes, server);
        EXPECT_EQ(client->IsClient(), c.accepted) << c.name;
        EXPECT_EQ(log.Contains("Failed receiving RPC batch index"), !c.accepted) << c.name;
        if (c.accepted)
        {
            EXPECT_EQ(client->GetViewIDAllocator().GetOwnBatches(), (std::vector<int>{4, 5})) << c.name;
        }
    }
}

// Two numbers are followed here. The player index goes up with each new player and is not given
// out again while the server runs, whereas the scope index is a slot that becomes free when its
// player leaves.
TEST_F(NetworkManagerTests, PlayerIndicesRiseScopeIndicesAreReusedAndDisconnectsReachTheServer)
{
    ASSERT_TRUE(m_Server->StartServer(4, 0, "127.0.0.1"));
    NetworkManager* a = ConnectClient();
    NetworkManager* b = ConnectClient();
    ASSERT_EQ(m_Server->GetPlayerCount(), 2);
    EXPECT_EQ(b->GetPlayerID(), 2);
    EXPECT_EQ(m_Server->GetPlayers()[1].scopeIndex, 1);
    a->Disconnect(100);
    b->Disconnect(100);
    Pump([&] { return m_Server->GetPlayerCount() == 0; });
    ASSERT_EQ(m_Server->GetPlayerCount(), 0);
    NetworkManager* c = ConnectClient();
    // Players 1 and 2 have gone, yet the next one is 3. Its scope index is 0 again, because both
    // slots were free.
    EXPECT_EQ(c->GetPlayerID(), 3);
    ASSERT_EQ(m_Server->GetPlayerCount(), 1);
    EXPECT_EQ(m_Server->GetPlayers()[0].scopeIndex, 0);

    // The server going away reaches its client.
    m_Server->Disconnect(100);
    Pump([&] { return !c->IsClient(); });
    EXPECT_FALSE(c->IsClient());
    EXPECT_EQ(c->GetPlayerCount(), 0);

    // After a restart indices start again at 1.
    c->Disconnect(0);
    ASSERT_TRUE(m_Server->StartServer(4, 0, "127.0.0.1"));
    NetworkManager* d = ConnectClient();
    EXPECT_EQ(d->GetPlayerID(), 1);
}

TEST_F(NetworkManagerTests, EdgePacketsOfTheDispatcher)
{
    ASSERT_TRUE(m_Server->StartServer(4, 0, "127.0.0.1"));
    // No client is connected in this test, so this address matches no player record.
    const SystemAddress stranger = Address("127.0.0.1:4999");
    // A time stamp takes one ID byte and eight bytes of time, and the real message starts after
    // them. A packet of 9 bytes ends exactly there, so there is no inner message to read and the
    // stamp itself is reported as unhandled.
    const struct { const char* name; std::vector<unsigned char> bytes; const char* log; } cases[] = {
        {"time stamp of 9 bytes", {27, 0, 0, 0, 0, 0, 0, 0, 1}, "Unhandled message 27 from 127.0.0.1:4999"},
        {"disconnect from an unknown address", {19}, "A client which was not in the connected player list disconnected. ???"},
        {"buffered-call removal from a stranger", {130, 0, 0}, "Unhandled message 130 from 127.0.0.1:4999"},
        {"engine id nobody handles", {200}, "Unhandled message 200 from 127.0.0.1:4999"},
        {"tampering", {26}, "A packet has been tampered with in transit."},
        {"security key", {21}, "We preset an RSA public key which does not match"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        Dispatch(m_Server, c.bytes, stranger);
        EXPECT_TRUE(log.Contains(c.log)) << c.name;
        // Whatever the packet was, it must neither stop the server nor add a player.
        EXPECT_TRUE(m_Server->IsServer()) << c.name;
        EXPECT_EQ(m_Server->GetPlayerCount(), 0) << c.name;
    }
}

TEST_F(NetworkManagerTests, StatePassRunsAtTheSendRateOnlyWithPlayers)
{
    ASSERT_TRUE(m_Server->StartServer(4, 0, "127.0.0.1"));
    // 20 rounds are 200 ms, enough for several sends at 15 per second. The time still keeps its
    // initial -1 because there is nobody to send to.
    Pump([] { return false; }, 20);
    EXPECT_EQ(m_Server->GetLastSendTime(), -1.0f);
    NetworkManager* client = ConnectClient();
    ASSERT_TRUE(client->IsClient());
    m_Server->NetworkUpdate();
    const float first = m_Server->GetLastSendTime();
    EXPECT_GT(first, 0.0f);
    g_Now += 30;  // less than 1/15 s
    m_Server->NetworkUpdate();
    EXPECT_EQ(m_Server->GetLastSendTime(), first);
    // Together with the 30 ms before, at least 70 ms have passed since the last send, just over
    // the 66.7 ms that 1/15 s allows.
    g_Now += 40;
    m_Server->NetworkUpdate();
    EXPECT_GT(m_Server->GetLastSendTime(), first);
}

TEST_F(NetworkManagerTests, DisconnectionsAreTestedInOrderOfTheirSenders)
{
    ASSERT_TRUE(m_Server->StartServer(4, 0, "127.0.0.1"));
    NetworkManager* client = ConnectClient();
    ASSERT_TRUE(client->IsClient());
    // The sender decides what a lost connection means. The tester and the proxy are recognised by
    // their addresses before the player list is searched, so neither is reported as an unknown
    // client. In the first case the text must be absent, which is why each row says whether it is
    // expected.
    const struct { const char* name; const char* from; const char* log; bool logExpected; } cases[] = {
        {"the connection tester", "0.0.0.0:10737", "disconnected", false},
        {"the proxy", "0.0.0.0:10746", "Lost connection to proxy server at 0.0.0.0:10746", true},
        {"a stranger", "127.0.0.1:4999", "A client which was not in the connected player list disconnected. ???", true},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        Dispatch(m_Server, {ID_CONNECTION_LOST}, Address(c.from));
        EXPECT_EQ(log.Contains(c.log), c.logExpected) << c.name;
        // The connected client is not involved in any of these losses, so its record has to
        // survive them.
        EXPECT_EQ(m_Server->GetPlayerCount(), 1) << c.name;
        EXPECT_TRUE(m_Server->IsServer()) << c.name;
    }
    // The real client's loss removes its record.
    LogCapture log;
    // The address is taken from the server's own record, so it matches exactly. ForgedPacket
    // copies it into the packet before the dispatch that removes the record.
    Dispatch(m_Server, {ID_CONNECTION_LOST}, m_Server->GetPlayers()[0].address);
    EXPECT_EQ(m_Server->GetPlayerCount(), 0);
    EXPECT_TRUE(log.Contains("A client has disconnected from this server. Player ID 1, IP 127.0.0.1:"));
}

namespace
{
// Writes the manager into a memory buffer through the same transfer call that the test below uses
// for reading. CompleteWriting has to come before the return, because the writer is cached and may
// still hold the last bytes.
dynamic_array<uint8_t> Stored(NetworkManager& manager)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer(0);
    writer.GetCachedWriter().InitWrite(sink);
    manager.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return buffer;
}

// Copies the bytes out because an offset into the buffer need not be aligned for a 32-bit read.
// The caller must make sure that four bytes are there from the offset on.
uint32_t WordAt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, sizeof(word));
    return word;
}
} // namespace

TEST(NetworkManagerStoredForm, ThePrefabTableIsStoredInGUIDOrderAndReadBackWithItsIndex)
{
    NetworkManager* written = NewManager();
    Kemra::GameObject* prefabs[3] = {CreateGameObject("A", "Transform"), CreateGameObject("B", "Transform"),
        CreateGameObject("C", "Transform")};
    // The first words compare as unsigned: 0x80000000 sorts after 2.
    const GUID guids[3] = {{{0x80000000u, 0, 0, 0}}, {{2, 9, 9, 9}}, {{2, 1, 0, 0}}};
    // The prefabs go in as A, B, C, while the order by GUID is C, B, A: the first words of B and C
    // are equal, and 1 comes before 9 in the second. The stored order can therefore not be the
    // order of insertion.
    for (int i = 0; i < 3; ++i)
        written->SetNetworkPrefab(guids[i], prefabs[i]);
    const dynamic_array<uint8_t> bytes = Stored(*written);

    NetworkManager* read = NewManager();
    read->Reset();
    MemoryCacheReader source(const_cast<dynamic_array<uint8_t>&>(bytes));
    StreamedReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    read->VirtualRedirectTransfer(reader);
    // The reader must end exactly at the last byte. Stopping earlier or later would mean that
    // reading and writing disagree about the layout.
    EXPECT_EQ(reader.GetCachedReader().End(), bytes.size());
    read->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The lookup goes from the prefab to its GUID. The three objects are still alive, so the
    // references read back lead to the same pointers that were written.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(read->GetNetworkPrefabGUID(prefabs[i]), guids[i]) << i;
    }
    EXPECT_FALSE(read->GetNetworkPrefabGUID(nullptr).IsValid());

    // After the debug level, the send rate and the count: the first pair's
    // GUID is the smallest.
    NetworkManager* empty = NewManager();
    const dynamic_array<uint8_t> emptyTable = Stored(*empty);
    DeleteObject(empty);
    // An empty table is stored as nothing but its count, the last four bytes. The fields before it
    // take the same room in both managers, so this is also where the count stands in the filled
    // one.
    const size_t tableStart = emptyTable.size() - 4;
    EXPECT_EQ(WordAt(bytes, tableStart), 3u);
    // The first two words of the first stored GUID are 2 and 1, which only C has. B would give 2
    // and 9.
    EXPECT_EQ(WordAt(bytes, tableStart + 4), 2u);
    EXPECT_EQ(WordAt(bytes, tableStart + 8), 1u);

    // Reset empties the table.
    read->Reset();
    // Without entries the stored form shrinks back to the size of the empty manager's.
    EXPECT_EQ(Stored(*read).size(), emptyTable.size());
    for (Kemra::GameObject* prefab : prefabs)
        DestroyObjectImmediate(prefab, false);
    DeleteObject(read);
    DeleteObject(written);
}

TEST_F(NetworkManagerTests, TheConnectionTestEndsWithTheTestersAnswer)
{
    using Answer = ConnectionTesterService::Answer;
    // The status is -1 while a test runs and -2 when it fails, and other values are verdicts.
    // natType matters only for answers of the kind kNATType, and a null log means that no message
    // is checked for that row.
    const struct
    {
        const char* name;
        Answer answer;
        unsigned char natType;
        int status;
        const char* log;
    } cases[] = {
        {"the tester answers", Answer::kReachable, 0, 3, "Connection Tester requesting test on external IP and port"},
        {"no address translation", Answer::kNATType, 0, 2, nullptr},
        {"port-restricted cone", Answer::kNATType, 3, 5, nullptr},
        {"symmetric", Answer::kNATType, 4, 6, nullptr},
        {"an unknown type", Answer::kNATType, 9, -2, "Connection Tester returned invalid NAT type."},
        {"no answer within 60 s", Answer::kSilent, 0, -2, "Timeout during connection test"},
    };
    ASSERT_TRUE(m_Server->StartServer(4, 0, "127.0.0.1"));
    LogCapture log;
    for (const auto& c : cases)
    {
        log.Clear();
        // Each case has its own tester, and the manager is pointed at the new port before the test
        // starts. The server itself stays up for all of them, so a finished test must leave it
        // ready for the next.
        ConnectionTesterService tester;
        tester.SetAnswer(c.answer, c.natType);
        m_Server->SetConnectionTesterAddress("127.0.0.1", tester.GetPort());
        EXPECT_EQ(m_Server->TestConnection(2), -1) << c.name;
        // At 10 ms a round these are 5 seconds, too short for the one-minute limit. The silent
        // case therefore jumps past the limit, but only after the request has arrived, so what
        // runs out is the wait for an answer and not the attempt to connect.
        for (int round = 0; round < 500 && m_Server->GetConnectionTesterStatus() == -1; ++round)
        {
            g_Now += 10;
            tester.Poll();
            m_Server->NetworkUpdate();
            // A silent tester: the minute passes once the request is there.
            if (c.answer == Answer::kSilent && tester.GetRequests() > 0)
                g_Now += ConnectionTester::kTimeoutMS + 1;
        }
        EXPECT_EQ(m_Server->GetConnectionTesterStatus(), c.status) << c.name;
        EXPECT_EQ(tester.GetRequests(), 1) << c.name;
        if (c.log)
        {
            EXPECT_TRUE(log.Contains(c.log)) << c.name;
        }
    }
}

TEST_F(NetworkManagerTests, AConnectionTesterThatIsNotThereFailsTheTest)
{
    // The service is created only to obtain a port that was free a moment ago. It is destroyed at
    // the end of the block, so nothing answers there.
    unsigned short closedPort = 0;
    {
        ConnectionTesterService gone;
        closedPort = gone.GetPort();
    }
    m_Server->SetConnectionTesterAddress("127.0.0.1", closedPort);
    LogCapture log;
    EXPECT_EQ(m_Server->TestConnection(2), -1);
    // Twelve attempts 500 ms apart.
    for (int round = 0; round < 100 && m_Server->GetConnectionTesterStatus() == -1; ++round)
    {
        // 100 rounds of 100 ms allow 10 seconds, more than the 6 seconds that twelve attempts half
        // a second apart take.
        g_Now += 100;
        m_Server->NetworkUpdate();
    }
    EXPECT_EQ(m_Server->GetConnectionTesterStatus(), -2);
    EXPECT_TRUE(log.Contains("Failed to connect to connection tester at 127.0.0.1:"));
}

TEST_F(NetworkManagerTests, ATesterThatConnectsInFindsThisPeerReachable)
{
    ASSERT_TRUE(m_Server->StartServer(4, 0, "127.0.0.1"));
    ConnectionTesterService tester;
    // The tester gives no answer to the request, so the verdict can only come from the connection
    // it opens towards the server.
    tester.SetAnswer(ConnectionTesterService::Answer::kSilent);
    m_Server->SetConnectionTesterAddress("127.0.0.1", tester.GetPort());
    LogCapture log;
    EXPECT_EQ(m_Server->TestConnection(2), -1);
    // The test is already running when the tester connects, which is what lets the manager take
    // the incoming connection as the tester's and not as a new player's.
    ASSERT_TRUE(tester.ConnectTo(static_cast<unsigned short>(ServerPort())));
    for (int round = 0; round < 300 && m_Server->GetConnectionTesterStatus() == -1; ++round)
    {
        g_Now += 10;
        tester.Poll();
        m_Server->NetworkUpdate();
    }
    EXPECT_EQ(m_Server->GetConnectionTesterStatus(), 2);
    // The tester is not taken for a player.
    EXPECT_FALSE(log.Contains("New connection established"));
}

TEST_F(NetworkManagerTests, TheNATTypeTestTellsTheTranslationFromTheTestersAnswers)
{
    // The shifts say how far the address the tester reports lies from the real one, at its first
    // and its second port. No shift means no translation, and the same shift twice means one
    // mapping for both destinations. Two different shifts mean a new mapping for each destination.
    // With one mapping, whether the second port gets through decides between 8 and 5.
    const struct
    {
        const char* name;
        int firstShift;
        int secondShift;
        bool secondPortAnswers;
        int status;
    } cases[] = {
        {"the seen address is this peer's", 0, 0, true, 2},
        {"one mapping, the second port gets through", 1, 1, true, 8},
        {"one mapping, the second port is filtered", 1, 1, false, 5},
        {"a mapping per destination", 1, 2, true, 6},
    };
    ASSERT_TRUE(m_Server->StartServer(4, 0, "127.0.0.1"));
    for (const auto& c : cases)
    {
        LogCapture log;
        ConnectionTesterService tester;
        // Plain requests get no answer here, so the verdict has to come from the detection
        // exchange alone.
        tester.SetAnswer(ConnectionTesterService::Answer::kSilent);
        tester.SetTranslation(c.firstShift, c.secondShift, c.secondPortAnswers);
        m_Server->SetConnectionTesterAddress("127.0.0.1", tester.GetPort());
        // The argument selects the kind of test: 1 starts the NAT type detection, where the tests
        // above pass 2 and the tester counts an ordinary request.
        EXPECT_EQ(m_Server->TestConnection(1), -1) << c.name;
        for (int round = 0; round < 500 && m_Server->GetConnectionTesterStatus() == -1; ++round)
        {
            g_Now += 10;
            tester.Poll();
            m_Server->NetworkUpdate();
        }
        EXPECT_EQ(m_Server->GetConnectionTesterStatus(), c.status) << c.name;
        EXPECT_TRUE(log.Contains("Starting NAT connection test.")) << c.name;
        // If the first reported address is already this peer's own, one request can settle the
        // matter. With any shift the second port has to be asked too, so at least two are needed.
        EXPECT_GE(tester.GetDetectionRequests(), c.firstShift == 0 ? 1 : 2) << c.name;
        EXPECT_EQ(tester.GetRequests(), 0) << c.name;
    }
}

/*
 * Runs real peers against each other over loopback sockets while a clock under the tests' control
 * decides when timeouts and resends fall due. The fixture installs that clock, and Pump drives
 * everything: it polls the peers, copies their packets into inboxes and moves the clock on. Send
 * filters drop or capture outgoing datagrams, and InjectDatagram feeds a peer bytes as if they
 * came from a given address. Most tests connect first, then clear the inbox so that the connection
 * notices are not mistaken for results.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <vector>

#include "Platform/RakNet/MessageIdentifiers.h"
#include "Platform/RakNet/RakNetTime.h"
#include "Platform/RakNet/RakPeerInterface.h"

namespace
{
// Milliseconds, moved on only by Pump. The value carries over from one test to the next, so tests
// compare differences and not absolute times.
std::atomic<uint64_t> g_Now{1000000};
uint64_t TestClock()
{
    return g_Now.load();
}

// A packet copied out of the peer, since the original is given back right after it is read. `at`
// is the clock's value in the round that read it, so it is no finer than one step.
struct Received
{
    unsigned char id;
    std::vector<unsigned char> data;
    SystemAddress from;
    uint64_t at;
};

// Two or more peers on 127.0.0.1 with ephemeral ports, over the test clock.
class PeerTests : public testing::Test
{
protected:
    // The time source is global to RakNet. Without the reset in TearDown, a test outside this
    // fixture would run on a clock that nothing advances.
    void SetUp() override { RakNet::SetTimeSource(TestClock); }
    void TearDown() override { RakNet::SetTimeSource(nullptr); }

    // Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. A
    // peer that only connects outward is started with `maxIncoming` of 0.
    static std::unique_ptr<RakPeerInterface> StartPeer(unsigned short maxIncoming)
    {
        auto peer = std::make_unique<RakPeerInterface>();
        SocketDescriptor socket(0, "127.0.0.1");
        EXPECT_TRUE(peer->Startup(8, 30, &socket, 1));
        peer->SetMaximumIncomingConnections(maxIncoming);
        return peer;
    }

    static SystemAddress AddressOf(const RakPeerInterface& peer) { return peer.GetInternalID(); }

    // Polls every peer, advancing the clock `stepMs` a round, for at most
    // `rounds` rounds or until `done` holds: a lost datagram cannot hang.
    template <typename Done>
    void Pump(std::vector<RakPeerInterface*> peers, std::vector<std::vector<Received>*> inboxes, Done done,
        int rounds = 2000, uint64_t stepMs = 10)
    {
        // `done` is tested before each round, the first included, so a condition that already
        // holds means no polling at all. A `done` that is always false runs exactly `rounds`
        // rounds, which is how tests show that nothing more arrives.
        for (int round = 0; round < rounds && !done(); ++round)
        {
            // `inboxes[i]` belongs to `peers[i]`, so both lists need the same order and length.
            for (size_t i = 0; i < peers.size(); ++i)
            {
                while (Packet* packet = peers[i]->Receive())
                {
                    inboxes[i]->push_back({packet->data[0],
                        std::vector<unsigned char>(packet->data, packet->data + packet->length), packet->systemAddress,
                        g_Now.load()});
                    peers[i]->DeallocatePacket(packet);
                }
            }
            // The clock moves only after every peer was polled, so all of them see the same time
            // within a round.
            g_Now += stepMs;
        }
    }

    static bool Has(const std::vector<Received>& inbox, unsigned char id)
    {
        for (const auto& r : inbox)
            if (r.id == id)
                return true;
        return false;
    }

    // Waits until both ends have their notice, as either one may come first. Pump gives up
    // silently and an assertion here leaves only this helper, so a test that depends on the
    // connection has to check the inboxes itself.
    void Connect(RakPeerInterface& client, RakPeerInterface& server, std::vector<Received>& clientInbox,
        std::vector<Received>& serverInbox, const char* password = nullptr)
    {
        ASSERT_TRUE(client.Connect("127.0.0.1", AddressOf(server).port, password,
            password ? static_cast<int>(strlen(password)) : 0));
        Pump({&client, &server}, {&clientInbox, &serverInbox},
            [&] { return Has(clientInbox, ID_CONNECTION_REQUEST_ACCEPTED) && Has(serverInbox, ID_NEW_INCOMING_CONNECTION); });
    }
};
} // namespace

TEST_F(PeerTests, ConnectsAcceptsAndDisconnectsWithNotice)
{
    auto server = StartPeer(4);
    auto client = StartPeer(0);
    // Set before connecting, so that the client can learn it during the handshake and report it
    // below.
    server->SetMyGUID(77);
    std::vector<Received> c, s;
    Connect(*client, *server, c, s);
    ASSERT_TRUE(Has(c, ID_CONNECTION_REQUEST_ACCEPTED));
    ASSERT_TRUE(Has(s, ID_NEW_INCOMING_CONNECTION));
    EXPECT_EQ(server->NumberOfConnections(), 1);
    EXPECT_TRUE(client->IsConnected(AddressOf(*server)));
    EXPECT_EQ(client->GetGuidFromSystemAddress(AddressOf(*server)).g, 77u);
    // The external address is the client's own as the server sees it; over loopback nothing
    // translates it, so the two are equal.
    EXPECT_EQ(client->GetExternalID(AddressOf(*server)), AddressOf(*client));

    client->CloseConnection(AddressOf(*server), true);
    // The client is not polled again, so its notice must already have gone out within
    // CloseConnection.
    Pump({server.get()}, {&s}, [&] { return Has(s, ID_DISCONNECTION_NOTIFICATION); });
    EXPECT_TRUE(Has(s, ID_DISCONNECTION_NOTIFICATION));
    EXPECT_EQ(server->NumberOfConnections(), 0);
}

TEST_F(PeerTests, ConnectionIsLostAfterTenSecondsOfSilence)
{
    auto server = StartPeer(4);
    auto client = StartPeer(0);
    std::vector<Received> c, s;
    Connect(*client, *server, c, s);
    const uint64_t stopped = g_Now.load();
    // The client stops: only the server is polled from here on.
    Pump({server.get()}, {&s}, [&] { return Has(s, ID_CONNECTION_LOST); }, 2000, 50);
    ASSERT_TRUE(Has(s, ID_CONNECTION_LOST));
    // The clock moves 50 ms a round here, so the loss may be noticed slightly late; the upper
    // bound allows four rounds.
    EXPECT_GE(s.back().at - stopped, RakPeerInterface::kTimeoutMs);
    EXPECT_LT(s.back().at - stopped, RakPeerInterface::kTimeoutMs + 200);
}

TEST_F(PeerTests, ShutdownWaitsForAcknowledgementsAtMostItsBlockDurationEvenWhenTheClockStandsStill)
{
    auto server = StartPeer(4);
    auto client = StartPeer(0);
    std::vector<Received> c, s;
    Connect(*client, *server, c, s);
    // The server is no longer polled, so nothing is acknowledged, and the
    // test clock does not move while the client shuts down.
    const unsigned char message[] = {ID_USER_PACKET_ENUM, 1, 2, 3};
    ASSERT_TRUE(client->Send(reinterpret_cast<const char*>(message), sizeof(message), HIGH_PRIORITY, RELIABLE_ORDERED,
        0, AddressOf(*server), false));
    // A wait measured on the test clock alone would never reach its 200 ms, so returning at all
    // shows that the limit runs on some other time.
    client->Shutdown(200);
    EXPECT_FALSE(client->IsActive());
}

TEST_F(PeerTests, RefusedConnectionsArriveAsTheirNotices)
{
    const struct { const char* name; const char* serverPassword; const char* clientPassword; bool ban; bool fill;
        unsigned char expected; } cases[] = {
        {"wrong password", "secret", "guess", false, false, ID_INVALID_PASSWORD},
        {"no password given", "secret", nullptr, false, false, ID_INVALID_PASSWORD},
        {"full server", nullptr, nullptr, false, true, ID_NO_FREE_INCOMING_CONNECTIONS},
        {"banned", nullptr, nullptr, true, false, ID_CONNECTION_BANNED},
    };
    for (const auto& row : cases)
    {
        // New peers for each row keep a password or ban from leaking into the next one. The server
        // takes a single connection, so one earlier client is enough to fill it.
        auto server = StartPeer(1);
        auto client = StartPeer(0);
        std::vector<Received> c, s, other;
        if (row.serverPassword)
            server->SetIncomingPassword(row.serverPassword, static_cast<int>(strlen(row.serverPassword)));
        if (row.ban)
            server->AddToBanList("127.0.0.1");
        // Declared outside the block so that the first client stays connected to the end of the
        // row, where the server must still count it.
        std::unique_ptr<RakPeerInterface> first;
        if (row.fill)
        {
            first = StartPeer(0);
            Connect(*first, *server, other, s);
            ASSERT_TRUE(Has(other, ID_CONNECTION_REQUEST_ACCEPTED)) << row.name;
        }
        ASSERT_TRUE(client->Connect("127.0.0.1", AddressOf(*server).port, row.clientPassword,
            row.clientPassword ? static_cast<int>(strlen(row.clientPassword)) : 0)) << row.name;
        // Stops at the first packet the client gets, which has to be the refusal and nothing else.
        Pump({client.get(), server.get()}, {&c, &s}, [&] { return !c.empty(); });
        ASSERT_EQ(c.size(), 1u) << row.name;
        EXPECT_EQ(c[0].id, row.expected) << row.name;
        EXPECT_FALSE(client->IsConnected(AddressOf(*server), true)) << row.name;
        EXPECT_EQ(server->NumberOfConnections(), row.fill ? 1 : 0) << row.name;
    }
}

TEST_F(PeerTests, RightPasswordIsAcceptedAndConnectingAgainReportsAlreadyConnected)
{
    auto server = StartPeer(2);
    auto client = StartPeer(0);
    server->SetIncomingPassword("secret", 6);
    std::vector<Received> c, s;
    Connect(*client, *server, c, s, "secret");
    ASSERT_TRUE(Has(c, ID_CONNECTION_REQUEST_ACCEPTED));
    // The acceptance is still in the inbox and would end the next Pump before it polled anything.
    c.clear();
    // The call itself succeeds even though a connection exists; the answer arrives as a packet.
    ASSERT_TRUE(client->Connect("127.0.0.1", AddressOf(*server).port, "secret", 6));
    Pump({client.get(), server.get()}, {&c, &s}, [&] { return !c.empty(); });
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c[0].id, ID_ALREADY_CONNECTED);
}

TEST_F(PeerTests, TwelveUnansweredAttemptsFiveHundredMillisecondsApartFail)
{
    auto silent = StartPeer(4);  // bound but never polled
    auto client = StartPeer(0);
    std::vector<Received> c;
    const uint64_t start = g_Now.load();
    ASSERT_TRUE(client->Connect("127.0.0.1", AddressOf(*silent).port, nullptr, 0));
    Pump({client.get()}, {&c}, [&] { return !c.empty(); }, 2000, 10);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].id, ID_CONNECTION_ATTEMPT_FAILED);
    // Twelve attempts at 500 ms each make 6000 ms. The 50 ms above that are five rounds of the
    // clock.
    EXPECT_GE(c[0].at - start, 12u * 500u);
    EXPECT_LT(c[0].at - start, 12u * 500u + 50u);
}

TEST_F(PeerTests, ReliableOrderedMessagesSurviveThirtyPercentLoss)
{
    auto server = StartPeer(4);
    auto client = StartPeer(0);
    std::vector<Received> c, s;
    Connect(*client, *server, c, s);
    // A fixed seed makes the same sequence of draws on each run. A draw from 0 to 99 passes when
    // it is 30 or more, and since both peers use the filter, acknowledgements get lost as well as
    // messages.
    std::mt19937 random(1234);
    auto lossy = [&](const unsigned char*, size_t) { return std::uniform_int_distribution<int>(0, 99)(random) >= 30; };
    client->SetSendFilter(lossy);
    server->SetSendFilter(lossy);
    // The inbox still holds the connection notice, which would count towards the 200 messages.
    s.clear();
    const int kMessages = 200;
    for (int i = 0; i < kMessages; ++i)
    {
        // The index travels in two bytes, high byte first, and is put together again below to
        // check the order.
        const unsigned char message[3] = {ID_USER_PACKET_ENUM, static_cast<unsigned char>(i >> 8),
            static_cast<unsigned char>(i)};
        ASSERT_TRUE(client->Send(reinterpret_cast<const char*>(message), 3, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
            AddressOf(*server), false));
    }
    Pump({client.get(), server.get()}, {&c, &s}, [&] { return s.size() >= kMessages; });
    ASSERT_EQ(s.size(), static_cast<size_t>(kMessages));
    // Comparing each index with its position catches a swapped, missing or repeated message, which
    // the count alone would not.
    for (int i = 0; i < kMessages; ++i)
        EXPECT_EQ((s[i].data[1] << 8) | s[i].data[2], i);
}

TEST_F(PeerTests, TwentyKilobyteMessageIsSplitAndRejoinedUnderLoss)
{
    auto server = StartPeer(4);
    auto client = StartPeer(0);
    std::vector<Received> c, s;
    Connect(*client, *server, c, s);
    std::mt19937 random(99);
    // Only the client loses datagrams here, about three in ten, so the parts of the message suffer
    // while the server's replies get through.
    client->SetSendFilter([&](const unsigned char*, size_t) { return random() % 10 >= 3; });
    s.clear();
    std::vector<char> message(20 * 1024);
    // As 7 and 256 share no factor, the byte values repeat only every 256 positions, so a part
    // shifted by less than that cannot match.
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<char>(i * 7 + 1);
    // The first byte is the message id, so it replaces the pattern there.
    message[0] = static_cast<char>(ID_USER_PACKET_ENUM);
    ASSERT_TRUE(client->Send(message.data(), static_cast<int>(message.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0,
        AddressOf(*server), false));
    Pump({client.get(), server.get()}, {&c, &s}, [&] { return !s.empty(); });
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].data, std::vector<unsigned char>(message.begin(), message.end()));
}

TEST_F(PeerTests, SequencedMessagesOlderThanTheNewestAreDropped)
{
    // The client's filter below keeps what it holds back here: declared
    // before the client, it outlives the farewell the client's shutdown sends.
    std::vector<std::vector<unsigned char>> held;
    auto server = StartPeer(4);
    auto client = StartPeer(0);
    std::vector<Received> c, s;
    Connect(*client, *server, c, s);
    // Hold the client's datagrams back and hand them over newest first.
    client->SetSendFilter([&](const unsigned char* data, size_t length) {
        // Returning false keeps the datagram off the socket; the copy is the only one left.
        held.emplace_back(data, data + length);
        return false;
    });
    for (unsigned char i = 0; i < 3; ++i)
    {
        const unsigned char message[2] = {ID_USER_PACKET_ENUM, i};
        client->Send(reinterpret_cast<const char*>(message), 2, HIGH_PRIORITY, UNRELIABLE_SEQUENCED, 0,
            AddressOf(*server), false);
    }
    // Each Send must have produced its datagram at once, as the client is not polled in between.
    ASSERT_EQ(held.size(), 3u);
    s.clear();
    // Message 1 arrives first and is delivered, 0 is then older than the newest and is dropped,
    // and 2 is newer and is delivered.
    const int order[] = {1, 0, 2};
    for (int i : order)
        server->InjectDatagram(held[i].data(), held[i].size(), AddressOf(*client));
    Pump({server.get()}, {&s}, [] { return false; }, 3);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].data[1], 1);
    EXPECT_EQ(s[1].data[1], 2);
}

namespace
{
// Holds copies of what the handler was given, so that the test can look at them after the call has
// returned.
struct Call
{
    std::vector<unsigned char> data;
    uint32_t bits = 0;
    uint64_t timestamp = 0;
    SystemAddress sender;
    std::string name;
};
std::vector<Call> g_Calls;
// The input length is in bits and is rounded up to whole bytes: 33 bits give (33 + 7) / 8 = 5
// bytes.
void RecordCall(RPCParameters* p)
{
    g_Calls.push_back({std::vector<unsigned char>(p->input, p->input + (p->numberOfBitsOfData + 7) / 8),
        p->numberOfBitsOfData, p->remoteTimestamp, p->sender, p->functionName});
}
} // namespace

TEST_F(PeerTests, RemoteCallsRunByNameWithTheSendersTimeStamp)
{
    auto server = StartPeer(4);
    auto client = StartPeer(0);
    std::vector<Received> c, s;
    Connect(*client, *server, c, s);
    server->RegisterAsRemoteProcedureCall("Hello", RecordCall);
    // The list is global and ends the Pump below, so calls left from earlier would stop it too
    // soon.
    g_Calls.clear();
    RakNet::BitStream arguments;
    arguments.Write(static_cast<int32_t>(-5));
    arguments.Write1();
    const uint64_t stamp = 123456789;
    ASSERT_TRUE(client->RPC("Hello", &arguments, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOf(*server), false, &stamp));
    Pump({client.get(), server.get()}, {&c, &s}, [] { return !g_Calls.empty(); });
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].name, "Hello");
    // A 32-bit integer and one flag; the padding of the last byte is not counted.
    EXPECT_EQ(g_Calls[0].bits, 33u);
    EXPECT_EQ(g_Calls[0].timestamp, stamp);
    EXPECT_EQ(g_Calls[0].sender, AddressOf(*client));
    RakNet::BitStream back(g_Calls[0].data.data(), g_Calls[0].data.size());
    int32_t value = 0;
    bool flag = false;
    ASSERT_TRUE(back.Read(value) && back.Read(flag));
    EXPECT_EQ(value, -5);
    EXPECT_TRUE(flag);

    // The other receive form hands the call over, time stamp first.
    ASSERT_TRUE(client->RPC("Nobody", nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOf(*server), false, &stamp));
    Packet* packet = nullptr;
    for (int i = 0; i < 100 && !packet; ++i)
        packet = server->ReceiveIgnoreRPC();
    ASSERT_NE(packet, nullptr);
    // The time stamp id takes one byte and the stamp eight, so the id of the call itself sits at
    // index 9.
    EXPECT_EQ(packet->data[0], ID_TIMESTAMP);
    EXPECT_EQ(packet->data[9], ID_RPC);
    // With no function registered under that name, the handler answers with an error text that
    // contains it.
    const char* error = server->HandleRPCPacket(packet->data, packet->length, packet->systemAddress);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error).find("Nobody"), std::string::npos);
    server->DeallocatePacket(packet);
}

TEST_F(PeerTests, MalformedDatagramsFromAPeerAreDropped)
{
    auto server = StartPeer(4);
    auto client = StartPeer(0);
    std::vector<Received> c, s;
    Connect(*client, *server, c, s);
    s.clear();
    // After the datagram kind, a data datagram has a flags byte. In the third case 0x12 is
    // followed by a four-byte number, then split id 1, index 5 and count 3, each in two bytes:
    // part 5 cannot exist among 3.
    const std::vector<std::vector<unsigned char>> cases = {
        {RakNet::kDatagramData},                                     // no header
        {RakNet::kDatagramData, 0x02, 0x00},                         // reliable, number cut short
        {RakNet::kDatagramData, 0x12, 0, 0, 0, 0, 0, 1, 0, 5, 0, 3}, // split index above count
        {RakNet::kDatagramData, 0x12, 0, 0, 0, 0, 0, 1, 0, 0, 0xFF, 0xFF, 1}, // part count above the limit
        {RakNet::kDatagramData, 0x02, 0x00, 0x10, 0x00, 0x00, 1},    // number far beyond the window
        {RakNet::kDatagramData, 0x03, 0, 0, 0, 0, 0x7F, 0, 0, 0, 1}, // ordering index beyond the window
        {RakNet::kDatagramAck, 1},                                   // short acknowledgement
        {RakNet::kDatagramDisconnect, 0},                            // notice with a tail
        {RakNet::kDatagramData, 0xF0, 1},                            // unknown flags
        {RakNet::kDatagramData, 0x00},                               // empty message
    };
    for (const auto& datagram : cases)
        server->InjectDatagram(datagram.data(), datagram.size(), AddressOf(*client));
    Pump({server.get()}, {&s}, [] { return false; }, 3);
    EXPECT_TRUE(s.empty());
    // The connection has to survive them all, the disconnect notice with the extra byte included.
    EXPECT_EQ(server->NumberOfConnections(), 1);
    // The connection still works after them.
    const char message[2] = {static_cast<char>(ID_USER_PACKET_ENUM), 9};
    client->Send(message, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOf(*server), false);
    Pump({client.get(), server.get()}, {&c, &s}, [&] { return !s.empty(); });
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].data[1], 9);
}

TEST_F(PeerTests, APeerCannotOpenMoreSplitMessagesThanTheLimit)
{
    auto server = StartPeer(4);
    auto client = StartPeer(0);
    std::vector<Received> c, s;
    Connect(*client, *server, c, s);
    s.clear();
    // Part `part` of 2 of split message `id`, as reliable datagram `number`.
    auto part = [](uint32_t number, uint16_t id, uint16_t index) {
        // Layout: kind, flags, number in four bytes, then split id, index and count in two bytes
        // each, all high byte first. Two bytes of payload follow, the message id and the low byte
        // of the split id.
        std::vector<unsigned char> d = {RakNet::kDatagramData, 0x12, static_cast<unsigned char>(number >> 24),
            static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(number >> 8),
            static_cast<unsigned char>(number), static_cast<unsigned char>(id >> 8), static_cast<unsigned char>(id),
            0, static_cast<unsigned char>(index), 0, 2, ID_USER_PACKET_ENUM, static_cast<unsigned char>(id)};
        return d;
    };
    const SystemAddress from = AddressOf(*client);
    uint32_t number = 0;
    // Sends only part 0 of each message, so all of them stay open and the limit is reached
    // exactly. The number rises with each datagram, as a repeated one could be taken for a
    // duplicate.
    for (uint16_t id = 0; id < RakNet::ReliabilityLayer::kMaxOpenSplits; ++id)
    {
        const auto d = part(number++, id, 0);
        server->InjectDatagram(d.data(), d.size(), from);
    }
    // One more message cannot start: both its parts are refused.
    const uint16_t extra = 100;
    // Split id 100 is new only while the limit is no higher than 100, because the loop above used
    // the ids from 0 up.
    for (uint16_t index = 0; index < 2; ++index)
    {
        const auto d = part(number++, extra, index);
        server->InjectDatagram(d.data(), d.size(), from);
    }
    Pump({server.get()}, {&s}, [] { return false; }, 3);
    EXPECT_TRUE(s.empty());
    // Completing an open one still works.
    const auto last = part(number++, 0, 1);
    server->InjectDatagram(last.data(), last.size(), from);
    Pump({server.get()}, {&s}, [&] { return !s.empty(); }, 3);
    ASSERT_EQ(s.size(), 1u);
    // Each of the two parts carries two bytes, so the joined message has four; its second byte is
    // the split id, 0.
    EXPECT_EQ(s[0].data.size(), 4u);
    EXPECT_EQ(s[0].data[1], 0);
}

// Stands outside the fixture and so runs without the test clock. The answerer allows no incoming
// connections and none is made, yet it replies as long as it is polled.
TEST(UnconnectedPing, AnyActivePeerAnswersAndThePongArrivesAsPacket28)
{
    RakPeerInterface pinger, answerer;
    SocketDescriptor socket(0, "127.0.0.1");
    ASSERT_TRUE(pinger.Startup(1, 30, &socket, 1));
    ASSERT_TRUE(answerer.Startup(1, 30, &socket, 1));
    ASSERT_TRUE(pinger.Ping("127.0.0.1", answerer.GetInternalID().port));
    Packet* pong = nullptr;
    for (int i = 0; i < 200 && !pong; ++i)
    {
        while (Packet* p = answerer.Receive())
            answerer.DeallocatePacket(p);
        pong = pinger.Receive();
    }
    ASSERT_NE(pong, nullptr);
    EXPECT_EQ(pong->data[0], 28);
    // The id byte is followed by eight more bytes.
    EXPECT_EQ(pong->length, 9u);
    EXPECT_EQ(pong->systemAddress, answerer.GetInternalID());
    pinger.DeallocatePacket(pong);
}

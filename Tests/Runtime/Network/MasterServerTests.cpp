#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <functional>

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/MessageIdentifiers.h"
#include "Platform/RakNet/RakNetTime.h"
#include "Platform/RakNet/RakPeerInterface.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/Object.h"
#include "Tests/Runtime/Network/Services/MasterServerService.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using Table = DataStructures::Table;

// Test time in milliseconds, shared by all tests of the process. It is never reset between tests,
// so it only moves forward; being atomic, it may be read from another thread while a test advances
// it.
std::atomic<uint64_t> g_Now{7000000};
uint64_t TestClock()
{
    return g_Now.load();
}

// The cast is unchecked, so classID must be the ID of T. The caller owns the object and has to
// delete it.
template <class T>
T* NewManager(int classID)
{
    return static_cast<T*>(CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault));
}

// A server manager and the master-server interface in their slots, a master
// server on 127.0.0.1, and a client manager outside the slots.
class MasterServerTests : public testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is installed before the managers are created, so that they do not start out on
        // real time and then see it jump.
        RakNet::SetTimeSource(TestClock);
        m_Server = NewManager<NetworkManager>(NetworkManager::kClassID);
        m_Server->SetDebugLevel(2);
        m_Interface = NewManager<MasterServerInterface>(MasterServerInterface::kClassID);
        ASSERT_TRUE(SetManagerInContext(kNetworkManager, m_Server));
        ASSERT_TRUE(SetManagerInContext(kMasterServerInterface, m_Interface));
        m_Interface->SetMasterServerHost("127.0.0.1", m_Service.GetPort());
    }
    // The slots are emptied before their objects are deleted, so the context never points at a
    // deleted manager. The real time source returns last, when the managers are gone.
    void TearDown() override
    {
        if (m_Client)
            DeleteObject(m_Client);
        SetManagerInContext(kMasterServerInterface, nullptr);
        SetManagerInContext(kNetworkManager, nullptr);
        DeleteObject(m_Interface);
        DeleteObject(m_Server);
        RakNet::SetTimeSource(nullptr);
    }

    // Every peer's update with the clock 10 ms further each round, until
    // `done` or the rounds run out.
    void Pump(const std::function<bool()>& done, int rounds = 500)
    {
        // The condition is tested before each round, so one that already holds costs no time.
        // Running out of rounds is not reported: the caller must check the result itself. The
        // default 500 rounds cover 5 seconds of test time.
        for (int round = 0; round < rounds && !done(); ++round)
        {
            g_Now += 10;
            m_Service.Poll();
            m_Server->NetworkUpdate();
            m_Interface->NetworkUpdate();
            if (m_Client)
                m_Client->NetworkUpdate();
        }
    }
    // Runs all 30 rounds, 300 ms of test time, to give an unwanted message the chance to arrive
    // before a test checks that none did.
    void Settle() { Pump([] { return false; }, 30); }
    // Lets `ms` pass in steps short enough for the kit's keep-alives.
    void Advance(uint64_t ms)
    {
        for (uint64_t passed = 0; passed < ms; passed += 100)
        {
            // Pump adds the other 10 ms, so a step is 100 ms and Advance(11000) takes 110 steps.
            // An amount that is not a multiple of 100 is rounded up.
            g_Now += 90;
            Pump([] { return false; }, 1);
        }
    }

    void Register()
    {
        // A failing ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(m_Server->StartServer(4, 0, "127.0.0.1"));
        m_Interface->RegisterHost("kemra-test", "Room", "hello");
        Pump([&] { return m_Interface->GetRowID() != -1; });
        // Row ID -1 means not registered. Each test has its own service, so the first row it hands
        // out is 1.
        ASSERT_EQ(m_Interface->GetRowID(), 1);
    }

    // The reference points into the service's own table, so use it before the rows change.
    const Table::Row& OnlyRow()
    {
        const Table* table = m_Service.FindTable("kemra-test");
        EXPECT_NE(table, nullptr);
        EXPECT_EQ(table->rows.size(), 1u);
        return table->rows.front();
    }

    // What the service hands the interface as a row: the eight cells and the
    // GUID, with `address` as the address bytes.
    static std::vector<Table::Cell> HostCells(const std::string& address, bool withGUID = true)
    {
        std::vector<Table::Cell> cells(9);
        cells[0].Set(0.0);
        cells[1].Set(std::string("Crafted"));
        cells[2].Set(2.0);
        cells[3].Set(8.0);
        cells[4].Set(1.0);
        // Stored as binary with an explicit size, so the zero bytes that pad an address slot are
        // kept.
        cells[5].SetBinary(address.data(), address.size());
        cells[6].Set(25000.0);
        // Without this the GUID cell stays unset, which is the malformed row one of the cases
        // needs.
        if (withGUID)
            cells[8].Set(std::string("42"));
        return cells;
    }

    MasterServerService m_Service;
    // The fixture owns these three and deletes them in TearDown. m_Client stays null unless a test
    // creates it, and Pump skips it until then.
    NetworkManager* m_Server = nullptr;
    NetworkManager* m_Client = nullptr;
    MasterServerInterface* m_Interface = nullptr;
};
} // namespace

TEST_F(MasterServerTests, ARegistrationWaitsForTheConnectionAndIsSentOnceWithinTwoSeconds)
{
    ASSERT_TRUE(m_Server->StartServer(4, 0, "127.0.0.1"));
    LogCapture log;
    m_Interface->RegisterHost("kemra-test", "Room", "hello");
    EXPECT_TRUE(log.Contains("Attempting to connect to master server at 127.0.0.1:"));
    // Nothing has been pumped yet, so the registration can only be pending.
    EXPECT_EQ(m_Service.GetUpdates(), 0);
    Pump([&] { return m_Interface->GetRowID() != -1; });
    EXPECT_EQ(m_Service.GetUpdates(), 1);
    EXPECT_TRUE(log.Contains("Connected to master server at 127.0.0.1:"));
    EXPECT_TRUE(log.Contains("Received identifier 1 from master server"));
    // StartServer(4) is registered as 1 connected player and a limit of 5: both numbers include
    // the server itself.
    EXPECT_TRUE(log.Contains("Sent host registration to master server, registering a non-NAT assisted game as\n"
                             " \"Room\", 1, 5, not password protected, \"hello\""));
    EXPECT_TRUE(m_Interface->IsRegistered());

    // An identical registration 300 ms of test time or less after the first must not produce a
    // second update.
    m_Interface->RegisterHost("kemra-test", "Room", "hello");
    Settle();
    EXPECT_EQ(m_Service.GetUpdates(), 1);

    // The row holds the cells in their order and the server's GUID.
    const Table* table = m_Service.FindTable("kemra-test");
    const Table::Row& row = OnlyRow();
    // Looks cells up by column name, because the service's table has columns of its own ahead of
    // the host's cells.
    auto cell = [&](const char* name) { return row.cells[static_cast<size_t>(table->ColumnIndex(name))]; };
    EXPECT_EQ(cell("Game name").c, "Room");
    EXPECT_EQ(cell("Connected players").i, 1.0);
    EXPECT_EQ(cell("Player limit").i, 5.0);
    EXPECT_EQ(cell("Password protected").i, 0.0);
    EXPECT_EQ(cell("NAT").i, 0.0);
    EXPECT_EQ(cell("Port").i, static_cast<double>(m_Server->GetLocalPort()));
    EXPECT_EQ(cell("Comment").c, "hello");
    EXPECT_EQ(cell("GUID").c, m_Server->GetLocalGUID());
    char addresses[kMaxInterfaceAddresses * kInterfaceAddressSize] = {};
    const int count = GetInterfaceAddresses(addresses);
    // Each address takes a slot of fixed size, so the comparison covers whole slots including
    // their padding.
    EXPECT_EQ(cell("IP address").c, std::string(addresses, static_cast<size_t>(count) * kInterfaceAddressSize));
    // Registration travels over the network manager's peer.
    EXPECT_EQ(m_Service.GetSenders().front().port, m_Server->GetLocalPort());
}

TEST_F(MasterServerTests, RegistrationsThatCannotBeMadeSayWhy)
{
    const struct { const char* type; const char* name; bool running; const char* log; } cases[] = {
        {"", "Room", true, "Empty game type given during host registration, aborting"},
        {"kemra-test", "", true, "Empty game name given during host registration, aborting"},
        {"kemra-test", "Room", false, "It's not possible to register a host until it is running."},
    };
    for (const auto& c : cases)
    {
        // Port 0 means the server is not running. The first case starts it, the second reuses it
        // and the last one stops it, so the order of the cases matters.
        if (c.running && m_Server->GetLocalPort() == 0)
        {
            ASSERT_TRUE(m_Server->StartServer(4, 0, "127.0.0.1"));
        }
        if (!c.running)
            m_Server->Disconnect(0);
        LogCapture log;
        m_Interface->RegisterHost(c.type, c.name, "");
        EXPECT_TRUE(log.Contains(c.log)) << c.log;
        EXPECT_FALSE(m_Interface->IsRegistered()) << c.log;
    }
    // The rejected registrations get time to reach the service, so the zero below is not just a
    // matter of checking too early.
    Settle();
    EXPECT_EQ(m_Service.GetUpdates(), 0);
}

TEST_F(MasterServerTests, ARegisteredHostSendsAnUpdateOnlyWhenACellChanged)
{
    Register();
    m_Interface->SetUpdateRate(10);
    // Passes one whole 10-second interval with nothing changed; the count must stay at the one
    // update from registering.
    Advance(11000);
    EXPECT_EQ(m_Service.GetUpdates(), 1);

    // A player joins: the player count's cell changes.
    LogCapture log;
    // Kept in the fixture's member so that Pump updates the client and TearDown deletes it.
    m_Client = NewManager<NetworkManager>(NetworkManager::kClassID);
    ASSERT_EQ(m_Client->StartClient("127.0.0.1", m_Server->GetLocalPort(), ""), 0);
    // Waits for both events, since the client may be connected before the changed count reaches
    // the service.
    Pump([&] { return m_Client->IsClient() && m_Service.GetUpdates() == 2; });
    ASSERT_EQ(m_Server->GetPlayerCount(), 1);
    Advance(11000);
    EXPECT_EQ(m_Service.GetUpdates(), 2);
    EXPECT_TRUE(log.Contains("Sent host update to master server with identifier 1"));
    // Skips the service's own columns to reach the host's third cell, the connected players: one
    // client plus the server makes 2.
    EXPECT_EQ(OnlyRow().cells[MasterServerService::kServiceColumns + 2].i, 2.0);
}

TEST_F(MasterServerTests, AQueryFetchesTheHostsOfItsGameType)
{
    Register();
    LogCapture log;
    m_Interface->QueryHostList("kemra-test");
    Pump([&] { return !m_Interface->GetHostList().empty(); });
    ASSERT_EQ(m_Interface->GetHostList().size(), 1u);
    const HostData& host = m_Interface->GetHostList().front();
    EXPECT_EQ(host.gameType, "kemra-test");
    EXPECT_EQ(host.gameName, "Room");
    EXPECT_EQ(host.connectedPlayers, 1);
    EXPECT_EQ(host.playerLimit, 5);
    EXPECT_EQ(host.port, m_Server->GetLocalPort());
    EXPECT_FALSE(host.passwordProtected);
    EXPECT_EQ(host.comment, "hello");
    EXPECT_EQ(host.guid, m_Server->GetLocalGUID());
    EXPECT_TRUE(log.Contains("Incoming host list query response from master server."));
    // The query went over the interface's own peer.
    EXPECT_EQ(m_Service.GetSenders().back().port, m_Interface->GetQueryPeer()->GetInternalID().port);

    // Drops the lines of the first query, so that only the second one can satisfy the checks
    // below.
    log.Clear();
    m_Interface->QueryHostList("no-such-game");
    Pump([&] { return log.Contains("Unkown game type"); });
    EXPECT_TRUE(log.Contains("Unkown game type"));
}

TEST_F(MasterServerTests, HostRowsAreReadWithinTheirBounds)
{
    const std::string full = "1234567890123456";
    const struct
    {
        const char* name;
        std::vector<Table::Cell> cells;
        bool kept;
        std::vector<std::string> addresses;
        const char* log;
    } cases[] = {
        {"20 address bytes", HostCells(std::string(20, '1')), true, {},
            "Malformed data inside IP information packet. Size was 20.000000"},
        {"a full slot", HostCells(full), true, {full}, nullptr},
        {"the list ends at an empty slot", HostCells(std::string("10.0.0.1") + std::string(8, '\0') +
            std::string(16, '\0') + std::string("10.0.0.2") + std::string(8, '\0')), true, {"10.0.0.1"}, nullptr},
        {"no GUID", HostCells(std::string(16, '\0'), false), false, {},
            "Received malformed data in the host list from the master server\n"},
    };
    for (const auto& c : cases)
    {
        MasterServerService service;
        service.InsertRow("crafted", c.cells);
        m_Interface->SetMasterServerHost("127.0.0.1", service.GetPort());
        // Closes whatever connection the previous case left, so the query has to go to this case's
        // service.
        m_Interface->GetQueryPeer()->Shutdown(0);
        LogCapture log;
        m_Interface->QueryHostList("crafted");
        // Pump polls only the fixture's service, so this local one needs its own loop.
        for (int round = 0; round < 300 && !log.Contains("Incoming host list"); ++round)
        {
            g_Now += 10;
            service.Poll();
            m_Interface->NetworkUpdate();
        }
        ASSERT_TRUE(log.Contains("Incoming host list")) << c.name;
        ASSERT_EQ(m_Interface->GetHostList().size(), c.kept ? 1u : 0u) << c.name;
        if (c.kept)
        {
            EXPECT_EQ(m_Interface->GetHostList()[0].IP, c.addresses) << c.name;
            EXPECT_EQ(m_Interface->GetHostList()[0].gameName, "Crafted") << c.name;
        }
        if (c.log)
        {
            EXPECT_TRUE(log.Contains(c.log)) << c.name;
        }
    }
    // A peer that only queries shuts its query peer down after 20 s idle.
    EXPECT_TRUE(m_Interface->GetQueryPeer()->IsActive());
    // One millisecond past the idle limit in a single jump; the next update alone must close the
    // peer.
    g_Now += MasterServerInterface::kQueryPeerIdleMS + 1;
    m_Interface->NetworkUpdate();
    EXPECT_FALSE(m_Interface->GetQueryPeer()->IsActive());
}

TEST_F(MasterServerTests, MessagesFromTheMasterServerAreReadWithinTheirBounds)
{
    Register();
    // The server manager's peer as the service sees it. Registration went over that peer, so
    // messages sent back to this address reach the interface through it.
    const SystemAddress serverAddress = m_Service.GetSenders().front();
    // Writes the length separately from the bytes, so a case can claim more or less than the
    // message holds.
    auto text = [](int32_t length, const std::string& bytes) {
        RakNet::BitStream message;
        message.Write(static_cast<uint8_t>(202));
        message.Write(length);
        message.WriteAlignedBytes(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        return message;
    };
    const struct { const char* name; RakNet::BitStream message; const char* log; } cases[] = {
        {"a text", text(5, "hello"), "Message from master server: hello"},
        {"length -1", text(-1, "hello"), "Received malformed data in the host list from the master server\n"},
        {"length 2^31 - 1", text(0x7FFFFFFF, "hello"), "Received malformed data in the host list from the master server\n"},
        {"one more than it holds", text(6, "hello"), "Received malformed data in the host list from the master server\n"},
        {"a short identifier", [] { RakNet::BitStream m; m.Write(static_cast<uint8_t>(200)); m.Write(static_cast<uint8_t>(1)); return m; }(),
            "Received malformed data in the host list from the master server\n"},
        {"an unknown id", [] { RakNet::BitStream m; m.Write(static_cast<uint8_t>(150)); return m; }(),
            "Unknown message from master server (127.0.0.1:"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        m_Service.Send(serverAddress, c.message);
        Pump([&] { return log.Count() > 0; });
        EXPECT_TRUE(log.Contains(c.log)) << c.name;
        // Only the expected line of the valid text starts with 'M'. For the other cases this
        // checks that no part of a malformed text is logged as a message.
        EXPECT_EQ(log.Contains("Message from master server:"), c.log[0] == 'M') << c.name;
        // A bad message must leave the registration alone, including the truncated identifier,
        // which must not replace row ID 1.
        EXPECT_EQ(m_Interface->GetRowID(), 1) << c.name;
    }
}

TEST_F(MasterServerTests, ARedirectMovesHostUpdatesToTheNewMasterServerAndTheFacilitator)
{
    Register();
    MasterServerService moved;
    RakNet::BitStream redirect;
    redirect.Write(static_cast<uint8_t>(201));
    auto writeAddress = [&](uint16_t port) {
        const uint32_t complemented = ~htonl(0x7F000001u);
        redirect.WriteBits(reinterpret_cast<const unsigned char*>(&complemented), 32, true);
        redirect.Write(port);
    };
    writeAddress(moved.GetPort());
    writeAddress(50123);
    LogCapture log;
    m_Service.Send(m_Service.GetSenders().front(), redirect);
    // Both services must be polled here, the old one to deliver the redirect and the new one to
    // receive the update, which Pump would not do for `moved`.
    for (int round = 0; round < 500 && moved.GetUpdates() == 0; ++round)
    {
        g_Now += 10;
        m_Service.Poll();
        moved.Poll();
        m_Server->NetworkUpdate();
        m_Interface->NetworkUpdate();
    }
    EXPECT_EQ(moved.GetUpdates(), 1);
    EXPECT_EQ(m_Interface->GetMasterServerAddress().port, moved.GetPort());
    EXPECT_EQ(m_Server->GetFacilitatorAddress().ToString(), "127.0.0.1:50123");
    EXPECT_TRUE(log.Contains("Redirecting master server host updates to 127.0.0.1:"));
    EXPECT_TRUE(log.Contains("Changing facilitator location to 127.0.0.1:50123"));
}

TEST_F(MasterServerTests, DisconnectingTheServerRemovesItsRow)
{
    Register();
    m_Server->Disconnect(100);
    // Only the service is polled, so the removal must already have been sent by Disconnect itself;
    // no later manager or interface update helps it along.
    for (int round = 0; round < 100 && m_Service.GetRemovals() == 0; ++round)
    {
        g_Now += 10;
        m_Service.Poll();
    }
    EXPECT_EQ(m_Service.GetRemovals(), 1);
    EXPECT_TRUE(m_Service.FindTable("kemra-test")->rows.empty());
    EXPECT_EQ(m_Interface->GetRowID(), -1);
    EXPECT_FALSE(m_Interface->IsRegistered());
}

/*
 * Covers the table format and the row update request that a database client sends to a service.
 * Tables are written to a stream and read back whole, then cut short or given false counts, which
 * the reader must refuse without touching its output. The last test runs two real peers over
 * loopback: the client plugin sends an update, and the service side decodes it from the raw
 * packet.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/LightweightDatabase.h"
#include "Platform/RakNet/RakPeerInterface.h"

namespace
{
using Table = DataStructures::Table;

Table HostTable()
{
    Table table;
    table.AddColumn("Game name", Table::STRING);
    table.AddColumn("Port", Table::NUMERIC);
    table.AddColumn("IP address", Table::BINARY);
    Table::Row row;
    row.rowId = 7;
    row.cells.resize(3);
    row.cells[0].Set(std::string("Room"));
    row.cells[1].Set(25000.0);
    // Zero bytes inside the value show that a binary cell is carried by its length and not ended
    // by a terminator.
    const char bytes[] = {'1', '0', '.', '0', 0, 0, 'x'};
    row.cells[2].SetBinary(bytes, sizeof(bytes));
    table.rows.push_back(row);
    // A second row with an empty cell.
    row.rowId = 8;
    // The rows vector holds its own copy of the first row, so clearing this cell affects only row
    // 8, which keeps the other two values.
    row.cells[1].Clear();
    table.rows.push_back(row);
    return table;
}

// The copy takes whole bytes, including the padding of a last byte that is only partly used.
std::vector<unsigned char> Bytes(const RakNet::BitStream& stream)
{
    return std::vector<unsigned char>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}
} // namespace

TEST(DatabaseTests, ATableReadsBackAsWrittenAndEveryCutShortFormIsRefused)
{
    RakNet::BitStream written;
    RakNet::WriteTable(HostTable(), written);
    const std::vector<unsigned char> bytes = Bytes(written);
    RakNet::BitStream in(bytes.data(), bytes.size());
    Table read;
    ASSERT_TRUE(RakNet::ReadTable(in, read));
    ASSERT_EQ(read.columns.size(), 3u);
    EXPECT_EQ(read.columns[2].name, "IP address");
    EXPECT_EQ(read.columns[2].type, Table::BINARY);
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.rows[0].rowId, 7u);
    EXPECT_EQ(read.rows[0].cells[0].c, "Room");
    EXPECT_EQ(read.rows[0].cells[1].i, 25000.0);
    // The explicit count of 7 is needed: built from the literal alone, the string would end at the
    // first zero byte.
    EXPECT_EQ(read.rows[0].cells[2].c, std::string("10.0\0\0x", 7));
    EXPECT_TRUE(read.rows[1].cells[1].isEmpty);
    // Tries each proper prefix, from no bytes to one byte short. The table passed in already has a
    // column, so a reader that filled its output before finding the cut would change the column
    // count.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        RakNet::BitStream cut(bytes.data(), length);
        Table untouched;
        untouched.AddColumn("kept", Table::NUMERIC);
        EXPECT_FALSE(RakNet::ReadTable(cut, untouched)) << length;
        EXPECT_EQ(untouched.columns.size(), 1u) << length;
    }
}

TEST(DatabaseTests, CountsBeyondWhatThePacketHoldsAreRefused)
{
    // Writes the wire form by hand so that the counts can lie: column count, a name and type for
    // each column, row count, one row id, then for each column a byte, a length and a single data
    // byte. Whatever `rows` and `cellLength` claim, one row with one-byte cells follows.
    auto table = [](uint16_t columns, uint32_t rows, uint32_t cellLength) {
        RakNet::BitStream out;
        out.Write(columns);
        for (uint16_t i = 0; i < columns; ++i)
        {
            out.WriteString("c");
            out.Write(static_cast<uint8_t>(Table::BINARY));
        }
        out.Write(rows);
        out.Write(static_cast<uint32_t>(1));
        for (uint16_t i = 0; i < columns; ++i)
        {
            out.Write(static_cast<uint8_t>(1));
            out.Write(cellLength);
            out.Write(static_cast<uint8_t>('a'));
        }
        return out;
    };
    // The 65 columns are all really present with their cells, so that case is refused for its
    // count alone. The other refused cases claim more rows or bytes than follow.
    const struct { const char* name; RakNet::BitStream stream; bool accepted; } cases[] = {
        {"one row, one byte", table(1, 1, 1), true},
        {"2^32 - 1 rows", table(1, 0xFFFFFFFFu, 1), false},
        {"a cell one byte longer than the packet", table(1, 1, 2), false},
        {"a cell of 2^31 - 1 bytes", table(1, 1, 0x7FFFFFFFu), false},
        {"65 columns", table(65, 1, 1), false},
    };
    for (const auto& c : cases)
    {
        const std::vector<unsigned char> bytes = Bytes(c.stream);
        RakNet::BitStream in(bytes.data(), bytes.size());
        Table read;
        EXPECT_EQ(RakNet::ReadTable(in, read), c.accepted) << c.name;
    }
}

TEST(DatabaseTests, ARowUpdateTravelsToTheServiceWithItsCells)
{
    RakPeerInterface client, service;
    // Port 0 lets the system choose a free port; GetInternalID gives the one that was bound.
    SocketDescriptor socket(0, "127.0.0.1");
    ASSERT_TRUE(client.Startup(1, 30, &socket, 1));
    ASSERT_TRUE(service.Startup(2, 30, &socket, 1));
    service.SetMaximumIncomingConnections(2);
    ASSERT_TRUE(client.Connect("127.0.0.1", service.GetInternalID().port, nullptr, 0));
    const SystemAddress serviceAddress = service.GetInternalID();
    // Both peers are polled in turn because the handshake needs answers from each side. The bound
    // of 200 rounds turns a failed handshake into a failed assertion instead of a hang.
    for (int i = 0; i < 200 && !client.IsConnected(serviceAddress); ++i)
    {
        while (Packet* p = service.Receive())
            service.DeallocatePacket(p);
        while (Packet* p = client.Receive())
            client.DeallocatePacket(p);
    }
    ASSERT_TRUE(client.IsConnected(serviceAddress));
    LightweightDatabaseClient database;
    client.AttachPlugin(&database);
    RakNet::DatabaseCellUpdate cells[2];
    cells[0].columnName = "Game name";
    cells[0].columnType = Table::STRING;
    cells[0].cellValue.Set(std::string("Room"));
    cells[1].columnName = "Port";
    cells[1].cellValue.Set(25000.0);
    database.UpdateRow(2, "kemra", nullptr, 1, true, 9, cells, 2, serviceAddress);
    RakNet::DatabaseRequest request;
    bool read = false;
    for (int i = 0; i < 200 && !read; ++i)
    {
        client.Receive();
        while (Packet* p = service.Receive())
        {
            RakNet::BitStream in(p->data, p->length);
            // The short circuit stops decoding after the first success, so a later packet cannot
            // overwrite the request; other packets merely fail to decode.
            read = read || RakNet::ReadDatabaseRequest(in, request);
            service.DeallocatePacket(p);
        }
    }
    ASSERT_TRUE(read);
    EXPECT_EQ(request.kind, RakNet::DatabaseRequest::kUpdateRow);
    EXPECT_EQ(request.protocolVersion, 2);
    EXPECT_EQ(request.tableName, "kemra");
    EXPECT_EQ(request.updateMode, 1);
    EXPECT_TRUE(request.hasRowId);
    EXPECT_EQ(request.rowId, 9u);
    ASSERT_EQ(request.cells.size(), 2u);
    EXPECT_EQ(request.cells[0], cells[0]);
    EXPECT_EQ(request.cells[1], cells[1]);
    // The plugin is declared after the client and so is destroyed before it; detaching first keeps
    // the client from holding a pointer to a dead object.
    client.DetachPlugin(&database);
    EXPECT_EQ(database.GetPeer(), nullptr);
}

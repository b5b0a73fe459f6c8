/*
 * Plays a master server for tests: it takes database requests from a RakNet peer and keeps the
 * registered rows in memory. Requests are handled only when a test calls Poll, which decodes each
 * packet and gives it to Answer to query, remove or update. Tests then read the counters, senders
 * and tables to see what was asked, and can plant rows, set a password or send messages of their
 * own to see how a client copes.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/LightweightDatabase.h"
#include "Platform/RakNet/MessageIdentifiers.h"
#include "Platform/RakNet/RakNetTime.h"
#include "Platform/RakNet/RakPeerInterface.h"

// A master server on 127.0.0.1 for the tests: a kit peer keeping one database
// table per game type. A row update answers 200 with the row's identifier; a
// query answers 78 with the table, 79 for an unknown type, 80 for a wrong
// password. Rows start with four columns of the service's own, then the
// registration's cells, then the registering peer's GUID text.
class MasterServerService
{
public:
    using Table = DataStructures::Table;

    MasterServerService()
    {
        // Port 0 lets the system pick a free port, so tests ask GetPort for it.
        SocketDescriptor socket(0, "127.0.0.1");
        m_Peer->Startup(8, 30, &socket, 1);
        m_Peer->SetMaximumIncomingConnections(8);
    }
    ~MasterServerService() { RakNetworkFactory::DestroyRakPeerInterface(m_Peer); }
    MasterServerService(const MasterServerService&) = delete;
    MasterServerService& operator=(const MasterServerService&) = delete;

    unsigned short GetPort() const { return m_Peer->GetInternalID().port; }
    RakPeerInterface* GetPeer() { return m_Peer; }
    int GetUpdates() const { return m_Updates; }
    int GetQueries() const { return m_Queries; }
    int GetRemovals() const { return m_Removals; }
    // One entry for each decoded request of any kind, in order of arrival, with repeats kept.
    const std::vector<SystemAddress>& GetSenders() const { return m_Senders; }
    // Compared on queries only; updates and removals are taken whatever password they carry.
    void SetQueryPassword(const std::string& password) { m_QueryPassword = password; }
    // Null until an update, a removal or InsertRow has named the game type. The table stays at the
    // same address when others are added, but later calls may change its rows.
    const Table* FindTable(const std::string& gameType) const
    {
        auto found = m_Tables.find(gameType);
        return found == m_Tables.end() ? nullptr : &found->second;
    }
    // A row as a misbehaving master server might keep it: the cells after
    // the service's four columns, in column order.
    void InsertRow(const std::string& gameType, const std::vector<Table::Cell>& cells)
    {
        Table& table = TableFor(gameType);
        Table::Row row;
        row.rowId = ++m_NextRowID;
        row.cells.resize(kServiceColumns);
        row.cells.insert(row.cells.end(), cells.begin(), cells.end());
        // Brings the row to the table's 13 columns: three given cells make 7 with the service's
        // four, and six empty ones follow. Cells past the ninth are cut off.
        row.cells.resize(table.columns.size());
        table.rows.push_back(row);
    }
    void Send(const SystemAddress& to, const RakNet::BitStream& message)
    {
        m_Peer->Send(&message, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false);
    }

    void Poll()
    {
        for (Packet* packet = m_Peer->Receive(); packet; packet = m_Peer->Receive())
        {
            RakNet::BitStream in(packet->data, packet->length);
            RakNet::DatabaseRequest request;
            // Other packets, such as connection notices, are left out of the senders and get no
            // answer, but are still released below.
            if (RakNet::ReadDatabaseRequest(in, request))
            {
                m_Senders.push_back(packet->systemAddress);
                Answer(request, *packet);
            }
            m_Peer->DeallocatePacket(packet);
        }
    }

    // Must match the number of columns that TableFor adds ahead of the registration's own.
    static constexpr size_t kServiceColumns = 4;

private:
    Table& TableFor(const std::string& gameType)
    {
        Table& table = m_Tables[gameType];
        // A table without columns has just been made by the lookup above, so the columns are added
        // once.
        if (table.columns.empty())
        {
            table.AddColumn("Sender address", Table::STRING);
            table.AddColumn("Sender port", Table::NUMERIC);
            table.AddColumn("Updated at", Table::NUMERIC);
            table.AddColumn("Updates", Table::NUMERIC);
            const char* names[] = {"NAT", "Game name", "Connected players", "Player limit", "Password protected",
                "IP address", "Port", "Comment"};
            const Table::ColumnType types[] = {Table::NUMERIC, Table::STRING, Table::NUMERIC, Table::NUMERIC,
                Table::NUMERIC, Table::BINARY, Table::NUMERIC, Table::STRING};
            // Names and types are paired by position, so both lists must keep the same order and
            // length.
            for (int i = 0; i < 8; ++i)
                table.AddColumn(names[i], types[i]);
            table.AddColumn("GUID", Table::STRING);
        }
        return table;
    }

    void Answer(const RakNet::DatabaseRequest& request, const Packet& packet)
    {
        RakNet::BitStream reply;
        if (request.kind == RakNet::DatabaseRequest::kQuery)
        {
            ++m_Queries;
            // Looked up without TableFor, so a query doesn't create the type it asks for. The type
            // is checked before the password: an unknown type gets 79 even with a wrong password.
            auto found = m_Tables.find(request.tableName);
            if (found == m_Tables.end())
                reply.Write(static_cast<uint8_t>(ID_DATABASE_UNKNOWN_TABLE));
            else if (request.password != m_QueryPassword)
                reply.Write(static_cast<uint8_t>(ID_DATABASE_INCORRECT_PASSWORD));
            else
            {
                reply.Write(static_cast<uint8_t>(ID_DATABASE_QUERY_REPLY));
                RakNet::WriteTable(found->second, reply);
            }
            Send(packet.systemAddress, reply);
            return;
        }
        Table& table = TableFor(request.tableName);
        if (request.kind == RakNet::DatabaseRequest::kRemoveRow)
        {
            ++m_Removals;
            // An unknown row ID removes nothing but is still counted, and no answer is sent either
            // way.
            std::erase_if(table.rows, [&](const Table::Row& row) { return row.rowId == request.rowId; });
            return;
        }
        ++m_Updates;
        Table::Row* row = nullptr;
        // A row is reused only if the request names an ID that this table holds. Without one, or
        // with one already removed, the peer gets a new row and learns its ID from the answer.
        for (Table::Row& existing : table.rows)
            if (request.hasRowId && existing.rowId == request.rowId)
                row = &existing;
        if (!row)
        {
            table.rows.push_back({++m_NextRowID, std::vector<Table::Cell>(table.columns.size())});
            // Taken after the push, which may move the rows in memory.
            row = &table.rows.back();
        }
        row->cells[0].Set(packet.systemAddress.ToString(false));
        row->cells[1].Set(static_cast<double>(packet.systemAddress.port));
        row->cells[2].Set(static_cast<double>(RakNet::GetTimeMS()));
        row->cells[3].Set(row->cells[3].i + 1);
        for (const RakNet::DatabaseCellUpdate& cell : request.cells)
        {
            const int column = table.ColumnIndex(cell.columnName);
            // Cells for columns the table doesn't have are skipped.
            if (column >= 0)
                row->cells[static_cast<size_t>(column)] = cell.cellValue;
        }
        // Set after the request's cells, so a cell named "GUID" can't replace the sender's real
        // one.
        row->cells[static_cast<size_t>(table.ColumnIndex("GUID"))].Set(packet.guid.ToString());
        reply.Write(static_cast<uint8_t>(200));
        reply.Write(row->rowId);
        Send(packet.systemAddress, reply);
    }

    RakPeerInterface* m_Peer = RakNetworkFactory::GetRakPeerInterface();
    std::map<std::string, Table> m_Tables;
    std::string m_QueryPassword;
    std::vector<SystemAddress> m_Senders;
    // Shared by all tables and raised before use: the first row gets 1, and a removed row's ID
    // isn't given out again.
    uint32_t m_NextRowID = 0;
    int m_Updates = 0;
    int m_Queries = 0;
    int m_Removals = 0;
};

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/PluginInterface2.h"
#include "Platform/RakNet/RakNetTypes.h"

// The lightweight database: tables of typed cells kept by a database service
// (the master server), and the client plug-in that asks it for rows. The
// requests and the table travel in the wire form of the README.
namespace DataStructures
{
// One table of the database: named, typed columns and rows of cells, one per
// column. A cell may be empty.
struct Table
{
    enum ColumnType : uint8_t
    {
        NUMERIC = 0,
        STRING = 1,
        BINARY = 2,
    };

    struct Cell
    {
        bool isEmpty = true;
        double i = 0.0;
        // The text of a STRING cell, the bytes of a BINARY one.
        std::string c;

        void Set(double value);
        void Set(const std::string& value);
        void SetBinary(const void* data, size_t length);
        void Clear() { *this = Cell{}; }
        bool operator==(const Cell& o) const { return isEmpty == o.isEmpty && i == o.i && c == o.c; }
    };

    struct Column
    {
        std::string name;
        ColumnType type = NUMERIC;
    };

    struct Row
    {
        uint32_t rowId = 0;
        std::vector<Cell> cells;
    };

    std::vector<Column> columns;
    std::vector<Row> rows;

    // The index of the column named `name`, or -1.
    int ColumnIndex(const std::string& name) const;
    // Adds the column when it is not there (each row gets an empty cell).
    int AddColumn(const std::string& name, ColumnType type);
};
} // namespace DataStructures

namespace RakNet
{
// Limits that every read of outside data holds to.
constexpr size_t kMaxDatabaseColumns = 64;
constexpr size_t kMaxColumnNameLength = 64;

// One cell of an update-row request.
struct DatabaseCellUpdate
{
    std::string columnName;  // at most kMaxColumnNameLength characters
    DataStructures::Table::ColumnType columnType = DataStructures::Table::NUMERIC;
    DataStructures::Table::Cell cellValue;
    bool operator==(const DatabaseCellUpdate& o) const
    {
        return columnName == o.columnName && columnType == o.columnType && cellValue == o.cellValue;
    }
};

// Requests as the database service reads them.
struct DatabaseRequest
{
    enum Kind : uint8_t
    {
        kQuery = 75,
        kUpdateRow = 76,
        kRemoveRow = 77,
    };
    Kind kind = kQuery;
    uint8_t protocolVersion = 0;
    std::string tableName;
    std::string password;
    uint8_t updateMode = 0;
    bool hasRowId = false;
    uint32_t rowId = 0;
    std::vector<DatabaseCellUpdate> cells;
};

void WriteTable(const DataStructures::Table& table, BitStream& out);
// False, `table` unchanged, when the stream ends early or a count, a length
// or a type is beyond what the stream can hold or the limits allow.
bool ReadTable(BitStream& in, DataStructures::Table& table);
// Reads a request that starts with its kind byte; false when malformed.
bool ReadDatabaseRequest(BitStream& in, DatabaseRequest& request);
} // namespace RakNet

// Sends database requests to a database service over the peer it is attached
// to. The answers arrive as packets 78 (the table of a query), 79 (no such
// table) and 80 (wrong password); the service's own answers to row updates
// are the caller's business.
class LightweightDatabaseClient : public PluginInterface2
{
public:
    void QueryTable(uint8_t protocolVersion, const char* tableName, const char* password,
        const SystemAddress& target);
    // `updateMode` is passed to the service as it stands; without
    // `hasRowId` the service makes a new row.
    void UpdateRow(uint8_t protocolVersion, const char* tableName, const char* password, uint8_t updateMode,
        bool hasRowId, uint32_t rowId, const RakNet::DatabaseCellUpdate* cells, unsigned cellCount,
        const SystemAddress& target);
    void RemoveRow(uint8_t protocolVersion, const char* tableName, const char* password, uint32_t rowId,
        const SystemAddress& target);

private:
    void WriteHeader(RakNet::BitStream& out, RakNet::DatabaseRequest::Kind kind, uint8_t protocolVersion,
        const char* tableName, const char* password) const;
    void SendRequest(const RakNet::BitStream& out, const SystemAddress& target);
};

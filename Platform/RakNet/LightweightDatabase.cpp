/*
 * Turns tables and database requests into bit streams and back, and sends the client's requests.
 * Writer and reader must agree field by field, since the stream carries no field names or markers.
 * Each reader fills a local object and moves it to the caller's only after everything has parsed,
 * so a failure leaves the output unchanged, though the stream's read position may have moved.
 */
#include "Platform/RakNet/LightweightDatabase.h"

#include <algorithm>

#include "Platform/RakNet/RakPeerInterface.h"

using DataStructures::Table;
using RakNet::BitStream;

void Table::Cell::Set(double value)
{
    // The setters keep a single value per cell: a number clears the bytes, and text or binary data
    // zeroes the number.
    isEmpty = false;
    i = value;
    c.clear();
}

void Table::Cell::Set(const std::string& value)
{
    isEmpty = false;
    i = 0.0;
    c = value;
}

void Table::Cell::SetBinary(const void* data, size_t length)
{
    isEmpty = false;
    i = 0.0;
    c.assign(static_cast<const char*>(data), length);
}

int Table::ColumnIndex(const std::string& name) const
{
    for (size_t index = 0; index < columns.size(); ++index)
        if (columns[index].name == name)
            return static_cast<int>(index);
    return -1;
}

int Table::AddColumn(const std::string& name, ColumnType type)
{
    // A name already present keeps its column and its type; the type passed in is then ignored.
    const int existing = ColumnIndex(name);
    if (existing >= 0)
        return existing;
    columns.push_back({name, type});
    // Cells are matched to columns by index, so existing rows must grow with the column list.
    for (Row& row : rows)
        row.cells.resize(columns.size());
    return static_cast<int>(columns.size()) - 1;
}

namespace
{
void WriteCell(const Table::Cell& cell, Table::ColumnType type, BitStream& out)
{
    // The state byte is 0 for an empty cell, which ends there, and 1 for one with a value. Text
    // and binary share one form: three bytes of text take 1 + 4 + 3 = 8 bytes on an aligned
    // stream.
    out.Write(static_cast<uint8_t>(cell.isEmpty ? 0 : 1));
    if (cell.isEmpty)
        return;
    if (type == Table::NUMERIC)
        out.Write(cell.i);
    else
    {
        out.Write(static_cast<uint32_t>(cell.c.size()));
        out.WriteAlignedBytes(reinterpret_cast<const unsigned char*>(cell.c.data()), static_cast<uint32_t>(cell.c.size()));
    }
}

bool ReadCell(BitStream& in, Table::ColumnType type, Table::Cell& cell)
{
    uint8_t state = 0;
    if (!in.Read(state) || state > 1)
        return false;
    // Reset first, so an empty state does not leave an earlier value behind.
    cell = Table::Cell{};
    if (state == 0)
        return true;
    if (type == Table::NUMERIC)
    {
        double value = 0.0;
        if (!in.Read(value))
            return false;
        cell.Set(value);
        return true;
    }
    uint32_t length = 0;
    // Checked before the string is allocated, so a length larger than the data cannot ask for that
    // much memory. The 64-bit product matters: 0x20000000 * 8 would wrap to 0 in 32 bits.
    if (!in.Read(length) || static_cast<uint64_t>(length) * 8 > in.GetNumberOfUnreadBits())
        return false;
    std::string bytes(length, '\0');
    if (length > 0 && !in.ReadAlignedBytes(reinterpret_cast<unsigned char*>(bytes.data()), length))
        return false;
    cell.isEmpty = false;
    cell.c = std::move(bytes);
    return true;
}

bool ReadColumnName(BitStream& in, std::string& name)
{
    // ReadString has its own, general limit; column names must also meet this one.
    return in.ReadString(name) && name.size() <= RakNet::kMaxColumnNameLength;
}

bool ReadColumnType(BitStream& in, Table::ColumnType& type)
{
    uint8_t value = 0;
    // The range is checked on the raw byte, before it is cast to the enum.
    if (!in.Read(value) || value > Table::BINARY)
        return false;
    type = static_cast<Table::ColumnType>(value);
    return true;
}
} // namespace

void RakNet::WriteTable(const Table& table, BitStream& out)
{
    out.Write(static_cast<uint16_t>(table.columns.size()));
    for (const Table::Column& column : table.columns)
    {
        out.WriteString(column.name);
        out.Write(static_cast<uint8_t>(column.type));
    }
    out.Write(static_cast<uint32_t>(table.rows.size()));
    for (const Table::Row& row : table.rows)
    {
        out.Write(row.rowId);
        for (size_t index = 0; index < table.columns.size(); ++index)
        {
            // A row with fewer cells than there are columns is filled up with default cells,
            // because the reader expects one cell per column in every row.
            const Table::Cell empty;
            WriteCell(index < row.cells.size() ? row.cells[index] : empty, table.columns[index].type, out);
        }
    }
}

bool RakNet::ReadTable(BitStream& in, Table& table)
{
    Table read;
    uint16_t columnCount = 0;
    if (!in.Read(columnCount) || columnCount > kMaxDatabaseColumns)
        return false;
    for (uint16_t index = 0; index < columnCount; ++index)
    {
        Table::Column column;
        if (!ReadColumnName(in, column.name) || !ReadColumnType(in, column.type))
            return false;
        read.columns.push_back(std::move(column));
    }
    uint32_t rowCount = 0;
    // Each row takes its identifier and a state byte per cell at least.
    const uint64_t leastRowBits = 32 + 8ull * columnCount;
    // Bounds the reserve below by the data at hand. With 2 columns a row needs at least 48 bits,
    // so 1000 unread bits allow 20 rows at most. The product is 64-bit and cannot overflow.
    if (!in.Read(rowCount) || rowCount * leastRowBits > in.GetNumberOfUnreadBits())
        return false;
    read.rows.reserve(rowCount);
    for (uint32_t r = 0; r < rowCount; ++r)
    {
        Table::Row row;
        if (!in.Read(row.rowId))
            return false;
        row.cells.resize(columnCount);
        for (uint16_t index = 0; index < columnCount; ++index)
            if (!ReadCell(in, read.columns[index].type, row.cells[index]))
                return false;
        read.rows.push_back(std::move(row));
    }
    table = std::move(read);
    return true;
}

bool RakNet::ReadDatabaseRequest(BitStream& in, DatabaseRequest& request)
{
    DatabaseRequest read;
    uint8_t kind = 0;
    // Kinds outside the range from kQuery to kRemoveRow are refused before the cast.
    if (!in.Read(kind) || kind < DatabaseRequest::kQuery || kind > DatabaseRequest::kRemoveRow)
        return false;
    read.kind = static_cast<DatabaseRequest::Kind>(kind);
    if (!in.Read(read.protocolVersion) || !in.ReadString(read.tableName) || !in.ReadString(read.password))
        return false;
    // A query ends after the header, so neither branch runs for it. A removal carries its row id
    // without a flag.
    if (read.kind == DatabaseRequest::kRemoveRow)
    {
        read.hasRowId = true;
        if (!in.Read(read.rowId))
            return false;
    }
    else if (read.kind == DatabaseRequest::kUpdateRow)
    {
        uint16_t cellCount = 0;
        uint8_t hasRowId = 0;
        // The order of the tests is the order on the wire: mode, flag, row id, cell count. The id
        // is read only when the flag is 1.
        if (!in.Read(read.updateMode) || !in.Read(hasRowId) || hasRowId > 1 || (hasRowId && !in.Read(read.rowId)) ||
            !in.Read(cellCount) || cellCount > kMaxDatabaseColumns)
            return false;
        read.hasRowId = hasRowId == 1;
        for (uint16_t index = 0; index < cellCount; ++index)
        {
            DatabaseCellUpdate cell;
            if (!ReadColumnName(in, cell.columnName) || !ReadColumnType(in, cell.columnType) ||
                !ReadCell(in, cell.columnType, cell.cellValue))
                return false;
            read.cells.push_back(std::move(cell));
        }
    }
    request = std::move(read);
    return true;
}

void LightweightDatabaseClient::WriteHeader(BitStream& out, RakNet::DatabaseRequest::Kind kind,
    uint8_t protocolVersion, const char* tableName, const char* password) const
{
    // The same order as ReadDatabaseRequest reads. A null name or password goes out as an empty
    // text, so the field is still there.
    out.Write(static_cast<uint8_t>(kind));
    out.Write(protocolVersion);
    out.WriteString(tableName ? tableName : "");
    out.WriteString(password ? password : "");
}

void LightweightDatabaseClient::SendRequest(const BitStream& out, const SystemAddress& target)
{
    // Without a peer the request is dropped and the caller is not told. Requests share ordering
    // channel 0, so those to one target arrive in the order sent.
    if (GetPeer())
        GetPeer()->Send(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, target, false);
}

void LightweightDatabaseClient::QueryTable(uint8_t protocolVersion, const char* tableName, const char* password,
    const SystemAddress& target)
{
    BitStream out;
    WriteHeader(out, RakNet::DatabaseRequest::kQuery, protocolVersion, tableName, password);
    SendRequest(out, target);
}

void LightweightDatabaseClient::UpdateRow(uint8_t protocolVersion, const char* tableName, const char* password,
    uint8_t updateMode, bool hasRowId, uint32_t rowId, const RakNet::DatabaseCellUpdate* cells, unsigned cellCount,
    const SystemAddress& target)
{
    BitStream out;
    WriteHeader(out, RakNet::DatabaseRequest::kUpdateRow, protocolVersion, tableName, password);
    out.Write(updateMode);
    out.Write(static_cast<uint8_t>(hasRowId ? 1 : 0));
    if (hasRowId)
        out.Write(rowId);
    // Null cells count as none, and the number is cut to the limit above which the reader refuses
    // the request. Cells beyond it are not sent.
    const unsigned count = cells ? std::min<unsigned>(cellCount, RakNet::kMaxDatabaseColumns) : 0;
    out.Write(static_cast<uint16_t>(count));
    for (unsigned index = 0; index < count; ++index)
    {
        // Cut to the length ReadColumnName accepts; one longer name would make the whole request
        // fail to parse.
        out.WriteString(cells[index].columnName.substr(0, RakNet::kMaxColumnNameLength));
        // The type goes before the value because ReadCell needs it to know which form follows.
        out.Write(static_cast<uint8_t>(cells[index].columnType));
        WriteCell(cells[index].cellValue, cells[index].columnType, out);
    }
    SendRequest(out, target);
}

void LightweightDatabaseClient::RemoveRow(uint8_t protocolVersion, const char* tableName, const char* password,
    uint32_t rowId, const SystemAddress& target)
{
    BitStream out;
    WriteHeader(out, RakNet::DatabaseRequest::kRemoveRow, protocolVersion, tableName, password);
    out.Write(rowId);
    SendRequest(out, target);
}

/*
 * Publishes a running game to a master server and fetches lists of hosted games from it, telling
 * game objects the outcome by message. Registration travels over the network manager's peer
 * through m_RegisterClient, queries over m_Peer through m_QueryClient. A registration or query
 * that finds no connection starts one and raises a pending flag; ProcessPacket repeats it from the
 * stored members once the connection is accepted. Both share m_GameType and the server address.
 * NetworkUpdate sends the periodic host updates and reads m_Peer, so it has to be called
 * regularly.
 */
#include "Runtime/Network/MasterServerInterface.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/MessageIdentifiers.h"
#include "Platform/RakNet/RakNetTime.h"
#include "Platform/RakNet/RakPeerInterface.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageIdentifier.h"

using DataStructures::Table;

namespace
{
// The master server's own answers, after the kit's database replies.
enum MasterServerMessageID : unsigned char
{
    // These ids share the first packet byte with the kit's message ids, which lets ProcessPacket
    // switch over both together.
    kRegistrationAnswer = 200,
    kRedirect = 201,
    kMessageText = 202,
};

// The order is shared with kCellTypes, the values in FillCells and the reads in ReadHostRow, and
// RegisterHost's log line picks cells by number too, so a moved cell has to move in all of them.
const char* const kCellNames[MasterServerInterface::kCellCount] = {"NAT", "Game name", "Connected players",
    "Player limit", "Password protected", "IP address", "Port", "Comment"};
const Table::ColumnType kCellTypes[MasterServerInterface::kCellCount] = {Table::NUMERIC, Table::STRING,
    Table::NUMERIC, Table::NUMERIC, Table::NUMERIC, Table::BINARY, Table::NUMERIC, Table::STRING};
// A host row: the service's four columns, the eight cells, the GUID text.
constexpr size_t kFirstHostCell = 4;
// With eight cells this is 4 + 8 = 12, so a complete host row has at least 13 cells.
constexpr size_t kGUIDCell = kFirstHostCell + MasterServerInterface::kCellCount;
constexpr const char* kMalformedHostList = "Received malformed data in the host list from the master server\n";

// kInfo needs a debug level of 1 and kFull a level of 2; the other kinds are logged at every
// level.
enum LogKind { kInfo, kFull, kError, kDirectError, kDirectPlain };

// A zero binary address stands for "not resolved yet", which is what ResolveAddress tests.
SystemAddress DefaultMasterServerAddress()
{
    SystemAddress address;
    address.binaryAddress = 0;
    address.port = MasterServerInterface::kDefaultPort;
    return address;
}

} // namespace

namespace
{
void Log(const MasterServerInterface& self, LogKind kind, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

void Log(const MasterServerInterface& self, LogKind kind, const char* format, ...)
{
    // Without a manager the level counts as 0, so kInfo and kFull lines are dropped while errors
    // still get through.
    const NetworkManager* manager = GetNetworkManagerPtr();
    const int level = manager ? manager->GetDebugLevel() : 0;
    if ((kind == kInfo && level < 1) || (kind == kFull && level < 2))
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // A longer text is cut to 1023 characters and a terminator, which matters because the master
    // server's own message text is logged through here.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    const bool error = kind == kError || kind == kDirectError;
    LogString(text, 0, "", 0, error ? kLogModeError : kLogModeLog, self.GetInstanceID());
}
} // namespace

MasterServerInterface* GetMasterServerInterfacePtr()
{
    // The slot may hold another manager (tests fill it with stand-ins).
    Object* manager = GetManagerFromContext(kMasterServerInterface);
    return manager && manager->IsDerivedFromClassID(MasterServerInterface::kClassID)
        ? static_cast<MasterServerInterface*>(manager) : nullptr;
}

MasterServerInterface::MasterServerInterface(MemoryLabel label) : ObjectPlaceholder(label)
{
    m_Peer = RakNetworkFactory::GetRakPeerInterface();
    m_MasterServerAddress = DefaultMasterServerAddress();
    // Starts the idle time that NetworkUpdate measures, so it does not count from zero before the
    // first query.
    m_LastQueryTime = Now();
}

MasterServerInterface::~MasterServerInterface()
{
    // The register client is a member but sits on the manager's peer, so it has to come off before
    // it is destroyed or that peer would be left with a dangling pointer.
    if (RakPeerInterface* registrationPeer = m_RegisterClient.GetPeer())
        registrationPeer->DetachPlugin(&m_RegisterClient);
    RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
}

uint64_t MasterServerInterface::Now()
{
    return RakNet::GetTimeMS();
}

NetworkManager* MasterServerInterface::Manager() const
{
    return GetNetworkManagerPtr();
}

void MasterServerInterface::SendEvent(int value)
{
    MessageData data;
    data.type = MessageIdentifier::kIntParameter;
    data.data = value;
    SendMessageToAllGameObjects(kMasterServerEvent, data);
}

// The value is either a kit message id from ProcessPacket or a negative code: -2 when the query
// peer cannot start, -3 when it cannot begin to connect, -5 when the manager's peer cannot.
void MasterServerInterface::SendFailure(int value)
{
    MessageData data;
    data.type = MessageIdentifier::kIntParameter;
    data.data = value;
    SendMessageToAllGameObjects(kFailedToConnectToMasterServer, data);
}

void MasterServerInterface::SendLoss(int value)
{
    MessageData data;
    data.type = MessageIdentifier::kIntParameter;
    data.data = value;
    SendMessageToAllGameObjects(kDisconnectedFromMasterServer, data);
}

// A null host means the local machine. Rebuilding the address with a zero binary part keeps the
// previous host's address from being used under the new name.
void MasterServerInterface::SetMasterServerHost(const char* host, unsigned short port)
{
    m_MasterServerHost = host ? host : "127.0.0.1";
    m_MasterServerAddress = DefaultMasterServerAddress();
    m_MasterServerAddress.port = port;
}

bool MasterServerInterface::ResolveAddress()
{
    ResolveDefaultAddress(m_MasterServerAddress, m_MasterServerHost.c_str(),
        "Cannot resolve master server address, you must be connected to the internet before using it or set the "
        "address to something accessible to you.");
    return m_MasterServerAddress.binaryAddress != 0;
}

// Checks the arguments, stores them, then sends the row or leaves that to the repeat after
// connecting. A call made while a registration is waiting, or within
// kMinimumRegistrationIntervalMS of the last send, is dropped without an event. m_Registered means
// that the request was sent; the server's answer comes later as kRegistrationAnswer.
void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName,
    const std::string& comment)
{
    if (m_PendingRegistration || Now() - m_LastUpdateTime < kMinimumRegistrationIntervalMS)
        return;
    NetworkManager* manager = Manager();
    if (gameType.empty())
    {
        Log(*this, kDirectError, "Empty game type given during host registration, aborting");
        SendEvent(kRegistrationFailedGameType);
        return;
    }
    if (gameName.empty())
    {
        Log(*this, kDirectError, "Empty game name given during host registration, aborting");
        SendEvent(kRegistrationFailedGameName);
        return;
    }
    if (!manager || manager->GetLocalPort() == 0)
    {
        Log(*this, kDirectError, "It's not possible to register a host until it is running.");
        SendEvent(kRegistrationFailedNoServer);
        return;
    }
    // Stored before EnsureConnected, because when that answers false the call ends and
    // ProcessPacket later registers from these members.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    manager->GetPeer()->AttachPlugin(&m_RegisterClient);
    if (!EnsureConnected())
        return;
    // The result is not used: a registration goes out even when no cell has changed, unlike a host
    // update.
    FillCells();
    m_LastUpdateTime = Now();
    SendUpdateRequest();
    const bool nat = m_Cells[0].cellValue.i != 0;
    const bool password = m_Cells[4].cellValue.i != 0;
    Log(*this, kFull,
        "Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, \"%s\"",
        nat ? "" : "non-", m_GameName.c_str(), static_cast<int>(m_Cells[2].cellValue.i),
        static_cast<int>(m_Cells[3].cellValue.i), password ? "password protected" : "not password protected",
        m_Comment.c_str());
    m_Registered = true;
}

void MasterServerInterface::SendUpdateRequest()
{
    NetworkManager* manager = Manager();
    if (!manager)
        return;
    // The register client rides on the manager's peer; a restarted peer keeps it.
    manager->GetPeer()->AttachPlugin(&m_RegisterClient);
    // The flag before the row id tells whether there is one. At -1 it is false and the cast value,
    // 4294967295, is only a filler; with id 7 it is true and the request names row 7.
    m_RegisterClient.UpdateRow(kProtocolVersion, m_GameType.c_str(), nullptr, 1, m_RowID != -1,
        static_cast<uint32_t>(m_RowID), m_Cells, kCellCount, m_MasterServerAddress);
}

// Sends the row only when a cell has changed. Without a change m_LastUpdateTime stays as it is, so
// once the interval has passed each NetworkUpdate compares again and the first change goes out at
// once.
void MasterServerInterface::SendHostUpdate()
{
    if (m_PendingUpdate)
    {
        Log(*this, kInfo, "Still waiting for a master server reponse to another host update, ignoring this update.");
        return;
    }
    // The connection is checked first because FillCells stores the new values as the ones to
    // compare with; run without a connection, it would make an unsent change look sent.
    if (!EnsureConnected() || !FillCells())
        return;
    m_LastUpdateTime = Now();
    SendUpdateRequest();
    if (m_RowID == -1)
        Log(*this, kInfo, "Sent new host update to master server");
    else
        Log(*this, kInfo, "Sent host update to master server with identifier %d", m_RowID);
    m_Registered = true;
}

// Builds the cells from the manager's state and the stored names, and answers true when one
// differs from m_Cells or when m_CellsFilled is false. m_Cells is replaced only in that case.
// Without a manager the answer is false and nothing changes.
bool MasterServerInterface::FillCells()
{
    NetworkManager* manager = Manager();
    if (!manager)
        return false;
    char addresses[kMaxInterfaceAddresses * kInterfaceAddressSize] = {};
    const int addressCount = GetInterfaceAddresses(addresses);
    if (addressCount == 0)
        Log(*this, kDirectError, "Could not retrieve internal IP address. Host registration failed.");
    // A host that is not dedicated takes a player's place itself, so it is added to both numbers:
    // 3 players with a limit of 7 are published as 4 of 8.
    const int extra = m_DedicatedServer ? 0 : 1;
    Table::Cell values[kCellCount];
    values[0].Set(manager->IsUsingNATPunchthrough() ? 1.0 : 0.0);
    values[1].Set(m_GameName);
    values[2].Set(static_cast<double>(manager->GetPlayerCount() + extra));
    values[3].Set(static_cast<double>(manager->GetMaxConnections() + extra));
    values[4].Set(manager->IsPasswordProtected() ? 1.0 : 0.0);
    // Only the filled slots are sent, and ReadHostRow cuts them apart by the same slot size: two
    // addresses of 16 bytes make a 32-byte cell.
    values[5].SetBinary(addresses, static_cast<size_t>(addressCount) * kInterfaceAddressSize);
    values[6].Set(static_cast<double>(manager->GetLocalPort()));
    values[7].Set(m_Comment);
    bool changed = !m_CellsFilled;
    for (int index = 0; index < kCellCount; ++index)
        changed = changed || !(values[index] == m_Cells[index].cellValue);
    if (!changed)
        return false;
    for (int index = 0; index < kCellCount; ++index)
    {
        m_Cells[index].columnName = kCellNames[index];
        m_Cells[index].columnType = kCellTypes[index];
        m_Cells[index].cellValue = values[index];
    }
    m_CellsFilled = true;
    return true;
}

// Answers true only when the manager's peer is already connected to the server. Otherwise it
// begins to connect and raises m_PendingRegistration whoever called, so a host update that finds
// no connection is repeated as a full registration. Without a manager or a resolved address no
// flag is raised.
bool MasterServerInterface::EnsureConnected()
{
    NetworkManager* manager = Manager();
    if (!manager || !ResolveAddress())
        return false;
    RakPeerInterface* peer = manager->GetPeer();
    if (peer->IsActive() && peer->IsConnected(m_MasterServerAddress))
        return true;
    // Connect only begins the attempt; with 12 tries 500 ms apart it takes about 6 s until a
    // silent server is reported as a failed attempt.
    if (!peer->Connect(m_MasterServerAddress.ToString(false).c_str(), m_MasterServerAddress.port, nullptr, 0, 0, 12,
            500))
    {
        Log(*this, kDirectError, "Internal error while attempting to connect to master server\n");
        SendFailure(-5);
    }
    Log(*this, kInfo, "Attempting to connect to master server at %s:%d",
        m_MasterServerAddress.ToString(false).c_str(), m_MasterServerAddress.port);
    m_PendingRegistration = true;
    return false;
}

// Asks at once when m_Peer is connected, otherwise after connecting. While one query waits for its
// connection, further calls are dropped along with their game type. The list arrives later through
// ReadHostList.
void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    // Set before the early returns, so even a dropped call counts as activity and keeps the query
    // peer from being shut down as idle.
    m_LastQueryTime = Now();
    if (m_PendingQuery)
        return;
    if (gameType.empty())
    {
        Log(*this, kDirectError, "Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    m_GameType = gameType;
    if (!ResolveAddress())
        return;
    if (m_Peer->IsActive() && m_Peer->IsConnected(m_MasterServerAddress))
    {
        m_Peer->AttachPlugin(&m_QueryClient);
        m_QueryClient.QueryTable(kProtocolVersion, m_GameType.c_str(), nullptr, m_MasterServerAddress);
        return;
    }
    ConnectQueryPeer();
    m_PendingQuery = true;
}

void MasterServerInterface::ConnectQueryPeer()
{
    if (!ResolveAddress())
        return;
    // Port 0 lets the system choose a free port; the peer has room for one connection, the one to
    // the master server.
    SocketDescriptor socket(0, nullptr);
    if (!m_Peer->IsActive() && !m_Peer->Startup(1, 30, &socket, 1))
    {
        SendFailure(-2);
        return;
    }
    m_Peer->AttachPlugin(&m_QueryClient);
    if (!m_Peer->Connect(m_MasterServerAddress.ToString(false).c_str(), m_MasterServerAddress.port, nullptr, 0, 0, 12,
            500))
    {
        if (m_Peer->NumberOfConnections() >= m_Peer->GetMaximumNumberOfPeers())
            Log(*this, kDirectError, "Internal error while connecting to master server. Too many connected peers.");
        else
            Log(*this, kDirectError, "Internal error while attempting to connect to master server.");
        SendFailure(-3);
    }
}

void MasterServerInterface::UnregisterHost()
{
    NetworkManager* manager = Manager();
    if (manager && manager->GetPeer()->IsConnected(m_MasterServerAddress))
    {
        manager->GetPeer()->AttachPlugin(&m_RegisterClient);
        // The removal needs the game type and the row id, so it has to go out before both are
        // cleared below.
        m_RegisterClient.RemoveRow(kProtocolVersion, m_GameType.c_str(), nullptr, static_cast<uint32_t>(m_RowID),
            m_MasterServerAddress);
    }
    if (manager && manager->IsServer())
        if (RakPeerInterface* peer = m_RegisterClient.GetPeer())
            peer->DetachPlugin(&m_RegisterClient);
    m_RowID = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    // With this down NetworkUpdate sends no more updates, and it may shut the query peer down once
    // that is idle.
    m_Registered = false;
}

void MasterServerInterface::Disconnect()
{
    UnregisterHost();
    m_Peer->Shutdown(100);
}

void MasterServerInterface::ResetState()
{
    m_HostList.clear();
    m_MasterServerAddress = DefaultMasterServerAddress();
    m_RowID = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_PendingRegistration = m_PendingQuery = m_PendingUpdate = false;
    m_Registered = false;
    // Makes the next FillCells report a change whatever the values are, so the first update after
    // a reset is not held back.
    m_CellsFilled = false;
    m_UpdateRate = 10;
    m_DedicatedServer = false;
}

void MasterServerInterface::NetworkOnApplicationQuit()
{
    m_Peer->Shutdown(100);
    ResetState();
}

void MasterServerInterface::NetworkUpdate()
{
    if (!m_Peer)
        return;
    const uint64_t now = Now();
    // The rate is in seconds, so 10 means more than 10000 ms since the last send; a rate below 1
    // turns periodic updates off. This comes before the check of m_Peer because updates travel
    // over the manager's peer and do not need the query peer to be active.
    if (m_UpdateRate >= 1 && m_Registered && now - m_LastUpdateTime > static_cast<uint64_t>(m_UpdateRate) * 1000 &&
        m_GameName.size() >= 2 && !m_PendingRegistration)
        SendHostUpdate();
    if (!m_Peer->IsActive())
        return;
    // The query peer is kept running while a game is registered or waits to be; otherwise it
    // closes after kQueryPeerIdleMS without a query.
    if (!m_Registered && !m_PendingRegistration && now - m_LastQueryTime > kQueryPeerIdleMS)
    {
        m_Peer->Shutdown(50);
        return;
    }
    for (Packet* packet = m_Peer->Receive(); packet; packet = m_Peer ? m_Peer->Receive() : nullptr)
    {
        ProcessPacket(packet);
        // A redirect can shut m_Peer down inside ProcessPacket, but the peer object remains and
        // the packet still has to be returned to it.
        m_Peer->DeallocatePacket(packet);
    }
}

void MasterServerInterface::ProcessPacket(Packet* packet)
{
    // The readers below start at data + 1 with length - 1, which would wrap around for an empty
    // packet.
    if (!packet || packet->length == 0)
        return;
    NetworkManager* manager = Manager();
    const bool server = manager && manager->IsServer();
    const std::string from = packet->systemAddress.ToString();
    const int id = packet->data[0];
    switch (id)
    {
    case ID_CONNECTION_REQUEST_ACCEPTED:
    {
        Log(*this, kInfo, "Connected to master server at %s", from.c_str());
        // Each waiting action runs again as asked first; its flag must be
        // down or it would wait for ever.
        const bool registration = m_PendingRegistration, query = m_PendingQuery, update = m_PendingUpdate;
        m_PendingRegistration = m_PendingQuery = m_PendingUpdate = false;
        if (registration)
        {
            // Zero makes the time since the last send equal the whole clock reading, so an earlier
            // send does not make RegisterHost drop this repeat as too soon.
            m_LastUpdateTime = 0;
            RegisterHost(std::string(m_GameType), std::string(m_GameName), std::string(m_Comment));
        }
        if (query)
            QueryHostList(std::string(m_GameType));
        if (update)
            SendHostUpdate();
        return;
    }
    case ID_CONNECTION_ATTEMPT_FAILED:
        Log(*this, kDirectError, "Failed to connect to master server at %s", from.c_str());
        SendFailure(ID_CONNECTION_ATTEMPT_FAILED);
        // With m_Registered down the periodic updates stop, so a server that cannot be reached is
        // not tried again on every interval.
        m_PendingRegistration = m_PendingUpdate = m_Registered = false;
        return;
    case ID_ALREADY_CONNECTED:
        Log(*this, kError, "Already connected to the master server, the server probably hasn't cleaned up because of an "
                           "abrupt disconnection.");
        SendFailure(ID_ALREADY_CONNECTED);
        m_PendingQuery = false;
        return;
    case ID_DISCONNECTION_NOTIFICATION:
        Log(*this, kInfo, "Disconnected from master server");
        SendLoss(ID_DISCONNECTION_NOTIFICATION);
        m_PendingQuery = false;
        return;
    case ID_CONNECTION_LOST:
        if (server)
        {
            Log(*this, kInfo, "Lost connection to master server, reconnecting and resending host info");
            m_PendingRegistration = m_PendingQuery = m_PendingUpdate = m_Registered = false;
            m_CellsFilled = false;
            // With the connection gone, EnsureConnected begins a new one and raises
            // m_PendingRegistration; once accepted, RegisterHost sends the stored names again,
            // with the old row id if there was one.
            SendHostUpdate();
        }
        else
        {
            Log(*this, kDirectError, "Connection with master server lost");
            SendLoss(ID_CONNECTION_LOST);
            m_PendingQuery = false;
        }
        return;
    case ID_CONNECTION_BANNED:
        Log(*this, kDirectError, "Temporarily banned from the master server");
        SendFailure(ID_CONNECTION_BANNED);
        return;
    case ID_DATABASE_QUERY_REPLY:
        ReadHostList(packet);
        return;
    case ID_DATABASE_UNKNOWN_TABLE:
        Log(*this, kDirectError, "Unkown game type");
        return;
    case ID_DATABASE_INCORRECT_PASSWORD:
        Log(*this, kDirectError, "Incorrect master server password");
        return;
    case kRegistrationAnswer:
    {
        RakNet::BitStream in(packet->data + 1, packet->length - 1);
        uint32_t rowID = 0;
        if (!in.Read(rowID))
        {
            Log(*this, kDirectError, "%s", kMalformedHostList);
            return;
        }
        Log(*this, kInfo, "Received identifier %u from master server", rowID);
        SendEvent(kRegistrationSucceeded);
        m_RowID = static_cast<int>(rowID);
        return;
    }
    case kRedirect:
        ReadRedirect(packet);
        return;
    case kMessageText:
        ReadMessageText(packet);
        return;
    default:
        Log(*this, kError, "Unknown message from master server (%s) %d", from.c_str(), id);
        return;
    }
}

// Replaces m_HostList with the rows of the answer. A table that cannot be read leaves the old list
// in place and sends no event, while a bad row is logged and skipped and the others are kept. An
// answer without rows still empties the list and sends the event.
void MasterServerInterface::ReadHostList(Packet* packet)
{
    Log(*this, kInfo, "Incoming host list query response from master server.");
    RakNet::BitStream in(packet->data + 1, packet->length - 1);
    Table table;
    if (!RakNet::ReadTable(in, table))
    {
        // The whole answer is refused: nothing of it can be trusted.
        Log(*this, kDirectError, "%s", kMalformedHostList);
        return;
    }
    m_HostList.clear();
    for (const Table::Row& row : table.rows)
    {
        HostData host;
        if (ReadHostRow(row, host))
            m_HostList.push_back(std::move(host));
        else
            Log(*this, kDirectError, "%s", kMalformedHostList);
    }
    SendEvent(kHostListReceived);
}

// Fills one host from a row, with cell numbers counted from kFirstHostCell, so cells[1] is
// row.cells[5]. Name, addresses, port and GUID must be present; a missing comment becomes an empty
// one.
bool MasterServerInterface::ReadHostRow(const Table::Row& row, HostData& host)
{
    if (row.cells.size() <= kGUIDCell)
        return false;
    const Table::Cell* cells = row.cells.data() + kFirstHostCell;
    const Table::Cell& guid = row.cells[kGUIDCell];
    if (cells[1].isEmpty || cells[5].isEmpty || cells[6].isEmpty || guid.isEmpty)
        return false;
    host.useNat = static_cast<int>(cells[0].i);
    // Taken from the type stored here, not from the row.
    host.gameType = m_GameType;
    host.gameName = cells[1].c;
    host.connectedPlayers = static_cast<int>(cells[2].i);
    host.playerLimit = static_cast<int>(cells[3].i);
    const std::string& addresses = cells[5].c;
    // A cell that is not a whole number of slots, such as 20 bytes with 20 % 16 = 4 left over, is
    // logged and gives no addresses, but the host itself is kept.
    if (addresses.size() % kInterfaceAddressSize != 0)
        Log(*this, kDirectError, "Malformed data inside IP information packet. Size was %f",
            static_cast<double>(addresses.size()));
    else
    {
        for (size_t offset = 0; offset < addresses.size(); offset += kInterfaceAddressSize)
        {
            // A slot holds at most its 16 bytes: a full one has no terminator.
            const size_t length = strnlen(addresses.data() + offset, kInterfaceAddressSize);
            // The first empty slot ends the list, even when more slots follow.
            if (length == 0)
                break;
            host.IP.emplace_back(addresses.data() + offset, length);
        }
    }
    host.port = static_cast<int>(cells[6].i);
    host.passwordProtected = cells[4].i != 0;
    host.comment = cells[7].isEmpty ? std::string() : cells[7].c;
    host.guid = guid.c;
    return true;
}

// Moves to another master server and facilitator. Both addresses are read before anything is
// changed, so a short packet leaves the current server in use. A server then moves its
// registration, anyone else repeats the last query.
void MasterServerInterface::ReadRedirect(Packet* packet)
{
    RakNet::BitStream in(packet->data + 1, packet->length - 1);
    SystemAddress masterServer, facilitator;
    if (!ReadComplementedAddress(in, masterServer) || !ReadComplementedAddress(in, facilitator))
    {
        Log(*this, kDirectError, "%s", kMalformedHostList);
        return;
    }
    NetworkManager* manager = Manager();
    // A copy, because the member is overwritten below while the old address is still needed to
    // close that connection.
    const SystemAddress old = m_MasterServerAddress;
    if (manager)
    {
        manager->SetFacilitatorAddress(facilitator);
        manager->SetOldMasterServerAddress(old);
    }
    m_MasterServerAddress = masterServer;
    // The flags belong to the old server, and a raised m_PendingQuery would make the QueryHostList
    // call below return without asking.
    m_PendingRegistration = m_PendingQuery = m_PendingUpdate = m_Registered = false;
    if (manager && manager->IsServer())
    {
        manager->GetPeer()->CloseConnection(old, true, 0, LOW_PRIORITY);
        Log(*this, kInfo, "Redirecting master server host updates to %s", masterServer.ToString().c_str());
        Log(*this, kInfo, "Changing facilitator location to %s", facilitator.ToString().c_str());
        // The new server has none of the cells yet, so they have to count as changed even if their
        // values are the same.
        m_CellsFilled = false;
        SendHostUpdate();
        return;
    }
    Log(*this, kInfo, "Redirecting master server host list queries to %s", masterServer.ToString().c_str());
    Log(*this, kInfo, "Changing facilitator location to %s", facilitator.ToString().c_str());
    // Shutting the peer down makes QueryHostList take its connecting path, which starts the peer
    // again, attaches the query client and asks once the new server accepts.
    m_Peer->Shutdown(200);
    m_Peer->DetachPlugin(&m_QueryClient);
    QueryHostList(std::string(m_GameType));
}

void MasterServerInterface::ReadMessageText(Packet* packet)
{
    RakNet::BitStream in(packet->data + 1, packet->length - 1);
    int32_t length = 0;
    // The length comes from the packet, so it is checked against the bits really left before
    // memory is reserved: a length of 100 needs 800 unread bits. The 64-bit product cannot
    // overflow.
    if (!in.Read(length) || length < 0 || static_cast<uint64_t>(length) * 8 > in.GetNumberOfUnreadBits())
    {
        Log(*this, kDirectError, "%s", kMalformedHostList);
        return;
    }
    if (length == 0)
        return;
    std::string text(static_cast<size_t>(length), '\0');
    in.ReadAlignedBytes(reinterpret_cast<unsigned char*>(text.data()), static_cast<uint32_t>(length));
    // Passed as an argument and not as the format, so percent signs in the server's text are
    // printed as they are; a zero byte inside the text ends it early.
    Log(*this, kDirectPlain, "Message from master server: %s", text.c_str());
}

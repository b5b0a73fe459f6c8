/*
 * Keeps connections to other peers over one non-blocking UDP socket and turns what arrives into a
 * queue of packets for the caller. Nothing runs on its own: each receive call polls the socket,
 * updates the connections and the plug-ins, and then drains the queue, so resends and time-outs
 * happen only while someone calls. A connection is made by request, challenge, challenge answer
 * and acceptance; only after that do its messages pass through its reliability layer. The
 * connection table, keyed by address, and the packet queue are shared by nearly every step.
 */
#include "Platform/RakNet/RakPeerInterface.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Platform/RakNet/MessageIdentifiers.h"
#include "Platform/RakNet/RakNetTime.h"

using RakNet::BitStream;
using RakNet::GetTimeMS;
using RakNet::ReliabilityLayer;

namespace
{
constexpr uint32_t kProtocolMagic = 0x4B4D5231;  // "KMR1"

// Highest byte first, as GetU64 reads it: 0x0102 becomes six zero bytes, then 01 and 02.
void PutU64(std::vector<unsigned char>& out, uint64_t v)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

uint64_t GetU64(const unsigned char* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Asks again after a short read or an error, and when the value is all ones, which stands for the
// unassigned GUID.
uint64_t RandomGUID()
{
    uint64_t value = 0;
    while (getrandom(&value, sizeof(value), 0) != static_cast<ssize_t>(sizeof(value)) || value == ~0ull)
    {
    }
    return value;
}

} // namespace

// Takes the first IPv4 result, in network byte order, and leaves the output alone on failure. The
// lookup may block the caller while a name is resolved.
bool RakNet::ResolveHostName(const char* host, uint32_t& binaryAddress)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (!host || getaddrinfo(host, nullptr, &hints, &result) != 0 || !result)
        return false;
    binaryAddress = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
    return true;
}

RakPeerInterface::RakPeerInterface()
{
    m_GUID.g = RandomGUID();
}

// Plug-ins go first, while the peer is still whole, so OnDetach can use it. Shutdown keeps the
// packets already queued, so they are freed here.
RakPeerInterface::~RakPeerInterface()
{
    while (!m_Plugins.empty())
        DetachPlugin(m_Plugins.back());
    Shutdown(0);
    for (Packet* packet : m_Packets)
        DeallocatePacket(packet);
}

// Only the first descriptor is used. The members are set once every call has succeeded, so a
// failed start leaves the peer inactive and a later one may try again.
bool RakPeerInterface::Startup(unsigned short maxConnections, int, const SocketDescriptor* socketDescriptors,
    unsigned socketDescriptorCount, int)
{
    if (IsActive() || !socketDescriptors || socketDescriptorCount == 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(socketDescriptors[0].port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!socketDescriptors[0].hostAddress.empty() &&
        inet_pton(AF_INET, socketDescriptors[0].hostAddress.c_str(), &address.sin_addr) != 1)
        return false;
    // Non-blocking, because Poll reads until recvfrom fails; a blocking socket would hold the
    // caller there once no datagram is waiting.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        close(fd);
        return false;
    }
    m_Socket = fd;
    m_BoundAddress.binaryAddress = address.sin_addr.s_addr;
    m_BoundAddress.port = ntohs(address.sin_port);
    m_MaxConnections = maxConnections;
    return true;
}

// Waits up to blockDuration ms for acknowledgements, then sends each connected peer one disconnect
// datagram. That datagram is not repeated; a peer that misses it finds out by the silence. Packets
// that the wait brings in stay queued for later receive calls.
void RakPeerInterface::Shutdown(unsigned blockDuration, unsigned char, PacketPriority)
{
    if (!IsActive())
        return;
    // Bounded by the clock and by the number of 1 ms waits, so that a clock
    // that stands still (a test's) cannot hold the caller for ever.
    const uint64_t until = GetTimeMS() + blockDuration;
    for (unsigned waited = 0; waited < blockDuration && GetTimeMS() < until; ++waited)
    {
        bool pending = false;
        for (const auto& [address, connection] : m_Connections)
            pending = pending || connection->reliability.HasUnacknowledged();
        if (!pending)
            break;
        Poll();
        RakNet::RakSleep(1);
    }
    const unsigned char notice = RakNet::kDatagramDisconnect;
    for (const auto& [address, connection] : m_Connections)
    {
        if (connection->state == State::kConnected)
            SendRaw(address, &notice, 1);
    }
    m_Connections.clear();
    close(m_Socket);
    m_Socket = -1;
    m_BoundAddress = UNASSIGNED_SYSTEM_ADDRESS;
}

// True means that an attempt was started or that the connection exists already; the outcome comes
// later as a packet. A target whose handshake is still under way gives false.
bool RakPeerInterface::Connect(const char* host, unsigned short remotePort, const char* passwordData,
    int passwordDataLength, unsigned, unsigned sendConnectionAttemptCount, unsigned timeBetweenSendConnectionAttemptsMS,
    uint64_t)
{
    SystemAddress target;
    if (!IsActive() || !RakNet::ResolveHostName(host, target.binaryAddress))
        return false;
    target.port = remotePort;
    if (const Connection* existing = Find(target))
    {
        if (existing->state != State::kConnected)
            return false;
        QueueNotice(ID_ALREADY_CONNECTED, target, existing->guid);
        return true;
    }
    auto connection = std::make_unique<Connection>();
    connection->address = target;
    connection->outgoing = true;
    connection->state = State::kRequesting;
    if (passwordData && passwordDataLength > 0)
        connection->password.assign(passwordData, static_cast<size_t>(passwordDataLength));
    // At least 1, since UpdateConnections decrements before it tests for zero. The first send
    // counts: with no reply, 3 attempts at 500 ms go out at 0, 500 and 1000 ms, and the failure is
    // reported at 1500 ms.
    connection->attemptsLeft = sendConnectionAttemptCount > 0 ? sendConnectionAttemptCount : 1;
    connection->attemptInterval = timeBetweenSendConnectionAttemptsMS;
    const uint64_t now = GetTimeMS();
    connection->lastReceive = now;
    std::vector<unsigned char> request = {RakNet::kDatagramConnectRequest};
    for (int shift = 24; shift >= 0; shift -= 8)
        request.push_back(static_cast<unsigned char>(kProtocolMagic >> shift));
    PutU64(request, m_GUID.g);
    Connection& stored = *connection;
    m_Connections[target] = std::move(connection);
    SendHandshake(stored, std::move(request), now);
    return true;
}

// Keeps the datagram so that UpdateConnections can repeat it unchanged. It is taken by value
// because that caller passes lastHandshake itself, which would otherwise be moved onto itself.
void RakPeerInterface::SendHandshake(Connection& connection, std::vector<unsigned char> datagram, uint64_t now)
{
    connection.lastHandshake = std::move(datagram);
    connection.lastAttempt = now;
    SendRaw(connection.address, connection.lastHandshake.data(), connection.lastHandshake.size());
}

// The caller closed it, so no packet reports the end. Messages not yet acknowledged go with the
// connection; packets already queued stay.
void RakPeerInterface::CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification, unsigned char,
    PacketPriority)
{
    auto it = m_Connections.find(target);
    if (it == m_Connections.end())
        return;
    if (sendDisconnectionNotification && it->second->state == State::kConnected)
    {
        const unsigned char notice = RakNet::kDatagramDisconnect;
        SendRaw(target, &notice, 1);
    }
    m_Connections.erase(it);
}

bool RakPeerInterface::IsConnected(const SystemAddress& address, bool includeInProgress) const
{
    const Connection* connection = Find(address);
    return connection && (includeInProgress || connection->state == State::kConnected);
}

unsigned short RakPeerInterface::NumberOfConnections() const
{
    unsigned short count = 0;
    for (const auto& [address, connection] : m_Connections)
        count += connection->state == State::kConnected ? 1 : 0;
    return count;
}

// Handshakes count too, so unanswered challenges take up incoming slots until they time out.
unsigned short RakPeerInterface::IncomingCount() const
{
    unsigned short count = 0;
    for (const auto& [address, connection] : m_Connections)
        count += connection->outgoing ? 0 : 1;
    return count;
}

bool RakPeerInterface::Send(const BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
    char orderingChannel, const SystemAddress& target, bool broadcast)
{
    if (!bitStream)
        return false;
    return Send(reinterpret_cast<const char*>(bitStream->GetData()), static_cast<int>(bitStream->GetNumberOfBytesUsed()),
        priority, reliability, orderingChannel, target, broadcast);
}

// With broadcast the target is the one left out, so an unassigned target reaches every connected
// peer. True means that at least one connection took the message, not that it arrived. Priority
// and ordering channel have no effect.
bool RakPeerInterface::Send(const char* data, int length, PacketPriority, PacketReliability reliability, char,
    const SystemAddress& target, bool broadcast)
{
    if (!IsActive() || !data || length <= 0)
        return false;
    bool sent = false;
    for (auto& [address, connection] : m_Connections)
    {
        if (connection->state != State::kConnected || (broadcast ? address == target : address != target))
            continue;
        SendMessage(*connection, reinterpret_cast<const unsigned char*>(data), static_cast<size_t>(length), reliability);
        sent = true;
    }
    return sent;
}

void RakPeerInterface::SendMessage(Connection& connection, const unsigned char* data, size_t length,
    PacketReliability reliability)
{
    const uint64_t now = GetTimeMS();
    connection.lastSend = now;
    const SystemAddress to = connection.address;
    connection.reliability.Send(data, length, reliability, now,
        [&](const unsigned char* datagram, size_t size) { SendRaw(to, datagram, size); });
}

// The one place where datagrams leave the socket. The filter may drop one by returning false, and
// a failed sendto is ignored: to the caller both look like loss on the way.
void RakPeerInterface::SendRaw(const SystemAddress& to, const unsigned char* data, size_t length)
{
    if (!IsActive() || (m_SendFilter && !m_SendFilter(data, length)))
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(to.port);
    address.sin_addr.s_addr = to.binaryAddress;
    sendto(m_Socket, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}

void RakPeerInterface::SendRefused(const SystemAddress& to, unsigned char reason)
{
    const unsigned char refused[2] = {RakNet::kDatagramRefused, reason};
    SendRaw(to, refused, sizeof(refused));
}

// Sends 15 bytes: kind, this peer's GUID (8), then the address and port at which the other side is
// seen, from which OnAccepted learns its external address.
void RakPeerInterface::SendAccepted(Connection& connection)
{
    std::vector<unsigned char> accepted = {RakNet::kDatagramAccepted};
    PutU64(accepted, m_GUID.g);
    const unsigned char* ip = reinterpret_cast<const unsigned char*>(&connection.address.binaryAddress);
    accepted.insert(accepted.end(), ip, ip + 4);
    accepted.push_back(static_cast<unsigned char>(connection.address.port >> 8));
    accepted.push_back(static_cast<unsigned char>(connection.address.port));
    SendRaw(connection.address, accepted.data(), accepted.size());
}

Packet* RakPeerInterface::Receive()
{
    return ReceiveInternal(true);
}

Packet* RakPeerInterface::ReceiveIgnoreRPC()
{
    return ReceiveInternal(false);
}

// Work comes before the queue: packets that Poll and the plug-ins' updates add can be returned by
// this same call. Packets a plug-in consumes and handled remote calls are freed, and the loop goes
// on to the next; a returned one belongs to the caller until DeallocatePacket.
Packet* RakPeerInterface::ReceiveInternal(bool handleRPC)
{
    Poll();
    // A plug-in may detach itself or others while it runs.
    const std::vector<PluginInterface2*> plugins = m_Plugins;
    // Searched by pointer alone, so an entry detached earlier in this round is skipped without
    // being touched.
    for (PluginInterface2* plugin : plugins)
        if (std::find(m_Plugins.begin(), m_Plugins.end(), plugin) != m_Plugins.end())
            plugin->Update();
    while (!m_Packets.empty())
    {
        Packet* packet = m_Packets.front();
        m_Packets.pop_front();
        if (OfferToPlugins(packet))
        {
            DeallocatePacket(packet);
            continue;
        }
        if (!handleRPC || !IsRPCPacket(*packet))
            return packet;
        HandleRPCPacket(packet->data, packet->length, packet->systemAddress);
        DeallocatePacket(packet);
    }
    return nullptr;
}

// Needs no connection. The time stamp travels to the other peer and back unchanged, so the caller
// can subtract the one in the ID_PONG packet from the clock.
bool RakPeerInterface::Ping(const char* host, unsigned short remotePort)
{
    uint32_t address = 0;
    if (!IsActive() || !RakNet::ResolveHostName(host, address))
        return false;
    std::vector<unsigned char> ping = {RakNet::kDatagramUnconnectedPing};
    PutU64(ping, GetTimeMS());
    SystemAddress to;
    to.binaryAddress = address;
    to.port = remotePort;
    SendRaw(to, ping.data(), ping.size());
    return true;
}

// Serves both directions. A ping goes straight back with its 8 time bytes; a pong becomes an
// ID_PONG packet of 9 bytes, with the sender's GUID when the table has an entry for it.
void RakPeerInterface::OnUnconnectedPing(const unsigned char* data, size_t length, const SystemAddress& from)
{
    if (length != 9)
        return;
    if (data[0] == RakNet::kDatagramUnconnectedPing)
    {
        unsigned char pong[9];
        std::memcpy(pong, data, sizeof(pong));
        pong[0] = RakNet::kDatagramUnconnectedPong;
        SendRaw(from, pong, sizeof(pong));
        return;
    }
    std::vector<unsigned char> message(data, data + length);
    message[0] = ID_PONG;
    const Connection* connection = Find(from);
    QueueMessage(std::move(message), from, connection ? connection->guid : UNASSIGNED_RAKNET_GUID);
}

// The first plug-in that claims the packet ends the round, so plug-ins attached earlier have
// precedence. The list is copied because a handler may detach plug-ins, and the peer test skips
// those.
bool RakPeerInterface::OfferToPlugins(Packet* packet)
{
    const std::vector<PluginInterface2*> plugins = m_Plugins;
    for (PluginInterface2* plugin : plugins)
        if (plugin->GetPeer() == this && plugin->OnReceive(packet) == RR_STOP_PROCESSING_AND_DEALLOCATE)
            return true;
    return false;
}

void RakPeerInterface::AttachPlugin(PluginInterface2* plugin)
{
    if (!plugin || plugin->m_Peer == this)
        return;
    if (plugin->m_Peer)
        plugin->m_Peer->DetachPlugin(plugin);
    plugin->m_Peer = this;
    m_Plugins.push_back(plugin);
}

void RakPeerInterface::DetachPlugin(PluginInterface2* plugin)
{
    auto found = std::find(m_Plugins.begin(), m_Plugins.end(), plugin);
    if (found == m_Plugins.end())
        return;
    m_Plugins.erase(found);
    // OnDetach runs before m_Peer is cleared, so the plug-in can still reach its peer, but it is
    // already off the list.
    plugin->OnDetach();
    plugin->m_Peer = nullptr;
}

bool RakPeerInterface::SendUnconnected(const SystemAddress& to, const unsigned char* data, size_t length)
{
    if (!IsActive() || !data || length == 0 || length > ReliabilityLayer::kMaxDatagram)
        return false;
    SendRaw(to, data, length);
    return true;
}

// A time stamp is its id byte and 8 bytes of time, so the call's own id stands at index 9.
bool RakPeerInterface::IsRPCPacket(const Packet& packet) const
{
    if (packet.length >= 1 && packet.data[0] == ID_RPC)
        return true;
    return packet.length > 9 && packet.data[0] == ID_TIMESTAMP && packet.data[9] == ID_RPC;
}

// The cap per poll keeps a steady stream of datagrams from holding the caller; the rest wait in
// the socket for the next call. Connections are updated after the reads, so a datagram that was
// read counts before silence is judged.
void RakPeerInterface::Poll()
{
    if (!IsActive())
        return;
    unsigned char buffer[2048];
    for (int taken = 0; taken < kMaxDatagramsPerPoll; ++taken)
    {
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        const ssize_t received = recvfrom(m_Socket, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received < 0)
            break;
        SystemAddress sender;
        sender.binaryAddress = from.sin_addr.s_addr;
        sender.port = ntohs(from.sin_port);
        ProcessDatagram(buffer, static_cast<size_t>(received), sender);
    }
    UpdateConnections(GetTimeMS());
}

void RakPeerInterface::InjectDatagram(const unsigned char* data, size_t length, const SystemAddress& from)
{
    ProcessDatagram(data, length, from);
    UpdateConnections(GetTimeMS());
}

// Kinds that need no connection are sorted out first; after that an unknown sender is ignored. A
// handler may erase the connection, so the switch returns right after calling one.
void RakPeerInterface::ProcessDatagram(const unsigned char* data, size_t length, const SystemAddress& from)
{
    if (length == 0 || length > ReliabilityLayer::kMaxDatagram)
        return;
    const uint64_t now = GetTimeMS();
    if (data[0] == RakNet::kDatagramConnectRequest)
    {
        OnConnectRequest(data, length, from, now);
        return;
    }
    if (data[0] == RakNet::kDatagramUnconnectedPing || data[0] == RakNet::kDatagramUnconnectedPong)
    {
        OnUnconnectedPing(data, length, from);
        return;
    }
    // Plug-in datagrams do not touch lastReceive, so they do not keep a connection alive.
    if (data[0] >= kFirstPluginDatagram)
    {
        const std::vector<PluginInterface2*> plugins = m_Plugins;
        for (PluginInterface2* plugin : plugins)
            if (plugin->GetPeer() == this && plugin->OnDatagram(data, length, from))
                return;
        return;
    }
    Connection* connection = Find(from);
    if (!connection)
        return;
    // Any other datagram from a known address counts as a sign of life, even one that its handler
    // drops.
    connection->lastReceive = now;
    switch (data[0])
    {
    case RakNet::kDatagramChallenge:
        OnChallenge(*connection, data, length, now);
        return;
    case RakNet::kDatagramChallengeAnswer:
        OnChallengeAnswer(*connection, data, length, now);
        return;
    case RakNet::kDatagramAccepted:
        OnAccepted(*connection, data, length);
        return;
    case RakNet::kDatagramRefused:
        // Only an attempt of our own can be refused, and only for these four reasons; the reason
        // byte becomes the packet id, so another value must not get through.
        if (length == 2 && connection->outgoing && connection->state != State::kConnected &&
            (data[1] == ID_ALREADY_CONNECTED || data[1] == ID_NO_FREE_INCOMING_CONNECTIONS ||
                data[1] == ID_CONNECTION_BANNED || data[1] == ID_INVALID_PASSWORD))
        {
            QueueNotice(data[1], from, connection->guid);
            m_Connections.erase(from);
        }
        return;
    case RakNet::kDatagramDisconnect:
        if (length == 1 && connection->state == State::kConnected)
        {
            const RakNetGUID guid = connection->guid;
            m_Connections.erase(from);
            QueueNotice(ID_DISCONNECTION_NOTIFICATION, from, guid);
        }
        return;
    case RakNet::kDatagramPing:
        if (length == 9 && connection->state == State::kConnected)
        {
            unsigned char pong[9];
            std::memcpy(pong, data, 9);
            pong[0] = RakNet::kDatagramPong;
            SendRaw(from, pong, sizeof(pong));
        }
        return;
    case RakNet::kDatagramPong:
        if (length == 9)
        {
            const uint64_t sent = GetU64(data + 1);
            // The order of the tests matters: a time later than now would wrap the unsigned
            // difference. Sent at 1000 and back at 1045 gives a ping of 45 ms.
            if (sent <= now && now - sent < kTimeoutMs)
                connection->lastPing = static_cast<int>(now - sent);
        }
        return;
    default:
        break;
    }
    if (connection->state != State::kConnected)
        return;
    std::vector<std::vector<unsigned char>> delivered;
    connection->reliability.OnDatagram(data, length, now,
        [&](const unsigned char* datagram, size_t size) { SendRaw(from, datagram, size); }, delivered);
    const RakNetGUID guid = connection->guid;
    for (auto& message : delivered)
    {
        // The kit's notices are its own: a peer cannot forge them as messages.
        if (!message.empty())
            QueueMessage(std::move(message), from, guid);
    }
}

// Answers a request with a challenge. The order of the tests decides the outcome: bans first, then
// an existing entry, then free slots, so a repeated request from a known peer is not refused when
// the table is full.
void RakPeerInterface::OnConnectRequest(const unsigned char* data, size_t length, const SystemAddress& from, uint64_t now)
{
    // A request is 13 bytes: kind, the magic (4), the GUID (8). The 8 bytes from offset 1 hold the
    // magic in their upper half, so the shift by 32 leaves just that.
    if (length != 13 || GetU64(data + 1) >> 32 != kProtocolMagic || !IsActive())
        return;
    RakNetGUID guid;
    guid.g = GetU64(data + 5);
    if (m_Banned.count(from.binaryAddress))
    {
        SendRefused(from, ID_CONNECTION_BANNED);
        return;
    }
    if (Connection* existing = Find(from))
    {
        if (existing->outgoing)
            return;
        if (existing->guid != guid)
        {
            // Another peer behind the same address while this one is connected.
            if (existing->state == State::kConnected)
            {
                SendRefused(from, ID_ALREADY_CONNECTED);
                return;
            }
            m_Connections.erase(from);
        }
        else
        {
            // Our earlier answer was lost: say it again.
            if (existing->state == State::kConnected)
                SendAccepted(*existing);
            else
                SendRaw(from, existing->lastHandshake.data(), existing->lastHandshake.size());
            return;
        }
    }
    if (IncomingCount() >= m_MaxIncoming || m_Connections.size() >= m_MaxConnections)
    {
        SendRefused(from, ID_NO_FREE_INCOMING_CONNECTIONS);
        return;
    }
    auto connection = std::make_unique<Connection>();
    connection->address = from;
    connection->guid = guid;
    connection->state = State::kChallenged;
    connection->lastReceive = now;
    if (RAND_bytes(connection->nonce, kNonceSize) != 1)
        return;
    std::vector<unsigned char> challenge = {RakNet::kDatagramChallenge};
    challenge.insert(challenge.end(), connection->nonce, connection->nonce + kNonceSize);
    Connection& stored = *connection;
    m_Connections[from] = std::move(connection);
    SendHandshake(stored, std::move(challenge), now);
}

// Computes HMAC-SHA256 over the connection's nonce with the password as key. Both sides do so, so
// the password itself does not cross the network, and an answer made for another nonce does not
// match. The output must have room for the 32 bytes that SHA-256 gives.
void RakPeerInterface::Answer(const Connection& connection, const std::string& password, unsigned char* out) const
{
    static const unsigned char kNoKey = 0;
    unsigned int outLength = kAnswerSize;
    const void* key = password.empty() ? static_cast<const void*>(&kNoKey) : password.data();
    HMAC(EVP_sha256(), key, static_cast<int>(password.size()),
        connection.nonce, kNonceSize, out, &outLength);
}

// A repeated challenge is answered again, each time for the nonce it carries. SendHandshake
// replaces the request by the answer as the datagram to repeat, but attemptsLeft is not renewed,
// so the attempts cover both steps.
void RakPeerInterface::OnChallenge(Connection& connection, const unsigned char* data, size_t length, uint64_t now)
{
    if (length != 1 + kNonceSize || !connection.outgoing || connection.state == State::kConnected)
        return;
    std::memcpy(connection.nonce, data + 1, kNonceSize);
    std::vector<unsigned char> answer = {RakNet::kDatagramChallengeAnswer};
    PutU64(answer, m_GUID.g);
    unsigned char mac[kAnswerSize];
    Answer(connection, connection.password, mac);
    answer.insert(answer.end(), mac, mac + kAnswerSize);
    connection.state = State::kAnswering;
    SendHandshake(connection, std::move(answer), now);
}

// Admits the other side when its answer matches the one computed from the incoming password. A
// repeat after admission suggests that the acceptance was lost, so only that is sent again, with
// no second notice.
void RakPeerInterface::OnChallengeAnswer(Connection& connection, const unsigned char* data, size_t length, uint64_t)
{
    if (length != 9 + kAnswerSize || connection.outgoing || GetU64(data + 1) != connection.guid.g)
        return;
    if (connection.state == State::kConnected)
    {
        SendAccepted(connection);
        return;
    }
    unsigned char expected[kAnswerSize];
    Answer(connection, m_IncomingPassword, expected);
    // Compares in the same time wherever the bytes differ, so the time taken tells nothing about a
    // wrong answer.
    if (CRYPTO_memcmp(expected, data + 9, kAnswerSize) != 0)
    {
        // Copied first: the erase destroys the connection, and with it the address to refuse.
        const SystemAddress from = connection.address;
        m_Connections.erase(from);
        SendRefused(from, ID_INVALID_PASSWORD);
        return;
    }
    connection.state = State::kConnected;
    SendAccepted(connection);
    QueueNotice(ID_NEW_INCOMING_CONNECTION, connection.address, connection.guid);
}

// The state test lets one acceptance through: repeats arrive in the connected state and queue no
// second packet. The address in it is how the other side sees this peer.
void RakPeerInterface::OnAccepted(Connection& connection, const unsigned char* data, size_t length)
{
    if (length != 15 || !connection.outgoing || connection.state != State::kAnswering)
        return;
    connection.guid.g = GetU64(data + 1);
    std::memcpy(&connection.external.binaryAddress, data + 9, 4);
    connection.external.port = static_cast<uint16_t>((data[13] << 8) | data[14]);
    connection.state = State::kConnected;
    QueueNotice(ID_CONNECTION_REQUEST_ACCEPTED, connection.address, connection.guid);
}

// Outgoing attempts end here by count, incoming handshakes and live connections by silence. An
// unfinished incoming handshake goes without a packet, because the caller was never told of it.
void RakPeerInterface::UpdateConnections(uint64_t now)
{
    for (auto it = m_Connections.begin(); it != m_Connections.end();)
    {
        Connection& connection = *it->second;
        const SystemAddress address = it->first;
        if (connection.state != State::kConnected)
        {
            if (connection.outgoing && now - connection.lastAttempt >= connection.attemptInterval)
            {
                if (--connection.attemptsLeft == 0)
                {
                    QueueNotice(ID_CONNECTION_ATTEMPT_FAILED, address, UNASSIGNED_RAKNET_GUID);
                    it = m_Connections.erase(it);
                    continue;
                }
                SendHandshake(connection, connection.lastHandshake, now);
            }
            else if (!connection.outgoing && now - connection.lastReceive > kTimeoutMs)
            {
                it = m_Connections.erase(it);
                continue;
            }
            ++it;
            continue;
        }
        if (now - connection.lastReceive > kTimeoutMs)
        {
            QueueNotice(ID_CONNECTION_LOST, address, connection.guid);
            it = m_Connections.erase(it);
            continue;
        }
        connection.reliability.Update(now, [&](const unsigned char* datagram, size_t size) { SendRaw(address, datagram, size); });
        // Counted from the last message or ping, so a busy connection sends none. The 9-byte ping
        // also keeps the other side's silence timer from running out, and its pong renews ours and
        // measures the round trip.
        if (now - connection.lastSend >= kKeepAliveMs)
        {
            std::vector<unsigned char> ping = {RakNet::kDatagramPing};
            PutU64(ping, now);
            SendRaw(address, ping.data(), ping.size());
            connection.lastSend = now;
        }
        ++it;
    }
}

void RakPeerInterface::QueueNotice(unsigned char id, const SystemAddress& from, const RakNetGUID& guid)
{
    QueueMessage(std::vector<unsigned char>{id}, from, guid);
}

void RakPeerInterface::QueueMessage(std::vector<unsigned char> message, const SystemAddress& from, const RakNetGUID& guid)
{
    Packet* packet = AllocatePacket(static_cast<unsigned>(message.size()));
    std::memcpy(packet->data, message.data(), message.size());
    packet->systemAddress = from;
    packet->guid = guid;
    m_Packets.push_back(packet);
}

// The data is zeroed and at least one byte long, so the pointer is valid even for length 0. The
// length counts bytes: 2 gives a bitSize of 16.
Packet* RakPeerInterface::AllocatePacket(unsigned length)
{
    Packet* packet = new Packet;
    packet->data = new unsigned char[length > 0 ? length : 1]();
    packet->length = length;
    packet->bitSize = length * 8;
    return packet;
}

// Takes over the packet, which must come from AllocatePacket since DeallocatePacket deletes both
// parts. At the head it is the next one offered; at the tail it waits behind those queued.
void RakPeerInterface::PushBackPacket(Packet* packet, bool pushAtHead)
{
    if (!packet)
        return;
    if (pushAtHead)
        m_Packets.push_front(packet);
    else
        m_Packets.push_back(packet);
}

void RakPeerInterface::DeallocatePacket(Packet* packet)
{
    if (!packet)
        return;
    delete[] packet->data;
    delete packet;
}

void RakPeerInterface::RegisterAsRemoteProcedureCall(const char* uniqueID, RPCFunction function)
{
    if (uniqueID && function)
        m_RPCs[uniqueID] = function;
}

void RakPeerInterface::UnregisterAsRemoteProcedureCall(const char* uniqueID)
{
    if (uniqueID)
        m_RPCs.erase(uniqueID);
}

// A null timestamp writes no time stamp, a pointer to 0 the current time, another value as it
// stands. The bit count precedes the data because whole bytes are written: 13 bits take 2 bytes,
// and the count tells the receiver where they end.
void RakPeerInterface::WriteRPCMessage(BitStream& out, const char* uniqueID, const BitStream* bitStream,
    const uint64_t* timestamp)
{
    if (timestamp)
    {
        out.Write(static_cast<uint8_t>(ID_TIMESTAMP));
        out.Write(*timestamp != 0 ? *timestamp : GetTimeMS());
    }
    out.Write(static_cast<uint8_t>(ID_RPC));
    out.WriteString(uniqueID);
    const uint32_t bits = bitStream ? bitStream->GetNumberOfBitsUsed() : 0;
    out.Write(bits);
    if (bitStream)
        out.WriteAlignedBytes(bitStream->GetData(), bitStream->GetNumberOfBytesUsed());
}

bool RakPeerInterface::RPC(const char* uniqueID, const BitStream* bitStream, PacketPriority priority,
    PacketReliability reliability, char orderingChannel, const SystemAddress& target, bool broadcast,
    const uint64_t* includedTimestamp)
{
    if (!uniqueID || std::strlen(uniqueID) > BitStream::kMaxStringLength)
        return false;
    BitStream message;
    WriteRPCMessage(message, uniqueID, bitStream, includedTimestamp);
    return Send(&message, priority, reliability, orderingChannel, target, broadcast);
}

bool RakPeerInterface::RPC(const char* uniqueID, const BitStream* bitStream, PacketPriority priority,
    PacketReliability reliability, char orderingChannel, const SystemAddress& target, const uint64_t* includedTimestamp,
    unsigned char relayID, const SystemAddress& relayDestination)
{
    if (!uniqueID || std::strlen(uniqueID) > BitStream::kMaxStringLength)
        return false;
    BitStream message;
    message.Write(relayID);
    const uint32_t complemented = ~relayDestination.binaryAddress;
    message.WriteBits(reinterpret_cast<const unsigned char*>(&complemented), 32, true);
    message.Write(relayDestination.port);
    WriteRPCMessage(message, uniqueID, bitStream, includedTimestamp);
    return Send(&message, priority, reliability, orderingChannel, target, false);
}

// Returns null after calling the function, or an error text. The texts that name the call live in
// m_RPCError, so the next such error overwrites them.
const char* RakPeerInterface::HandleRPCPacket(const unsigned char* data, unsigned length, const SystemAddress& sender)
{
    if (!data)
        return "Remote call packet is empty";
    BitStream stream(data, length);
    uint8_t id = 0;
    uint64_t timestamp = 0;
    if (!stream.Read(id))
        return "Remote call packet is empty";
    if (id == ID_TIMESTAMP && (!stream.Read(timestamp) || !stream.Read(id)))
        return "Remote call packet ends inside its time stamp";
    if (id != ID_RPC)
        return "Packet is not a remote call";
    std::string name;
    uint32_t bits = 0;
    if (!stream.ReadString(name) || !stream.Read(bits))
        return "Remote call packet ends inside its header";
    stream.AlignReadToByteBoundary();
    // A count beyond the packet would let the function read past its end. Padding is allowed: 13
    // claimed bits in 16 unread ones pass.
    if (bits > stream.GetNumberOfUnreadBits())
    {
        m_RPCError = "Remote call " + name + " claims more data than its packet holds";
        return m_RPCError.c_str();
    }
    auto it = m_RPCs.find(name);
    if (it == m_RPCs.end())
    {
        m_RPCError = "Remote call " + name + " is not registered";
        return m_RPCError.c_str();
    }
    RPCParameters parameters;
    // Points into the caller's data, so the function must copy what it wants to keep.
    parameters.input = bits > 0 ? data + stream.GetReadOffset() / 8 : nullptr;
    parameters.numberOfBitsOfData = bits;
    parameters.sender = sender;
    parameters.senderGUID = GetGuidFromSystemAddress(sender);
    parameters.remoteTimestamp = timestamp;
    parameters.functionName = it->first.c_str();
    parameters.recipient = this;
    it->second(&parameters);
    return nullptr;
}

void RakPeerInterface::SetIncomingPassword(const char* passwordData, int passwordDataLength)
{
    if (passwordData && passwordDataLength > 0)
        m_IncomingPassword.assign(passwordData, static_cast<size_t>(passwordDataLength));
    else
        m_IncomingPassword.clear();
}

// With a null buffer only the size is returned. Otherwise the size given is the room: a password
// of 8 bytes and room for 5 copies 5 and returns 5. No zero byte is added.
void RakPeerInterface::GetIncomingPassword(char* passwordData, int* passwordDataLength) const
{
    if (!passwordDataLength)
        return;
    const int length = std::min(*passwordDataLength, static_cast<int>(m_IncomingPassword.size()));
    if (passwordData && length > 0)
        std::memcpy(passwordData, m_IncomingPassword.data(), static_cast<size_t>(length));
    *passwordDataLength = passwordData ? std::max(length, 0) : static_cast<int>(m_IncomingPassword.size());
}

int RakPeerInterface::GetLastPing(const SystemAddress& address) const
{
    const Connection* connection = Find(address);
    return connection ? connection->lastPing : -1;
}

// Bound to every interface there is no single address, so loopback stands in; the argument has no
// effect.
SystemAddress RakPeerInterface::GetInternalID(const SystemAddress&) const
{
    SystemAddress address = m_BoundAddress;
    if (IsActive() && address.binaryAddress == htonl(INADDR_ANY))
        address.binaryAddress = htonl(INADDR_LOOPBACK);
    return address;
}

// Only outgoing connections know this, because the address comes with the acceptance.
SystemAddress RakPeerInterface::GetExternalID(const SystemAddress& target) const
{
    const Connection* connection = Find(target);
    if (connection && connection->state == State::kConnected && connection->outgoing)
        return connection->external;
    return UNASSIGNED_SYSTEM_ADDRESS;
}

// The unassigned address means this peer itself.
RakNetGUID RakPeerInterface::GetGuidFromSystemAddress(const SystemAddress& address) const
{
    if (address == UNASSIGNED_SYSTEM_ADDRESS)
        return m_GUID;
    const Connection* connection = Find(address);
    return connection ? connection->guid : UNASSIGNED_RAKNET_GUID;
}

SystemAddress RakPeerInterface::GetSystemAddressFromGuid(const RakNetGUID& guid) const
{
    for (const auto& [address, connection] : m_Connections)
    {
        if (connection->guid == guid)
            return address;
    }
    return UNASSIGNED_SYSTEM_ADDRESS;
}

// The ban is for the IPv4 and ignores a port in the text. It is tested on connect requests only,
// so a connection already made stays. Text that does not parse is ignored.
void RakPeerInterface::AddToBanList(const char* ip)
{
    SystemAddress address;
    if (address.FromString(ip))
        m_Banned.insert(address.binaryAddress);
}

void RakPeerInterface::RemoveFromBanList(const char* ip)
{
    SystemAddress address;
    if (address.FromString(ip))
        m_Banned.erase(address.binaryAddress);
}

bool RakPeerInterface::IsBanned(const char* ip) const
{
    SystemAddress address;
    return address.FromString(ip) && m_Banned.count(address.binaryAddress) > 0;
}

RakPeerInterface::Connection* RakPeerInterface::Find(const SystemAddress& address)
{
    auto it = m_Connections.find(address);
    return it == m_Connections.end() ? nullptr : it->second.get();
}

const RakPeerInterface::Connection* RakPeerInterface::Find(const SystemAddress& address) const
{
    auto it = m_Connections.find(address);
    return it == m_Connections.end() ? nullptr : it->second.get();
}

RakPeerInterface* RakNetworkFactory::GetRakPeerInterface()
{
    return new RakPeerInterface;
}

void RakNetworkFactory::DestroyRakPeerInterface(RakPeerInterface* peer)
{
    delete peer;
}

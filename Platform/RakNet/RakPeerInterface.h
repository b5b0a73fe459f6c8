#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/PluginInterface2.h"
#include "Platform/RakNet/RakNetTypes.h"
#include "Platform/RakNet/ReliabilityLayer.h"

// One peer of the kit: one IPv4 UDP socket, its connections and the packets
// waiting for the caller. It has no thread: everything (receiving, resends,
// keep-alives, connect attempts, silence) happens inside Receive and the other
// calls, on the caller's thread. README.md gives the wire format.
// Thread safety: one thread at a time.
class RakPeerInterface
{
public:
    RakPeerInterface();
    ~RakPeerInterface();
    RakPeerInterface(const RakPeerInterface&) = delete;
    RakPeerInterface& operator=(const RakPeerInterface&) = delete;

    // Binds the socket (`socketDescriptors[0]`; port 0 for an ephemeral one).
    // False when it is already active or the socket cannot be bound.
    bool Startup(unsigned short maxConnections, int threadSleepTimer, const SocketDescriptor* socketDescriptors,
        unsigned socketDescriptorCount, int threadPriority = -99999);
    // Closes every connection with a notice, first giving reliable messages up
    // to `blockDuration` ms to be acknowledged, then the socket.
    void Shutdown(unsigned blockDuration, unsigned char orderingChannel = 0, PacketPriority priority = LOW_PRIORITY);
    bool IsActive() const { return m_Socket >= 0; }

    // Starts connecting; the outcome arrives as packet 14 or one of 15-23.
    // False when not active, the host does not resolve, or an attempt to
    // that address is already under way.
    bool Connect(const char* host, unsigned short remotePort, const char* passwordData, int passwordDataLength,
        unsigned connectionSocketIndex = 0, unsigned sendConnectionAttemptCount = 12,
        unsigned timeBetweenSendConnectionAttemptsMS = 500, uint64_t timeoutTime = 0);
    // An unconnected ping: any active peer at the address answers, and the
    // answer arrives as packet 28 with the time the ping was sent (8 bytes).
    // False when not active or the host does not resolve.
    bool Ping(const char* host, unsigned short remotePort);
    // With `sendDisconnectionNotification` the other end receives 19.
    void CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification,
        unsigned char orderingChannel = 0, PacketPriority priority = LOW_PRIORITY);
    bool IsConnected(const SystemAddress& address, bool includeInProgress = false) const;
    unsigned short NumberOfConnections() const;
    unsigned short GetMaximumNumberOfPeers() const { return m_MaxConnections; }
    void SetMaximumIncomingConnections(unsigned short count) { m_MaxIncoming = count; }
    unsigned short GetMaximumIncomingConnections() const { return m_MaxIncoming; }

    // `broadcast` sends to every connection but `target`; otherwise to
    // `target` alone. False when nothing was queued.
    bool Send(const RakNet::BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
        char orderingChannel, const SystemAddress& target, bool broadcast);
    bool Send(const char* data, int length, PacketPriority priority, PacketReliability reliability,
        char orderingChannel, const SystemAddress& target, bool broadcast);

    // The next packet, or null. Remote calls are run here and not returned.
    Packet* Receive();
    // As Receive, but remote calls come back as packets (id 11, or 27 with
    // 11 after the time stamp) for HandleRPCPacket.
    Packet* ReceiveIgnoreRPC();
    void DeallocatePacket(Packet* packet);
    // A packet of `length` bytes that PushBackPacket can queue (tests inject
    // the kit's notices with it).
    Packet* AllocatePacket(unsigned length);
    void PushBackPacket(Packet* packet, bool pushAtHead);

    void RegisterAsRemoteProcedureCall(const char* uniqueID, RPCFunction function);
    void UnregisterAsRemoteProcedureCall(const char* uniqueID);
    // Calls `uniqueID` on the target (or everyone but it, with `broadcast`),
    // with `bitStream`'s bits; a non-null `includedTimestamp` is sent as the
    // call's time stamp (0 stamps the current time).
    bool RPC(const char* uniqueID, const RakNet::BitStream* bitStream, PacketPriority priority,
        PacketReliability reliability, char orderingChannel, const SystemAddress& target, bool broadcast,
        const uint64_t* includedTimestamp);
    // A remote call for `relayDestination` behind the relay at `target`: the
    // message starts with `relayID`, the destination's IPv4 complemented
    // (network order) and its port, which the relay takes off.
    bool RPC(const char* uniqueID, const RakNet::BitStream* bitStream, PacketPriority priority,
        PacketReliability reliability, char orderingChannel, const SystemAddress& target,
        const uint64_t* includedTimestamp, unsigned char relayID, const SystemAddress& relayDestination);
    // Runs the remote call a packet carries. Null on success, else the error
    // text (valid until the next call).
    const char* HandleRPCPacket(const unsigned char* data, unsigned length, const SystemAddress& sender);
    // The bytes of a remote-call message as RPC sends them.
    static void WriteRPCMessage(RakNet::BitStream& out, const char* uniqueID, const RakNet::BitStream* bitStream,
        const uint64_t* timestamp);

    // The password a connecting peer must answer for; it never travels.
    void SetIncomingPassword(const char* passwordData, int passwordDataLength);
    void GetIncomingPassword(char* passwordData, int* passwordDataLength) const;
    // Connections are not encrypted; kept for the callers' sake.
    void DisableSecurity() {}
    void SetOccasionalPing(bool doPing) { m_OccasionalPing = doPing; }
    int GetLastPing(const SystemAddress& address) const;

    SystemAddress GetInternalID(const SystemAddress& address = UNASSIGNED_SYSTEM_ADDRESS) const;
    // This peer as the connection to `target` sees it (from its accept).
    SystemAddress GetExternalID(const SystemAddress& target) const;
    RakNetGUID GetMyGUID() const { return m_GUID; }
    // Fixes the GUID (tests); call before Startup.
    void SetMyGUID(uint64_t guid) { m_GUID.g = guid; }
    RakNetGUID GetGuidFromSystemAddress(const SystemAddress& address) const;
    SystemAddress GetSystemAddressFromGuid(const RakNetGUID& guid) const;

    void AddToBanList(const char* ip);
    void RemoveFromBanList(const char* ip);
    bool IsBanned(const char* ip) const;

    // Plug-ins are borrowed; each is attached to one peer at a time and is
    // detached when the peer is destroyed.
    void AttachPlugin(PluginInterface2* plugin);
    void DetachPlugin(PluginInterface2* plugin);
    // A datagram outside any connection (a plug-in's own kind, 0xB0 and up).
    // False when the peer is not active.
    bool SendUnconnected(const SystemAddress& to, const unsigned char* data, size_t length);
    // The address the socket is bound to (0.0.0.0 for every interface).
    SystemAddress GetBoundAddress() const { return m_BoundAddress; }

    // The owner's pointer, for remote-call handlers to find it from
    // `RPCParameters::recipient`. Borrowed.
    void SetUserData(void* data) { m_UserData = data; }
    void* GetUserData() const { return m_UserData; }

    // Test and fuzzing hooks. A send filter sees every outgoing datagram and
    // drops it by returning false. InjectDatagram runs the receive path on a
    // datagram as if it came from `from`.
    void SetSendFilter(std::function<bool(const unsigned char*, size_t)> filter) { m_SendFilter = std::move(filter); }
    void InjectDatagram(const unsigned char* data, size_t length, const SystemAddress& from);

    static constexpr uint64_t kTimeoutMs = 10000;
    static constexpr uint64_t kKeepAliveMs = 1000;
    static constexpr size_t kNonceSize = 16;
    static constexpr size_t kAnswerSize = 32;
    static constexpr int kMaxDatagramsPerPoll = 1024;
    static constexpr unsigned char kFirstPluginDatagram = 0xB0;

private:
    enum class State
    {
        kRequesting,   // client: request sent, waiting for the challenge
        kAnswering,    // client: answer sent, waiting for the accept
        kChallenged,   // server: challenge sent, waiting for the answer
        kConnected,
    };
    struct Connection
    {
        SystemAddress address;
        RakNetGUID guid;
        State state = State::kRequesting;
        bool outgoing = false;
        std::string password;
        unsigned char nonce[kNonceSize] = {};
        std::vector<unsigned char> lastHandshake;
        unsigned attemptsLeft = 0;
        unsigned attemptInterval = 0;
        uint64_t lastAttempt = 0;
        uint64_t lastReceive = 0;
        uint64_t lastSend = 0;
        int lastPing = -1;
        SystemAddress external;
        RakNet::ReliabilityLayer reliability;
    };

    Packet* ReceiveInternal(bool handleRPC);
    void Poll();
    void ProcessDatagram(const unsigned char* data, size_t length, const SystemAddress& from);
    void OnUnconnectedPing(const unsigned char* data, size_t length, const SystemAddress& from);
    void OnConnectRequest(const unsigned char* data, size_t length, const SystemAddress& from, uint64_t now);
    void OnChallenge(Connection& connection, const unsigned char* data, size_t length, uint64_t now);
    void OnChallengeAnswer(Connection& connection, const unsigned char* data, size_t length, uint64_t now);
    void OnAccepted(Connection& connection, const unsigned char* data, size_t length);
    void UpdateConnections(uint64_t now);
    void SendRaw(const SystemAddress& to, const unsigned char* data, size_t length);
    void SendHandshake(Connection& connection, std::vector<unsigned char> datagram, uint64_t now);
    void SendAccepted(Connection& connection);
    void SendRefused(const SystemAddress& to, unsigned char reason);
    void SendMessage(Connection& connection, const unsigned char* data, size_t length, PacketReliability reliability);
    void QueueNotice(unsigned char id, const SystemAddress& from, const RakNetGUID& guid);
    void QueueMessage(std::vector<unsigned char> message, const SystemAddress& from, const RakNetGUID& guid);
    void Answer(const Connection& connection, const std::string& password, unsigned char* out) const;
    bool IsRPCPacket(const Packet& packet) const;
    // True when a plug-in took the packet.
    bool OfferToPlugins(Packet* packet);
    Connection* Find(const SystemAddress& address);
    const Connection* Find(const SystemAddress& address) const;
    unsigned short IncomingCount() const;

    int m_Socket = -1;
    SystemAddress m_BoundAddress;
    RakNetGUID m_GUID;
    unsigned short m_MaxConnections = 0;
    unsigned short m_MaxIncoming = 0;
    std::string m_IncomingPassword;
    bool m_OccasionalPing = false;
    std::map<SystemAddress, std::unique_ptr<Connection>> m_Connections;
    std::deque<Packet*> m_Packets;
    std::map<std::string, RPCFunction> m_RPCs;
    std::string m_RPCError;
    std::set<uint32_t> m_Banned;
    std::function<bool(const unsigned char*, size_t)> m_SendFilter;
    std::vector<PluginInterface2*> m_Plugins;
    void* m_UserData = nullptr;
};

namespace RakNet
{
// A host name or dotted text to an IPv4 address in network order, through
// getaddrinfo. False when it does not resolve.
bool ResolveHostName(const char* host, uint32_t& binaryAddress);
}

// Creates and destroys peers, as the engine asks for them.
namespace RakNetworkFactory
{
RakPeerInterface* GetRakPeerInterface();
void DestroyRakPeerInterface(RakPeerInterface* peer);
}

/*
 * Runs a legacy networking session over one RakNet peer, as server or client. NetworkUpdate drives
 * it: it drains the packet queue, passes master-server packets to that interface and the rest to
 * DispatchPacket, then sends view states at the send rate. A client is made in steps: Connect, the
 * accepted notice, its kClientInit, then the server's kPlayerIDAssignment with a player index and
 * view-ID batches. These paths share m_Players, the view lists, the view-ID allocator and the RPC
 * buffer. Disconnect returns the session fields to idle, so a new session starts from there.
 */
#include "Runtime/Network/NetworkManager.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "Platform/RakNet/MessageIdentifiers.h"
#include "Platform/RakNet/RakNetTime.h"
#include "Platform/RakNet/RakPeerInterface.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Network/ScriptBitStream.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Serialize/Transfer/GUIDSerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
// Engine messages above the kit's own ids.
enum EngineMessageID : unsigned char
{
    // These values travel as the first byte of a message, or as the byte behind a timestamp, so
    // both ends have to agree on them and none can be renumbered on one side alone. ReceiveState
    // passes the id on to the view, which is how the two kinds of state stay apart.
    kStateUpdate = 127,
    kInitialState = 128,
    kPlayerIDAssignment = 129,
    kRemoveBufferedRPCs = 130,
    kClientInit = 131,
    kProxyClientInit = 132,
    kProxiedClientState = 133,
    // Goes in front of what a server sends to a player through the proxy, followed by that
    // player's address.
    kRelayHeader = 134,
    // The opposite direction to kRelayHeader: a client's message that reaches the server through
    // the proxy, with the client's address behind the id.
    kProxiedMessage = 135,
    kProxyInit = 136,
};

// With binaryAddress 0 the result means "host not looked up yet": the callers run
// ResolveDefaultAddress on it and then compare binaryAddress with 0 to learn whether there is an
// address to use.
SystemAddress AddressWithPort(uint32_t binaryAddress, uint16_t port)
{
    SystemAddress address;
    address.binaryAddress = binaryAddress;
    address.port = port;
    return address;
}

// The text is cut to 1023 characters plus the terminator, so a longer message loses its end but
// does not overrun the buffer.
std::string Format(const char* format, va_list args)
{
    char text[1024];
    vsnprintf(text, sizeof(text), format, args);
    return text;
}
} // namespace

namespace
{
constexpr int kScriptComponentClassID = 114;

// The names of the script methods with the RPC attribute seen so far.
std::set<std::string>& ScriptRPCNames()
{
    // Built on first use and kept outside the manager, so that a name can be registered before a
    // manager exists; the constructor then picks it up from here.
    static std::set<std::string> s_Names;
    return s_Names;
}
}

IMPLEMENT_OBJECT_SERIALIZE(NetworkManager)

template<class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    // The inverse map m_PrefabToAsset is not transferred, because AwakeFromLoad derives it from
    // this one.
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab");
}

// Rebuilds the lookup from instance ID to GUID out of the loaded map. It is cleared first so that
// entries of an earlier load do not survive. If two GUIDs name the same prefab, the one that comes
// later in the iteration wins.
void NetworkManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_PrefabToAsset.clear();
    for (const auto& [guid, prefab] : m_AssetToPrefab)
        m_PrefabToAsset[prefab.GetInstanceID()] = guid;
}

// A null prefab is treated like an unknown one: both end at the end iterator and give a default
// GUID, so a caller has to compare with that value rather than expect an error.
GUID NetworkManager::GetNetworkPrefabGUID(const Kemra::GameObject* prefab) const
{
    auto found = prefab ? m_PrefabToAsset.find(prefab->GetInstanceID()) : m_PrefabToAsset.end();
    return found != m_PrefabToAsset.end() ? found->second : GUID{};
}

void NetworkManager::Reset()
{
    Super::Reset();
    m_DebugLevel = 0;
    // Fifteen rounds of states a second: NetworkUpdate lets 1/15 s, about 67 ms, pass between two
    // of them.
    m_Sendrate = 15.0f;
    m_AssetToPrefab.clear();
    m_PrefabToAsset.clear();
}

NetworkManager* GetNetworkManagerPtr()
{
    return static_cast<NetworkManager*>(GetManagerFromContext(kNetworkManager));
}

NetworkManager::NetworkManager(MemoryLabel label) : ObjectPlaceholder(label)
{
    m_Peer = RakNetworkFactory::GetRakPeerInterface();
    // The RPC handlers registered below are static and have no object of their own. They get the
    // manager back through recipient->GetUserData(), so this has to be set before a call can
    // arrive.
    m_Peer->SetUserData(this);
    // The strings are what the remote side calls by name. RPCRequestViewIDBatch, for one, answers
    // with "__RPCReceiveViewIDBatch", so a name changed here has to change at its senders too.
    m_Peer->RegisterAsRemoteProcedureCall("__RPCNetworkInstantiate", &NetworkManager::RPCNetworkInstantiate);
    m_Peer->RegisterAsRemoteProcedureCall("__RPCReceiveViewIDBatch", &NetworkManager::RPCReceiveViewIDBatch);
    m_Peer->RegisterAsRemoteProcedureCall("__RPCRequestViewIDBatch", &NetworkManager::RPCRequestViewIDBatch);
    m_Peer->RegisterAsRemoteProcedureCall("__RPCNetworkDestroy", &NetworkManager::RPCNetworkDestroy);
    // Covers the script methods seen before this manager was created; RegisterScriptRPCName adds
    // later ones directly.
    for (const std::string& name : ScriptRPCNames())
        RegisterRPCName(name.c_str());
    m_Peer->SetOccasionalPing(true);
    m_MinimumAllocatableViewIDs = 100;
    // Used here to give the session fields their idle values. It announces a lost connection only
    // when the peer type is server or client.
    Disconnect(0);
    // Only the ports are known at this point. The host names are looked up when a service is first
    // needed, so creating the manager does no name lookup for them.
    m_FacilitatorAddress = AddressWithPort(0, 50005);
    m_ConnectionTesterAddress = AddressWithPort(0, 10737);
    m_ProxyAddress = AddressWithPort(0, 10746);
}

// Views hold on to the manager, so they are told to forget it before it goes. A view in
// m_AllSources can also be in one of the other two lists and is then told twice, so ForgetManager
// has to bear a second call. It also must not call RemoveView, which would erase from the vector
// being walked here.
NetworkManager::~NetworkManager()
{
    for (NetworkView* view : m_AllSources)
        view->ForgetManager();
    for (NetworkView* view : m_Sources)
        view->ForgetManager();
    for (NetworkView* view : m_NonSyncSources)
        view->ForgetManager();
    // The thread's lambda captures `this`, so it has to end before the members it uses are
    // destroyed.
    WaitForPingThread();
    // QueuePing took a reference for each request. Those still waiting have no thread to take that
    // reference over, so it is given back here.
    for (PingTime* request : m_PingQueue)
        request->Release();
    RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
}

// The existing tester was built with the old address, so it is dropped and the next TestConnection
// makes a new one. A null host falls back to the local machine.
void NetworkManager::SetConnectionTesterAddress(const char* host, unsigned short port)
{
    m_ConnectionTesterHost = host ? host : "127.0.0.1";
    m_ConnectionTesterAddress = AddressWithPort(0, port);
    m_ConnectionTester.reset();
}

// Starts a test and returns at once. kNoResult means it is under way; NetworkUpdate later stores
// what the tester's Update returns in m_ConnectionTesterStatus, so a caller has to poll that.
// kError means that the address could not be resolved or the test did not start. The tester is
// kept between calls until its address is set anew.
int NetworkManager::TestConnection(int kind)
{
    const std::string unresolved = "Cannot resolve the connection tester address " + m_ConnectionTesterHost;
    ResolveDefaultAddress(m_ConnectionTesterAddress, m_ConnectionTesterHost.c_str(), unresolved.c_str());
    if (m_ConnectionTesterAddress.binaryAddress == 0)
        return m_ConnectionTesterStatus = ConnectionTester::kError;
    if (!m_ConnectionTester)
        m_ConnectionTester = std::make_unique<ConnectionTester>(*this, m_ConnectionTesterAddress);
    if (!m_ConnectionTester->Start(kind, GetLocalPort()))
        return m_ConnectionTesterStatus = ConnectionTester::kError;
    return m_ConnectionTesterStatus = ConnectionTester::kNoResult;
}

// Only stores the settings; nothing is connected here. The address goes back to unresolved, and
// packets are recognised as the proxy's by comparing with it, so a change during a session also
// changes whose packets count as the proxy's.
void NetworkManager::SetProxy(bool use, const char* host, unsigned short port, const char* password)
{
    m_UseProxy = use;
    m_ProxyHost = host ? host : "127.0.0.1";
    m_ProxyAddress = AddressWithPort(0, port);
    m_ProxyPassword = password ? password : "";
}

bool NetworkManager::ResolveProxy()
{
    ResolveDefaultAddress(m_ProxyAddress, m_ProxyHost.c_str(),
        "Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server.");
    return m_ProxyAddress.binaryAddress != 0;
}

// Needs a running server, since IsServer is tested first. True only says that the request was
// sent. The rest follows from packets: acceptance leads DispatchPacket to SendServerInitToProxy,
// and the proxy's answer to OnProxyInitAnswer, which announces the result to the game objects.
bool NetworkManager::ConnectServerToProxy()
{
    if (!IsServer() || !m_UseProxy || !ResolveProxy())
        return false;
    return m_Peer->Connect(m_ProxyAddress.ToString(false).c_str(), m_ProxyAddress.port,
        m_ProxyPassword.empty() ? nullptr : m_ProxyPassword.data(), static_cast<int>(m_ProxyPassword.size()), 0, 12, 500);
}

// The client connects to the proxy, not to the server, but the server's name is resolved here
// because SendProxyClientInit tells the proxy an address and not a name. Failures give -2, unlike
// the -3 of a direct connection, and 0 means that the request was sent.
int NetworkManager::ConnectThroughProxy(const char* host, int port, const std::string& password)
{
    uint32_t server = 0;
    if (!ResolveProxy())
        return -2;
    // The order of the tests counts: the host is looked up only once the port is in range, and the
    // request is sent only once the host has an address. The narrowing of the port to 16 bits
    // further down relies on this range check.
    if (!host || port < 0 || port > 65535 || !RakNet::ResolveHostName(host, server) ||
        !m_Peer->Connect(m_ProxyAddress.ToString(false).c_str(), m_ProxyAddress.port,
            m_ProxyPassword.empty() ? nullptr : m_ProxyPassword.data(), static_cast<int>(m_ProxyPassword.size()), 0, 12,
            500))
    {
        LogDirectError("Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str());
        return -2;
    }
    NetworkInfo("Sent connect request to proxy at %s\n", m_ProxyAddress.ToString().c_str());
    m_ServerAddress = AddressWithPort(server, static_cast<uint16_t>(port));
    if (!password.empty())
        m_ServerPassword = password;
    // The player ID assignment will come from the proxy, and OnPlayerIDAssignment believes only
    // the address noted here.
    m_ConnectingAddress = m_ProxyAddress;
    NetworkInfo("Running as client. No player ID set yet.");
    return 0;
}

// The proxy's layout: the wanted server, the password for it when there is
// one (it travels as it stands: the proxy passes it on), whether NAT
// punch-through is in use.
void NetworkManager::SendProxyClientInit(const SystemAddress& proxy)
{
    // m_BitStream is shared by several senders and by ReceiveState. Each use starts with Reset and
    // has to be finished before another method writes to it.
    m_BitStream.Reset();
    m_BitStream.Write(static_cast<uint8_t>(kProxyClientInit));
    m_BitStream.Write(static_cast<int32_t>(1));
    WriteComplementedAddress(m_BitStream, m_ServerAddress);
    // The flag tells the reader whether a length and characters follow. A password of five
    // characters is sent as a set flag, the 32-bit number 5 and 40 bits of text; without a
    // password only the cleared flag is sent.
    m_BitStream.Write(!m_ServerPassword.empty());
    if (!m_ServerPassword.empty())
    {
        m_BitStream.Write(static_cast<int32_t>(m_ServerPassword.size()));
        m_BitStream.WriteBits(reinterpret_cast<const unsigned char*>(m_ServerPassword.data()),
            static_cast<uint32_t>(m_ServerPassword.size()) * 8, true);
    }
    m_BitStream.Write(m_UsingNATPunchthrough);
    m_BitStream.Write(static_cast<int32_t>(1));
    NetworkInfo("Sending init req. to %s, relayed through proxy", m_ServerAddress.ToString().c_str());
    if (!m_Peer->Send(&m_BitStream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, proxy, false))
        LogDirectError("Failed to send client init to server.");
}

void NetworkManager::SendServerInitToProxy(const SystemAddress& proxy)
{
    // Possible when the proxy was switched off through SetProxy between the connect request and
    // its acceptance.
    if (!m_UseProxy)
    {
        LogDirectError("Connected to proxy server but proxy support not enabled.");
        return;
    }
    m_BitStream.Reset();
    m_BitStream.Write(static_cast<uint8_t>(kProxyInit));
    m_BitStream.Write(static_cast<int32_t>(1));
    if (m_Peer->Send(&m_BitStream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, proxy, false))
        NetworkInfo("Sending init req. to proxy server at %s", proxy.ToString().c_str());
    else
        LogDirectError("Failed to send server init to proxy server.");
}

// Only a server using the proxy takes the proxy's answers, and only from the
// proxy it connected to: otherwise any peer could pose as the proxy and
// speak for, or disconnect, the other players.
void NetworkManager::OnProxyInitAnswer(Packet* packet)
{
    // DispatchPacket has already refused empty packets, so length - 1 cannot wrap around. The
    // stream starts behind the id byte.
    RakNet::BitStream in(packet->data + 1, packet->length - 1);
    int32_t version = 0;
    uint16_t relayPort = 0;
    if (!IsServer() || !m_UseProxy || packet->systemAddress != m_ProxyAddress || !in.Read(version) ||
        !in.Read(relayPort))
    {
        ReportUnhandled(packet, kProxyInit);
        return;
    }
    NetworkLog("Proxy version %d", version);
    // Port 0 is the proxy's way of saying that it has none to give. Game objects tell the cases
    // apart by the argument of the same event: StartServer sends 0, the server's player index, a
    // working relay -2 and a failed one -1.
    if (relayPort != 0)
    {
        // From here on GetPlayerPort reports this port for the proxy player.
        m_RelayPort = relayPort;
        NetworkLog("Successfully initialized relay service from proxy server. Using port %u.", relayPort);
        SendToEveryone(kServerInitialized, -2);
    }
    else
    {
        NetworkLog("Failed to initialize relay service from proxy server. No available ports reported.");
        SendToEveryone(kServerInitialized, -1);
    }
}

void NetworkManager::OnRelayedMessage(Packet* packet)
{
    // The client's message starts after the id and the client's address.
    constexpr unsigned kInnerStart = 7;
    RakNet::BitStream in(packet->data + 1, packet->length - 1);
    SystemAddress client;
    // The length has to be above 7, the id byte plus 4 bytes of address and 2 of port, so that the
    // client's message has at least one byte and inner[0] exists. A packet of 7 bytes is refused;
    // one of 8 carries a bare id.
    if (!IsServer() || !m_UseProxy || packet->systemAddress != m_ProxyAddress || packet->length <= kInnerStart ||
        !ReadComplementedAddress(in, client))
    {
        ReportUnhandled(packet, kProxiedMessage);
        return;
    }
    m_ProxyAddress = packet->systemAddress;
    const unsigned char* inner = packet->data + kInnerStart;
    const unsigned innerLength = packet->length - kInnerStart;
    int innerID = inner[0];
    // A stamped message starts with ID_TIMESTAMP and 8 bytes of time, which puts its real id at
    // index 9. The length test keeps that read inside the packet.
    if (innerID == ID_TIMESTAMP && innerLength > 9)
        innerID = inner[9];
    const std::string from = client.ToString();
    switch (innerID)
    {
    case ID_RPC:
        // The client's address is passed instead of the packet's, so that the handlers, which look
        // the player up by sender, see the client and not the proxy.
        if (const char* error = m_Peer->HandleRPCPacket(inner, innerLength, client))
            NetworkError("Error receiving proxy RPC: %s", error);
        return;
    case ID_DISCONNECTION_NOTIFICATION:
    {
        const int index = FindPlayerIndex(client);
        NetworkInfo("A proxied client has disconnected from this server. Player ID %d, IP %s",
            index >= 0 ? m_Players[index].playerIndex : -1, from.c_str());
        RemovePlayer(client);
        return;
    }
    case kStateUpdate:
    case kInitialState:
    {
        NetworkLog("State update from client %s, through proxy", from.c_str());
        // A shallow copy that points into the original's data with the proxy's prefix skipped.
        // ReceiveState can then treat it like a direct packet from the client. The copy does not
        // own the data: NetworkUpdate frees the original, and the copy must not be handed to
        // DeallocatePacket.
        Packet relayed = *packet;
        relayed.data = packet->data + kInnerStart;
        relayed.length = innerLength;
        relayed.bitSize = innerLength * 8;
        relayed.systemAddress = client;
        ReceiveState(&relayed);
        return;
    }
    case kClientInit:
    {
        RakNet::BitStream init(inner + 1, innerLength - 1);
        int32_t version = 0;
        // The FindPlayer test keeps a client that repeats its first message from getting a second
        // player record, as OnClientInit does for direct clients.
        if (!init.Read(version) || FindPlayer(client))
        {
            ReportUnhandled(packet, kClientInit);
            return;
        }
        NetworkLog("Proxy version %d", version);
        AddPlayer(client, packet->guid, true);
        return;
    }
    default:
        NetworkError("Unhandled relayed message %d from %s", innerID, from.c_str());
        return;
    }
}

// Hides from the callers whether a player is direct or relayed. For a relayed one the message gets
// a prefix of one id byte and the player's 6-byte address, and goes to the proxy, which needs the
// address to know whom it is for. False means that the peer did not accept the message.
bool NetworkManager::SendToPlayerRecord(const NetworkPlayerRecord& player, const RakNet::BitStream& message,
    PacketReliability reliability)
{
    if (!player.relayed)
        return m_Peer->Send(&message, HIGH_PRIORITY, reliability, 0, player.address, false);
    RakNet::BitStream relayed;
    relayed.Write(static_cast<uint8_t>(kRelayHeader));
    WriteComplementedAddress(relayed, player.address);
    relayed.Write(message);
    return m_Peer->Send(&relayed, HIGH_PRIORITY, reliability, 0, m_ProxyAddress, false);
}

// The RPC counterpart of SendToPlayerRecord. The peer builds the RPC packet itself, so the relay
// prefix cannot be written in front of the payload here; the id and the player's address are
// handed to the peer instead. Callers without a time to pass on give a null timestamp.
bool NetworkManager::RPCToPlayerRecord(const NetworkPlayerRecord& player, const char* name,
    const RakNet::BitStream& payload, const uint64_t* timestamp)
{
    if (!player.relayed)
        return m_Peer->RPC(name, &payload, HIGH_PRIORITY, RELIABLE_ORDERED, 0, player.address, false, timestamp);
    return m_Peer->RPC(name, &payload, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_ProxyAddress, timestamp, kRelayHeader,
        player.address);
}

// Tries several addresses of one server at once by pinging them. True means that at least one ping
// was sent. DispatchPacket connects to the first address whose pong arrives, and NetworkUpdate
// gives up with kFailedToConnect once kNATConnectTimeoutMS has passed without one.
bool NetworkManager::ConnectInternally(const std::vector<std::string>& hosts, int port, const char* password)
{
    SocketDescriptor socket(0, "");
    if (m_PeerType != kDisconnected || port < 0 || port > 65535 ||
        (!m_Peer->IsActive() && !m_Peer->Startup(2, 30, &socket, 1)))
        return false;
    bool pinged = false;
    // Ping stands to the left of || so that it runs for each host; the other way round, the first
    // success would skip the remaining hosts.
    for (const std::string& host : hosts)
        pinged = m_Peer->Ping(host.c_str(), static_cast<unsigned short>(port)) || pinged;
    if (!pinged)
        return false;
    // Kept for the pong handler, which makes the real connection later and has no other way to get
    // the password.
    m_ServerPassword = password ? password : "";
    m_NATConnectPending = true;
    m_NATConnectTime = RakNet::GetTimeMS();
    return true;
}

int NetworkManager::GetMaxConnections() const
{
    return m_Peer->GetMaximumIncomingConnections();
}

// Takes effect at the next ResolveFacilitator and leaves a live connection alone, whereas
// SetFacilitatorAddress moves the connection to the new address.
void NetworkManager::SetFacilitatorHost(const char* host, unsigned short port)
{
    m_FacilitatorHost = host ? host : "127.0.0.1";
    m_FacilitatorAddress = AddressWithPort(0, port);
}

bool NetworkManager::ResolveFacilitator()
{
    ResolveDefaultAddress(m_FacilitatorAddress, m_FacilitatorHost.c_str(),
        "Cannot resolve facilitator address, make sure you are connected to the internet before connecting to a "
        "server.");
    return m_FacilitatorAddress.binaryAddress != 0;
}

// Needs a peer that is already started. The result is true when the facilitator is connected
// already or the request was sent. m_UsingNATPunchthrough is set before connecting because
// OnConnectedToFacilitator does nothing without it.
bool NetworkManager::ConnectToFacilitator()
{
    if (!m_Peer->IsActive() || !ResolveFacilitator())
        return false;
    m_Peer->AttachPlugin(&m_NATPunchthrough);
    m_NATPunchthrough.SetFacilitator(m_FacilitatorAddress);
    m_UsingNATPunchthrough = true;
    return m_Peer->IsConnected(m_FacilitatorAddress) ||
        m_Peer->Connect(m_FacilitatorAddress.ToString(false).c_str(), m_FacilitatorAddress.port, nullptr, 0, 0, 12, 500);
}

// First step of a punch-through connection: start the peer and connect to the facilitator.
// OnConnectedToFacilitator then asks for the target, and OnNATPacket connects to the server once
// the way is open. The result 0 therefore says only that the first step was taken.
int NetworkManager::ConnectThroughNAT(const char* guid, const char* password)
{
    char* end = nullptr;
    const unsigned long long value = guid ? strtoull(guid, &end, 10) : 0;
    SocketDescriptor socket(0, "");
    // The text has to be a decimal number from start to end: "123" passes, "123x" stops at the x,
    // and a text without digits leaves end at its beginning. The null test comes before *end
    // because end stays null without a text. Startup asks for two connections, which leaves room
    // for the facilitator and the server.
    if (m_PeerType != kDisconnected || !guid || end == guid || *end != '\0' ||
        (!m_Peer->IsActive() && !m_Peer->Startup(2, 30, &socket, 1)) || !ConnectToFacilitator())
    {
        NetworkError("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing "
                     "connections.");
        return -3;
    }
    // Read when the facilitator's acceptance is handled, in OnConnectedToFacilitator.
    m_NATTargetGUID.g = value;
    m_ServerPassword = password ? password : "";
    return 0;
}

// Moves to another facilitator while running. The old connection is closed before its address is
// overwritten, and that address is remembered so that a server's OnDisconnection ignores the
// closing notice instead of looking for a player behind it.
void NetworkManager::SetFacilitatorAddress(const SystemAddress& address)
{
    if (m_Peer->IsActive())
        m_Peer->CloseConnection(m_FacilitatorAddress, true, 0, LOW_PRIORITY);
    m_OldFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
    m_NATPunchthrough.SetFacilitator(address);
    // The old connection's notice is queued, so the kit may still count it.
    if (m_Peer->IsActive() && m_UsingNATPunchthrough &&
        !m_Peer->Connect(address.ToString(false).c_str(), address.port, nullptr, 0, 0, 12, 500))
        LogDirectError("Internal problem connecting to new facilitator address");
}

void NetworkManager::OnConnectedToFacilitator(Packet* packet)
{
    const std::string from = packet->systemAddress.ToString();
    NetworkInfo("Connected to facilitator at %s\n", from.c_str());
    // A server goes no further, because clients start the punch-through towards it. A client
    // without the flag has switched to a direct connection in the meantime.
    if (!m_UsingNATPunchthrough || IsServer())
        return;
    NetworkInfo("Doing NAT punch through to %s using %s\n", m_NATTargetGUID.ToString().c_str(), from.c_str());
    m_NATPunchthrough.OpenNAT(m_NATTargetGUID, m_FacilitatorAddress);
}

// Handles the facilitator's answers. The failures are dealt with inside the switch and return
// there; only a successful punch-through gets past it.
void NetworkManager::OnNATPacket(Packet* packet, int id)
{
    RakNet::BitStream in(packet->data + 1, packet->length - 1);
    const std::string facilitator = m_FacilitatorAddress.ToString();
    RakNetGUID target;
    switch (id)
    {
    case ID_NAT_TARGET_NOT_CONNECTED:
    case ID_NAT_CONNECTION_TO_TARGET_LOST:
        if (!in.Read(target.g))
        {
            ReportUnhandled(packet, id);
            return;
        }
        if (id == ID_NAT_TARGET_NOT_CONNECTED)
            LogDirectError("NAT target %s not connected to NAT facilitator %s\n", target.ToString().c_str(),
                facilitator.c_str());
        else
            LogDirectError("Connection to target %s lost\n", target.ToString().c_str());
        // The kit's message id is the event's argument, so a receiver can tell why the connection
        // failed.
        SendToEveryone(kFailedToConnect, id);
        return;
    case ID_NAT_PUNCHTHROUGH_FAILED:
    {
        bool initiator = false;
        // Both sides of a failed attempt get this message. Only the side that started it was
        // trying to connect, so only that side raises the event, and the other just logs.
        if (in.Read(initiator) && initiator)
        {
            LogDirectError("Initiating NAT punchthrough attempt to target %s failed\n", packet->guid.ToString().c_str());
            SendToEveryone(kFailedToConnect, id);
        }
        else
            LogDirectError("Receiving NAT punchthrough attempt from target %s failed\n", packet->guid.ToString().c_str());
        return;
    }
    default:
        break;
    }
    const std::string from = packet->systemAddress.ToString();
    // The byte behind the id is zero on the side that was contacted, which has nothing more to do
    // than wait for the connection. Otherwise this peer started the attempt and now connects. A
    // packet without that byte counts as the contacted side.
    if (packet->length < 2 || packet->data[1] == 0)
    {
        NetworkInfo("Successfully accepted NAT punchthrough connection from %s\n", from.c_str());
        return;
    }
    NetworkInfo("Successfully performed NAT punchthrough to %s\n", from.c_str());
    // From now on the server is the address the hole was opened to. Noting it as the connecting
    // address too makes OnPlayerIDAssignment accept an assignment from there alone.
    m_ServerAddress = packet->systemAddress;
    m_ConnectingAddress = packet->systemAddress;
    // Calls the peer directly and not this class's Connect, which would detach the punch-through
    // plugin and clear m_UsingNATPunchthrough.
    if (!m_Peer->Connect(packet->systemAddress.ToString(false).c_str(), packet->systemAddress.port,
            m_ServerPassword.empty() ? nullptr : m_ServerPassword.data(), static_cast<int>(m_ServerPassword.size()), 0,
            12, 500))
        LogDirectError("Failed to connect. This is caused by an incorrect parameters, internal error or too many "
                       "existing connections.");
}

void NetworkManager::QueuePing(PingTime* request)
{
    // The queue holds its own reference, so the caller may release its own right away.
    // NetworkUpdate passes this reference on to the ping thread.
    request->Retain();
    m_PingQueue.push_back(request);
}

// Blocks until the running ping is done. Without a started thread, joinable is false and it
// returns at once.
void NetworkManager::WaitForPingThread()
{
    if (m_PingThread.joinable())
        m_PingThread.join();
}

// Ends the session with up to 100 ms for the last messages to leave, then puts the service
// settings that scripts may have changed back to their defaults, so the next run does not inherit
// them. The addresses become unresolved again, and the ping thread is joined last.
void NetworkManager::NetworkOnApplicationQuit()
{
    Disconnect(100);
    m_MinimumAllocatableViewIDs = 100;
    m_FacilitatorAddress = AddressWithPort(0, 50005);
    m_ConnectionTesterAddress = AddressWithPort(0, 10737);
    m_ProxyAddress = AddressWithPort(0, 10746);
    m_ProxyPassword.clear();
    m_UseProxy = false;
    m_Peer->DetachPlugin(&m_NATPunchthrough);
    m_UsingNATPunchthrough = false;
    m_ConnectionTester.reset();
    m_ConnectionTesterStatus = -1;
    WaitForPingThread();
}

// Seconds on the kit's millisecond clock, the unit that the message info's timestamps are
// converted to as well.
double NetworkManager::RealTime() const
{
    return static_cast<double>(RakNet::GetTimeMS()) / 1000.0;
}

// A message appears when m_DebugLevel is at least its minimum: 0 for NetworkError, 1 for
// NetworkInfo, 2 for NetworkLog. At level 1, for example, errors and infos are shown and the
// detailed log is not. The test comes before the formatting, so a suppressed message costs little.
void NetworkManager::LogLevelled(int minimumLevel, int mode, const char* format, va_list args)
{
    if (m_DebugLevel < minimumLevel)
        return;
    LogString(Format(format, args).c_str(), 0, "", 0, mode, GetInstanceID());
}

void NetworkManager::NetworkInfo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogLevelled(1, kLogModeLog, format, args);
    va_end(args);
}

void NetworkManager::NetworkLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogLevelled(2, kLogModeLog, format, args);
    va_end(args);
}

void NetworkManager::NetworkError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogLevelled(0, kLogModeError, format, args);
    va_end(args);
}

// Like LogDirectError, it skips the m_DebugLevel test, so the message appears at level 0 too,
// where NetworkInfo would be silent.
void NetworkManager::LogPlain(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogString(Format(format, args).c_str(), 0, "", 0, kLogModeLog, GetInstanceID());
    va_end(args);
}

void NetworkManager::LogDirectError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogString(Format(format, args).c_str(), 0, "", 0, kLogModeError, GetInstanceID());
    va_end(args);
}

// What the number means depends on the event: a player index for the player events and a started
// server, a kit message id for most connection failures, and a negative number for results the kit
// has no id for, such as the -5 of a ping timeout.
void NetworkManager::SendToEveryone(const MessageIdentifier& message, int argument)
{
    MessageData data;
    data.type = MessageIdentifier::kIntParameter;
    data.data = argument;
    SendMessageToAllGameObjects(message, data);
}

bool NetworkManager::StartServer(int maxConnections, int port, const char* bindAddress)
{
    if (m_PeerType != kDisconnected || maxConnections < 0 || port < 0 || port > 65535)
        return false;
    SocketDescriptor socket(static_cast<uint16_t>(port), bindAddress);
    // One connection more than the players may use, which leaves a slot for one the server opens
    // itself, to a facilitator or proxy for example. With a maximum of 32 the peer gets 33
    // connections, and the next call limits the incoming ones to 32.
    if (!m_Peer->Startup(static_cast<unsigned short>(maxConnections + 1), 30, &socket, 1))
        return false;
    m_Peer->SetMaximumIncomingConnections(static_cast<unsigned short>(maxConnections));
    m_PeerType = kServer;
    // Index 0 belongs to the server. Clients start at 1, because AddPlayer increments
    // m_HighestPlayerID, 0 after Disconnect, before using it.
    m_PlayerID = 0;
    // One bit for each of the 32 groups: sending starts enabled for the whole range.
    m_SendingEnabled = ~0u;
    m_Allocator.ResetAllocator(m_Allocator.GetBatchSize(), m_MinimumAllocatableViewIDs, 0, 0);
    // The server's own IDs come from the first batch, as a client's would.
    m_Allocator.AssignBatch(0);
    // Sent last, when the peer type, player index and allocator are set, so a receiver finds a
    // server that is ready.
    SendToEveryone(kServerInitialized, m_PlayerID);
    return true;
}

// Starts the peer only when it is not active, since an earlier step may have left it running;
// Connect does the rest. -3 means that no request was sent, and -2 comes from the proxy path.
int NetworkManager::StartClient(const char* host, int port, const char* password)
{
    if (m_PeerType != kDisconnected)
        return -3;
    SocketDescriptor socket(0, "");
    if (!m_Peer->IsActive() && !m_Peer->Startup(1, 30, &socket, 1))
        return -3;
    return Connect(host, port, password);
}

// Sends the connection request and returns 0 when it is on its way. Success is announced later as
// kConnectedToServer and failure as kFailedToConnect. A direct connection ends the use of
// punch-through, and with the proxy switched on the whole job goes to ConnectThroughProxy.
int NetworkManager::Connect(const char* host, int port, const char* password)
{
    if (m_UsingNATPunchthrough)
    {
        m_Peer->DetachPlugin(&m_NATPunchthrough);
        m_UsingNATPunchthrough = false;
    }
    const std::string text = password ? password : "";
    if (m_UseProxy)
        return ConnectThroughProxy(host, port, text);
    if (port < 0 || port > 65535 ||
        !m_Peer->Connect(host, static_cast<unsigned short>(port), text.empty() ? nullptr : text.data(),
            static_cast<int>(text.size()), 0, 12, 500))
    {
        NetworkError("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing "
                     "connections.");
        return -3;
    }
    m_ServerPassword = text;
    m_ConnectingAddress = UNASSIGNED_SYSTEM_ADDRESS;
    if (m_ConnectingAddress.FromString(host))
        m_ConnectingAddress.port = static_cast<uint16_t>(port);
    NetworkInfo("Running as client. No player ID set yet.");
    return 0;
}

// Ends a session of either kind and sets the session fields to idle; the constructor and
// NetworkOnApplicationQuit use it as well. Settings such as the proxy, the facilitator and the
// send rate are left as they are.
void NetworkManager::Disconnect(unsigned blockTimeMs, bool resetParameters)
{
    // The master-server interface also works over this manager's peer, so it is told before the
    // peer shuts down. The comparison keeps a manager that is not the current one from closing the
    // current one's registration.
    if (MasterServerInterface* masterServer = GetMasterServerInterfacePtr(); masterServer && GetNetworkManagerPtr() == this)
        masterServer->Disconnect();
    m_Peer->Shutdown(blockTimeMs, 0, LOW_PRIORITY);
    // Only a peer that was in a session announces its end. The event goes out before the fields
    // below are cleared, so a receiver can still ask for the players.
    if (m_PeerType == kServer || m_PeerType == kClient)
        SendToEveryone(kDisconnectedFromServer, ID_DISCONNECTION_NOTIFICATION);
    // Without the reset, the security settings and the incoming password stay for the next server
    // started on this peer.
    if (resetParameters)
    {
        m_Peer->DisableSecurity();
        m_Peer->SetIncomingPassword(nullptr, 0);
    }
    m_Players.clear();
    m_PeerType = kDisconnected;
    // A queue paused in the old session would otherwise stay paused, and the next one would
    // receive no packets.
    m_MessageQueueRunning = true;
    m_SendingEnabled = 0;
    m_LevelPrefix = 0;
    m_ServerAddress = UNASSIGNED_SYSTEM_ADDRESS;
    m_ConnectingAddress = UNASSIGNED_SYSTEM_ADDRESS;
    m_ServerPassword.clear();
    m_NATConnectPending = false;
    m_PlayerID = -1;
    m_HighestPlayerID = 0;
    // Makes the next round of states due at once: a time from 0 upwards is larger than -1 + 1/15.
    m_LastSendTime = -1.0f;
    // Scope indices are handed out from 0 again in the next session, so what the views noted about
    // the old holders of those indices is cleared below as well.
    m_UsedScopeIndices.clear();
    m_RPCBuffer.clear();
    for (NetworkView* view : m_AllSources)
        view->ClearInitialState();
}

void NetworkManager::SetIncomingPassword(const std::string& password)
{
    m_Peer->SetIncomingPassword(password.empty() ? nullptr : password.data(), static_cast<int>(password.size()));
}

bool NetworkManager::IsPasswordProtected() const
{
    // With a null buffer the peer reports just the length. SetIncomingPassword passes null for an
    // empty password, so that counts as unprotected.
    int length = 0;
    m_Peer->GetIncomingPassword(nullptr, &length);
    return length > 0;
}

// One step of the session, in this order: timeouts, tester and pings, then the waiting packets,
// then the outgoing states. States sent in this step therefore already reflect what the packets
// changed.
void NetworkManager::NetworkUpdate()
{
    // A paused queue leaves the packets waiting in the peer. RPC packets are returned like the
    // others, and DispatchPacket passes them to HandleRPCPacket, which lets a relayed call be
    // handled under its client's address.
    m_Packet = m_MessageQueueRunning ? m_Peer->ReceiveIgnoreRPC() : nullptr;
    if (m_NATConnectPending && RakNet::GetTimeMS() - m_NATConnectTime > kNATConnectTimeoutMS)
    {
        m_NATConnectPending = false;
        NetworkError("Unable to connect internally to NAT target(s), no response.");
        SendToEveryone(kFailedToConnect, -5);
    }
    if (m_ConnectionTester)
        m_ConnectionTesterStatus = m_ConnectionTester->Update();
    if (!m_PingQueue.empty() && !m_PingActive.load())
    {
        // m_PingActive is false, so the previous thread is done or about to end, but it still has
        // to be joined: assigning to a std::thread that is joinable terminates the program.
        WaitForPingThread();
        PingTime* request = m_PingQueue.front();
        m_PingQueue.pop_front();
        // Set before the thread starts. If it were set afterwards, a quick ping could store false
        // first, the true would then stay, and no later request would be started.
        m_PingActive.store(true);
        // The thread takes over the queue's reference.
        m_PingThread = std::thread([this, request] {
            PingThread(request);
            m_PingActive.store(false);
        });
    }
    while (m_Packet)
    {
        MasterServerInterface* masterServer = GetMasterServerInterfacePtr();
        // Both connections can share this peer, so the sender's address decides who handles the
        // packet.
        if (masterServer && m_Packet->systemAddress == masterServer->GetMasterServerAddress())
            masterServer->ProcessPacket(m_Packet);
        else
            DispatchPacket(m_Packet);
        // The packet's memory ends here, so a handler has to copy what it wants to keep.
        m_Peer->DeallocatePacket(m_Packet);
        // The flag is read again for each packet: a handler that pauses the queue stops the loop
        // behind the current one.
        m_Packet = m_MessageQueueRunning ? m_Peer->ReceiveIgnoreRPC() : nullptr;
    }
    if (!m_Peer->IsActive())
        return;
    const float now = static_cast<float>(RealTime());
    // At rate 15 and a last round at 10.0 s, the next is due after about 10.067 s. A rate of 0
    // makes the interval infinite, so no states go out. On a client m_Players holds the server's
    // record, so the test on players works for both kinds of peer.
    if (now > m_LastSendTime + 1.0f / m_Sendrate && !m_Players.empty())
    {
        SendStates();
        m_LastSendTime = now;
    }
    RakNet::RakSleep(0);
}

void NetworkManager::SendStates()
{
    const SystemAddress self = m_Peer->GetInternalID();
    // A copy, so that the loop's iterators stay valid if m_Sources changes while states are being
    // written.
    const std::vector<NetworkView*> views = m_Sources;
    for (NetworkView* view : views)
    {
        const int group = view->GetGroup();
        // The range is tested before the shift, since shifting a 32-bit value by 32 or more is
        // undefined. A view with a group outside 0 to 31 is not sent.
        if (group < 0 || group >= 32 || (m_SendingEnabled & (1u << group)) == 0)
            continue;
        if (IsClient())
        {
            // A client sends only the views it owns, the ones SetViewID gave the peer's own
            // address. The server sends all synchronised views, including those whose state came
            // from a client, and that is how one client's changes reach the others.
            if (view->GetOwnerAddress() == self)
                view->SendState(m_ServerAddress, false);
        }
        else
            view->SendStateToAll();
    }
}

// Checks a state update and hands it to its view. The layout is the id and the view ID, or
// ID_TIMESTAMP, 8 bytes of time, the id and the view ID. The checks run from the packet to the
// view, the sender's group and finally the right to change the view, and nothing is changed before
// they have passed.
void NetworkManager::ReceiveState(Packet* packet)
{
    m_BitStream.Reset();
    m_BitStream.WriteAlignedBytes(packet->data, packet->length);
    uint8_t id = 0;
    uint64_t time = 0;
    NetworkViewID viewID;
    if (!m_BitStream.Read(id) || (id == ID_TIMESTAMP && (!m_BitStream.Read(time) || !m_BitStream.Read(id))) ||
        !ReadViewID(m_BitStream, viewID))
    {
        NetworkError("Received state update for view id' %s' but the NetworkView doesn't exist", viewID.ToString().c_str());
        return;
    }
    NetworkView* view = ViewIDToNetworkView(viewID);
    if (!view)
    {
        NetworkError("Received state update for view id' %s' but the NetworkView doesn't exist", viewID.ToString().c_str());
        return;
    }
    const NetworkPlayerRecord* player = FindPlayer(packet->systemAddress);
    const int group = view->GetGroup();
    // The sender has to be a known player whose receivingGroups contains the view's group. On a
    // client, the record found is the one of the server.
    if (!player || group < 0 || group >= 32 || (player->receivingGroups & (1u << group)) == 0)
    {
        NetworkInfo("Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
            viewID.ToString().c_str(), group);
        return;
    }
    if (IsClient())
    {
        // On a client, SetViewID gives address 0 to views of others, so a non-zero address marks
        // one of its own. The client is the source of that state and does not take it back from
        // the server.
        if (view->GetOwnerAddress().binaryAddress != 0)
        {
            NetworkError("State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        if (packet->systemAddress != m_ServerAddress)
        {
            NetworkError("State update was received from someone else than the server. Packet was ignored. Sender was %s",
                packet->systemAddress.ToString().c_str());
            return;
        }
    }
    // The server passes a view's state on to everyone, so only the player who
    // owns the view may change it; otherwise any client could drive objects
    // that belong to the server or to other players.
    else if (packet->systemAddress != view->GetOwnerAddress())
    {
        NetworkError("State update for view ID '%s' was received from %s, who does not own it. Packet was ignored.",
            viewID.ToString().c_str(), packet->systemAddress.ToString().c_str());
        return;
    }
    NetworkMessageInfoRecord info;
    // Milliseconds become seconds, so 1500 gives 1.5; -1 says that the message had no time.
    info.timestamp = time != 0 ? static_cast<double>(time) / 1000.0 : -1.0;
    info.sender = player->playerIndex;
    info.viewID = viewID;
    // The view reads on from behind the view ID in the shared m_BitStream, so the stream must not
    // be reset before this call returns.
    view->ReceiveState(m_BitStream, id, info);
}

void NetworkManager::AddToAllSources(NetworkView* view)
{
    m_AllSources.push_back(view);
}

// Only m_Sources takes part in SendStates. Views in the other list can still be found by ID, so
// RPCs reach them although they send no state.
void NetworkManager::AddView(NetworkView* view, bool synchronised)
{
    (synchronised ? m_Sources : m_NonSyncSources).push_back(view);
}

// Without `all` the view leaves the lookup and sending lists but stays in m_AllSources, where
// scope indices and initial-state marks are still kept up to date for it. A view that is in none
// of the lists does no harm.
void NetworkManager::RemoveView(NetworkView* view, bool all)
{
    auto drop = [view](std::vector<NetworkView*>& list) { list.erase(std::remove(list.begin(), list.end(), view), list.end()); };
    drop(m_Sources);
    drop(m_NonSyncSources);
    if (all)
        drop(m_AllSources);
}

// Searches the two lists that AddView fills; a view that is only in m_AllSources is not found. A
// miss is logged as an error, so code that merely wants to know whether an ID is in use should
// call IsViewIDTaken.
NetworkView* NetworkManager::ViewIDToNetworkView(const NetworkViewID& id)
{
    for (const auto* list : {&m_Sources, &m_NonSyncSources})
        for (NetworkView* view : *list)
            if (view->GetViewID() == id)
                return view;
    NetworkError("View ID %s not found during lookup. Strange behaviour may occur", id.ToString().c_str());
    return nullptr;
}

// Gives a view its ID and derives its owner from the allocator's record of who got the ID. The
// owner is stored as an address: the peer's own for its own views, the player's on a server.
// ReceiveState and SendStates rely on this to decide who may change or send a view.
void NetworkManager::SetViewID(NetworkView& view, const NetworkViewID& id)
{
    NetworkLog("Assigning a view ID: old view ID '%s', new view ID '%s'\n", view.GetViewID().ToString().c_str(),
        id.ToString().c_str());
    const int owner = m_Allocator.FindOwner(id);
    SystemAddress address;
    if (owner == m_PlayerID)
        address = m_Peer->GetInternalID();
    else if (IsServer())
    {
        for (const auto& player : m_Players)
            if (player.playerIndex == owner)
                address = player.address;
    }
    else
        address.binaryAddress = 0;
    view.SetOwnerAddress(address);
    // The view needs an entry for each scope index in use, and it may have been created after some
    // of them were handed out.
    view.GrowScope(GetScopeIndexCount());
    view.SetViewIDInternal(id);
}

// One more than the largest scene ID in use, so gaps are not filled: 1, 2 and 5 give 6, and
// without scene views the result is 1. `except` leaves out the view that is to get the ID, so its
// present one does not count.
uint32_t NetworkManager::NextFreeSceneViewID(const NetworkView* except) const
{
    uint32_t largest = 0;
    for (const NetworkView* view : m_AllSources)
        if (view != except && view->GetViewID().m_Type == NetworkViewID::kSceneID)
            largest = std::max(largest, view->GetViewID().m_ID);
    return largest + 1;
}

bool NetworkManager::IsViewIDTaken(const NetworkViewID& id, const NetworkView* except) const
{
    for (const auto* list : {&m_Sources, &m_NonSyncSources})
        for (const NetworkView* view : *list)
            if (view != except && view->GetViewID() == id)
                return true;
    return false;
}

// The pointers lead into m_Players and are valid only until a player is added or removed.
std::vector<NetworkPlayerRecord*> NetworkManager::GetPlayerPointers()
{
    std::vector<NetworkPlayerRecord*> players;
    for (auto& player : m_Players)
        players.push_back(&player);
    return players;
}

void NetworkManager::ReportUnhandled(Packet* packet, int id)
{
    NetworkError("Unhandled message %d from %s", id, packet->systemAddress.ToString().c_str());
}

void NetworkManager::DispatchPacket(Packet* packet)
{
    if (!packet || packet->length == 0)
        return;
    // As in OnRelayedMessage, a timestamp moves the real id to index 9. A stamped packet too short
    // for that keeps ID_TIMESTAMP and ends in the default case.
    int id = packet->data[0];
    if (id == ID_TIMESTAMP && packet->length > 9)
        id = packet->data[9];
    const std::string from = packet->systemAddress.ToString();
    switch (id)
    {
    case ID_RPC:
        // Leads to the static handlers registered under the call's name. A non-null result is the
        // error text.
        if (const char* error = m_Peer->HandleRPCPacket(packet->data, packet->length, packet->systemAddress))
            NetworkError("%s", error);
        return;
    case ID_CONNECTION_REQUEST_ACCEPTED:
        // This peer may have asked a facilitator, a proxy or a server, and the address tells which
        // one accepted. A client's connection to the proxy goes to OnConnectionAccepted on
        // purpose, which then names the wanted server to the proxy.
        if (packet->systemAddress == m_FacilitatorAddress)
            OnConnectedToFacilitator(packet);
        else if (packet->systemAddress == m_ProxyAddress && IsServer())
            SendServerInitToProxy(packet->systemAddress);
        else
            OnConnectionAccepted(packet);
        return;
    case ID_CONNECTION_ATTEMPT_FAILED:
        LogDirectError("The connection request to %s failed. Are you sure the server can be connected to?", from.c_str());
        SendToEveryone(kFailedToConnect, ID_CONNECTION_ATTEMPT_FAILED);
        return;
    case ID_ALREADY_CONNECTED:
        NetworkError("Failed to connect to %s because this system is already connected. This can occur when the network "
                     "connection is disconnected too quickly for the remote system to receive the disconnect "
                     "notification, for example when using Network.Disconnect(0).",
            from.c_str());
        SendToEveryone(kFailedToConnect, ID_ALREADY_CONNECTED);
        return;
    case ID_NEW_INCOMING_CONNECTION:
        // The tester connecting from outside shows that this machine can be reached, and it is not
        // a player. For others a server only logs here: the player record is made when kClientInit
        // arrives.
        if (m_ConnectionTester && packet->systemAddress == m_ConnectionTester->GetAddress())
        {
            m_ConnectionTester->ReportIncomingConnection();
            m_ConnectionTesterStatus = m_ConnectionTester->GetStatus();
        }
        else if (IsServer())
            NetworkInfo("New connection established (%s)", from.c_str());
        else
        {
            m_Peer->CloseConnection(packet->systemAddress, true, 0, LOW_PRIORITY);
            NetworkError("New incoming connection but not a server.");
        }
        return;
    case ID_NO_FREE_INCOMING_CONNECTIONS:
        LogDirectError("The system we attempted to connect to is not accepting new connections.");
        SendToEveryone(kFailedToConnect, ID_NO_FREE_INCOMING_CONNECTIONS);
        return;
    case ID_DISCONNECTION_NOTIFICATION:
    case ID_CONNECTION_LOST:
        OnDisconnection(packet, static_cast<unsigned char>(id));
        return;
    case ID_RSA_PUBLIC_KEY_MISMATCH:
        LogDirectError("We preset an RSA public key which does not match what the system we connected to is using.");
        SendToEveryone(kFailedToConnect, ID_RSA_PUBLIC_KEY_MISMATCH);
        return;
    case ID_CONNECTION_BANNED:
        LogDirectError("We are banned from the system we attempted to connect to.");
        SendToEveryone(kFailedToConnect, ID_CONNECTION_BANNED);
        return;
    case ID_INVALID_PASSWORD:
        if (packet->systemAddress == m_ProxyAddress)
            LogDirectError("The proxy server is using a password and has refused our connection because we did not set "
                           "it correctly.");
        else
            LogDirectError("The remote system is using a password and has refused our connection because we did not "
                           "set the correct password.");
        SendToEveryone(kFailedToConnect, ID_INVALID_PASSWORD);
        return;
    case ID_MODIFIED_PACKET:
        LogDirectError("A packet has been tampered with in transit.");
        return;
    case ID_PONG:
        LogPlain("Received pong from %s", from.c_str());
        // The first pong decides the address. The flag is cleared before connecting, so pongs from
        // the other pinged hosts are only logged.
        if (m_NATConnectPending)
        {
            m_NATConnectPending = false;
            const std::string password = m_ServerPassword;
            Connect(packet->systemAddress.ToString(false).c_str(), packet->systemAddress.port, password.c_str());
        }
        return;
    case ID_NAT_TARGET_NOT_CONNECTED:
    case ID_NAT_CONNECTION_TO_TARGET_LOST:
    case ID_NAT_PUNCHTHROUGH_FAILED:
    case ID_NAT_PUNCHTHROUGH_SUCCEEDED:
        OnNATPacket(packet, id);
        return;
    case kStateUpdate:
    case kInitialState:
        ReceiveState(packet);
        return;
    case kPlayerIDAssignment:
        OnPlayerIDAssignment(packet);
        return;
    case kRemoveBufferedRPCs:
        OnRemoveBufferedRPCs(packet);
        return;
    case kClientInit:
        OnClientInit(packet);
        return;
    case kProxiedMessage:
        OnRelayedMessage(packet);
        return;
    case kProxyInit:
        OnProxyInitAnswer(packet);
        return;
    default:
        ReportUnhandled(packet, id);
        return;
    }
}

// The transport is connected, but this peer does not count as a client yet: m_PeerType changes
// when the server's player ID assignment arrives. Through a proxy, the first message names the
// wanted server instead of going to it directly.
void NetworkManager::OnConnectionAccepted(Packet* packet)
{
    if (m_UseProxy && packet->systemAddress == m_ProxyAddress)
    {
        SendProxyClientInit(packet->systemAddress);
        NetworkInfo("Connected to %s\n", packet->systemAddress.ToString().c_str());
        return;
    }
    m_BitStream.Reset();
    m_BitStream.Write(static_cast<uint8_t>(kClientInit));
    m_BitStream.Write(static_cast<int32_t>(kProtocolVersion));
    // OnPlayerIDAssignment compares the sender with this address, so it is set before the answer
    // can arrive.
    m_ServerAddress = packet->systemAddress;
    if (!m_Peer->Send(&m_BitStream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet->systemAddress, false))
        LogDirectError("Failed to send client init to server.");
    NetworkInfo("Connected to %s\n", packet->systemAddress.ToString().c_str());
}

// A client's first message. Only a server takes it, and only from an address
// without a player record: a connected client sending it again would
// otherwise become a second player.
void NetworkManager::OnClientInit(Packet* packet)
{
    if (!IsServer() || FindPlayer(packet->systemAddress))
    {
        ReportUnhandled(packet, kClientInit);
        return;
    }
    RakNet::BitStream stream(packet->data, packet->length);
    stream.IgnoreBits(8);
    int32_t version = 0;
    stream.Read(version);
    NetworkLog("Network protocol version %d connected", version);
    AddPlayer(packet->systemAddress, packet->guid, false);
}

// The new-player step, for a client that came directly or through the proxy.
void NetworkManager::AddPlayer(const SystemAddress& address, const RakNetGUID& guid, bool relayed)
{
    NetworkPlayerRecord player;
    // The first client gets 1. Indices are not used again within a session, so a late message
    // about a player who left cannot be taken for a newer one.
    player.playerIndex = ++m_HighestPlayerID;
    player.scopeIndex = TakeFreeScopeIndex();
    player.address = address;
    player.relayed = relayed;
    player.guid = guid.ToString();
    if (relayed)
        NetworkInfo("Registering new proxied client %s", address.ToString().c_str());
    m_Players.push_back(player);

    const int batchSize = m_Allocator.GetBatchSize();
    // Rounds up to whole batches, so the player can allocate at least the minimum without asking.
    // For a minimum of 100, batches of 50 give 99 / 50 + 1 = 2, and batches of 30 give 99 / 30 + 1
    // = 4. The size is tested first to avoid a division by zero.
    const int batchCount = batchSize > 0 ? (m_MinimumAllocatableViewIDs - 1) / batchSize + 1 : 0;
    m_BitStream.Reset();
    // OnPlayerIDAssignment reads these fields in the same order: version, server's index, new
    // player's index, batch size, batch count, then the batches themselves.
    m_BitStream.Write(static_cast<uint8_t>(kPlayerIDAssignment));
    m_BitStream.Write(static_cast<int32_t>(kProtocolVersion));
    m_BitStream.Write(static_cast<int32_t>(m_PlayerID));
    m_BitStream.Write(static_cast<int32_t>(player.playerIndex));
    m_BitStream.Write(static_cast<int32_t>(batchSize));
    m_BitStream.Write(static_cast<int32_t>(batchCount));
    for (int i = 0; i < batchCount; ++i)
        m_BitStream.Write(static_cast<int32_t>(m_Allocator.AssignBatch(player.playerIndex)));
    NetworkLog("Allocated %d batches of size %d for player %d", batchCount, batchSize, player.playerIndex);
    if (SendToPlayerRecord(player, m_BitStream, RELIABLE_ORDERED))
        NetworkInfo("Sent initalization to player %d", player.playerIndex);
    else
        LogDirectError("Failed to send initialization message to new client");
    // Has to follow the assignment. Both go reliable and ordered on channel 0, so the client knows
    // its player index and view IDs before the buffered calls reach it.
    SendBufferedRPCs(player);
    SendToEveryone(kPlayerConnected, player.playerIndex);
}

// Believed only by a peer that is not a server, from the address it
// connected to, once per connection: otherwise a client could make a server
// into a client, or give another client a new identity.
void NetworkManager::OnPlayerIDAssignment(Packet* packet)
{
    // Until the assignment arrives, a proxied client's m_ServerAddress still names the wanted
    // server, while its packets come from the proxy.
    const SystemAddress& expected = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
    const bool fromServer = packet->systemAddress == expected && expected != UNASSIGNED_SYSTEM_ADDRESS &&
        (m_ConnectingAddress == UNASSIGNED_SYSTEM_ADDRESS || m_ConnectingAddress == packet->systemAddress);
    if (IsServer() || IsClient() || !fromServer)
    {
        ReportUnhandled(packet, kPlayerIDAssignment);
        return;
    }
    RakNet::BitStream stream(packet->data, packet->length);
    stream.IgnoreBits(8);
    int32_t protocol = 0, serverIndex = 0, ownIndex = 0, batchSize = 0, batchCount = 0;
    // The batches are 32 bits each, so a count of 3 needs 96 unread bits. A count that the packet
    // cannot hold is refused before the vector is sized by it, and the 64-bit product cannot
    // overflow.
    if (!stream.Read(protocol) || !stream.Read(serverIndex) || !stream.Read(ownIndex) || !stream.Read(batchSize) ||
        !stream.Read(batchCount) || batchSize <= 0 || batchCount < 0 ||
        static_cast<uint64_t>(batchCount) * 32u > stream.GetNumberOfUnreadBits())
    {
        NetworkError("Failed receiving RPC batch index");
        return;
    }
    // The batches are read and checked before a member is changed, so a bad one leaves the peer as
    // it was.
    std::vector<int32_t> batches(static_cast<size_t>(batchCount));
    for (int32_t& batch : batches)
    {
        stream.Read(batch);
        if (batch < 0)
        {
            NetworkError("Failed receiving RPC batch index");
            return;
        }
    }
    m_PlayerID = ownIndex;
    m_Allocator.ResetAllocator(batchSize, m_MinimumAllocatableViewIDs, serverIndex, ownIndex);
    for (int32_t batch : batches)
        m_Allocator.AddBatch(batch);
    // The client keeps the server as its one player. ReceiveState and ReceiveRPC look up the
    // sender in m_Players, and NetworkUpdate sends states only when that list is not empty.
    NetworkPlayerRecord server;
    server.playerIndex = serverIndex;
    server.scopeIndex = 0;
    server.address = packet->systemAddress;
    server.guid = packet->guid.ToString();
    m_Players.push_back(server);
    m_PeerType = kClient;
    m_SendingEnabled = ~0u;
    // From here on the proxy stands in for the server: states, RPCs and the sender checks use
    // m_ServerAddress.
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    SendToEveryone(kConnectedToServer, 0);
    NetworkInfo("Set player ID to %d\n", m_PlayerID);
}

// Only a server keeps buffered calls, and only a connected player may ask it
// to drop some.
void NetworkManager::OnRemoveBufferedRPCs(Packet* packet)
{
    if (!IsServer() || !FindPlayer(packet->systemAddress))
    {
        ReportUnhandled(packet, kRemoveBufferedRPCs);
        return;
    }
    RakNet::BitStream stream(packet->data, packet->length);
    stream.IgnoreBits(8);
    int32_t player = 0;
    uint32_t mask = 0;
    NetworkViewID viewID;
    // The order in which RemoveRPCs writes the request on a client. The filter values, -1 for any
    // player and the unassigned ID for any view, keep their meaning.
    if (!stream.Read(player) || !ReadViewID(stream, viewID) || !stream.Read(mask))
    {
        NetworkError("Failed to read remove RPCs command from %s", packet->systemAddress.ToString().c_str());
        return;
    }
    RemoveRPCs(player, viewID, mask);
}

// Script RPCs share one handler, which finds the method by the name that arrives with the call.
void NetworkManager::RegisterRPCName(const char* name)
{
    m_Peer->RegisterAsRemoteProcedureCall(name, &NetworkManager::ReceiveRPC);
}

void NetworkManager::RegisterScriptRPCName(const char* name)
{
    // insert reports false for a known name, so the peer gets each name once from here. Without a
    // manager the name just stays in the set until the constructor reads it.
    if (name == nullptr || !ScriptRPCNames().insert(name).second)
        return;
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->RegisterRPCName(name);
}

// Takes a script call from the network. The payload starts with the view ID and 3 mode bits: the
// lower two choose the receivers and the value 4 asks for buffering. Mode 6, for example, is 2
// plus 4, so the call is passed on and kept for later players. After the checks, RelayAndBuffer
// serves the other players and InvokeRPC the scripts here.
void NetworkManager::ReceiveRPC(RPCParameters* parameters)
{
    auto* manager = static_cast<NetworkManager*>(parameters->recipient->GetUserData());
    if (!manager)
        return;
    const char* name = parameters->functionName;
    // The bit count is rounded up to bytes, so 13 bits give a 2-byte stream whose last bits are
    // padding.
    RakNet::BitStream payload(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    NetworkViewID viewID;
    unsigned char modeBits = 0;
    if (!ReadViewID(payload, viewID) || !payload.ReadBits(&modeBits, 3, true))
    {
        manager->NetworkError("Failed to read the header of RPC '%s' from %s", name, parameters->sender.ToString().c_str());
        return;
    }
    const int mode = modeBits & 7;
    manager->NetworkLog("Received RPC '%s'- mode %d - sender %s", name, mode & 3, parameters->sender.ToString().c_str());
    // Mode 3 addresses one player and has an extra flag behind the mode bits. When the flag is
    // set, the target's index follows and the server is to forward the call; when it is clear, the
    // call has arrived and is run below.
    if ((mode & 3) == 3)
    {
        bool relay = false;
        if (!payload.Read(relay))
            return;
        if (relay)
        {
            int32_t target = 0;
            if (!payload.Read(target) || !manager->IsServer())
                return;
            manager->NetworkLog("Relay RPC to specifc target - player ID %s", std::to_string(target).c_str());
            RakNet::BitStream relayed;
            WriteViewID(relayed, viewID);
            relayed.WriteBits(&modeBits, 3, true);
            // Clears the relay flag for the target, which would otherwise look for a player index
            // in front of the arguments.
            relayed.Write0();
            // The rest of the arriving payload, bit for bit.
            const uint32_t rest = std::min(payload.GetNumberOfUnreadBits(), parameters->numberOfBitsOfData - payload.GetReadOffset());
            std::vector<unsigned char> bits((rest + 7) / 8);
            if (rest > 0 && payload.ReadBits(bits.data(), rest, false))
                relayed.WriteBits(bits.data(), rest, false);
            manager->SendToPlayer(name, relayed, target);
            return;
        }
    }
    NetworkView* view = manager->ViewIDToNetworkView(viewID);
    if (!view)
    {
        manager->NetworkError("Could't invoke RPC function '%s' because the networkView '%s' doesn't exist", name,
            viewID.ToString().c_str());
        return;
    }
    // Calls from an unknown sender, or in a group the sender's record does not receive, are
    // dropped before they are relayed, buffered or run.
    const NetworkPlayerRecord* player = manager->FindPlayer(parameters->sender);
    const int group = view->GetGroup();
    if (!player || group < 0 || group >= 32 || (player->receivingGroups & (1u << group)) == 0)
    {
        manager->NetworkInfo("RPC %s is ignored since the group of the network view is disabled.", name);
        return;
    }
    // A second stream from the first bit, because the others need the call with its header, while
    // `payload` has been read up to the arguments. Relaying comes before the local call, so the
    // others get it even if no script here has the method.
    RakNet::BitStream whole(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    manager->RelayAndBuffer(name, mode, viewID, group, parameters->remoteTimestamp, parameters->sender, whole);
    NetworkMessageInfoRecord info;
    info.timestamp = parameters->remoteTimestamp != 0 ? static_cast<double>(parameters->remoteTimestamp) / 1000.0 : -1.0;
    info.sender = player->playerIndex;
    info.viewID = viewID;
    manager->InvokeRPC(view->GetGameObject(), name, payload, payload.GetReadOffset(), info);
}

// Sends a script's call to others; it does not run it here. A client sends it to the server, which
// relays it by its mode. A server sends it to the players for modes 1 and 2, and also stores it
// when 4 is added. Mode 3 is refused, as a single receiver is reached through SendToPlayer. On a
// server, true does not cover single failed sends, which are logged in SendToOthers.
bool NetworkManager::SendRPC(const char* name, const NetworkViewID& viewID, int mode, const RakNet::BitStream& arguments)
{
    if (!name || (mode & 3) == 3 || (!IsServer() && !IsClient()))
        return false;
    RakNet::BitStream payload;
    WriteViewID(payload, viewID);
    const unsigned char modeBits = static_cast<unsigned char>(mode & 7);
    payload.WriteBits(&modeBits, 3, true);
    payload.Write(arguments);
    const uint64_t now = RakNet::GetTimeMS();
    if (IsClient())
        return m_Peer->RPC(name, &payload, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_ServerAddress, false, &now);
    if ((mode & 3) != 0)
        SendToOthers(name, payload, UNASSIGNED_SYSTEM_ADDRESS, now, 0);
    if (mode & 4)
    {
        auto entry = std::make_unique<BufferedRPC>();
        entry->name = name;
        entry->viewID = viewID;
        entry->player = m_PlayerID;
        // Stored with its header, so SendBufferedRPCs can send it unchanged to a player who joins
        // later.
        entry->payload = payload;
        m_RPCBuffer.push_back(std::move(entry));
        NetworkInfo("Added RPC '%s' to buffer.", name);
    }
    return true;
}

// The server's part of a received call; a client only logs it.
void NetworkManager::RelayAndBuffer(const char* name, int mode, const NetworkViewID& viewID, int group,
    uint64_t timestamp, const SystemAddress& sender, const RakNet::BitStream& payload)
{
    NetworkLog("Relay RPC - name: %s - mode %d - sender %s", name, mode, sender.ToString().c_str());
    if (!IsServer())
        return;
    // Modes 1 and 2, with or without the buffer value 4, go on to the other players. Modes 0 and 4
    // are for the server alone, and 3 and 7 are for one player. The sender is left out so that its
    // own call does not come back.
    if (mode == 1 || mode == 2 || mode == 5 || mode == 6)
        SendToOthers(name, payload, sender, timestamp, group);
    if (mode & 4)
    {
        auto entry = std::make_unique<BufferedRPC>();
        entry->name = name;
        entry->viewID = viewID;
        const NetworkPlayerRecord* caller = FindPlayer(sender);
        entry->player = caller ? caller->playerIndex : -1;
        entry->group = group;
        entry->payload = payload;
        m_RPCBuffer.push_back(std::move(entry));
        NetworkInfo("Added RPC '%s' to buffer.", name);
    }
}

// Reaches each player who is not excluded, is not on the way out and has the group in
// sendingGroups. The unassigned address excludes nobody, which is how a server sends its own
// calls. A failed send is logged and the loop goes on to the next player.
void NetworkManager::SendToOthers(const char* name, const RakNet::BitStream& payload, const SystemAddress& excluded,
    uint64_t timestamp, int group)
{
    for (const auto& player : m_Players)
    {
        const bool groupOn = group >= 0 && group < 32 && (player.sendingGroups & (1u << group)) != 0;
        if (player.address == excluded || !groupOn || player.disconnected)
            continue;
        if (!RPCToPlayerRecord(player, name, payload, &timestamp))
            NetworkError("Couldn't send RPC function '%s'\n", name);
    }
}

// Groups are not tested here, since the receiver was chosen by name. The call gets a new time
// stamp, not that of the original sender.
void NetworkManager::SendToPlayer(const char* name, const RakNet::BitStream& payload, int playerIndex)
{
    for (const auto& player : m_Players)
    {
        if (player.playerIndex != playerIndex)
            continue;
        const uint64_t now = RakNet::GetTimeMS();
        if (!RPCToPlayerRecord(player, name, payload, &now))
            NetworkError("Couldn't relay RPC call '%s'", name);
        return;
    }
    NetworkError("Couldn't relay RPC call '%s' because the player %d is not connected", name, playerIndex);
}

void NetworkManager::SendBufferedRPCs(const NetworkPlayerRecord& player)
{
    // One stamp for the whole buffer: the calls arrive as sent together.
    const uint64_t now = RakNet::GetTimeMS();
    // Oldest first, so a new player sees the calls in the order in which the server stored them. A
    // failure is logged and does not stop the rest.
    for (const auto& entry : m_RPCBuffer)
    {
        if (!RPCToPlayerRecord(player, entry->name.c_str(), entry->payload, &now))
            LogDirectError("Couldn't send buffered RPCs to client");
    }
}

// A client only passes the request to the server, where the buffer is kept. On the server an entry
// goes when its group is in the mask and both view and player match; the unassigned view ID and
// player -1 match everything. Player 2 with an unassigned view and a full mask, for example,
// removes all calls of player 2.
void NetworkManager::RemoveRPCs(int player, const NetworkViewID& viewID, uint32_t groupMask)
{
    if (IsClient())
    {
        m_BitStream.Reset();
        m_BitStream.Write(static_cast<uint8_t>(kRemoveBufferedRPCs));
        m_BitStream.Write(static_cast<int32_t>(player));
        WriteViewID(m_BitStream, viewID);
        m_BitStream.Write(groupMask);
        if (m_Peer->Send(&m_BitStream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_ServerAddress, false))
            NetworkInfo("Sent remove RPCs player command to server");
        else
            NetworkError("Failed to send remove RPCs command to network");
        return;
    }
    int removed = 0;
    const NetworkViewID unassigned = NetworkViewID::GetUnassignedViewID();
    for (auto it = m_RPCBuffer.begin(); it != m_RPCBuffer.end();)
    {
        const BufferedRPC& entry = **it;
        const bool groupOn = entry.group >= 0 && entry.group < 32 && (groupMask & (1u << entry.group)) != 0;
        if (groupOn && (viewID == unassigned || entry.viewID == viewID) && (player == -1 || player == entry.player))
        {
            // `entry` refers to the element, so it has to be logged before erase destroys it.
            NetworkInfo("RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", entry.name.c_str(),
                entry.viewID.ToString().c_str(), entry.player, entry.group);
            it = m_RPCBuffer.erase(it);
            ++removed;
        }
        else
            ++it;
    }
    NetworkInfo("%d RPC function were removed with RemoveRPC", removed);
}

// Offers the call to the script components of one game object in order; children are not searched.
// One script that has the method is enough for true. A script that reports kRPCFailed ends the
// search at once, without the message that the function does not exist.
bool NetworkManager::InvokeRPC(Kemra::GameObject& gameObject, const char* name, RakNet::BitStream& payload,
    uint32_t argumentsStart, const NetworkMessageInfoRecord& info)
{
    bool invoked = false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (gameObject.GetComponentClassIDAtIndex(i) != kScriptComponentClassID || !GetNetworkScriptHooks().invokeRPC)
            continue;
        Kemra::Component* script = gameObject.GetComponentPtrAtIndex(i);
        if (!script)
            continue;
        // The previous script may have read some of the arguments, so each one starts again at the
        // first.
        payload.SetReadOffset(argumentsStart);
        const int result = GetNetworkScriptHooks().invokeRPC(*script, name, payload, info);
        if (result == kRPCFailed)
            return false;
        invoked = invoked || result == kRPCInvoked;
    }
    if (!invoked)
        LogDirectError("RPC call failed because the function '%s' does not exist in any script attached to'%s'", name,
            gameObject.GetName());
    return invoked;
}

// Sorts out which connection ended. The services are tested before the players, as each of these
// cases returns early and so keeps a facilitator or tester from being looked up in the player
// list. What is left is a player's connection on a server and the server's on a client.
void NetworkManager::OnDisconnection(Packet* packet, unsigned char id)
{
    const SystemAddress& from = packet->systemAddress;
    // These connections were given up when the address was changed, so their notices need no
    // reaction.
    if (IsServer() && (from == m_OldMasterServerAddress || from == m_OldFacilitatorAddress))
        return;
    if (from == m_ConnectionTesterAddress)
        return;
    if (from == m_FacilitatorAddress && IsServer())
    {
        // A server needs the facilitator for clients yet to come, so it reconnects by itself.
        if (m_Peer->Connect(from.ToString(false).c_str(), from.port, nullptr, 0, 0, 12, 500))
            LogPlain("Connection lost to NAT facilitator, reconnecting.\n");
        else
            LogDirectError("Failed to reconnect to NAT facilitator at %s\n", from.ToString().c_str());
        return;
    }
    if (from == m_ProxyAddress)
    {
        NetworkLog("Lost connection to proxy server at %s", from.ToString().c_str());
        if (IsClient())
            SendToEveryone(kDisconnectedFromServer, id);
        return;
    }
    if (IsServer())
    {
        const int index = FindPlayerIndex(from);
        NetworkInfo("A client has disconnected from this server. Player ID %d, IP %s",
            index >= 0 ? m_Players[index].playerIndex : -1, from.ToString().c_str());
        RemovePlayer(from);
        return;
    }
    LogPlain("The server has disconnected from the client. Most likely the server has shut down.");
    ClientDisconnected(id);
}

// The event goes out while the old peer type and players are still there. The peer itself is not
// shut down here, so StartClient finds it active and can connect again without a new Startup.
void NetworkManager::ClientDisconnected(unsigned char id)
{
    SendToEveryone(kDisconnectedFromServer, id);
    m_PeerType = kDisconnected;
    m_Players.clear();
}

void NetworkManager::RemovePlayer(const SystemAddress& address)
{
    const int index = FindPlayerIndex(address);
    if (index < 0)
    {
        LogDirectError("A client which was not in the connected player list disconnected. ???");
        return;
    }
    // Marked before the event, because scripts may send RPCs in answer to it and SendToOthers
    // skips marked players. The record stays until the end, so a receiver can still ask for the
    // address of the player who left.
    m_Players[index].disconnected = true;
    SendToEveryone(kPlayerDisconnected, m_Players[index].playerIndex);
    const int scope = m_Players[index].scopeIndex;
    // Frees the index for TakeFreeScopeIndex, which clears the views' marks when it hands the
    // index out again.
    if (scope >= 0 && scope < static_cast<int>(m_UsedScopeIndices.size()))
        m_UsedScopeIndices[scope] = false;
    m_Players.erase(m_Players.begin() + index);
}

// Scope indices number the players' entries in the views and, unlike player indices, are reused to
// keep those entries few. With {used, free, used} the result is 1; with two used ones the list
// grows and the result is 2, and the views grow to 3 entries.
int NetworkManager::TakeFreeScopeIndex()
{
    for (size_t i = 0; i < m_UsedScopeIndices.size(); ++i)
    {
        if (!m_UsedScopeIndices[i])
        {
            m_UsedScopeIndices[i] = true;
            for (NetworkView* view : m_AllSources)
            {
                // The index had an earlier holder, whose marks are still in the views. The new
                // player has received no initial state and starts in scope of each view.
                view->SetInitialStateSent(static_cast<int>(i), false);
                view->SetScope(static_cast<int>(i), true);
            }
            return static_cast<int>(i);
        }
    }
    m_UsedScopeIndices.push_back(true);
    const int index = static_cast<int>(m_UsedScopeIndices.size()) - 1;
    for (NetworkView* view : m_AllSources)
        view->GrowScope(index + 1);
    return index;
}

int NetworkManager::FindPlayerIndex(const SystemAddress& address) const
{
    for (size_t i = 0; i < m_Players.size(); ++i)
    {
        if (m_Players[i].address == address)
            return static_cast<int>(i);
    }
    return -1;
}

// Null when no player has this address. The pointer leads into m_Players, so it must not be kept
// across adding or removing a player.
NetworkPlayerRecord* NetworkManager::FindPlayer(const SystemAddress& address)
{
    const int index = FindPlayerIndex(address);
    return index >= 0 ? &m_Players[index] : nullptr;
}

// kProxyPlayer is no entry of m_Players. It stands for the place where a relayed server can be
// reached, so the getters below answer it with the proxy's address and the relay port.
bool NetworkManager::IsProxyPlayer(int playerIndex) const
{
    return playerIndex == kProxyPlayer && IsServer() && m_UseProxy;
}

std::string NetworkManager::GetPlayerIPAddress(int playerIndex) const
{
    if (IsProxyPlayer(playerIndex))
        return m_ProxyAddress.ToString(false);
    for (const auto& player : m_Players)
        if (player.playerIndex == playerIndex)
            return player.address.ToString(false);
    return "";
}

int NetworkManager::GetPlayerPort(int playerIndex) const
{
    if (IsProxyPlayer(playerIndex))
        return m_RelayPort;
    for (const auto& player : m_Players)
        if (player.playerIndex == playerIndex)
            return player.address.port;
    return 0;
}

std::string NetworkManager::GetPlayerGUID(int playerIndex) const
{
    if (IsProxyPlayer(playerIndex))
        return m_Peer->GetGuidFromSystemAddress(m_ProxyAddress).ToString();
    for (const auto& player : m_Players)
        if (player.playerIndex == playerIndex)
            return player.guid;
    return "0";
}

int NetworkManager::GetLocalPort() const
{
    return m_Peer->IsActive() ? m_Peer->GetInternalID().port : 0;
}

std::string NetworkManager::GetLocalGUID() const
{
    return m_Peer->GetMyGUID().ToString();
}

// The address under which the server sees this peer, which differs from the local one behind a
// NAT.
std::string NetworkManager::GetExternalIP() const
{
    return m_Peer->GetExternalID(m_ServerAddress).ToString(false);
}

int NetworkManager::GetExternalPort() const
{
    const SystemAddress external = m_Peer->GetExternalID(m_ServerAddress);
    // An unassigned address means that the external one is not known, and that is reported as port
    // 0.
    return external == UNASSIGNED_SYSTEM_ADDRESS ? 0 : external.port;
}

// Runs on the server when a client needs more view IDs. AssignBatch notes the player as the owner
// of the batch, which is what SetViewID later finds through FindOwner. The answer goes through
// RPCToPlayerRecord, so a relayed client gets it too.
void NetworkManager::RPCRequestViewIDBatch(RPCParameters* parameters)
{
    auto* manager = static_cast<NetworkManager*>(parameters->recipient->GetUserData());
    if (!manager || !manager->IsServer())
        return;
    const int index = manager->FindPlayerIndex(parameters->sender);
    if (index < 0)
    {
        manager->NetworkError("Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    const int player = manager->m_Players[index].playerIndex;
    const int batch = manager->m_Allocator.AssignBatch(player);
    RakNet::BitStream stream;
    stream.Write(static_cast<int32_t>(batch));
    if (manager->RPCToPlayerRecord(manager->m_Players[index], "__RPCReceiveViewIDBatch", stream, nullptr))
        manager->NetworkLog("Sent batch %d of size %d to %d\n", batch, manager->m_Allocator.GetBatchSize(), player);
    else
        manager->NetworkError("Failed to send RPC batch to client!");
}

// The client's side of the request. Only a batch from the server is accepted, or from the proxy
// when m_ServerAddress names that, since a batch from elsewhere could overlap with another
// player's IDs.
void NetworkManager::RPCReceiveViewIDBatch(RPCParameters* parameters)
{
    auto* manager = static_cast<NetworkManager*>(parameters->recipient->GetUserData());
    if (!manager)
        return;
    RakNet::BitStream stream(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    int32_t batch = 0;
    if (parameters->numberOfBitsOfData < 32 || !stream.Read(batch) || batch < 0 ||
        parameters->sender != manager->m_ServerAddress)
    {
        manager->NetworkError("Failed receiving RPC batch index");
        return;
    }
    manager->m_Allocator.AddBatch(batch);
    // One outstanding request has been answered, so the count of requests goes down by one.
    manager->m_Allocator.SetRequested(manager->m_Allocator.GetRequested() - 1);
}

void NetworkManager::SetNetworkPrefab(const GUID& guid, Kemra::GameObject* prefab)
{
    // A null prefab still enters the GUID in the map. InstantiateFromPayload then finds the GUID
    // and reports that the asset is not a prefab, instead of a missing asset.
    m_AssetToPrefab[guid] = PPtr<Kemra::GameObject>(prefab);
    if (prefab)
        m_PrefabToAsset[prefab->GetInstanceID()] = guid;
}

namespace
{
// Network views depth first: a game object's components in order, then its
// children in order.
void CollectViews(Kemra::GameObject& gameObject, std::vector<NetworkView*>& views)
{
    // This order is part of the protocol: InstantiateFromPayload gives the first ID in the packet
    // to the first view found, the second to the second, and so on. A changed walk would give
    // views the wrong IDs.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (gameObject.GetComponentClassIDAtIndex(i) == NetworkView::kClassID)
            views.push_back(static_cast<NetworkView*>(gameObject.GetComponentPtrAtIndex(i)));
    if (Transform* transform = gameObject.GetTransformComponent())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            CollectViews(transform->GetChild(i).GetGameObject(), views);
}

void CollectScripts(Kemra::GameObject& gameObject, std::vector<Kemra::Component*>& scripts)
{
    // Gathered into a list before the hooks are called, so that a script that changes the
    // hierarchy does not disturb the walk.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (gameObject.GetComponentClassIDAtIndex(i) == kScriptComponentClassID)
            scripts.push_back(gameObject.GetComponentPtrAtIndex(i));
    if (Transform* transform = gameObject.GetTransformComponent())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            CollectScripts(transform->GetChild(i).GetGameObject(), scripts);
}

// The smallest size a view ID is taken to have in a packet. It limits the count that
// InstantiateFromPayload accepts: ten IDs need at least 160 unread bits.
constexpr uint32_t kShortestViewIDBits = 16;
} // namespace

// Creates the object that a remote Network.Instantiate describes. The payload holds the group,
// four words of the prefab's GUID, a component index, position, rotation, a count and that many
// view IDs. The result is the new root game object, or null when the payload or the prefab does
// not fit.
Kemra::GameObject* NetworkManager::InstantiateFromPayload(RakNet::BitStream& payload, const SystemAddress& sender,
    uint64_t timestamp)
{
    ScriptBitStream reader(payload, true);
    int32_t group = 0, count = 0;
    int32_t words[4] = {};
    char componentIndex = 0;
    Vector3f position;
    Quaternionf rotation;
    // The reads do not report errors one by one. A failure shows in GetNoError, which is tested
    // before the values are used.
    reader.SerializeInt(group);
    for (int32_t& word : words)
        reader.SerializeInt(word);
    reader.SerializeChar(componentIndex);
    reader.SerializeVector3(position, 0.0f);
    reader.SerializeQuaternion(rotation, 0.0f);
    reader.SerializeInt(count);
    // A count the packet cannot hold is refused before anything is allocated.
    if (!reader.GetNoError() || count < 0 ||
        static_cast<uint64_t>(count) * kShortestViewIDBits > payload.GetNumberOfUnreadBits())
    {
        NetworkError("Network.Instantiate received non-matching number of view id's as contained in prefab");
        return nullptr;
    }
    std::vector<NetworkViewID> ids(static_cast<size_t>(count));
    for (NetworkViewID& id : ids)
        reader.SerializeViewID(id);
    if (!reader.GetNoError())
    {
        NetworkError("Network.Instantiate received non-matching number of view id's as contained in prefab");
        return nullptr;
    }
    GUID guid;
    for (int i = 0; i < 4; ++i)
        guid.data[i] = static_cast<uint32_t>(words[i]);
    auto found = m_AssetToPrefab.find(guid);
    if (found == m_AssetToPrefab.end())
    {
        NetworkError("Network.Instantiate on the receiving client failed because the asset couldn't be found in the project");
        return nullptr;
    }
    Kemra::GameObject* prefab = found->second.Dereference();
    if (!prefab)
    {
        NetworkError("Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    // char may be signed, and 255 would then read as -1; the cast gives 0 to 255. The value 255
    // means that the game object itself was passed, and a lower one is the index of a component on
    // it.
    const int index = static_cast<unsigned char>(componentIndex);
    if (index != 255)
    {
        if (index >= prefab->GetComponentCount())
        {
            NetworkError("Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = prefab->GetComponentPtrAtIndex(index);
    }
    CloneRemapTable table;
    Object* clone = CloneObjectWithPositionRotation(*source, position, rotation, table);
    // Cloning a component gives a component back, so the root is then the game object it belongs
    // to.
    Kemra::GameObject* root = clone == nullptr ? nullptr
        : clone->GetClassID() == Kemra::GameObject::kClassID ? static_cast<Kemra::GameObject*>(clone)
                                                              : &static_cast<Kemra::Component*>(clone)->GetGameObject();
    if (!root)
        return nullptr;
    std::vector<NetworkView*> views;
    CollectViews(*root, views);
    // The IDs are set before AwakeClonedObjects, so the views wake up with their final ID and
    // owner. If the numbers differ, as with three views and two IDs, the first two get theirs, the
    // error is logged and the object stays.
    for (size_t i = 0; i < views.size() && i < ids.size(); ++i)
        SetViewID(*views[i], ids[i]);
    if (views.size() != ids.size())
        NetworkError("Network.Instantiate received non-matching number of view id's as contained in prefab");
    AwakeClonedObjects(table);

    NetworkMessageInfoRecord info;
    info.timestamp = timestamp != 0 ? static_cast<double>(timestamp) / 1000.0 : -1.0;
    const NetworkPlayerRecord* player = FindPlayer(sender);
    info.sender = player ? player->playerIndex : -1;
    std::vector<Kemra::Component*> scripts;
    CollectScripts(*root, scripts);
    // Called after the objects are awake, so a script finds the new object complete and its views
    // with their IDs.
    if (GetNetworkScriptHooks().networkInstantiate)
        for (Kemra::Component* script : scripts)
            GetNetworkScriptHooks().networkInstantiate(*script, info);
    (void)group;
    return root;
}

void NetworkManager::RPCNetworkInstantiate(RPCParameters* parameters)
{
    auto* manager = static_cast<NetworkManager*>(parameters->recipient->GetUserData());
    if (!manager)
        return;
    RakNet::BitStream payload(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    int32_t group = 0;
    const NetworkPlayerRecord* player = manager->FindPlayer(parameters->sender);
    // Reads just the group, to drop the call before anything is created when the sender is unknown
    // or its group is not received.
    if (!payload.Read(group) || !player || group < 0 || group >= 32 || (player->receivingGroups & (1u << group)) == 0)
    {
        manager->NetworkInfo("Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    // InstantiateFromPayload reads the group again, so it has to start at the first bit.
    payload.ResetReadPointer();
    manager->InstantiateFromPayload(payload, parameters->sender, parameters->remoteTimestamp);
    payload.ResetReadPointer();
    // Mode 6 passes the call on to the other players and buffers it, so that later players create
    // the object too. The entry has no view ID, so RemoveRPCs does not find it by a particular
    // view, only by player and group.
    manager->RelayAndBuffer(parameters->functionName, 6, NetworkViewID::GetUnassignedViewID(), group,
        parameters->remoteTimestamp, parameters->sender, payload);
}

// Destroys the game object of the named view and, on a server, passes the call on. It does not go
// through RelayAndBuffer, so it is not stored for players who join later.
void NetworkManager::RPCNetworkDestroy(RPCParameters* parameters)
{
    auto* manager = static_cast<NetworkManager*>(parameters->recipient->GetUserData());
    if (!manager)
        return;
    RakNet::BitStream payload(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    NetworkViewID viewID;
    if (!ReadViewID(payload, viewID))
    {
        manager->NetworkError("Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
            viewID.ToString().c_str());
        return;
    }
    manager->NetworkLog("Network destroying view ID '%s'", viewID.ToString().c_str());
    int group = 0;
    if (NetworkView* view = manager->ViewIDToNetworkView(viewID))
    {
        // Read before the destruction, which takes the view with it; the loop below still needs
        // the group. Without a view here, group 0 is used.
        group = view->GetGroup();
        DestroyObjectImmediate(&view->GetGameObject(), false);
    }
    else
        manager->NetworkError("Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
            viewID.ToString().c_str());
    // Passed on even when the view is gone here: the others may still have it.
    if (manager->IsServer())
    {
        payload.ResetReadPointer();
        for (const auto& player : manager->m_Players)
        {
            const bool groupOn = (player.sendingGroups & (1u << group)) != 0;
            // The same choice of receivers as in SendToOthers: not the sender, not a player who is
            // leaving, and only those with the group enabled.
            if (player.address == parameters->sender || !groupOn || player.disconnected)
                continue;
            if (!manager->RPCToPlayerRecord(player, parameters->functionName, payload, nullptr))
                manager->NetworkError("Couldn't send RPC function '%s'\n", parameters->functionName);
        }
    }
}

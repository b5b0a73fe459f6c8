#pragma once

#include <atomic>
#include <cstdarg>
#include <deque>
#include <map>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/NatPunchthroughClient.h"
#include "Platform/RakNet/RakNetTypes.h"
#include "Runtime/Core/GUID.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/NetworkScriptHooks.h"
#include "Runtime/Network/NetworkViewIDAllocator.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

class RakPeerInterface;
class NetworkView;
struct PingTime;
struct MessageIdentifier;

namespace Kemra
{
class GameObject;
class Component;
}

// One connected player: on a server each client, on a client the server.
struct NetworkPlayerRecord
{
    int playerIndex = -1;
    int scopeIndex = 0;
    SystemAddress address;
    uint32_t receivingGroups = ~0u;
    uint32_t sendingGroups = ~0u;
    bool disconnected = false;
    bool relayed = false;
    std::string guid;
};

// The legacy multiplayer layer's global manager (slot 13). It owns the kit's
// peer, the connected players and the view-ID allocator; once a frame its
// network update receives and dispatches every waiting packet and runs the
// state-sending pass at the send rate. Connection events reach every game
// object as the built-in network messages. Nothing here starts a session on
// its own: StartServer and StartClient are for engine code (tests, the peer
// program).
// Thread safety: main thread only.
class NetworkManager : public ObjectPlaceholder<149, GlobalGameManager, "NetworkManager", false, 1>
{
public:
    explicit NetworkManager(MemoryLabel label);
    ~NetworkManager() override;

    void NetworkOnApplicationQuit() override;
    void NetworkUpdate() override;
    // The stored defaults: debug level 0, send rate 15.
    void Reset() override;
    // Builds the prefab-to-GUID index from the stored prefab table.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Stored form: the global manager's fields, "m_DebugLevel" (int),
    // "m_Sendrate" (float), "m_AssetToPrefab" (GUID to prefab).
    DECLARE_OBJECT_SERIALIZE()

    // Binds the peer on `bindAddress`:`port` (0: an ephemeral port) and
    // becomes a server with player index 0. False when the peer cannot start.
    bool StartServer(int maxConnections, int port, const char* bindAddress);
    // Starts the peer on an ephemeral port and connects; 0 on success, -3
    // when the kit refuses.
    int StartClient(const char* host, int port, const char* password);
    // Returns 0 on success, -3 when the kit refuses.
    int Connect(const char* host, int port, const char* password);
    void Disconnect(unsigned blockTimeMs, bool resetParameters = true);

    bool IsServer() const { return m_PeerType == kServer; }
    bool IsClient() const { return m_PeerType == kClient; }
    int GetPeerType() const { return m_PeerType; }
    int GetPlayerID() const { return m_PlayerID; }
    int GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int level) { m_DebugLevel = level; }
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    float GetLastSendTime() const { return m_LastSendTime; }
    RakPeerInterface* GetPeer() { return m_Peer; }
    int GetPlayerCount() const { return static_cast<int>(m_Players.size()); }
    std::vector<NetworkPlayerRecord> GetPlayers() const { return m_Players; }
    const NetworkViewIDAllocator& GetViewIDAllocator() const { return m_Allocator; }
    void SetMinimumAllocatableViewIDs(int count) { m_MinimumAllocatableViewIDs = count; }
    void SetIncomingPassword(const std::string& password);
    bool IsPasswordProtected() const;

    int FindPlayerIndex(const SystemAddress& address) const;
    NetworkPlayerRecord* FindPlayer(const SystemAddress& address);
    // Player -2 is the proxy on a server that uses one: its address, the
    // relay port and its GUID.
    static constexpr int kProxyPlayer = -2;
    std::string GetPlayerIPAddress(int playerIndex) const;
    int GetPlayerPort(int playerIndex) const;
    std::string GetPlayerGUID(int playerIndex) const;
    int GetLocalPort() const;
    std::string GetLocalGUID() const;
    // The address the server sees this client at (no translation happens on
    // this host, so it is the client's own); the unassigned address's text
    // and port 0 while not connected to a server.
    std::string GetExternalIP() const;
    int GetExternalPort() const;
    // Whether this peer allocated `id`, and the player index that did (-1:
    // nobody known); scene view IDs belong to the server.
    bool IsViewIDMine(const NetworkViewID& id) const { return GetViewIDOwner(id) == m_PlayerID; }
    int GetViewIDOwner(const NetworkViewID& id) const { return m_Allocator.FindOwner(id); }

    // The levelled log: (i) informational above 0, (f) full above 1, (e)
    // always; each with this manager's instance ID and no source file.
    void NetworkInfo(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void NetworkLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void NetworkError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Plain and error lines that ignore the debug level.
    void LogPlainMessage(const char* text) { LogPlain("%s", text); }
    void LogErrorMessage(const char* text) { LogDirectError("%s", text); }

    // The views: every awake one, and the enabled ones with and without
    // state synchronisation.
    void AddToAllSources(NetworkView* view);
    void AddView(NetworkView* view, bool synchronised);
    // Leaves the enabled lists, and with `all` the awake list too.
    void RemoveView(NetworkView* view, bool all);
    // Searches the synchronised views, then the others; logs and answers null
    // when none has the ID.
    NetworkView* ViewIDToNetworkView(const NetworkViewID& id);
    // Gives the view its owner and scope set, then stores the ID.
    void SetViewID(NetworkView& view, const NetworkViewID& id);
    std::vector<NetworkPlayerRecord*> GetPlayerPointers();
    // One more than the largest scene ID among the awake views but `except`.
    uint32_t NextFreeSceneViewID(const NetworkView* except) const;
    // Another enabled view has `id`.
    bool IsViewIDTaken(const NetworkViewID& id, const NetworkView* except) const;
    int GetLevelPrefix() const { return m_LevelPrefix; }
    int GetScopeIndexCount() const { return static_cast<int>(m_UsedScopeIndices.size()); }

    // Remote calls. A registered name reaches ReceiveRPC; on a server calls
    // for others are passed on and buffered ones kept for later players.
    void RegisterRPCName(const char* name);
    // A script method with the RPC attribute: kept for every manager made
    // later (scripts may be read before the managers load) and registered
    // with the manager in the context now.
    static void RegisterScriptRPCName(const char* name);
    // Drops buffered calls (`player` -1 for any, an unassigned ID for any
    // view, groups by mask); a client asks the server to.
    void RemoveRPCs(int player, const NetworkViewID& viewID, uint32_t groupMask);
    size_t GetBufferedRPCCount() const { return m_RPCBuffer.size(); }
    // Engine code's call of `name` on `viewID` (mode bits 0-1: 0 server,
    // 1 others, 2 all; bit 2 buffered) with `arguments` already written: a
    // client sends it to the server, a server to its players, keeping it for
    // later ones when buffered. The local copy is not invoked. False when
    // nothing was sent or kept.
    bool SendRPC(const char* name, const NetworkViewID& viewID, int mode, const RakNet::BitStream& arguments);

    // Prefabs that may be network-instantiated, by asset GUID (ordered by the
    // four words as unsigned numbers).
    void SetNetworkPrefab(const GUID& guid, Kemra::GameObject* prefab);

    // The count reported to the master server: the incoming connections the
    // peer accepts.
    int GetMaxConnections() const;
    bool IsUsingNATPunchthrough() const { return m_UsingNATPunchthrough; }

    // The NAT facilitator service: a host name (a setting; by default
    // "127.0.0.1") and port (50005 by default).
    void SetFacilitatorHost(const char* host, unsigned short port);
    const SystemAddress& GetFacilitatorAddress() const { return m_FacilitatorAddress; }
    // A running server makes itself reachable through the facilitator: the
    // NAT plug-in is attached and the peer connects to it. False when the
    // facilitator does not resolve or the kit refuses.
    bool ConnectToFacilitator();
    // Engine code's connection to the server with the kit GUID `guid` (its
    // text) through the facilitator; the punch-through starts once connected
    // to it. 0 when under way, -3 when the peer cannot start or connect.
    int ConnectThroughNAT(const char* guid, const char* password);
    // The facilitator moved (a master-server redirect): the old connection
    // closes and the peer connects to the new address.
    void SetFacilitatorAddress(const SystemAddress& address);
    void SetOldMasterServerAddress(const SystemAddress& address) { m_OldMasterServerAddress = address; }
    // Engine code's connection to a server on the same local network behind
    // the same translator: each of `hosts` is pinged at `port` and the first
    // to answer is connected to; no answer within 5 s fails with -5. False
    // when the peer cannot start or no host could be pinged.
    bool ConnectInternally(const std::vector<std::string>& hosts, int port, const char* password);
    static constexpr uint64_t kNATConnectTimeoutMS = 5000;

    // The proxy service: whether to use it, its host name (a setting; by
    // default "127.0.0.1"), port (10746 by default) and password. A client
    // then connects through it; a server asks it for a relay port.
    void SetProxy(bool use, const char* host, unsigned short port, const char* password);
    bool IsUsingProxy() const { return m_UseProxy; }
    const SystemAddress& GetProxyAddress() const { return m_ProxyAddress; }
    unsigned short GetRelayPort() const { return m_RelayPort; }
    // A running server connects to the proxy for its relay service. False
    // when the proxy does not resolve or the kit refuses.
    bool ConnectServerToProxy();
    // A message or remote call for one player: a relayed player's goes to
    // the proxy behind the relay header.
    bool SendToPlayerRecord(const NetworkPlayerRecord& player, const RakNet::BitStream& message,
        PacketReliability reliability);
    bool RPCToPlayerRecord(const NetworkPlayerRecord& player, const char* name, const RakNet::BitStream& payload,
        const uint64_t* timestamp);

    // The connection tester service: a host name (a setting; by default
    // "127.0.0.1", so nothing leaves the machine unless configured) and port.
    void SetConnectionTesterAddress(const char* host, unsigned short port);
    // Engine code's reachability test of `kind` (1 NAT type, other positive
    // values the public-address test), run by the network update; the
    // status so far (-1 while running, see ConnectionTester).
    int TestConnection(int kind);
    int GetConnectionTesterStatus() const { return m_ConnectionTesterStatus; }
    // The GUID a prefab is registered under; the invalid GUID for none.
    GUID GetNetworkPrefabGUID(const Kemra::GameObject* prefab) const;
    // Runs an instantiation payload as it arrives from `sender`: the clone's
    // root, or null (with the logged reason).
    Kemra::GameObject* InstantiateFromPayload(RakNet::BitStream& payload, const SystemAddress& sender,
        uint64_t timestamp);

    // Queues a ping; the network update starts the ping thread with the next
    // request whenever the previous ping has ended. The queue keeps its own
    // reference to `request`.
    void QueuePing(PingTime* request);
    size_t GetQueuedPingCount() const { return m_PingQueue.size(); }
    // Waits for the running ping, if any.
    void WaitForPingThread();

    // Handles one packet as the packet loop does (tests feed forged ones).
    void DispatchPacket(Packet* packet);

    enum { kDisconnected = 0, kServer = 1, kClient = 2 };
    static constexpr int kProtocolVersion = 1;
    static constexpr int kMaxPlayerIndexBatches = 1 << 16;

private:
    void LogPlain(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogDirectError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogLevelled(int minimumLevel, int mode, const char* format, va_list args);
    double RealTime() const;
    void SendToEveryone(const MessageIdentifier& message, int argument);
    void OnConnectionAccepted(Packet* packet);
    void OnClientInit(Packet* packet);
    void OnPlayerIDAssignment(Packet* packet);
    void OnDisconnection(Packet* packet, unsigned char id);
    void OnRemoveBufferedRPCs(Packet* packet);
    void ClientDisconnected(unsigned char id);
    void RemovePlayer(const SystemAddress& address);
    int TakeFreeScopeIndex();
    void ReportUnhandled(Packet* packet, int id);
    void SendStates();
    void ReceiveState(Packet* packet);
    void OnNATPacket(Packet* packet, int id);
    bool IsProxyPlayer(int playerIndex) const;
    bool ResolveProxy();
    int ConnectThroughProxy(const char* host, int port, const std::string& password);
    void SendProxyClientInit(const SystemAddress& proxy);
    void SendServerInitToProxy(const SystemAddress& proxy);
    void OnProxyInitAnswer(Packet* packet);
    void OnRelayedMessage(Packet* packet);
    void AddPlayer(const SystemAddress& address, const RakNetGUID& guid, bool relayed);
    void OnConnectedToFacilitator(Packet* packet);
    bool ResolveFacilitator();

    struct BufferedRPC
    {
        std::string name;
        NetworkViewID viewID;
        int player = -1;
        int group = 0;
        RakNet::BitStream payload;
    };
    static void ReceiveRPC(RPCParameters* parameters);
    void RelayAndBuffer(const char* name, int mode, const NetworkViewID& viewID, int group, uint64_t timestamp,
        const SystemAddress& sender, const RakNet::BitStream& payload);
    void SendToOthers(const char* name, const RakNet::BitStream& payload, const SystemAddress& excluded,
        uint64_t timestamp, int group);
    void SendToPlayer(const char* name, const RakNet::BitStream& payload, int playerIndex);
    void SendBufferedRPCs(const NetworkPlayerRecord& player);
    bool InvokeRPC(Kemra::GameObject& gameObject, const char* name, RakNet::BitStream& payload, uint32_t argumentsStart,
        const NetworkMessageInfoRecord& info);
    static void RPCRequestViewIDBatch(RPCParameters* parameters);
    static void RPCNetworkInstantiate(RPCParameters* parameters);
    static void RPCNetworkDestroy(RPCParameters* parameters);
    struct GUIDWordsLess
    {
        bool operator()(const GUID& a, const GUID& b) const
        {
            for (int i = 0; i < 4; ++i)
                if (a.data[i] != b.data[i])
                    return a.data[i] < b.data[i];
            return false;
        }
    };
    std::map<GUID, PPtr<Kemra::GameObject>, GUIDWordsLess> m_AssetToPrefab;
    // By the prefab's instance ID.
    std::map<int, GUID> m_PrefabToAsset;
    static void RPCReceiveViewIDBatch(RPCParameters* parameters);

    int m_DebugLevel = 0;
    float m_Sendrate = 15.0f;

    int m_PeerType = kDisconnected;
    bool m_MessageQueueRunning = true;
    float m_LastSendTime = -1.0f;
    int m_PlayerID = -1;
    int m_HighestPlayerID = 0;
    int m_MinimumAllocatableViewIDs = 100;
    RakPeerInterface* m_Peer = nullptr;
    Packet* m_Packet = nullptr;
    int m_LevelPrefix = 0;
    RakNet::BitStream m_BitStream;
    SystemAddress m_ServerAddress;
    std::string m_ServerPassword;
    std::vector<NetworkPlayerRecord> m_Players;
    std::vector<NetworkView*> m_Sources;
    std::vector<NetworkView*> m_NonSyncSources;
    std::vector<NetworkView*> m_AllSources;
    NetworkViewIDAllocator m_Allocator;
    uint32_t m_SendingEnabled = 0;
    SystemAddress m_FacilitatorAddress;
    std::string m_FacilitatorHost = "127.0.0.1";
    NatPunchthroughClient m_NATPunchthrough;
    bool m_UsingNATPunchthrough = false;
    RakNetGUID m_NATTargetGUID;
    bool m_NATConnectPending = false;
    uint64_t m_NATConnectTime = 0;
    SystemAddress m_OldMasterServerAddress;
    SystemAddress m_OldFacilitatorAddress;
    SystemAddress m_ConnectionTesterAddress;
    std::string m_ConnectionTesterHost = "127.0.0.1";
    std::unique_ptr<ConnectionTester> m_ConnectionTester;
    int m_ConnectionTesterStatus = -1;
    SystemAddress m_ProxyAddress;
    std::string m_ProxyHost = "127.0.0.1";
    bool m_UseProxy = false;
    std::string m_ProxyPassword;
    uint16_t m_RelayPort = 0;
    SystemAddress m_MasterServerAddress;
    std::vector<bool> m_UsedScopeIndices;
    // The address Connect asked for: a player-ID assignment is believed only
    // from it.
    SystemAddress m_ConnectingAddress;
    std::vector<std::unique_ptr<BufferedRPC>> m_RPCBuffer;
    std::deque<PingTime*> m_PingQueue;
    std::thread m_PingThread;
    std::atomic<bool> m_PingActive{false};
};

NetworkManager* GetNetworkManagerPtr();

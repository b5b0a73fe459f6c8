#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/RakNet/LightweightDatabase.h"
#include "Platform/RakNet/RakNetTypes.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"

class RakPeerInterface;
class NetworkManager;

// One host of a host-list query.
struct HostData
{
    int useNat = 0;
    std::string gameType;
    std::string gameName;
    int connectedPlayers = 0;
    int playerLimit = 0;
    std::vector<std::string> IP;
    int port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;
};

// The master-server interface (slot 14): a server publishes itself on the
// master server in the table of its game type, over the network manager's
// peer; any peer fetches a game type's hosts over a peer of this manager's
// own. The master server's host name is a setting, "127.0.0.1" by default, so
// nothing leaves the machine unless configured. Results and failures reach
// every game object as "OnMasterServerEvent",
// "OnFailedToConnectToMasterServer" and "OnDisconnectedFromMasterServer".
// Thread safety: main thread only.
class MasterServerInterface : public ObjectPlaceholder<155, GlobalGameManager, "MasterServerInterface">
{
public:
    explicit MasterServerInterface(MemoryLabel label);
    ~MasterServerInterface() override;

    void NetworkOnApplicationQuit() override;
    void NetworkUpdate() override;

    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void SendHostUpdate();
    void QueryHostList(const std::string& gameType);
    void UnregisterHost();
    // Also closes the query peer (the network manager's disconnect).
    void Disconnect();
    void ClearHostList() { m_HostList.clear(); }
    const std::vector<HostData>& GetHostList() const { return m_HostList; }

    // Handles one packet from the master server, from either peer.
    void ProcessPacket(Packet* packet);

    // The master server's host name (a setting) and port.
    void SetMasterServerHost(const char* host, unsigned short port);
    const SystemAddress& GetMasterServerAddress() const { return m_MasterServerAddress; }
    void SetUpdateRate(int seconds) { m_UpdateRate = seconds; }
    int GetUpdateRate() const { return m_UpdateRate; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    int GetRowID() const { return m_RowID; }
    bool IsRegistered() const { return m_Registered; }
    RakPeerInterface* GetQueryPeer() { return m_Peer; }

    enum Event { kRegistrationFailedGameType, kRegistrationFailedGameName, kRegistrationFailedNoServer,
        kRegistrationSucceeded, kHostListReceived };
    static constexpr unsigned short kDefaultPort = 23466;
    static constexpr uint8_t kProtocolVersion = 2;
    static constexpr uint64_t kMinimumRegistrationIntervalMS = 2000;
    static constexpr uint64_t kQueryPeerIdleMS = 20000;
    static constexpr int kCellCount = 8;

private:
    bool EnsureConnected();
    bool FillCells();
    void ConnectQueryPeer();
    bool ResolveAddress();
    void SendUpdateRequest();
    void ReadHostList(Packet* packet);
    bool ReadHostRow(const DataStructures::Table::Row& row, HostData& host);
    void ReadRedirect(Packet* packet);
    void ReadMessageText(Packet* packet);
    void ResetState();
    NetworkManager* Manager() const;
    void SendEvent(int value);
    void SendFailure(int value);
    void SendLoss(int value);
    static uint64_t Now();

    RakPeerInterface* m_Peer = nullptr;
    LightweightDatabaseClient m_QueryClient;
    LightweightDatabaseClient m_RegisterClient;
    bool m_PendingRegistration = false;
    bool m_PendingQuery = false;
    bool m_PendingUpdate = false;
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    std::vector<HostData> m_HostList;
    int m_RowID = -1;
    bool m_Registered = false;
    uint64_t m_LastUpdateTime = 0;
    SystemAddress m_MasterServerAddress;
    std::string m_MasterServerHost = "127.0.0.1";
    int m_UpdateRate = 10;
    RakNet::DatabaseCellUpdate m_Cells[kCellCount];
    bool m_CellsFilled = false;
    bool m_DedicatedServer = false;
    uint64_t m_LastQueryTime = 0;
};

MasterServerInterface* GetMasterServerInterfacePtr();

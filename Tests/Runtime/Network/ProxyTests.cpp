/*
 * Runs a NetworkManager server, its clients and a ProxyService in one process over loopback, and
 * checks what gets through the relay: joins, buffered calls, state updates, instantiations and
 * destroys. A test starts an operation and then calls Pump, which moves a fake clock and polls the
 * proxy, the server and the clients in turn until a condition holds. The managers share one
 * context slot, so each has to be put there while its packets are handled or its objects are made.
 * Outcomes are read from the managers' state and from captured log lines.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>

#include "Platform/RakNet/MessageIdentifiers.h"
#include "Platform/RakNet/RakNetTime.h"
#include "Platform/RakNet/RakPeerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Object.h"
#include "Tests/Runtime/Network/Services/ProxyService.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Runtime/Network/NetworkTestManagers.h"

namespace
{
// Fake time, moved on only by Pump. It isn't reset between tests, so the clock never runs
// backwards within one process.
std::atomic<uint64_t> g_Now{11000000};
uint64_t TestClock()
{
    return g_Now.load();
}

// A server relayed by a proxy on 127.0.0.1, with clients that connect
// through it or directly.
class ProxyTests : public testing::Test
{
protected:
    void SetUp() override
    {
        // The fake clock goes in before the first manager is made, and TearDown takes it out only
        // after the last one is deleted, so no manager sees the time source change.
        RakNet::SetTimeSource(TestClock);
        m_Server = NewManager();
        m_Server->SetProxy(true, "127.0.0.1", m_Proxy.GetPort(), "");
    }
    void TearDown() override
    {
        for (NetworkManager* client : m_Clients)
            DeleteObject(client);
        DeleteObject(m_Server);
        RakNet::SetTimeSource(nullptr);
    }

    // Tests `done` before each round, so a condition that already holds costs no round. Running
    // out of rounds (500 rounds move the clock by 5000) isn't reported, so callers must check the
    // condition again afterwards.
    void Pump(const std::function<bool()>& done, int rounds = 500)
    {
        for (int round = 0; round < rounds && !done(); ++round)
        {
            g_Now += 10;
            m_Proxy.Poll();
            Update(m_Server);
            for (NetworkManager* client : m_Clients)
                Update(client);
        }
    }

    // Views that a manager's packets create find it in slot 13.
    static void Update(NetworkManager* manager)
    {
        SetManagerInContext(kNetworkManager, manager);
        manager->NetworkUpdate();
        // Emptied again so that objects made between updates don't pick up whichever manager ran
        // last.
        SetManagerInContext(kNetworkManager, nullptr);
    }

    // A relay port of 0 means that the proxy's answer hasn't been taken in yet. An ASSERT here
    // leaves only this helper, not the test that called it.
    void StartRelayedServer()
    {
        ASSERT_TRUE(m_Server->StartServer(4, 0, "127.0.0.1"));
        ASSERT_TRUE(m_Server->ConnectServerToProxy());
        Pump([&] { return m_Server->GetRelayPort() != 0; });
    }

    // Returns the client even if it did not get connected in time, so callers check IsClient
    // themselves. The address given to StartClient is the server's own in both cases; the proxy is
    // set separately and only changes the route.
    NetworkManager* ConnectClient(bool throughProxy)
    {
        m_Clients.push_back(NewManager());
        NetworkManager* client = m_Clients.back();
        if (throughProxy)
            client->SetProxy(true, "127.0.0.1", m_Proxy.GetPort(), "");
        EXPECT_EQ(client->StartClient("127.0.0.1", m_Server->GetLocalPort(), ""), 0);
        Pump([&] { return client->IsClient(); });
        return client;
    }

    // Hands the manager a made-up packet as if `from` had sent it, with no network in between, so
    // its effects can be checked straight after the call. The packet is taken from the manager's
    // own peer and must go back to the same one.
    void Dispatch(NetworkManager* manager, const std::vector<unsigned char>& bytes, const SystemAddress& from)
    {
        Packet* packet = manager->GetPeer()->AllocatePacket(static_cast<unsigned>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), packet->data);
        packet->systemAddress = from;
        manager->DispatchPacket(packet);
        manager->GetPeer()->DeallocatePacket(packet);
    }

    // Built with the fixture, so its port is known when SetUp runs, and destroyed after TearDown
    // has deleted the managers that talk to it.
    ProxyService m_Proxy;
    NetworkManager* m_Server = nullptr;
    // Owned by the fixture: a client put in here is updated by Pump and deleted by TearDown, so it
    // is added before it is started.
    std::vector<NetworkManager*> m_Clients;
};
} // namespace

TEST_F(ProxyTests, AServerGetsItsRelayPortOrHearsThatNoneIsFree)
{
    // 40001 differs from the service's default of 40000, so the logged number must come from the
    // proxy's answer. Port 0 is how the proxy says that it has none to give.
    const struct { uint16_t port; const char* log; } cases[] = {
        {40001, "Successfully initialized relay service from proxy server. Using port 40001."},
        {0, "Failed to initialize relay service from proxy server. No available ports reported."},
    };
    for (const auto& c : cases)
    {
        // Both cases use the same server, so the run left by the previous case is ended before the
        // next one starts.
        m_Server->Disconnect(0);
        m_Proxy.SetRelayPort(c.port);
        LogCapture log;
        ASSERT_TRUE(m_Server->StartServer(4, 0, "127.0.0.1"));
        ASSERT_TRUE(m_Server->ConnectServerToProxy());
        // Both expected lines contain "relay service", so the wait ends on success and on failure
        // alike.
        Pump([&] { return log.Contains("relay service"); });
        EXPECT_TRUE(log.Contains("Sending init req. to proxy server at 127.0.0.1:")) << c.log;
        EXPECT_TRUE(log.Contains("Proxy version 2")) << c.log;
        EXPECT_TRUE(log.Contains(c.log)) << c.log;
    }
}

TEST_F(ProxyTests, AClientBehindTheProxyJoinsAndItsLeavingRemovesOnlyItsRecord)
{
    StartRelayedServer();
    ASSERT_EQ(m_Server->GetRelayPort(), 40000);
    // Player -2 is the proxy.
    EXPECT_EQ(m_Server->GetPlayerIPAddress(-2), "127.0.0.1");
    // The port given for player -2 is the relay port from the proxy's answer, not the port the
    // proxy listens on.
    EXPECT_EQ(m_Server->GetPlayerPort(-2), 40000);
    EXPECT_NE(m_Server->GetPlayerGUID(-2), "0");
    EXPECT_NE(m_Server->GetPlayerGUID(-2), UNASSIGNED_RAKNET_GUID.ToString());
    // A buffered call waits for the players to come; the proxied one gets it
    // through the proxy.
    m_Server->RegisterRPCName("Greet");
    RakNet::BitStream arguments;
    // No view with ID 7 is made on either side; the test looks only for the line logged when the
    // call arrives, which names mode 1 although 1 | 4 was sent.
    ASSERT_TRUE(m_Server->SendRPC("Greet", NetworkViewID::Allocated(7), 1 | 4, arguments));
    // The direct client joins first and so becomes player 1; the checks below rely on the proxied
    // one being player 2 and second in the server's list.
    NetworkManager* direct = ConnectClient(false);
    LogCapture log;
    // Done by hand instead of through ConnectClient, because "Greet" has to be registered before
    // the client connects: the buffered call comes as it joins.
    m_Clients.push_back(NewManager());
    NetworkManager* proxied = m_Clients.back();
    proxied->RegisterRPCName("Greet");
    proxied->SetProxy(true, "127.0.0.1", m_Proxy.GetPort(), "");
    ASSERT_EQ(proxied->StartClient("127.0.0.1", m_Server->GetLocalPort(), ""), 0);
    Pump([&] { return proxied->IsClient() && log.Contains("Received RPC 'Greet'- mode 1 - sender 127.0.0.1:" +
        std::to_string(m_Proxy.GetPort())); });
    ASSERT_TRUE(direct->IsClient());
    ASSERT_TRUE(proxied->IsClient());
    EXPECT_TRUE(log.Contains("Sending init req. to 127.0.0.1:" + std::to_string(m_Server->GetLocalPort()) +
        ", relayed through proxy"));
    // The server knows the client by the client's own address, which the proxy puts in the relay
    // header, and not by the proxy's address.
    EXPECT_TRUE(log.Contains("Registering new proxied client 127.0.0.1:" + std::to_string(proxied->GetLocalPort())));
    EXPECT_EQ(proxied->GetPlayerID(), 2);
    ASSERT_EQ(m_Server->GetPlayerCount(), 2);
    EXPECT_FALSE(m_Server->GetPlayers()[0].relayed);
    EXPECT_TRUE(m_Server->GetPlayers()[1].relayed);
    // The proxied client's server is the proxy.
    EXPECT_EQ(proxied->GetPlayers()[0].address.port, m_Proxy.GetPort());
    EXPECT_TRUE(log.Contains("Received RPC 'Greet'- mode 1 - sender 127.0.0.1:" + std::to_string(m_Proxy.GetPort())));

    log.Clear();
    // The proxy turns the lost connection into a disconnection notice behind this client's address
    // and then forgets the client, so the server can drop player 2 and keep player 1.
    proxied->Disconnect(100);
    Pump([&] { return m_Server->GetPlayerCount() == 1; });
    EXPECT_EQ(m_Server->GetPlayerCount(), 1);
    EXPECT_EQ(m_Server->GetPlayers()[0].playerIndex, 1);
    EXPECT_TRUE(log.Contains("A proxied client has disconnected from this server. Player ID 2, IP 127.0.0.1:"));
    EXPECT_TRUE(direct->IsClient());
}

TEST_F(ProxyTests, RelayedMessagesAreTakenOnlyFromTheProxyAndWithinTheirBounds)
{
    StartRelayedServer();
    NetworkManager* direct = ConnectClient(false);
    ASSERT_TRUE(direct->IsClient());
    const SystemAddress proxy = m_Server->GetProxyAddress();
    const SystemAddress player = m_Server->GetPlayers()[0].address;
    // The direct player's address, complemented, in a relay header.
    std::vector<unsigned char> header = {135};
    // Builds the seven-byte header: 135, four address bytes complemented from the lowest up, then
    // the port as it is, high byte first. Port 40000, for instance, becomes 156, 64.
    for (int i = 0; i < 4; ++i)
        header.push_back(static_cast<unsigned char>(~(player.binaryAddress >> (8 * i))));
    header.push_back(static_cast<unsigned char>(player.port >> 8));
    header.push_back(static_cast<unsigned char>(player.port));
    auto with = [&](std::initializer_list<unsigned char> inner) {
        std::vector<unsigned char> bytes = header;
        bytes.insert(bytes.end(), inner);
        return bytes;
    };
    // The first case is well formed and fails only by its sender; if it were obeyed, the player
    // count would drop to 0. The second has four of the header's seven bytes. The third gets past
    // the header, so its log line names the inner message 200. The fourth repeats the init that
    // the proxy sends for a new client, but at an address already registered. The last claims
    // version 2 and relay port 1, which only the proxy may report.
    const struct { const char* name; std::vector<unsigned char> bytes; SystemAddress from; const char* log; } cases[] = {
        {"a player posing as the proxy", with({ID_DISCONNECTION_NOTIFICATION}), player, "Unhandled message 135 from"},
        {"a header cut short", {135, 1, 2, 3}, proxy, "Unhandled message 135 from"},
        {"an unknown inner message", with({200}), proxy, "Unhandled relayed message 200 from 127.0.0.1:"},
        {"a second init for a player", with({131, 0, 0, 0, 2}), proxy, "Unhandled message 131 from"},
        {"an answer from a player", {136, 0, 0, 0, 2, 0, 1}, player, "Unhandled message 136 from"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        Dispatch(m_Server, c.bytes, c.from);
        EXPECT_TRUE(log.Contains(c.log)) << c.name;
        EXPECT_EQ(m_Server->GetPlayerCount(), 1) << c.name;
        EXPECT_EQ(m_Server->GetProxyAddress(), proxy) << c.name;
    }
}

TEST_F(ProxyTests, StatesTravelThroughTheProxyBothWays)
{
    StartRelayedServer();
    NetworkManager* proxied = ConnectClient(true);
    ASSERT_TRUE(proxied->IsClient());
    // The client's cube needs an ID from a batch the client owns, and batch number times batch
    // size gives one: batch 1 of size 50 would give 50. front() needs a batch to be there, so this
    // comes after the connection is asserted.
    const int clientBatch = proxied->GetViewIDAllocator().GetOwnBatches().front();
    const NetworkViewID serverOwned = NetworkViewID::Allocated(1);
    const NetworkViewID clientOwned =
        NetworkViewID::Allocated(static_cast<uint32_t>(clientBatch * proxied->GetViewIDAllocator().GetBatchSize()));
    // Each side's copy of a server cube and of a client cube.
    std::vector<Kemra::GameObject*> cubes;
    // Both sides live in one process and use the same IDs, so the manager in the slot decides
    // which side a cube belongs to while its view is made and given its ID.
    auto cube = [&](NetworkManager* manager, const NetworkViewID& id) {
        SetManagerInContext(kNetworkManager, manager);
        Kemra::GameObject* object = CreateGameObject("Cube", "Transform", "NetworkView");
        NetworkView* view = object->QueryComponent<NetworkView>();
        view->SetObserved(object->GetTransformComponent());
        manager->SetViewID(*view, id);
        SetManagerInContext(kNetworkManager, nullptr);
        cubes.push_back(object);
        return object->GetTransformComponent();
    };
    Transform* serverCube = cube(m_Server, serverOwned);
    Transform* serverCubeCopy = cube(proxied, serverOwned);
    Transform* clientCube = cube(proxied, clientOwned);
    Transform* clientCubeCopy = cube(m_Server, clientOwned);
    // The cubes move along different axes, 3 on x and 5 on y, so an update applied to the wrong
    // copy can't meet the other's check.
    serverCube->SetLocalTRS(Vector3f(3.0f, 0.0f, 0.0f), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    clientCube->SetLocalTRS(Vector3f(0.0f, 5.0f, 0.0f), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    LogCapture log;
    Pump([&] {
        return std::abs(serverCubeCopy->GetLocalPosition().x - 3.0f) < 1e-5f &&
            std::abs(clientCubeCopy->GetLocalPosition().y - 5.0f) < 1e-5f;
    });
    EXPECT_NEAR(serverCubeCopy->GetLocalPosition().x, 3.0f, 1e-5f);
    EXPECT_NEAR(clientCubeCopy->GetLocalPosition().y, 5.0f, 1e-5f);
    EXPECT_TRUE(log.Contains("State update from client 127.0.0.1:" + std::to_string(proxied->GetLocalPort()) +
        ", through proxy"));
    // The fixture deletes only managers, so the cubes are destroyed here, while their managers
    // still exist.
    for (Kemra::GameObject* object : cubes)
        DestroyObjectImmediate(object, false);
}

TEST_F(ProxyTests, InstantiationsAndDestroysTravelThroughTheProxy)
{
    // A prefab made with no manager in the slot, registered with every peer.
    Kemra::GameObject* prefab = CreateGameObject("Crate", "Transform", "NetworkView");
    m_Server->SetNetworkPrefab(InstantiatedPrefabGUID(), prefab);
    StartRelayedServer();
    NetworkManager* direct = ConnectClient(false);
    NetworkManager* proxied = ConnectClient(true);
    ASSERT_TRUE(direct->IsClient());
    ASSERT_TRUE(proxied->IsClient());
    direct->SetNetworkPrefab(InstantiatedPrefabGUID(), prefab);
    proxied->SetNetworkPrefab(InstantiatedPrefabGUID(), prefab);
    const NetworkViewID crate = NetworkViewID::Allocated(
        static_cast<uint32_t>(proxied->GetViewIDAllocator().GetOwnBatches().front() *
            proxied->GetViewIDAllocator().GetBatchSize()));
    auto has = [&](NetworkManager* manager) { return manager->ViewIDToNetworkView(crate) != nullptr; };

    // The proxied client's call reaches the server behind the proxy's relay
    // header; the server makes the crate, passes the call on and keeps it.
    const RakNet::BitStream payload = InstantiatePayload(1, {crate});
    // Sent through the peer itself, so the proxied client makes no crate of its own. That is why
    // it lacks one below, and why the later destroy finds nothing there.
    ASSERT_TRUE(proxied->GetPeer()->RPC("__RPCNetworkInstantiate", &payload, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
        proxied->GetPlayers()[0].address, false, nullptr));
    Pump([&] { return has(m_Server) && has(direct); });
    ASSERT_TRUE(has(m_Server));
    ASSERT_TRUE(has(direct));
    EXPECT_FALSE(has(proxied));
    EXPECT_EQ(m_Server->GetBufferedRPCCount(), 1u);

    // A second proxied client gets the kept call through the proxy as it joins.
    m_Clients.push_back(NewManager());
    // The prefab is registered before connecting because the kept call arrives during the join.
    // The earlier clients could get it afterwards, as nothing had been instantiated by then.
    NetworkManager* late = m_Clients.back();
    late->SetNetworkPrefab(InstantiatedPrefabGUID(), prefab);
    late->SetProxy(true, "127.0.0.1", m_Proxy.GetPort(), "");
    ASSERT_EQ(late->StartClient("127.0.0.1", m_Server->GetLocalPort(), ""), 0);
    Pump([&] { return has(late); });
    ASSERT_TRUE(has(late));
    EXPECT_NEAR(late->ViewIDToNetworkView(crate)->GetGameObject().GetTransformComponent()->GetPosition().y, 2.0f,
        1e-5f);

    // The direct client's destroy goes to the server, which passes it on
    // through the proxy to both proxied clients, the one without a crate too.
    LogCapture log;
    RakNet::BitStream destroy;
    WriteViewID(destroy, crate);
    ASSERT_TRUE(direct->GetPeer()->RPC("__RPCNetworkDestroy", &destroy, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
        direct->GetPlayers()[0].address, false, nullptr));
    // Waits for three outcomes: the crate gone from the server and from the late client, and the
    // complaint from the proxied client, which had none.
    Pump([&] { return !has(m_Server) && !has(late) && log.Contains("could not be located"); });
    EXPECT_FALSE(has(m_Server));
    EXPECT_FALSE(has(late));
    // The destroy was only sent, not carried out by its sender, so the direct client keeps its
    // crate.
    EXPECT_TRUE(has(direct));
    EXPECT_TRUE(log.Contains("Couldn't perform remote Network.Destroy because the network view '" + crate.ToString() +
        "' could not be located."));


    // A destroy for a view the server no longer has is still passed on.
    log.Clear();
    ASSERT_TRUE(direct->GetPeer()->RPC("__RPCNetworkDestroy", &destroy, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
        direct->GetPlayers()[0].address, false, nullptr));
    // One line each from the server, the first proxied client and the late one, none of which has
    // the view now. The direct client, as the sender, adds none.
    Pump([&] { return log.CountContaining("could not be located") == 3; });
    EXPECT_EQ(log.CountContaining("could not be located"), 3u);

    // The direct client's crate and the prefab are what is left, and TearDown frees neither.
    DestroyObjectImmediate(&direct->ViewIDToNetworkView(crate)->GetGameObject(), false);
    DestroyObjectImmediate(prefab, false);
}

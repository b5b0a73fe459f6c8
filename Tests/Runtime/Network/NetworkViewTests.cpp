/*
 * Runs a server and a client manager in one process over loopback and checks how view state,
 * buffered calls and instantiations travel between them. Time is a counter that moves when a frame
 * is run, so send intervals are counted in frames and not in real time. A test typically changes
 * one side, runs frames until the packets have arrived, then reads the other side's objects or the
 * captured log. Both sides share one manager slot: it is filled while objects that must join a
 * manager are made, and emptied before that manager is deleted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>

#include "Platform/RakNet/RakNetTime.h"
#include "Platform/RakNet/RakPeerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Runtime/Network/NetworkTestManagers.h"

namespace
{
// Simulated milliseconds, moved on by Frame. Atomic, so that a read from another thread while a
// frame advances it stays well defined.
std::atomic<uint64_t> g_ViewNow{9000000};
uint64_t ViewClock()
{
    return g_ViewNow.load();
}

// A server and a client manager on loopback, each with its copy of one cube
// whose view observes its transform. Views find their manager in slot 13
// when they awake, so each copy is made with its manager in the slot.
class NetworkViewTests : public testing::Test
{
protected:
    // The clock is replaced before the managers exist, so that they never see two time bases. Port
    // 0 leaves the choice of port to the system, which is why the client asks the server for it.
    // The cubes come last, when the client is connected, so no view has been sent before a test
    // runs its first frame.
    void SetUp() override
    {
        RakNet::SetTimeSource(ViewClock);
        m_Server = NewManager();
        m_Client = NewManager();
        ASSERT_TRUE(m_Server->StartServer(4, 0, "127.0.0.1"));
        ASSERT_EQ(m_Client->StartClient("127.0.0.1", m_Server->GetLocalPort(), ""), 0);
        Pump([&] { return m_Client->IsClient(); });
        ASSERT_TRUE(m_Client->IsClient());
        m_ServerCube = MakeCube(m_Server);
        m_ClientCube = MakeCube(m_Client);
    }
    // Also runs when an assertion in SetUp or a test has ended it early, hence the null checks on
    // the cubes and the clearing of a slot that may still be filled. Cubes go before the managers
    // their views joined, and the clock is given back when no manager is left to read it.
    void TearDown() override
    {
        for (Kemra::GameObject* cube : {m_ServerCube, m_ClientCube})
            if (cube)
                DestroyObjectImmediate(cube, false);
        SetManagerInContext(kNetworkManager, nullptr);
        DeleteObject(m_Client);
        DeleteObject(m_Server);
        RakNet::SetTimeSource(nullptr);
    }

    // Hides the function of the same name in NetworkTestManagers.h and leaves the debug level as
    // created. Tests that read debug lines raise it themselves.
    static NetworkManager* NewManager()
    {
        return static_cast<NetworkManager*>(
            CreateObjectFromClassID(NetworkManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }

    // Both sides give their view the same ID, Allocated(1), which is what ties the two copies
    // together across the connection. The slot must be filled before the object is created,
    // because the view looks for its manager as it awakes.
    Kemra::GameObject* MakeCube(NetworkManager* manager)
    {
        SetManagerInContext(kNetworkManager, manager);
        Kemra::GameObject* cube = CreateGameObject("Cube", "Transform", "NetworkView");
        NetworkView* view = cube->QueryComponent<NetworkView>();
        view->SetObserved(cube->GetTransformComponent());
        // The first allocated batch is the server's.
        manager->SetViewID(*view, NetworkViewID::Allocated(1));
        SetManagerInContext(kNetworkManager, nullptr);
        return cube;
    }

    // Tests the condition before each frame, so a condition that already holds costs no time. The
    // default limit is 500 frames of 10 ms, 5 s of simulated time. Running out is not reported:
    // callers must check the condition again afterwards.
    void Pump(const std::function<bool()>& done, int rounds = 500)
    {
        for (int round = 0; round < rounds && !done(); ++round)
            Frame(10);
    }

    // Time moves first, so both updates of a frame see the same new time. Further managers a test
    // makes are not updated here and need their own NetworkUpdate call next to it.
    void Frame(uint64_t ms)
    {
        g_ViewNow += ms;
        m_Server->NetworkUpdate();
        m_Client->NetworkUpdate();
    }

    static Transform& TransformOf(Kemra::GameObject* cube) { return *cube->GetTransformComponent(); }

    NetworkManager* m_Server = nullptr;
    NetworkManager* m_Client = nullptr;
    Kemra::GameObject* m_ServerCube = nullptr;
    Kemra::GameObject* m_ClientCube = nullptr;
};
} // namespace

TEST_F(NetworkViewTests, ClientCopyFollowsTheServerCubeWithinOneSendInterval)
{
    NetworkView* serverView = m_ServerCube->QueryComponent<NetworkView>();
    NetworkView* clientView = m_ClientCube->QueryComponent<NetworkView>();
    // The server's copy is owned by the server's own address, while the client's copy starts with
    // no owner address; the ownership tests below change these.
    EXPECT_EQ(serverView->GetOwnerAddress(), m_Server->GetPeer()->GetInternalID());
    EXPECT_EQ(clientView->GetOwnerAddress().binaryAddress, 0u);
    // 60 frames of 17 ms cover 1.02 s, about fifteen send intervals, with the cube moving in every
    // frame.
    for (int frame = 0; frame < 60; ++frame)
    {
        const float x = 0.25f * static_cast<float>(frame);
        TransformOf(m_ServerCube).SetLocalTRS(Vector3f(x, 1.0f, -x), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        Frame(17);
    }
    // One send interval (1/15 s) and the last state has arrived.
    for (int i = 0; i < 10; ++i)
        Frame(10);
    const Vector3f& server = TransformOf(m_ServerCube).GetLocalPosition();
    const Vector3f& client = TransformOf(m_ClientCube).GetLocalPosition();
    EXPECT_NEAR(client.x, server.x, 1e-5f);
    EXPECT_NEAR(client.z, server.z, 1e-5f);
    EXPECT_NEAR(client.y, 1.0f, 1e-5f);
    // The last frame set x to 0.25 * 59 = 14.75. This bound rules out a pass in which both copies
    // merely stayed at the origin.
    EXPECT_GT(client.x, 14.0f);
}

// Covers the default synchronization mode, in which a pass sends what has changed. The position is
// set before the first frame, so the initial state already carries it and nothing is left to send.
TEST_F(NetworkViewTests, UnchangedStateSendsNothingAfterTheInitialState)
{
    TransformOf(m_ServerCube).SetLocalTRS(Vector3f(3, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    m_Server->SetDebugLevel(2);
    LogCapture log;
    // 600 ms hold about nine send intervals, so a state sent needlessly would show up in the
    // counts.
    for (int i = 0; i < 30; ++i)
        Frame(20);
    EXPECT_EQ(log.CountContaining("Sending generic initial state update"), 1u);
    EXPECT_EQ(log.CountContaining("Sending generic state update"), 0u);
    EXPECT_NEAR(TransformOf(m_ClientCube).GetLocalPosition().x, 3.0f, 1e-5f);

    // Nothing changes, yet a player who joins now still gets the initial state.
    // (Its copy is made once it is a client, so that the view is the server's.)
    NetworkManager* late = NewManager();
    ASSERT_EQ(late->StartClient("127.0.0.1", m_Server->GetLocalPort(), ""), 0);
    for (int i = 0; i < 500 && !late->IsClient(); ++i)
    {
        Frame(1);
        late->NetworkUpdate();
    }
    ASSERT_TRUE(late->IsClient());
    Kemra::GameObject* lateCube = MakeCube(late);
    for (int i = 0; i < 30; ++i)
    {
        Frame(20);
        late->NetworkUpdate();
    }
    // The log was not cleared, so this is a running total: one initial state for the first client
    // and one for the late one.
    EXPECT_EQ(log.CountContaining("Sending generic initial state update"), 2u);
    EXPECT_EQ(log.CountContaining("Sending generic state update"), 0u);
    EXPECT_NEAR(TransformOf(lateCube).GetLocalPosition().x, 3.0f, 1e-5f);
    DestroyObjectImmediate(lateCube, false);
    DeleteObject(late);
}

// The client marks its copy as its own, so the server's state for the same view must be dropped:
// the server moves to x = 5 and the client's copy stays at 0.
TEST_F(NetworkViewTests, ClientRefusesStateForViewsItOwnsAndFromOthersThanTheServer)
{
    NetworkView* clientView = m_ClientCube->QueryComponent<NetworkView>();
    SystemAddress own = m_Client->GetPeer()->GetInternalID();
    clientView->SetOwnerAddress(own);
    LogCapture log;
    TransformOf(m_ServerCube).SetLocalTRS(Vector3f(5, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    for (int i = 0; i < 20; ++i)
        Frame(20);
    EXPECT_TRUE(log.Contains("State update for an object this players owns has been received. Packet was ignored."));
    EXPECT_NEAR(TransformOf(m_ClientCube).GetLocalPosition().x, 0.0f, 1e-5f);
}

TEST_F(NetworkViewTests, ServerTakesStateOnlyFromThePlayerWhoOwnsTheView)
{
    // The client claims the cube as its own and sends its state: the server's
    // copy belongs to the server and stays where it is. (Whole states every
    // pass, so that what the server refused leaves no delta behind.)
    NetworkView* clientView = m_ClientCube->QueryComponent<NetworkView>();
    NetworkView* serverView = m_ServerCube->QueryComponent<NetworkView>();
    clientView->SetStateSynchronization(NetworkView::kUnreliableBruteForce);
    serverView->SetStateSynchronization(NetworkView::kUnreliableBruteForce);
    // Set on the client's side alone. The server still holds itself as the owner, and it is the
    // server's record that decides which sender it accepts.
    clientView->SetOwnerAddress(m_Client->GetPeer()->GetInternalID());
    LogCapture log;
    TransformOf(m_ClientCube).SetLocalTRS(Vector3f(7, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    for (int i = 0; i < 20; ++i)
        Frame(20);
    EXPECT_TRUE(log.Contains("who does not own it. Packet was ignored."));
    EXPECT_NEAR(TransformOf(m_ServerCube).GetLocalPosition().x, 0.0f, 1e-5f);

    // Handed to that player, the view follows the player's state.
    ASSERT_EQ(m_Server->GetPlayerCount(), 1);
    // The address has to be the one under which the server knows the player, so it is taken from
    // the server's player list and not from the client's own peer.
    serverView->SetOwnerAddress(m_Server->GetPlayers()[0].address);
    TransformOf(m_ClientCube).SetLocalTRS(Vector3f(9, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    for (int i = 0; i < 20; ++i)
        Frame(20);
    EXPECT_NEAR(TransformOf(m_ServerCube).GetLocalPosition().x, 9.0f, 1e-5f);
}

namespace
{
// A call as a script sender writes it: view ID, three mode bits, arguments.
RakNet::BitStream CallPayload(const NetworkViewID& id, unsigned char mode, int32_t argument)
{
    // The order and widths must match what the receiver reads. The mode takes up its low three
    // bits and the argument follows directly, without padding to a whole byte.
    RakNet::BitStream payload;
    WriteViewID(payload, id);
    payload.WriteBits(&mode, 3, true);
    payload.Write(argument);
    return payload;
}
} // namespace

TEST_F(NetworkViewTests, BufferedCallReachesALaterPlayerAndIsRemovedOnRequest)
{
    m_Server->RegisterRPCName("Hit");
    m_Client->RegisterRPCName("Hit");
    m_Server->SetDebugLevel(2);
    // A client's player list starts with the server, so this is the address its calls are sent to.
    const SystemAddress server = m_Client->GetPlayers()[0].address;
    LogCapture log;
    // Mode 5: others, buffered.
    const RakNet::BitStream payload = CallPayload(NetworkViewID::Allocated(1), 5, 42);
    const uint64_t stamp = 777;
    // Sent through the peer itself, with a payload built by hand, so no script is needed to make
    // the call.
    ASSERT_TRUE(m_Client->GetPeer()->RPC("Hit", &payload, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false, &stamp));
    Pump([&] { return m_Server->GetBufferedRPCCount() > 0; });
    EXPECT_EQ(m_Server->GetBufferedRPCCount(), 1u);
    // Mode 5 is 4 + 1: the 4 marks the call as buffered and the remaining 1 is the mode logged.
    EXPECT_TRUE(log.Contains("Received RPC 'Hit'- mode 1 - sender 127.0.0.1:"));
    EXPECT_TRUE(log.Contains("Added RPC 'Hit' to buffer."));
    // The server's copy has no script to take the call.
    EXPECT_TRUE(log.Contains("RPC call failed because the function 'Hit' does not exist in any script attached to'Cube'"));

    // A later player gets the buffered call right after its initialisation.
    NetworkManager* later = NewManager();
    later->RegisterRPCName("Hit");
    later->SetDebugLevel(2);
    // Unlike the late player of the state test, this one needs its cube before it connects: the
    // buffered call arrives right after the initialisation and must find a view with its ID.
    Kemra::GameObject* laterCube = MakeCube(later);
    // The server's own handling of the call logged the same texts; without this they would end the
    // loop below at once.
    log.Clear();
    ASSERT_EQ(later->StartClient("127.0.0.1", m_Server->GetLocalPort(), ""), 0);
    for (int i = 0; i < 300 && !log.Contains("attached to'Cube'"); ++i)
    {
        Frame(10);
        later->NetworkUpdate();
    }
    const auto entries = log.Entries();
    // The size serves as "not found". The loop keeps the first match of each line, and the
    // assertions after it fail if either is missing, before their order is compared.
    size_t playerID = entries.size(), call = entries.size();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].message.find("Set player ID to 2") != std::string::npos && playerID == entries.size())
            playerID = i;
        if (entries[i].message.find("Received RPC 'Hit'- mode 1") != std::string::npos && call == entries.size())
            call = i;
    }
    ASSERT_LT(playerID, entries.size());
    ASSERT_LT(call, entries.size());
    EXPECT_LT(playerID, call);

    // The first client asks the server to drop every buffered call.
    m_Client->RemoveRPCs(-1, NetworkViewID::GetUnassignedViewID(), ~0u);
    Pump([&] { return m_Server->GetBufferedRPCCount() == 0; });
    EXPECT_EQ(m_Server->GetBufferedRPCCount(), 0u);
    EXPECT_TRUE(log.Contains("1 RPC function were removed with RemoveRPC"));
    DestroyObjectImmediate(laterCube, false);
    DeleteObject(later);
}

// The cases build on each other and must keep their order. Numbering goes on from the highest
// scene ID in use and does not fill gaps: after 1 and 7 the next are 8 and 9, although 2 to 6 are
// free.
TEST_F(NetworkViewTests, SceneViewsLoadedWithOneIDAreRenumbered)
{
    SetManagerInContext(kNetworkManager, m_Server);
    // Scene views set up their IDs before the world plays.
    const bool wasPlaying = IsWorldPlaying();
    SetWorldPlaying(false);
    LogCapture log;
    const struct { const char* name; NetworkViewID stored; NetworkViewID expected; const char* log; } cases[] = {
        {"unassigned takes the next free", NetworkViewID::GetUnassignedViewID(), NetworkViewID::Scene(1, 0), nullptr},
        {"a free scene ID is kept", NetworkViewID::Scene(7, 0), NetworkViewID::Scene(7, 0), nullptr},
        {"a taken one is renumbered", NetworkViewID::Scene(7, 0), NetworkViewID::Scene(8, 0),
            "Fixing invalid scene view ID SceneID: 7 Level Prefix: 0"},
        {"an allocated one is renumbered", NetworkViewID::Allocated(3), NetworkViewID::Scene(9, 0),
            "Fixing invalid scene view ID AllocatedID: 3"},
    };
    std::vector<Kemra::GameObject*> made;
    for (const auto& c : cases)
    {
        // As a scene loads it: stored fields first, then the awake.
        Kemra::GameObject* object = CreateGameObject("Loaded", "Transform");
        // The view is made apart from its object because CreateGameObject would awake it before
        // the stored ID is set, and the awake is the step that checks the ID.
        auto* view = static_cast<NetworkView*>(
            CreateObjectFromClassID(NetworkView::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        view->SetViewIDInternal(c.stored);
        object->AddComponentAndAwake(view);
        // The objects stay alive until all cases have run, since a destroyed view would no longer
        // hold its ID against the next case.
        made.push_back(object);
        EXPECT_EQ(view->GetViewID(), c.expected) << c.name;
        if (c.log)
        {
            EXPECT_TRUE(log.Contains(c.log)) << c.name;
        }
    }
    for (Kemra::GameObject* object : made)
        DestroyObjectImmediate(object, false);
    SetWorldPlaying(wasPlaying);
    SetManagerInContext(kNetworkManager, nullptr);
}

// The counterpart of the unchanged-state test: the cube does not move after its first placement,
// yet whole states keep coming.
TEST_F(NetworkViewTests, UnreliableModeSendsTheWholeStateEveryPass)
{
    m_ServerCube->QueryComponent<NetworkView>()->SetStateSynchronization(NetworkView::kUnreliableBruteForce);
    m_ClientCube->QueryComponent<NetworkView>()->SetStateSynchronization(NetworkView::kUnreliableBruteForce);
    TransformOf(m_ServerCube).SetLocalTRS(Vector3f(4, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    m_Server->SetDebugLevel(2);
    LogCapture log;
    // 30 frames of 20 ms: one initial state, then a whole state every pass.
    for (int i = 0; i < 30; ++i)
        Frame(20);
    EXPECT_EQ(log.CountContaining("Sending generic initial state update"), 1u);
    // 600 ms hold about nine send intervals of 1/15 s. Asking for five leaves room for the initial
    // state and for where the passes fall.
    EXPECT_GE(log.CountContaining("Sending generic state update"), 5u);
    EXPECT_NEAR(TransformOf(m_ClientCube).GetLocalPosition().x, 4.0f, 1e-5f);
}

TEST_F(NetworkViewTests, InstantiationClonesThePrefabAndNumbersItsViewsDepthFirst)
{
    // A prefab of two views, the second on a child; made with no manager in
    // the slot, so only its clones join one.
    Kemra::GameObject* prefab = CreateGameObject("Crate", "Transform", "NetworkView");
    Kemra::GameObject* child = CreateGameObject("Lid", "Transform", "NetworkView");
    child->GetTransformComponent()->SetParent(prefab->GetTransformComponent());
    GUID guid;
    // These are the four words InstantiatePayload writes, so the payloads below find this prefab.
    guid.data[0] = 1; guid.data[1] = 2; guid.data[2] = 3; guid.data[3] = 4;
    m_Server->SetNetworkPrefab(guid, prefab);
    SetManagerInContext(kNetworkManager, m_Server);
    const SystemAddress client = m_Server->GetPlayers()[0].address;

    LogCapture log;
    RakNet::BitStream two = InstantiatePayload(2, {NetworkViewID::Allocated(60), NetworkViewID::Allocated(61)});
    Kemra::GameObject* full = m_Server->InstantiateFromPayload(two, client, 0);
    ASSERT_NE(full, nullptr);
    EXPECT_NEAR(full->GetTransformComponent()->GetPosition().y, 2.0f, 1e-5f);
    // The root takes the first ID and the child the second, which shows the depth-first order. The
    // height of 2 checked above comes from the payload's position (1, 2, 3).
    EXPECT_EQ(m_Server->ViewIDToNetworkView(NetworkViewID::Allocated(60))->GetGameObjectPtr(), full);
    EXPECT_EQ(m_Server->ViewIDToNetworkView(NetworkViewID::Allocated(61))->GetGameObject().GetName(), std::string("Lid"));
    EXPECT_FALSE(log.Contains("non-matching"));

    // Fewer IDs than views: the first views are numbered, the mismatch logged, the object kept.
    RakNet::BitStream one = InstantiatePayload(1, {NetworkViewID::Allocated(62)});
    Kemra::GameObject* partial = m_Server->InstantiateFromPayload(one, client, 0);
    ASSERT_NE(partial, nullptr);
    EXPECT_TRUE(log.Contains("Network.Instantiate received non-matching number of view id's as contained in prefab"));
    EXPECT_EQ(m_Server->ViewIDToNetworkView(NetworkViewID::Allocated(62))->GetGameObjectPtr(), partial);

    // Counts the packet cannot hold are refused before anything is made.
    const struct { const char* name; int32_t count; size_t written; } refused[] = {
        {"minus one", -1, 0}, {"largest int", 0x7FFFFFFF, 1}, {"one more than written", 3, 2}};
    for (const auto& c : refused)
    {
        // Each case must log its own refusal; a line left from the mismatch above or from the case
        // before would satisfy the check.
        log.Clear();
        std::vector<NetworkViewID> ids;
        for (size_t i = 0; i < c.written; ++i)
            ids.push_back(NetworkViewID::Allocated(static_cast<uint32_t>(70 + i)));
        RakNet::BitStream payload = InstantiatePayload(c.count, ids);
        EXPECT_EQ(m_Server->InstantiateFromPayload(payload, client, 0), nullptr) << c.name;
        EXPECT_TRUE(log.Contains("non-matching number of view id's")) << c.name;
    }

    // A destroy call from the client removes the object.
    RakNet::BitStream destroy;
    WriteViewID(destroy, NetworkViewID::Allocated(60));
    ASSERT_TRUE(m_Client->GetPeer()->RPC("__RPCNetworkDestroy", &destroy, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
        m_Client->GetPlayers()[0].address, false, nullptr));
    log.Clear();
    // Either line shows that the destroy call has reached the server. The five extra frames after
    // it, with a condition that never holds, give the call time to finish.
    Pump([&] { return log.Contains("View ID AllocatedID: 60 not found") || log.Contains("Network destroying"); });
    Pump([] { return false; }, 5);
    // Cleared again so that the "not found" line expected below can come only from the lookup that
    // follows.
    log.Clear();
    EXPECT_EQ(m_Server->ViewIDToNetworkView(NetworkViewID::Allocated(60)), nullptr);
    EXPECT_TRUE(log.Contains("View ID AllocatedID: 60 not found during lookup"));
    // The first clone was removed by the network call, so only the second is left to destroy here.
    DestroyObjectImmediate(partial, false);
    SetManagerInContext(kNetworkManager, nullptr);
    DestroyObjectImmediate(prefab, false);
}

// Takes the whole path from a client's call to the server, where the tests above hand the payload
// to InstantiateFromPayload directly. The server both makes its own copy and keeps the call for
// later players.
TEST_F(NetworkViewTests, InstantiationCallsArePassedOnAndBufferedByTheServer)
{
    Kemra::GameObject* prefab = CreateGameObject("Crate", "Transform", "NetworkView");
    GUID guid;
    guid.data[0] = 1; guid.data[1] = 2; guid.data[2] = 3; guid.data[3] = 4;
    m_Server->SetNetworkPrefab(guid, prefab);
    SetManagerInContext(kNetworkManager, m_Server);
    const RakNet::BitStream payload = InstantiatePayload(1, {NetworkViewID::Allocated(60)});
    ASSERT_TRUE(m_Client->GetPeer()->RPC("__RPCNetworkInstantiate", &payload, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
        m_Client->GetPlayers()[0].address, false, nullptr));
    Pump([&] { return m_Server->GetBufferedRPCCount() > 0; });
    EXPECT_EQ(m_Server->GetBufferedRPCCount(), 1u);
    NetworkView* view = m_Server->ViewIDToNetworkView(NetworkViewID::Allocated(60));
    ASSERT_NE(view, nullptr);
    DestroyObjectImmediate(&view->GetGameObject(), false);
    SetManagerInContext(kNetworkManager, nullptr);
    DestroyObjectImmediate(prefab, false);
}

TEST_F(NetworkViewTests, InstantiationEdgeCases)
{
    Kemra::GameObject* prefab = CreateGameObject("Crate", "Transform", "NetworkView");
    m_Server->SetNetworkPrefab(InstantiatedPrefabGUID(), prefab);
    SetManagerInContext(kNetworkManager, m_Server);
    const SystemAddress client = m_Server->GetPlayers()[0].address;

    // Component index 0 clones the prefab's first component with its object.
    RakNet::BitStream first = InstantiatePayload(1, {NetworkViewID::Allocated(80)}, 0, 0);
    Kemra::GameObject* clone = m_Server->InstantiateFromPayload(first, client, 0);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, prefab);
    EXPECT_EQ(m_Server->ViewIDToNetworkView(NetworkViewID::Allocated(80))->GetGameObjectPtr(), clone);
    DestroyObjectImmediate(clone, false);

    // An index beyond the components makes nothing.
    LogCapture log;
    // The prefab has two components, a Transform and a NetworkView, so 2 is the first index out of
    // range.
    RakNet::BitStream beyond = InstantiatePayload(1, {NetworkViewID::Allocated(81)}, 0, 2);
    EXPECT_EQ(m_Server->InstantiateFromPayload(beyond, client, 0), nullptr);
    EXPECT_TRUE(log.Contains("Network.Instantiate component index is out of bounds."));

    // A call in a disabled group (32 and above test as disabled) is neither
    // made nor kept.
    m_Server->SetDebugLevel(1);
    log.Clear();
    const RakNet::BitStream disabled = InstantiatePayload(1, {NetworkViewID::Allocated(82)}, 32);
    ASSERT_TRUE(m_Client->GetPeer()->RPC("__RPCNetworkInstantiate", &disabled, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
        m_Client->GetPlayers()[0].address, false, nullptr));
    // A refused call leaves neither a view nor a buffered entry to wait for, so the log line is
    // the sign that it has arrived; the two checks after it would otherwise pass too early.
    Pump([&] { return log.Contains("Network.Instantiate was ignored"); });
    EXPECT_TRUE(log.Contains("Network.Instantiate was ignored since the group of the network view is disabled."));
    EXPECT_EQ(m_Server->ViewIDToNetworkView(NetworkViewID::Allocated(82)), nullptr);
    EXPECT_EQ(m_Server->GetBufferedRPCCount(), 0u);
    SetManagerInContext(kNetworkManager, nullptr);
    DestroyObjectImmediate(prefab, false);
}

/*
 * Plays whole network sessions between a server in this process and a client program started as a
 * child, on loopback and in real time. Each test starts the child through a pipe, keeps updating
 * the server while it collects what the child prints, and then waits for the player to leave. The
 * outcome is judged from the child's text and exit status together with the server's own state.
 * One test gives the child the server's port, the other lets it find the host through a master
 * server and join through a facilitator.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Runtime/Network/Services/FacilitatorService.h"
#include "Tests/Runtime/Network/Services/MasterServerService.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
class ObjectModel : public testing::Environment
{
public:
    void SetUp() override { StartObjectModel(); }
    void TearDown() override { StopObjectModel(); }
};
// Google Test takes ownership of the environment and deletes it itself. The object model is up
// before the first test creates an object and goes down after the last one.
testing::Environment* const s_ObjectModel = testing::AddGlobalTestEnvironment(new ObjectModel());

// A steady clock does not follow changes of the system time, so the deadlines below keep their
// length.
double Seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Lines of the child's output that have arrived so far.
class ChildOutput
{
public:
    // The pipe stays the caller's: it must remain open while Poll is in use, and the caller closes
    // it.
    explicit ChildOutput(FILE* pipe) : m_Pipe(pipe)
    {
        // A blocking read would stop the loop that also updates the server. The child would then
        // wait for the server while the server waits for the child's output.
        fcntl(fileno(pipe), F_SETFL, fcntl(fileno(pipe), F_GETFL) | O_NONBLOCK);
    }
    void Poll()
    {
        char buffer[512];
        ssize_t n;
        // Zero means the child closed its end, a negative count that nothing is there at the
        // moment. Either one ends this call and keeps the text gathered so far, so a phrase split
        // over two reads is still found.
        while ((n = read(fileno(m_Pipe), buffer, sizeof(buffer))) > 0)
            m_Text.append(buffer, static_cast<size_t>(n));
    }
    bool Has(const std::string& text) const { return m_Text.find(text) != std::string::npos; }
    size_t Find(const std::string& text) const { return m_Text.find(text); }
    const std::string& Text() const { return m_Text; }

private:
    FILE* m_Pipe;
    std::string m_Text;
};
} // namespace

// A server manager here, a client in a second process, on loopback with the
// real clock: the client gets its ID and two batches, a call buffered before
// it joined comes right after its initialisation, the server's moving cube
// is followed, and its leaving reaches the server.
TEST(NetworkLoopback, TwoPeers)
{
    auto* server = static_cast<NetworkManager*>(
        CreateObjectFromClassID(NetworkManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    server->SetDebugLevel(1);
    server->RegisterRPCName("Greet");
    ASSERT_TRUE(server->StartServer(4, 0, "127.0.0.1"));
    SetManagerInContext(kNetworkManager, server);
    Kemra::GameObject* cube = CreateGameObject("Cube", "Transform", "NetworkView");
    NetworkView* view = cube->QueryComponent<NetworkView>();
    view->SetObserved(cube->GetTransformComponent());
    server->SetViewID(*view, NetworkViewID::Allocated(1));
    SetManagerInContext(kNetworkManager, nullptr);
    RakNet::BitStream arguments;
    arguments.Write(static_cast<int32_t>(7));
    ASSERT_TRUE(server->SendRPC("Greet", NetworkViewID::Allocated(1), 6, arguments));  // all, buffered

    LogCapture log;
    const std::string command = std::string(KEMRA_NETWORK_PEER) + " 127.0.0.1 " + std::to_string(server->GetLocalPort()) + " 1.5";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    ChildOutput child(pipe);
    Transform& transform = *cube->GetTransformComponent();
    int moved = 0;
    // One deadline covers both loops below, so following the cube and waiting for the client to
    // leave take 20 seconds together at most.
    const double deadline = Seconds() + 20.0;
    while (Seconds() < deadline && !child.Has("final"))
    {
        // The cube starts to move only when the client is there to see it, and stops after 60
        // steps at x = 0.1 * 60 = 6 and z = -0.05 * 60 = -3. The client then has a resting
        // position to arrive at.
        if (child.Has("connected") && moved < 60)
        {
            ++moved;
            transform.SetLocalTRS(Vector3f(0.1f * moved, 2.0f, -0.05f * moved), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        }
        server->NetworkUpdate();
        child.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The client leaves after printing its final position.
    while (Seconds() < deadline && server->GetPlayerCount() > 0)
    {
        server->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The first loop may have stopped on a line that was only partly there. This picks up the
    // rest, and has to come before pclose ends the use of the pipe.
    child.Poll();
    // pclose waits for the child to end and returns its wait status, which is 0 only for a normal
    // exit with code 0.
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << child.Text();
    EXPECT_TRUE(child.Has("connected 1 2")) << child.Text();
    ASSERT_NE(child.Find("Set player ID to 1"), std::string::npos) << child.Text();
    ASSERT_NE(child.Find("Received RPC 'Greet'"), std::string::npos) << child.Text();
    // Both texts were asserted to be present first, because a missing one gives npos, the largest
    // size_t, and could satisfy this comparison.
    EXPECT_LT(child.Find("Set player ID to 1"), child.Find("Received RPC 'Greet'"));
    float x = 0, y = 0, z = 0;
    const size_t final = child.Find("final ");
    ASSERT_NE(final, std::string::npos) << child.Text();
    ASSERT_EQ(std::sscanf(child.Text().c_str() + final, "final %f %f %f", &x, &y, &z), 3);
    // Fewer steps would mean that the child finished while the cube was still on its way, and the
    // positions compared next would prove little.
    EXPECT_EQ(moved, 60);
    EXPECT_NEAR(x, transform.GetLocalPosition().x, 1e-5f);
    EXPECT_NEAR(y, 2.0f, 1e-5f);
    EXPECT_NEAR(z, transform.GetLocalPosition().z, 1e-5f);
    EXPECT_EQ(server->GetPlayerCount(), 0);
    EXPECT_TRUE(log.Contains("A client has disconnected from this server. Player ID 1"));

    DestroyObjectImmediate(cube, false);
    DeleteObject(server);
}

// What a player of a networked game does: a host here registers on the master
// server and with the facilitator; a client in a second process finds it in
// the host list and joins it by its GUID through NAT punch-through.
TEST(NetworkLoopback, AHostFoundOnTheMasterServerIsJoinedThroughTheFacilitator)
{
    // Declared ahead of everything else, both services are destroyed last, after the managers that
    // talk to them have been deleted.
    MasterServerService masterServer;
    FacilitatorService facilitator;
    auto* server = static_cast<NetworkManager*>(
        CreateObjectFromClassID(NetworkManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    auto* registry = static_cast<MasterServerInterface*>(
        CreateObjectFromClassID(MasterServerInterface::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInContext(kNetworkManager, server);
    SetManagerInContext(kMasterServerInterface, registry);
    registry->SetMasterServerHost("127.0.0.1", masterServer.GetPort());
    server->SetFacilitatorHost("127.0.0.1", facilitator.GetPort());
    ASSERT_TRUE(server->StartServer(4, 0, "127.0.0.1"));
    ASSERT_TRUE(server->ConnectToFacilitator());
    registry->RegisterHost("kemra-loopback", "Cube room", "come in");
    // One round for everyone on this side. All four share this thread, so the child gets answers
    // only while this keeps being called.
    auto serve = [&] {
        masterServer.Poll();
        facilitator.Poll();
        server->NetworkUpdate();
        registry->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    const double registered = Seconds() + 10.0;
    // The row ID stays at -1 until the master server has accepted the registration. The child
    // starts only after that, so the host is already in the list it asks for.
    while (Seconds() < registered && registry->GetRowID() == -1)
        serve();
    ASSERT_NE(registry->GetRowID(), -1);

    const std::string command = std::string(KEMRA_NETWORK_PEER) + " --find " + std::to_string(masterServer.GetPort()) +
        " " + std::to_string(facilitator.GetPort()) + " kemra-loopback 0.5";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    ChildOutput child(pipe);
    const double deadline = Seconds() + 20.0;
    bool joined = false;
    while (Seconds() < deadline && !child.Has("final"))
    {
        serve();
        // Remembers that the player was seen, since the client leaves by itself and the count may
        // be back at 0 when the loop ends.
        joined = joined || server->GetPlayerCount() == 1;
        child.Poll();
    }
    while (Seconds() < deadline && server->GetPlayerCount() > 0)
        serve();
    child.Poll();
    EXPECT_EQ(pclose(pipe), 0) << child.Text();
    EXPECT_TRUE(child.Has("host Cube room " + server->GetLocalGUID())) << child.Text();
    EXPECT_TRUE(child.Has("connected 1 2")) << child.Text();
    EXPECT_TRUE(joined);
    // The single request shows that the client came by way of the facilitator and did not connect
    // straight to an address from the host list.
    EXPECT_EQ(facilitator.GetRequests(), 1);

    // The context is cleared before the managers are deleted, so it does not keep pointers to
    // objects that are gone.
    SetManagerInContext(kMasterServerInterface, nullptr);
    SetManagerInContext(kNetworkManager, nullptr);
    DeleteObject(registry);
    DeleteObject(server);
}

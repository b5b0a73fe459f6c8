// Remote calls and network instantiation reaching script components: a
// client and a server manager on loopback in this process, the server's
// copy of a cube carrying script components of the test assembly.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KemraTestsAssembly.h"
#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/RakNetTime.h"
#include "Platform/RakNet/RakPeerInterface.h"
#include "Platform/ScriptRuntime/Coroutine.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/IAnimation.h"
#include "Runtime/Animation/LegacyAnimationLists.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/ScriptBitStream.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/IPhysics.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "ScriptAPI/math/MathValueTypes.h"
#include "ScriptAPI/networking/Networking.h"
#include "Tests/Runtime/Network/NetworkTestManagers.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ScriptPlayerLoopFixture.h"

namespace
{
namespace KE = KemraEngine;
// Lets the tests look the body up by class ID and pass it on as a plain Component.
constexpr int kRigidbodyClassID = 54;

// The record that every script instance in these tests writes to. SetUp empties it, and tests
// compare it whole, so an extra call or a changed order fails them.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

// A null string gets a text of its own, so it cannot be mistaken for an empty one.
std::string Text(covane::String* text)
{
    return text != nullptr ? covane::StringToUTF8(text) : "<null>";
}

// std::to_string prints a timestamp with six decimals, so 5 s reads "5.000000". Expected texts
// have to be built with std::to_string too.
std::string InfoText(const KE::NetworkMessageInfo& info)
{
    return " from " + std::to_string(info.sender.index) + " at " + std::to_string(info.timestamp);
}

// Script methods a remote call can reach, and one it cannot.
struct RPCProbe : KE::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "RPCProbe";
    // The parameters stand in the order in which HitArguments writes them. The message info comes
    // last and is not among the sent arguments; the receiving side supplies it.
    void Hit(int32_t count, float speed, covane::String* name, KE::Vector3 at, bool hard, KE::NetworkMessageInfo info)
    {
        Calls().push_back("Hit " + std::to_string(count) + " " + std::to_string(speed) + " " + Text(name) + " " +
            std::to_string(at.x) + "," + std::to_string(at.y) + "," + std::to_string(at.z) + (hard ? " hard" : " soft") +
            InfoText(info));
    }
    // Elements are read in place at a stride of 4 bytes, the size of an int32. An empty array
    // leaves the bare word "Scores", which shows that the call ran.
    void Scores(covane::Array* values)
    {
        std::string line = "Scores";
        for (size_t i = 0; i < covane::ArrayLength(values); ++i)
            line += " " + std::to_string(*reinterpret_cast<int32_t*>(covane::ArrayElementAddress(values, i, 4)));
        Calls().push_back(line);
    }
    void Names(covane::Array* values)
    {
        std::string line = "Names";
        for (size_t i = 0; i < covane::ArrayLength(values); ++i)
            line += " " + Text(static_cast<covane::String*>(covane::ArrayGetObject(values, i)));
        Calls().push_back(line);
    }
    // Registered below without the RPC attribute, which is the ground on which a call to it is
    // refused.
    void Unmarked(int32_t) { Calls().push_back("Unmarked"); }
    // Carries the RPC attribute, but takes an int and a double while the test sends it a single
    // int.
    void Odd(int32_t, double) { Calls().push_back("Odd"); }
    // The co_yield splits the body in two: the first note is made when the call arrives, the
    // second only once the coroutine is resumed by a later frame.
    covane::CoroutineEnumerator* Later()
    {
        Calls().push_back("Later begin");
        co_yield nullptr;
        Calls().push_back("Later resumed");
    }
    void OnNetworkInstantiate(KE::NetworkMessageInfo info) { Calls().push_back("Instantiated" + InfoText(info)); }
};
// A second script on the same object with a call of the same name.
struct RPCEcho : KE::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "RPCEcho";
    void Hit(int32_t count, float, covane::String*, KE::Vector3, bool, KE::NetworkMessageInfo)
    {
        Calls().push_back("Echo " + std::to_string(count));
    }
};

// A script that packs its own state: a count and a place.
struct StateProbe : KE::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "StateProbe";
    int32_t health;
    KE::Vector3 spot;
    // Serves both directions. The stream gets the fields' addresses and either packs them or
    // overwrites them, so one fixed order of calls fits sender and reader. The note is made last
    // and therefore shows the value just read, not the one before it.
    void OnSerializeNetworkView(KE::BitStream* stream, KE::NetworkMessageInfo info)
    {
        stream->SerializeInt(&health);
        stream->SerializeVector3(&spot);
        Calls().push_back(std::string(stream->get_isReading() ? "read" : "wrote") + " " + std::to_string(health) +
            InfoText(info));
    }
};

using namespace covane;
constexpr const char* kRPC = "KemraEngine.RPC";
constexpr const char* kScoresParams[] = {"System.Int32[]"};
constexpr const char* kNamesParams[] = {"System.String[]"};
// The C++ type covane::Array* does not tell the element type, so the script parameter types are
// named by hand. The definition is changed as a copy, which keeps it constexpr, but the name table
// is held by pointer and must outlive it.
constexpr MethodDef WithParams(MethodDef def, const char* const* params)
{
    def.paramTypes = params;
    return def;
}
// The third argument of MakeMethod is the attribute that opens a method to remote calls. Unmarked
// and OnNetworkInstantiate are listed without it.
constexpr MethodDef kProbeMethods[] = {
    MakeMethod<&RPCProbe::Hit>("Hit", kMethodPublic, kRPC),
    WithParams(MakeMethod<&RPCProbe::Scores>("Scores", kMethodPublic, kRPC), kScoresParams),
    WithParams(MakeMethod<&RPCProbe::Names>("Names", kMethodPublic, kRPC), kNamesParams),
    COVANE_METHOD(RPCProbe, Unmarked, kMethodPublic),
    MakeMethod<&RPCProbe::Odd>("Odd", kMethodPublic, kRPC),
    MakeMethod<&RPCProbe::Later>("Later", kMethodPublic, kRPC),
    COVANE_METHOD(RPCProbe, OnNetworkInstantiate, kMethodPrivate),
};
constexpr ClassDef kProbe = WithMethods(DeclareClass(kemratests::kAssembly, "", "RPCProbe", "KemraEngine.MonoBehaviour",
    kTypePublic, sizeof(RPCProbe)), kProbeMethods);
COVANE_REGISTER_CLASS(RPCProbe, kProbe)
constexpr MethodDef kEchoMethods[] = {MakeMethod<&RPCEcho::Hit>("Hit", kMethodPublic, kRPC)};
constexpr ClassDef kEcho = WithMethods(DeclareClass(kemratests::kAssembly, "", "RPCEcho", "KemraEngine.MonoBehaviour",
    kTypePublic, sizeof(RPCEcho)), kEchoMethods);
COVANE_REGISTER_CLASS(RPCEcho, kEcho)

constexpr MethodDef kStateMethods[] = {COVANE_METHOD(StateProbe, OnSerializeNetworkView, kMethodPrivate)};
constexpr ClassDef kState = WithMethods(DeclareClass(kemratests::kAssembly, "", "StateProbe",
    "KemraEngine.MonoBehaviour", kTypePublic, sizeof(StateProbe)), kStateMethods);
COVANE_REGISTER_CLASS(StateProbe, kState)

std::atomic<uint64_t> g_Now{4000000};
// Time for the network code stands still except when Pump moves it, so the tests do not depend on
// the machine's speed. The value is not reset between tests and only grows.
uint64_t TestClock()
{
    return g_Now.load();
}

// Joins a server and a client manager over loopback and gives the server a cube with view ID 1 and
// two scripts. The managers advance only inside Pump, and script frames only through RunFrames, so
// a test decides when either happens.
class NetworkScriptTests : public scriptloop::ScriptPlayerLoopFixture
{
protected:
    void SetUp() override
    {
        ScriptPlayerLoopFixture::SetUp();
        Calls().clear();
        // Set before the managers are made, so that both run on the test clock from their start.
        RakNet::SetTimeSource(TestClock);
        m_Server = NewManager();
        m_Client = NewManager();
        // No port is fixed here: the client below connects to whichever one the server reports.
        ASSERT_TRUE(m_Server->StartServer(4, 0, "127.0.0.1"));
        ASSERT_EQ(m_Client->StartClient("127.0.0.1", m_Server->GetLocalPort(), ""), 0);
        // Waits for both ends, because the client may count itself connected before the server
        // lists it, and later code reads the server's first player without checking.
        Pump([&] { return m_Client->IsClient() && !m_Server->GetPlayers().empty(); });
        // Pump gives up without an error, so the connection has to be asserted separately.
        ASSERT_TRUE(m_Client->IsClient());
        // The script cache reports the RPC methods to the manager in the slot
        // (or, when it reported them before, the managers took them as made).
        SetManagerInContext(kNetworkManager, m_Server);
        m_Cube = CreateGameObject("Cube", "Transform", "NetworkView");
        NetworkView* view = m_Cube->QueryComponent<NetworkView>();
        // The client holds no copy: only calls travel.
        view->SetStateSynchronization(NetworkView::kNoStateSynchronization);
        // The same ID that CallOnServer writes at the head of its payload.
        m_Server->SetViewID(*view, NetworkViewID::Allocated(1));
        AddScript(*m_Cube, "RPCProbe");
        AddScript(*m_Cube, "RPCEcho");
        // The slot is left empty; tests that create views or clones fill it themselves with the
        // manager concerned.
        SetManagerInContext(kNetworkManager, nullptr);
    }
    void TearDown() override
    {
        // Emptied first, so the context does not keep a pointer to a manager deleted below.
        SetManagerInContext(kNetworkManager, nullptr);
        // The cube is still null when an assertion ended SetUp before it was made.
        if (m_Cube)
            DestroyObjectImmediate(m_Cube, false);
        DeleteObject(m_Client);
        DeleteObject(m_Server);
        // The clock is taken away only after both managers are gone, since they may read it until
        // then.
        RakNet::SetTimeSource(nullptr);
        ScriptPlayerLoopFixture::TearDown();
    }

    // The caller owns the result; the fixture frees its two with DeleteObject in TearDown.
    static NetworkManager* NewManager()
    {
        return static_cast<NetworkManager*>(
            CreateObjectFromClassID(NetworkManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }

    // Runs network updates until the condition holds or the rounds run out. The condition is
    // tested before each round, so one that already holds costs nothing. With the default 300
    // rounds the clock moves by at most 3000. Running out is not reported, so callers must check
    // the outcome themselves.
    void Pump(const std::function<bool()>& done, int rounds = 300)
    {
        for (int round = 0; round < rounds && !done(); ++round)
        {
            g_Now += 10;
            m_Server->NetworkUpdate();
            m_Client->NetworkUpdate();
        }
    }

    // The client calls `name` on the cube's view for the server (mode 0),
    // stamped at 5 s, and the server's frames run until the call is handled.
    void CallOnServer(const char* name, const RakNet::BitStream& arguments, LogCapture& log)
    {
        // The payload is the view ID, three bits of mode, then the arguments. After the three bits
        // the arguments no longer start on a byte boundary.
        RakNet::BitStream payload;
        WriteViewID(payload, NetworkViewID::Allocated(1));
        const unsigned char mode = 0;
        // True says that the wanted bits are the low ones of the byte, as they are in a plain
        // number.
        payload.WriteBits(&mode, 3, true);
        // False copies the bits as they lie in the other stream, which is already packed from the
        // top of each byte. The count is in bits because a bool at the end, for instance, leaves
        // the last byte partly filled.
        payload.WriteBits(arguments.GetData(), arguments.GetNumberOfBitsUsed(), false);
        const uint64_t stamp = 5000;
        // Both counts are taken before sending, because a call that runs adds to Calls while a
        // refused one only adds to the log. Either ends the wait, and older entries do not.
        const size_t before = Calls().size();
        const size_t logged = log.Entries().size();
        // The first player in the client's list supplies the address, which is the server's, so a
        // connection must exist.
        ASSERT_TRUE(m_Client->GetPeer()->RPC(name, &payload, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
            m_Client->GetPlayers()[0].address, false, &stamp));
        Pump([&] { return Calls().size() > before || log.Entries().size() > logged; });
        // Three more rounds give further effects of the same call, such as an unwanted second run,
        // time to show before the test compares.
        Pump([] { return false; }, 3);
    }

    // The number by which the server knows the client, and so the sender index expected in message
    // infos. The list must not be empty, which SetUp waits for.
    int ClientIndexOnServer() const { return m_Server->GetPlayers()[0].playerIndex; }

    NetworkManager* m_Server = nullptr;
    NetworkManager* m_Client = nullptr;
    Kemra::GameObject* m_Cube = nullptr;
};

// Writes the arguments of Hit in parameter order. The Serialize methods take references, hence the
// local variables. The numbers 2.5, 1, -2 and 0.5 are exact in binary, so they can be compared as
// text after the trip.
RakNet::BitStream HitArguments(int32_t count)
{
    RakNet::BitStream arguments;
    ScriptBitStream writer(arguments, false);
    float speed = 2.5f;
    Vector3f at(1.0f, -2.0f, 0.5f);
    bool hard = true;
    writer.SerializeInt(count);
    writer.SerializeFloat(speed, 0.0f);
    arguments.WriteString("crate");
    writer.SerializeVector3(at, 0.0f);
    writer.SerializeBool(hard);
    return arguments;
}
} // namespace

// One call by name reaches both scripts on the object, in the order in which SetUp added them.
TEST_F(NetworkScriptTests, ACallArrivesInEveryScriptWithItsArgumentsAndMessageInfo)
{
    LogCapture log;
    CallOnServer("Hit", HitArguments(7), log);
    // The stamp of 5000 given in CallOnServer is in milliseconds and arrives in the script as 5.0
    // seconds.
    const std::string from = " from " + std::to_string(ClientIndexOnServer()) + " at " + std::to_string(5.0);
    ASSERT_EQ(Calls(), (std::vector<std::string>{
                           "Hit 7 " + std::to_string(2.5f) + " crate " + std::to_string(1.0f) + "," +
                               std::to_string(-2.0f) + "," + std::to_string(0.5f) + " hard" + from,
                           "Echo 7"}));
    EXPECT_FALSE(log.Contains("RPC call failed"));
}

// Each case must leave Calls empty and log its own reason, so a refusal for a different reason
// fails too.
TEST_F(NetworkScriptTests, CallsThatCannotRunAreRefusedWithTheirReason)
{
    LogCapture log;
    // A single int32 serves all three cases. For Hit it fills count and leaves nothing for speed
    // and the parameters after it.
    RakNet::BitStream one;
    one.Write(static_cast<int32_t>(1));
    const struct
    {
        const char* name;
        RakNet::BitStream arguments;
        const char* message;
    } cases[] = {
        {"Unmarked", one,
            "RPC call failed because the function 'Unmarked' in 'RPCProbe' does not have the RPC attribute. You need to "
            "add the RPC attribute in front of the function declaration"},
        {"Odd", one,
            "Failed to invoke arriving RPC method because the parameters didn't match the function declaration. 'Odd' "
            "of 'RPCProbe'."},
        // The arguments end before the last parameter.
        {"Hit", one,
            "Failed to invoke arriving RPC method because the parameters didn't match the function declaration. 'Hit' "
            "of 'RPCProbe'."},
    };
    for (const auto& c : cases)
    {
        // The name is made known to the server by hand, since Unmarked has no attribute by which
        // it would be reported as a remote call. What is tested is then the refusal at the script.
        m_Server->RegisterRPCName(c.name);
        log.Clear();
        // Cleared for each case, so a call or message left by the previous one cannot satisfy the
        // checks.
        Calls().clear();
        CallOnServer(c.name, c.arguments, log);
        // For Hit this also shows that RPCEcho, which has a method of that name, was not run with
        // the incomplete arguments.
        EXPECT_TRUE(Calls().empty()) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name;
    }
}

// An int array is sent as a count followed by 32 bits per element. The count comes from the
// sender, so it has to be checked against the bits that are left before it is used.
TEST_F(NetworkScriptTests, ArrayCountsMustFitThePayload)
{
    const struct
    {
        const char* name;
        int32_t count;
        // Kept apart from count so that the two can disagree. A count of 3 with 2 written asks for
        // 96 bits where 64 remain. The largest int times 4 bytes is 8589934588, more than 32 bits
        // can hold, so that case also covers a size that overflows.
        int written;
        // Null means that the call must be refused; the empty array is not such a case and still
        // runs.
        const char* expected;
    } cases[] = {
        {"three values", 3, 3, "Scores 10 11 12"},
        {"empty", 0, 0, "Scores"},
        {"minus one", -1, 0, nullptr},
        {"largest int", 0x7FFFFFFF, 2, nullptr},
        {"one more than written", 3, 2, nullptr},
    };
    LogCapture log;
    for (const auto& c : cases)
    {
        log.Clear();
        Calls().clear();
        RakNet::BitStream arguments;
        arguments.Write(c.count);
        for (int32_t i = 0; i < c.written; ++i)
        {
            // Gives 10, 11, 12, so a lost or reordered element shows in the text.
            const int32_t value = 10 + i;
            // Array elements travel as raw bytes in memory order.
            arguments.WriteBits(reinterpret_cast<const unsigned char*>(&value), 32, true);
        }
        CallOnServer("Scores", arguments, log);
        if (c.expected)
        {
            EXPECT_EQ(Calls(), std::vector<std::string>{c.expected}) << c.name;
        }
        else
        {
            EXPECT_TRUE(Calls().empty()) << c.name;
            EXPECT_TRUE(log.Contains("the parameters didn't match the function declaration. 'Scores' of 'RPCProbe'."))
                << c.name;
        }
    }
}

// Each text brings its own length, so the space an array needs cannot be worked out from the count
// alone as it can for ints.
TEST_F(NetworkScriptTests, StringArraysTravelAsACountThenEachText)
{
    const struct
    {
        const char* name;
        int32_t count;
        std::vector<std::string> written;
        const char* expected;
    } cases[] = {
        {"two texts", 2, {"red", "blue"}, "Names red blue"},
        // Every text takes at least its length: two cannot fit in what is left.
        {"more than the payload holds", 3, {"x"}, nullptr},
    };
    LogCapture log;
    for (const auto& c : cases)
    {
        log.Clear();
        Calls().clear();
        RakNet::BitStream arguments;
        arguments.Write(c.count);
        for (const std::string& text : c.written)
            arguments.WriteString(text);
        CallOnServer("Names", arguments, log);
        if (c.expected)
        {
            EXPECT_EQ(Calls(), std::vector<std::string>{c.expected}) << c.name;
        }
        else
        {
            // The one text that was sent must not reach the script in a shortened array either.
            EXPECT_TRUE(Calls().empty()) << c.name;
            EXPECT_TRUE(log.Contains("the parameters didn't match the function declaration. 'Names' of 'RPCProbe'."))
                << c.name;
        }
    }
}

// The part before the yield runs within the call itself; the rest is left to the player loop.
TEST_F(NetworkScriptTests, ACallAnsweringAnEnumeratorRunsOnAsACoroutine)
{
    LogCapture log;
    CallOnServer("Later", RakNet::BitStream(), log);
    EXPECT_EQ(Calls(), std::vector<std::string>{"Later begin"});
    // Pump updates only the managers, so the coroutine cannot have gone on before these frames
    // run.
    RunFrames(2);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Later begin", "Later resumed"}));
}

TEST_F(NetworkScriptTests, NetworkInstantiationCallsOnNetworkInstantiateOnTheClone)
{
    // The cube is the prefab: a view and the two scripts, and two children
    // with a view each. Two IDs for three views: the first two views are
    // numbered depth first, the mismatch is logged, and the clone is still
    // told it was instantiated.
    for (const char* name : {"Lid", "Handle"})
    {
        // Lid is attached before Handle, so depth first the views are the cube, Lid, Handle: ID 40
        // goes to the cube's clone, 41 to Lid's, and Handle's gets none.
        Kemra::GameObject* child = CreateGameObject(name, "Transform", "NetworkView");
        child->GetTransformComponent()->SetParent(m_Cube->GetTransformComponent());
    }
    m_Server->SetNetworkPrefab(InstantiatedPrefabGUID(), m_Cube);
    const RakNet::BitStream payload =
        InstantiatePayload(2, {NetworkViewID::Allocated(40), NetworkViewID::Allocated(41)});
    const uint64_t stamp = 5000;
    SetManagerInContext(kNetworkManager, m_Server);
    LogCapture log;
    // Sent directly and not through CallOnServer, because this payload does not begin with a view
    // ID and a mode.
    ASSERT_TRUE(m_Client->GetPeer()->RPC("__RPCNetworkInstantiate", &payload, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
        m_Client->GetPlayers()[0].address, false, &stamp));
    Pump([&] { return !Calls().empty(); });
    NetworkView* view = m_Server->ViewIDToNetworkView(NetworkViewID::Allocated(40));
    ASSERT_NE(view, nullptr);
    // The prefab is itself a live object with a view, so the ID must be shown to have gone to the
    // clone and not to the cube.
    EXPECT_NE(&view->GetGameObject(), m_Cube);
    ASSERT_NE(m_Server->ViewIDToNetworkView(NetworkViewID::Allocated(41)), nullptr);
    EXPECT_EQ(m_Server->ViewIDToNetworkView(NetworkViewID::Allocated(41))->GetGameObject().GetName(), std::string("Lid"));
    EXPECT_TRUE(log.Contains("Network.Instantiate received non-matching number of view id's as contained in prefab"));
    // Only the probe has the message; the echo's class does not.
    EXPECT_EQ(Calls(), std::vector<std::string>{"Instantiated from " + std::to_string(ClientIndexOnServer()) + " at " +
                           std::to_string(5.0)});
    // Only the clone goes here; the cube and its two children stay until TearDown.
    DestroyObjectImmediate(&view->GetGameObject(), false);

    // A prefab whose script component lost its script: the clone is made,
    // and the missing script is named.
    Kemra::GameObject* broken = CreateGameObject("Broken", "Transform", "NetworkView", "MonoBehaviour");
    // The GUID used for the cube now stands for the broken object, so the next payload
    // instantiates that one.
    m_Server->SetNetworkPrefab(InstantiatedPrefabGUID(), broken);
    RakNet::BitStream second = InstantiatePayload(1, {NetworkViewID::Allocated(42)});
    log.Clear();
    // Called directly instead of over the network, which hands the clone back to the test. The
    // address is that of the connected client, as if it had asked.
    Kemra::GameObject* clone = m_Server->InstantiateFromPayload(second, m_Server->GetPlayers()[0].address, 0);
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(log.Contains(std::string("Network instantiated object, ") + clone->GetName() +
        ", has a missing script component attached"));
    DestroyObjectImmediate(clone, false);
    DestroyObjectImmediate(broken, false);
    SetManagerInContext(kNetworkManager, nullptr);
}

namespace
{
// The cast is unchecked, so it may only be used on components made with the script "StateProbe".
StateProbe& InstanceOf(MonoBehaviour& script)
{
    return *static_cast<StateProbe*>(script.GetInstance());
}
} // namespace

// Both copies live in one process but share only the view ID, so the client's values can change
// only through the network.
TEST_F(NetworkScriptTests, AnObservedScriptPacksItsStateAndTheClientCopyReadsIt)
{
    // Each peer's copy of a marker whose view observes its script.
    Kemra::GameObject* copies[2] = {};
    MonoBehaviour* scripts[2] = {};
    NetworkManager* managers[2] = {m_Server, m_Client};
    for (int i = 0; i < 2; ++i)
    {
        // Each copy is made while its own manager is in the slot: index 0 belongs to the server, 1
        // to the client. Both views get ID 2, by which the peers match them.
        SetManagerInContext(kNetworkManager, managers[i]);
        copies[i] = CreateGameObject("Marker", "Transform", "NetworkView");
        scripts[i] = &AddScript(*copies[i], "StateProbe");
        NetworkView* view = copies[i]->QueryComponent<NetworkView>();
        view->SetObserved(scripts[i]);
        managers[i]->SetViewID(*view, NetworkViewID::Allocated(2));
    }
    SetManagerInContext(kNetworkManager, nullptr);
    InstanceOf(*scripts[0]).health = 90;
    InstanceOf(*scripts[0]).spot = KE::Vector3{1.0f, 2.0f, 3.0f};
    Calls().clear();
    // Waiting for health is enough, since spot is packed right after it in the same call.
    Pump([&] { return InstanceOf(*scripts[1]).health == 90; });
    EXPECT_EQ(InstanceOf(*scripts[1]).health, 90);
    EXPECT_FLOAT_EQ(InstanceOf(*scripts[1]).spot.z, 3.0f);
    // The sender packs with no stamp or sender; the reader has the server's.
    ASSERT_GE(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0], "wrote 90 from -1 at " + std::to_string(-1.0));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The time after "at" depends on how many rounds have passed and is left open.
    EXPECT_EQ(Calls()[1].rfind("read 90 from " + std::to_string(m_Client->GetPlayers()[0].playerIndex) + " at ", 0), 0u)
        << Calls()[1];

    for (Kemra::GameObject* copy : copies)
        DestroyObjectImmediate(copy, false);
}

// No physics step runs in this test, as Pump updates only the managers, so the server's body keeps
// exactly the state it is given.
TEST_F(NetworkScriptTests, AnObservedRigidBodySendsItsPoseAndVelocities)
{
    CreatePhysicsModule();
    IPhysics* physics = GetIPhysics();
    ASSERT_NE(physics, nullptr);
    Kemra::GameObject* copies[2] = {};
    NetworkManager* managers[2] = {m_Server, m_Client};
    for (int i = 0; i < 2; ++i)
    {
        SetManagerInContext(kNetworkManager, managers[i]);
        copies[i] = CreateGameObject("Ball", "Transform", "Rigidbody", "NetworkView");
        NetworkView* view = copies[i]->QueryComponent<NetworkView>();
        view->SetObserved(copies[i]->QueryComponentByExactClassID(kRigidbodyClassID));
        managers[i]->SetViewID(*view, NetworkViewID::Allocated(3));
    }
    SetManagerInContext(kNetworkManager, nullptr);
    Kemra::Component& serverBody = *copies[0]->QueryComponentByExactClassID(kRigidbodyClassID);
    Kemra::Component& clientBody = *copies[1]->QueryComponentByExactClassID(kRigidbodyClassID);
    RigidbodyState sent{};
    sent.position = Vector3f(1.0f, 2.0f, 3.0f);
    sent.rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    sent.velocity = Vector3f(0.0f, 0.0f, 4.0f);
    sent.angularVelocity = Vector3f(0.0f, 1.5f, 0.0f);
    physics->SetRigidbodyState(serverBody, sent);
    RigidbodyState received{};
    // The condition itself fetches the client's state, so the values checked below are those of
    // the last round. Only the x position ends the wait.
    Pump([&] {
        physics->GetRigidbodyState(clientBody, received);
        return std::abs(received.position.x - 1.0f) < 1e-5f;
    });
    EXPECT_NEAR(received.position.y, 2.0f, 1e-5f);
    EXPECT_NEAR(received.position.z, 3.0f, 1e-5f);
    EXPECT_NEAR(received.velocity.z, 4.0f, 1e-5f);
    EXPECT_NEAR(received.angularVelocity.y, 1.5f, 1e-5f);
    for (Kemra::GameObject* copy : copies)
        DestroyObjectImmediate(copy, false);
    // The module goes last, after the bodies that belong to it.
    DestroyPhysicsModule();
}

TEST_F(NetworkScriptTests, AnObservedAnimationSendsItsStatesAndTheClientCopyTakesThem)
{
    // The provider may already exist in this process; the test creates the lists only when it does
    // not, and then destroys only what it made.
    const bool ownLists = GetIAnimationStateNetworkProvider() == nullptr;
    if (ownLists)
        LegacyAnimationLists::Create();
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    ASSERT_NE(provider, nullptr);
    auto* clip = static_cast<AnimationClip*>(
        CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    clip->SetName("Run");
    clip->SetLegacy(true);
    Kemra::GameObject* copies[2] = {};
    Animation* animations[2] = {};
    NetworkManager* managers[2] = {m_Server, m_Client};
    for (int i = 0; i < 2; ++i)
    {
        SetManagerInContext(kNetworkManager, managers[i]);
        copies[i] = CreateGameObject("Dancer", "Transform", "Animation", "NetworkView");
        animations[i] = copies[i]->QueryComponent<Animation>();
        // A state record holds no clip name, so both animations get the same clip in the same
        // place for the records to line up.
        animations[i]->GetClipReferences().push_back(PPtr<AnimationClip>(clip));
        NetworkView* view = copies[i]->QueryComponent<NetworkView>();
        view->SetObserved(animations[i]);
        managers[i]->SetViewID(*view, NetworkViewID::Allocated(4));
    }
    SetManagerInContext(kNetworkManager, nullptr);
    // Enabled, weight and time. Weight and time differ, so swapping them on the way would be
    // noticed.
    AnimationStateNetworkRecord sent = {true, 0.25f, 0.5f};
    provider->SetStates(*animations[0], &sent, 1);
    AnimationStateNetworkRecord received = {};
    Pump([&] {
        provider->GetStates(*animations[1], &received, 1);
        return std::abs(received.weight - 0.25f) < 1e-6f;
    });
    EXPECT_TRUE(received.enabled);
    EXPECT_FLOAT_EQ(received.weight, 0.25f);
    EXPECT_FLOAT_EQ(received.time, 0.5f);
    for (Kemra::GameObject* copy : copies)
        DestroyObjectImmediate(copy, false);
    // Both animations refer to the clip, so it is destroyed only after them.
    DestroyObjectImmediate(clip, false);
    if (ownLists)
        LegacyAnimationLists::Destroy();
}

/*
 * Runs one reachability test at a time against a tester service and keeps the result as a status
 * number. Start opens the connection, and Update, which has to be called repeatedly, sends the
 * request once connected and turns the answer, a failure or a timeout into a status through
 * Finish. A nonzero m_TestKind means that a test is running.
 */
#include "Runtime/Network/ConnectionTester.h"

#include <string>

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/MessageIdentifiers.h"
#include "Platform/RakNet/RakNetTime.h"
#include "Platform/RakNet/RakPeerInterface.h"
#include "Runtime/Network/NetworkManager.h"

namespace
{
// The engine's request for the public-address test: 253, then the local port.
constexpr unsigned char kTestRequest = 253;
constexpr unsigned char kTesterAnswer = 254;
constexpr unsigned kShutdownMS = 200;
}

ConnectionTester::ConnectionTester(NetworkManager& manager, const SystemAddress& tester)
    : m_Manager(manager), m_Address(tester)
{
}

ConnectionTester::~ConnectionTester()
{
    if (m_Peer)
    {
        // The detection client is a member of this object, so it comes off the peer before either
        // of them is destroyed.
        m_Peer->DetachPlugin(&m_NATTypeDetection);
        RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
    }
}

// After a false return the test kind stays set, so Update still turns the status into kError once
// the timeout has passed.
bool ConnectionTester::Start(int kind, unsigned short localPort)
{
    m_TestKind = kind;
    m_LocalPort = localPort;
    m_Status = kNoResult;
    m_StartTime = RakNet::GetTimeMS();
    if (!m_Peer)
        m_Peer = RakNetworkFactory::GetRakPeerInterface();
    if (!m_Peer->IsActive())
    {
        // Port 0 lets the system choose a free port, so the test does not compete for the game's
        // own port. One connection is enough, as only the tester is contacted.
        SocketDescriptor socket(0, nullptr);
        if (!m_Peer->Startup(1, 30, &socket, 1))
            return false;
    }
    // True means only that the attempt has begun; its outcome arrives as a packet in Update.
    return m_Peer->Connect(m_Address.ToString(false).c_str(), m_Address.port, nullptr, 0, 0, 12, 500);
}

void ConnectionTester::RequestTest()
{
    if (m_TestKind == 1)
    {
        // The detection's answer arrives as packet 108 from the tester.
        m_Manager.NetworkInfo("Starting NAT connection test.");
        m_Peer->AttachPlugin(&m_NATTypeDetection);
        m_NATTypeDetection.DetectNATType(m_Address);
        return;
    }
    RakNet::BitStream request;
    request.Write(kTestRequest);
    // The port is widened to 32 bits, so the message is 5 bytes long with the request byte in
    // front.
    request.Write(static_cast<int32_t>(m_LocalPort));
    m_Peer->Send(&request, HIGH_PRIORITY, RELIABLE, 0, m_Address, false);
    m_Manager.NetworkInfo("Connection Tester requesting test on external IP and port %d", m_LocalPort);
}

// Clearing the kind ends Update's loop. The peer is shut down but not destroyed, since Update
// still has to give the current packet back to it.
void ConnectionTester::Finish(int status)
{
    m_Status = status;
    m_TestKind = 0;
    if (m_Peer && m_Peer->IsActive())
        m_Peer->Shutdown(kShutdownMS, 0, LOW_PRIORITY);
}

void ConnectionTester::ReportIncomingConnection()
{
    Finish(kPublicAddress);
}

// The numbers do not run in parallel: type 1 becomes 7 and 2 becomes 8, while 3 becomes 5 and 4
// becomes 6.
int ConnectionTester::StatusOfNATType(unsigned char type)
{
    switch (type)
    {
    case 0: return kPublicAddress;
    case 1: return 7;
    case 2: return 8;
    case 3: return 5;
    case 4: return 6;
    default:
        m_Manager.NetworkError("Connection Tester returned invalid NAT type.");
        return kError;
    }
}

int ConnectionTester::Update()
{
    // Checked before the peer's state, so a test whose peer never became active also ends.
    if (m_TestKind != 0 && RakNet::GetTimeMS() - m_StartTime > kTimeoutMS)
    {
        m_Manager.LogPlainMessage("Timeout during connection test");
        Finish(kError);
        return m_Status;
    }
    if (!m_Peer || !m_Peer->IsActive() || m_TestKind == 0)
        return m_Status;
    while (m_TestKind != 0)
    {
        Packet* packet = m_Peer->Receive();
        if (!packet)
            break;
        // An empty packet gets id 0 instead of a read past its data.
        const unsigned char id = packet->length > 0 ? packet->data[0] : 0;
        const std::string from = packet->systemAddress.ToString();
        switch (id)
        {
        case ID_CONNECTION_REQUEST_ACCEPTED:
            RequestTest();
            break;
        case ID_ALREADY_CONNECTED:
            m_Manager.NetworkInfo("Already connected to connection tester, attempting to trigger new test.");
            RequestTest();
            break;
        case ID_CONNECTION_ATTEMPT_FAILED:
            m_Manager.NetworkInfo("Failed to connect to connection tester at %s", from.c_str());
            Finish(kError);
            break;
        case ID_NO_FREE_INCOMING_CONNECTIONS:
            m_Manager.NetworkError("The connection tester is not accepting new connections, test finished.");
            Finish(kError);
            break;
        case ID_DISCONNECTION_NOTIFICATION:
            m_Manager.NetworkInfo("Disconnected from connection tester.");
            Finish(kError);
            break;
        case ID_CONNECTION_LOST:
            m_Manager.NetworkError("Lost connection to connection tester.");
            Finish(kError);
            break;
        case ID_CONNECTION_BANNED:
            m_Manager.NetworkInfo("The connection tester has banned this connection.");
            Finish(kError);
            break;
        case ID_NAT_TYPE_DETECTION_RESULT:
            // A result without its type byte is passed on as 0xFF, which StatusOfNATType logs and
            // answers with kError.
            Finish(packet->length > 1 ? StatusOfNATType(packet->data[1]) : StatusOfNATType(0xFF));
            break;
        case kTesterAnswer:
            Finish(kTesterAnswered);
            break;
        default:
            m_Manager.NetworkInfo("Received invalid message type %d from connection tester at %s", id, from.c_str());
            break;
        }
        m_Peer->DeallocatePacket(packet);
    }
    return m_Status;
}

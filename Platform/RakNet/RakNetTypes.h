#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The kit's value types: addresses, GUIDs, packets and the send options.

// Priority 1 is high, 3 low. The kit sends at once whatever the priority;
// the value is kept for the caller's sake.
enum PacketPriority
{
    SYSTEM_PRIORITY = 0,
    HIGH_PRIORITY = 1,
    MEDIUM_PRIORITY = 2,
    LOW_PRIORITY = 3,
};

enum PacketReliability
{
    UNRELIABLE = 0,
    UNRELIABLE_SEQUENCED = 1,
    RELIABLE = 2,
    RELIABLE_ORDERED = 3,
};

// An IPv4 address in network byte order with a port in host order. All ones
// is "unassigned". `systemIndex` is the kit's slot for a connected address;
// it takes no part in comparisons.
struct SystemAddress
{
    uint32_t binaryAddress = 0xFFFFFFFFu;
    uint16_t port = 0xFFFF;
    uint16_t systemIndex = 0xFFFF;

    // "a.b.c.d:port", or without the port.
    std::string ToString(bool writePort = true) const;
    // False, leaving the address unchanged, when `text` is no dotted IPv4
    // address (an optional ":port" follows it).
    bool FromString(const char* text);
    bool operator==(const SystemAddress& o) const { return binaryAddress == o.binaryAddress && port == o.port; }
    bool operator!=(const SystemAddress& o) const { return !(*this == o); }
    bool operator<(const SystemAddress& o) const
    {
        return binaryAddress != o.binaryAddress ? binaryAddress < o.binaryAddress : port < o.port;
    }
};

extern const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;

// A peer's identity for its lifetime: 64 bits from the OS random source.
struct RakNetGUID
{
    uint64_t g = ~0ull;
    uint16_t systemIndex = 0xFFFF;

    std::string ToString() const;
    bool operator==(const RakNetGUID& o) const { return g == o.g; }
    bool operator!=(const RakNetGUID& o) const { return g != o.g; }
};

extern const RakNetGUID UNASSIGNED_RAKNET_GUID;

// One received message. The kit owns it until DeallocatePacket.
struct Packet
{
    SystemAddress systemAddress;
    RakNetGUID guid;
    uint32_t length = 0;
    uint32_t bitSize = 0;
    unsigned char* data = nullptr;
};

// What a remote-call handler receives. `input` is borrowed for the call.
struct RPCParameters
{
    const unsigned char* input = nullptr;
    uint32_t numberOfBitsOfData = 0;
    SystemAddress sender;
    RakNetGUID senderGUID;
    uint64_t remoteTimestamp = 0;  // the sender's clock in milliseconds; 0 without a time stamp
    const char* functionName = nullptr;
    class RakPeerInterface* recipient = nullptr;
};

typedef void (*RPCFunction)(RPCParameters* parameters);

// Binding of the peer's socket: port 0 takes an ephemeral port; an empty host
// binds every interface.
struct SocketDescriptor
{
    SocketDescriptor() = default;
    SocketDescriptor(uint16_t p, const char* host) : port(p)
    {
        if (host)
            hostAddress = host;
    }
    uint16_t port = 0;
    std::string hostAddress;
};

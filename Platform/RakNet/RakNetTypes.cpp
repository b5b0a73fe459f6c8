/*
 * Turns addresses and GUIDs into text and parses dotted IPv4 text back; parsing works on locals
 * and writes the address only after the whole text has passed.
 */
#include "Platform/RakNet/RakNetTypes.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;
const RakNetGUID UNASSIGNED_RAKNET_GUID;

std::string SystemAddress::ToString(bool writePort) const
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr address{};
    address.s_addr = binaryAddress;
    inet_ntop(AF_INET, &address, text, sizeof(text));
    std::string result = text;
    if (writePort)
        result += ":" + std::to_string(port);
    return result;
}

bool SystemAddress::FromString(const char* text)
{
    if (!text)
        return false;
    // The host is copied because inet_pton needs a terminated string; the array starts zeroed, and
    // the length test below leaves room for the final zero.
    char host[INET_ADDRSTRLEN] = {};
    const char* colon = std::strchr(text, ':');
    const size_t hostLength = colon ? static_cast<size_t>(colon - text) : std::strlen(text);
    if (hostLength == 0 || hostLength >= sizeof(host))
        return false;
    std::memcpy(host, text, hostLength);
    in_addr address{};
    if (inet_pton(AF_INET, host, &address) != 1)
        return false;
    uint16_t newPort = port;
    if (colon)
    {
        char* end = nullptr;
        const long value = std::strtol(colon + 1, &end, 10);
        if (end == colon + 1 || *end != '\0' || value < 0 || value > 65535)
            return false;
        newPort = static_cast<uint16_t>(value);
    }
    binaryAddress = address.s_addr;
    port = newPort;
    return true;
}

std::string RakNetGUID::ToString() const
{
    if (g == UNASSIGNED_RAKNET_GUID.g)
        return "UNASSIGNED_RAKNET_GUID";
    return std::to_string(g);
}

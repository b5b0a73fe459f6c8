#pragma once

#include <string>

// Random (version 4) UUIDs from libuuid.
// Thread safety: any thread.
class NSUUID
{
public:
    // A new random UUID as upper-case 8-4-4-4-12 text.
    static std::string UUIDString();
};

/*
 * Turns 16 random bytes from libuuid into 36 upper-case characters.
 */
#include "Platform/Foundation/NSUUID.h"

#include <uuid.h>

std::string NSUUID::UUIDString()
{
    uuid_t uuid;
    uuid_generate_random(uuid);
    // 36 characters and the terminating zero.
    char text[37];
    uuid_unparse_upper(uuid, text);
    return text;
}

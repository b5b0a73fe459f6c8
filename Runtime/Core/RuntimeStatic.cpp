/*
 * Fills the fixed-size name fields that RuntimeStatic objects carry.
 */
#include "Runtime/Core/RuntimeStatic.h"

#include <cstring>

void CopyRuntimeStaticName(char (&destination)[32], const char* name)
{
    if (name == nullptr)
        name = "";
    // Capped at 31, which leaves room for the terminator.
    size_t length = strnlen(name, sizeof(destination) - 1);
    memcpy(destination, name, length);
    destination[length] = '\0';
}

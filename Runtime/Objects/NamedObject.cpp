/*
 * Sets an object's name, treating null as empty and skipping the copy when the text is already
 * equal.
 */
#include "Runtime/Objects/NamedObject.h"

#include <cstring>

#include "Runtime/Serialize/Transfer/TransferFunctions.h"

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (std::strcmp(m_Name.c_str() != nullptr ? m_Name.c_str() : "", name) == 0)
        return;
    m_Name.assign(name, GetMemoryLabel());
}

IMPLEMENT_OBJECT_SERIALIZE(NamedObject)

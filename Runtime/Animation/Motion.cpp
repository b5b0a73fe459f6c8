/*
 * Keeps a list of the objects that use a motion, without owning them and without duplicates, and
 * passes messages on to them.
 */
#include "Runtime/Animation/Motion.h"

#include <algorithm>

#include "Runtime/Objects/MessageRegistry.h"

Motion::Motion(MemoryLabel label) : NamedObject(label), m_Users(kMemDynamicArray)
{
}

Motion::~Motion()
{
}

void Motion::MainThreadCleanup()
{
    m_Users.clear();
    Super::MainThreadCleanup();
}

void Motion::LinkUser(Object& user)
{
    if (std::find(m_Users.begin(), m_Users.end(), &user) == m_Users.end())
        m_Users.push_back(&user);
}

void Motion::UnlinkUser(Object& user)
{
    auto found = std::find(m_Users.begin(), m_Users.end(), &user);
    if (found == m_Users.end())
        return;
    std::copy(found + 1, m_Users.end(), found);
    m_Users.pop_back();
}

void Motion::SendMessageToUsers(const MessageIdentifier& message)
{
    const MessageRegistry* registry = GetMessageRegistry();
    if (registry == nullptr)
        return;
    // The size is read again on each step because a handler may shorten the list: indices that
    // have fallen off the end are skipped.
    for (size_t i = m_Users.size(); i > 0; --i)
    {
        if (i > m_Users.size())
            continue;
        MessageData data;
        registry->HandleMessage(m_Users[i - 1], message, data);
    }
}

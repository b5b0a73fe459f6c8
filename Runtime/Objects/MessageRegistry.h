#pragma once

#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/MessageIdentifier.h"

class Object;
namespace Kemra
{
class GameObject;
}

// Called with (receiving object, message ID, argument).
typedef void (*MessageHandler)(void* receiver, int messageID, MessageData& data);
// Whether the receiver really handles the message through its generic handler.
typedef bool (*MessageCheckFunction)(void* receiver, int messageID);

// One class's handlers, indexed by message ID.
struct MessageHandlerTable
{
    std::vector<MessageHandler, stl_allocator<MessageHandler, kMemBaseObject>> handlers;
    // 0: no check of the message's parameter type.
    std::vector<int32_t, stl_allocator<int32_t, kMemBaseObject>> handlerParameterTypes;
    MessageHandler genericHandler = nullptr;
    MessageCheckFunction checkFunction = nullptr;
};

// Numbers the messages and, per class, flattens the handlers it inherits, so
// that routing a message is one bit test and one call.
// Thread safety: main thread only. Handlers register between Create and
// Initialize; the tables are fixed afterwards.
class MessageRegistry
{
public:
    MessageRegistry();

    // Creates the registry and assigns message IDs. Conflicting definitions of
    // one name are logged; the first stands.
    static void Create();
    // Builds the final tables and the support matrix; frees the tables under construction.
    static void Initialize();
    // Frees the registry and both table sets (a later call does nothing).
    static void Destroy();

    // Refused with a logged error for messages without an ID, for class IDs
    // outside [0, 327), and outside the window between Create and Initialize.
    static void RegisterMessageCallback(
        int classID, const MessageIdentifier& message, MessageHandler handler, int handlerParameterType);
    static void RegisterMessageCheckCallback(int classID, MessageHandler genericHandler, MessageCheckFunction check);

    const char* GetMessageName(int messageID) const;
    int GetMessageParameterClass(int messageID) const;
    MessageIdentifier GetMessageIdentifier(int messageID) const;
    // The ID of a registered name, -1 when none.
    int FindMessageID(const char* name) const;
    int GetMessageCount() const { return m_MessageCount; }
    int GetClassCount() const { return m_ClassCount; }

    // The support bit; false for anything out of range.
    bool HasMessageCallback(int classID, const MessageIdentifier& message) const
    {
        return IsSupported(classID, message.messageID);
    }
    // The same in two steps, for a message tested against many classes: the
    // message's own range once, then each class.
    bool IsRoutableMessage(int messageID) const
    {
        return messageID >= 0 && messageID < m_MessageCount && !m_SupportMatrix.empty();
    }
    bool HasRoutableMessageCallback(int classID, int messageID) const
    {
        if (classID < 0 || classID >= m_ClassCount)
            return false;
        size_t bit = (size_t)classID + (size_t)messageID * m_ClassCount;
        return (m_SupportMatrix[bit >> 5] >> (bit & 31)) & 1;
    }
    // One class's support bits across all messages (bit m of word m / 64),
    // for a game object to OR over its components once and keep. Every bit
    // set when the registry has more messages than a row holds.
    struct ClassRoutes
    {
        uint64_t bits[2];
    };
    static constexpr int kMaxRoutedMessages = 128;
    ClassRoutes GetClassRoutes(int classID) const
    {
        if (m_MessageCount > kMaxRoutedMessages)
            return {{~0ull, ~0ull}};
        if (classID < 0 || classID >= m_ClassCount || m_ClassRoutes.empty())
            return {{0, 0}};
        return m_ClassRoutes[classID];
    }
    // False when no class routes the message (or it is not routable at
    // all): such a message reaches no game object, so a walk sending it to a
    // whole hierarchy has nothing to do. True when not known.
    bool IsRoutedByAnyClass(int messageID) const
    {
        if (!IsRoutableMessage(messageID))
            return false;
        if (m_MessageCount > kMaxRoutedMessages)
            return true;
        return ((m_RoutedByAnyClass.bits[messageID >> 6] >> (messageID & 63)) & 1) != 0;
    }
    // False when no object of a class that routes the message exists: then
    // no game object has a component to take it, and a walk over a
    // hierarchy sending it would deliver nothing. The answer holds until an
    // object enters the map (GetObjectMapInsertionCount moves).
    bool MayReachAnyGameObject(int messageID) const;
    // Distinct for every built registry of the process, never 0: what a game
    // object kept from one registry is not read against another.
    uint32_t GetGeneration() const { return m_Generation; }
    // Delivers when the object's class supports the message; false otherwise.
    bool HandleMessage(Object* object, const MessageIdentifier& message, MessageData& data) const;
    const MessageHandlerTable* GetHandlerTable(int classID) const
    {
        return classID >= 0 && classID < (int)m_Tables.size() ? &m_Tables[classID] : nullptr;
    }
    // True when some component of the game object will handle the message:
    // its stored class supports it and has a handler of its own, or the
    // message goes to scripts and the class's check answers yes for it.
    bool ComponentHandlesAny(const Kemra::GameObject& gameObject, const MessageIdentifier& message) const;

private:
    typedef std::vector<MessageHandlerTable, stl_allocator<MessageHandlerTable, kMemBaseObject>> Tables;

    void AssignMessageIDs();
    void BuildTables(Tables& construction);
    bool IsSupported(int classID, int messageID) const;

    dynamic_array<uint32_t> m_SupportMatrix;
    dynamic_array<ClassRoutes> m_ClassRoutes;
    ClassRoutes m_RoutedByAnyClass;
    // The classes that route message m: m_RoutingClasses from
    // m_RoutingClassStart[m] up to m_RoutingClassStart[m + 1].
    dynamic_array<int32_t> m_RoutingClasses;
    dynamic_array<uint32_t> m_RoutingClassStart;
    uint32_t m_Generation;
    Tables m_Tables;
    int m_ClassCount;
    int m_MessageCount;
    std::vector<MessageIdentifier, stl_allocator<MessageIdentifier, kMemBaseObject>> m_Messages;
    std::map<EngineString, int, std::less<EngineString>, stl_allocator<std::pair<const EngineString, int>, kMemBaseObject>>
        m_NameToID;
};

// Inline: every message sent tests it once per component.
inline bool MessageRegistry::IsSupported(int classID, int messageID) const
{
    // ID -1 (a message left out, or sent before Create) and foreign class IDs route nowhere.
    return IsRoutableMessage(messageID) && HasRoutableMessageCallback(classID, messageID);
}

// Null before MessageRegistry::Create and after Destroy.
MessageRegistry* GetMessageRegistry();

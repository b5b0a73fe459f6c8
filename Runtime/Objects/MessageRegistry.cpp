/*
 * Turns the registered messages and the class hierarchy into lookup tables for delivery. Create
 * numbers the messages, handler registrations then fill tables under construction, and Initialize
 * folds base-class handlers into derived classes and computes the support bits from the result.
 * The order matters because handlers are stored by message ID, which exists only after Create.
 * Sending reads the finished tables: the support bit decides whether a class takes a message, and
 * the class's table supplies the function.
 */
#include "Runtime/Objects/MessageRegistry.h"

#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectRegistryStorage.h"

namespace
{
MessageRegistry* s_Registry = nullptr;
// Exists between Create and Initialize only.
std::vector<MessageHandlerTable, stl_allocator<MessageHandlerTable, kMemBaseObject>>* s_Construction = nullptr;
// -1 means not asked yet; Create puts it back so that each start-up asks the class registry again.
int s_HighestComponentClassID = -1;

// Two nulls match, but null does not match an empty text.
bool SameText(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return strcmp(a, b) == 0;
}

int HighestComponentClassID()
{
    if (s_HighestComponentClassID < 0)
    {
        std::vector<int> components;
        Object::FindAllDerivedClasses(Component::kClassID, components, false);
        // Taking the last entry as the highest relies on the list being in ascending ID order.
        s_HighestComponentClassID = components.empty() ? 0 : components.back();
    }
    return s_HighestComponentClassID;
}

// The tables under construction, grown for `classID`; null with a logged
// error when no registration may happen now.
MessageHandlerTable* ConstructionTableFor(int classID)
{
    if (s_Construction == nullptr)
    {
        LogError(FormatString("Message handlers of class %d are registered outside start-up and are ignored", classID));
        return nullptr;
    }
    if (classID < 0 || classID >= kMaxClassCount)
    {
        LogError(FormatString("Message handlers of class %d are ignored: no such class ID", classID));
        return nullptr;
    }
    // Sized for the highest component class at once, so component registrations do not grow the
    // vector one by one. With a highest component ID of 200, registering class 5 makes 201 tables;
    // class 250 would then grow them to 251.
    size_t needed = (size_t)std::max(classID, HighestComponentClassID()) + 1;
    if (s_Construction->size() < needed)
        s_Construction->resize(needed);
    // Points into the vector, so it holds only until a later registration grows it.
    return &(*s_Construction)[classID];
}

// Fills only the slots the table leaves empty. Called for the nearest base first, it therefore
// lets the nearest handler win.
void InheritFrom(MessageHandlerTable& table, const MessageHandlerTable& base)
{
    if (table.handlers.size() < base.handlers.size())
    {
        table.handlers.resize(base.handlers.size(), nullptr);
        table.handlerParameterTypes.resize(base.handlers.size(), 0);
    }
    for (size_t m = 0; m < base.handlers.size(); ++m)
    {
        if (table.handlers[m] == nullptr && base.handlers[m] != nullptr)
        {
            table.handlers[m] = base.handlers[m];
            table.handlerParameterTypes[m] = base.handlerParameterTypes[m];
        }
    }
    // The generic handler and its check are inherited as a pair, so a class's own handler is never
    // joined with a base's check.
    if (table.genericHandler == nullptr)
    {
        table.genericHandler = base.genericHandler;
        table.checkFunction = base.checkFunction;
    }
}
}

MessageRegistry::MessageRegistry()
    : m_SupportMatrix(kMemPermanent), m_ClassRoutes(kMemPermanent), m_RoutedByAnyClass{{0, 0}}, m_RoutingClasses(kMemPermanent),
      m_RoutingClassStart(kMemPermanent), m_Generation(0), m_ClassCount(0), m_MessageCount(0)
{
}

MessageRegistry* GetMessageRegistry()
{
    return s_Registry;
}

void MessageRegistry::Create()
{
    if (s_Registry == nullptr)
        s_Registry = KEMRA_NEW(MessageRegistry, kMemNewDelete)();
    if (s_Construction == nullptr)
        s_Construction = KEMRA_NEW(Tables, kMemNewDelete)();
    s_HighestComponentClassID = -1;
    s_Registry->AssignMessageIDs();
}

void MessageRegistry::AssignMessageIDs()
{
    // Sorting by name makes the IDs independent of registration order. Registering B, A, B gives A
    // the ID 0 and both B identifiers the ID 1.
    std::map<EngineString, MessageIdentifier, std::less<EngineString>,
        stl_allocator<std::pair<const EngineString, MessageIdentifier>, kMemTempAlloc>>
        byName;
    int count = GetRegisteredMessageIdentifierCount();
    for (int i = 0; i < count; ++i)
    {
        const MessageIdentifier& identifier = *GetRegisteredMessageIdentifier(i);
        if (identifier.options & MessageIdentifier::kDontRegister)
            continue;
        // An existing entry is left untouched, so a duplicate is only compared with the first
        // definition and adds no ID.
        auto inserted = byName.emplace(EngineString(identifier.messageName), identifier);
        if (inserted.second)
            continue;
        const MessageIdentifier& first = inserted.first->second;
        // Script type names are compared as text: equal literals need not share an address.
        if (first.parameterClassID != identifier.parameterClassID ||
            !SameText(first.scriptParameterTypeName, identifier.scriptParameterTypeName))
        {
            LogError(EngineString("There are conflicting definitions of the message: ") + identifier.messageName +
                ". The parameter of one message has to be the same across all definitions of that message.");
        }
        if (first.options != identifier.options)
            LogError(EngineString("There are conflicting options of the message: ") + identifier.messageName);
    }

    m_Messages.clear();
    m_NameToID.clear();
    int id = 0;
    for (auto& entry : byName)
    {
        m_NameToID.emplace(entry.first, id);
        entry.second.messageID = id;
        // The position in this vector equals the ID, which lets the getters index it directly.
        m_Messages.push_back(entry.second);
        ++id;
    }
    m_MessageCount = (int)m_NameToID.size();
    // The map held copies, so the IDs are now written back to the registered identifiers
    // themselves, duplicates included.
    for (int i = 0; i < count; ++i)
    {
        MessageIdentifier& identifier = *GetRegisteredMessageIdentifier(i);
        int assigned = (identifier.options & MessageIdentifier::kDontRegister) ? -1 : FindMessageID(identifier.messageName);
        identifier.messageID = assigned;
    }
}

void MessageRegistry::RegisterMessageCallback(
    int classID, const MessageIdentifier& message, MessageHandler handler, int handlerParameterType)
{
    if (message.messageID < 0)
    {
        LogError(FormatString("The message %s has no ID; its handler for class %d is ignored",
            message.messageName ? message.messageName : "", classID));
        return;
    }
    MessageHandlerTable* table = ConstructionTableFor(classID);
    if (table == nullptr)
        return;
    size_t index = (size_t)message.messageID;
    // A table reaches only as far as its highest registered ID: ID 7 in an empty table makes 8
    // entries. Readers must test the size before indexing. Both arrays grow together.
    if (table->handlers.size() <= index)
    {
        table->handlers.resize(index + 1, nullptr);
        table->handlerParameterTypes.resize(index + 1, 0);
    }
    // A second registration for the same class and message replaces the first.
    table->handlers[index] = handler;
    table->handlerParameterTypes[index] = handlerParameterType;
}

void MessageRegistry::RegisterMessageCheckCallback(int classID, MessageHandler genericHandler, MessageCheckFunction check)
{
    MessageHandlerTable* table = ConstructionTableFor(classID);
    if (table == nullptr)
        return;
    table->genericHandler = genericHandler;
    table->checkFunction = check;
}

void MessageRegistry::Initialize()
{
    if (s_Registry == nullptr || s_Construction == nullptr)
    {
        LogError("The message registry is initialised without being created");
        return;
    }
    s_Registry->BuildTables(*s_Construction);
    KEMRA_DELETE(s_Construction, kMemNewDelete);
    // Null again closes the registration window: ConstructionTableFor refuses from here on.
    s_Construction = nullptr;
}

void MessageRegistry::BuildTables(Tables& construction)
{
    std::vector<int> classes;
    Object::FindAllDerivedClasses(Object::kClassID, classes, false);
    int classCount = classes.empty() ? 0 : classes.back() + 1;
    construction.resize((size_t)classCount);
    for (int classID : classes)
    {
        // Each class walks its whole base chain, nearest first, so the result is the same whether
        // or not a base was already filled in. If A and B both handle a message and C derives from
        // B, which derives from A, C gets B's handler. The walk stops at class 0, whose handlers
        // are not inherited.
        for (int base = Object::GetSuperClassID(classID); base != 0; base = Object::GetSuperClassID(base))
            InheritFrom(construction[classID], construction[base]);
    }

    m_Tables = construction;
    m_ClassCount = classCount;
    m_MessageCount = (int)m_NameToID.size();
    // One bit per class and message, rounded up to whole words: 3 classes and 11 messages need 33
    // bits, so 2 words.
    m_SupportMatrix.resize_initialized(((size_t)m_ClassCount * m_MessageCount + 31) / 32, 0u);
    for (int c = 0; c < m_ClassCount; ++c)
    {
        const MessageHandlerTable& table = m_Tables[c];
        for (int m = 0; m < m_MessageCount; ++m)
        {
            bool specific = (size_t)m < table.handlers.size() && table.handlers[m] != nullptr;
            bool generic = table.genericHandler != nullptr && (m_Messages[m].options & MessageIdentifier::kSendToScripts);
            if (!specific && !generic)
                continue;
            // Only a specific handler has its parameter type checked. On a mismatch the bit stays
            // clear, so the class does not receive the message at all, not even through a generic
            // handler.
            int handlerType = specific ? table.handlerParameterTypes[m] : 0;
            if (handlerType != 0 && handlerType != m_Messages[m].parameterClassID)
            {
                char buffer[4096];
                snprintf(buffer, sizeof(buffer),
                    "The message: %s in the class with classID: %d uses a parameter type that is different from the "
                    "message's parameter type: %d != %d.",
                    m_Messages[m].messageName, c, handlerType, m_Messages[m].parameterClassID);
                LogError(buffer);
                continue;
            }
            // All classes of one message lie side by side. With 10 classes, class 3 and message 7
            // give bit 73, which is bit 9 of word 2.
            size_t bit = (size_t)c + (size_t)m * m_ClassCount;
            m_SupportMatrix[bit >> 5] |= 1u << (bit & 31);
        }
    }

    m_ClassRoutes.resize_initialized((size_t)m_ClassCount, ClassRoutes{{0, 0}});
    // With more messages than a row holds, the rows stay zero; their readers test the message
    // count first and answer without them.
    if (m_MessageCount <= kMaxRoutedMessages)
        for (int c = 0; c < m_ClassCount; ++c)
            for (int m = 0; m < m_MessageCount; ++m)
                if (HasRoutableMessageCallback(c, m))
                    m_ClassRoutes[c].bits[m >> 6] |= 1ull << (m & 63);
    m_RoutingClasses.clear();
    m_RoutingClassStart.clear();
    for (int m = 0; m < m_MessageCount; ++m)
    {
        m_RoutingClassStart.push_back((uint32_t)m_RoutingClasses.size());
        for (int c = 0; c < m_ClassCount; ++c)
            if (HasRoutableMessageCallback(c, m))
                m_RoutingClasses.push_back(c);
    }
    // The closing entry gives the last message an end too. If classes 2 and 5 route message 0,
    // none routes message 1 and class 5 routes message 2, the starts are 0, 2, 2, 3.
    m_RoutingClassStart.push_back((uint32_t)m_RoutingClasses.size());
    m_RoutedByAnyClass = ClassRoutes{{0, 0}};
    for (const ClassRoutes& row : m_ClassRoutes)
    {
        m_RoutedByAnyClass.bits[0] |= row.bits[0];
        m_RoutedByAnyClass.bits[1] |= row.bits[1];
    }
    // Static, so the count goes on across Destroy and Create; a wrap to 0 is stepped over.
    static uint32_t s_Generations = 0;
    if (++s_Generations == 0)
        ++s_Generations;
    m_Generation = s_Generations;
}

bool MessageRegistry::MayReachAnyGameObject(int messageID) const
{
    if (!IsRoutedByAnyClass(messageID) || (size_t)messageID + 1 >= m_RoutingClassStart.size())
        return false;
    // The mapped counts are per exact class. That is enough here, because a derived class that
    // routes the message through an inherited handler is listed itself.
    for (uint32_t i = m_RoutingClassStart[messageID]; i < m_RoutingClassStart[messageID + 1]; ++i)
        if (AnyMappedObjectOfClass(m_RoutingClasses[i]))
            return true;
    return false;
}

void MessageRegistry::Destroy()
{
    KEMRA_DELETE(s_Construction, kMemNewDelete);
    s_Construction = nullptr;
    KEMRA_DELETE(s_Registry, kMemNewDelete);
    s_Registry = nullptr;
}

const char* MessageRegistry::GetMessageName(int messageID) const
{
    return messageID >= 0 && messageID < (int)m_Messages.size() ? m_Messages[messageID].messageName : "";
}

int MessageRegistry::GetMessageParameterClass(int messageID) const
{
    return messageID >= 0 && messageID < (int)m_Messages.size() ? m_Messages[messageID].parameterClassID : 0;
}

MessageIdentifier MessageRegistry::GetMessageIdentifier(int messageID) const
{
    if (messageID >= 0 && messageID < (int)m_Messages.size())
        return m_Messages[messageID];
    // An unknown ID yields an identifier with ID -1, which the support test turns away.
    return MessageIdentifier("", MessageIdentifier::kDontRegister);
}

int MessageRegistry::FindMessageID(const char* name) const
{
    auto it = m_NameToID.find(EngineString(name ? name : ""));
    return it == m_NameToID.end() ? -1 : it->second;
}

bool MessageRegistry::HandleMessage(Object* object, const MessageIdentifier& message, MessageData& data) const
{
    // Reads the class from the object's flag bits, so these must have been written, as registering
    // the object by SetClassIDAndRegister does.
    int classID = object->GetClassIDFromFlags();
    int messageID = message.messageID;
    if (!IsSupported(classID, messageID))
        return false;
    const MessageHandlerTable& table = m_Tables[classID];
    MessageHandler handler = (size_t)messageID < table.handlers.size() ? table.handlers[messageID] : nullptr;
    // The specific handler goes first. A set support bit means that one of the two exists, so the
    // call below needs no null test.
    if (handler == nullptr)
        handler = table.genericHandler;
    handler(object, messageID, data);
    return true;
}

bool MessageRegistry::ComponentHandlesAny(const Kemra::GameObject& gameObject, const MessageIdentifier& message) const
{
    int messageID = message.messageID;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        int classID = gameObject.GetComponentClassIDAtIndex(i);
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr || !IsSupported(classID, messageID))
            continue;
        const MessageHandlerTable& table = m_Tables[classID];
        if ((size_t)messageID < table.handlers.size() && table.handlers[messageID] != nullptr)
            return true;
        // A generic handler sets the support bit for its whole class, so the check has to ask this
        // particular component. Without a check function the component does not count. The cast
        // fixes the address passed as void*: the check receives an Object pointer.
        if ((message.options & MessageIdentifier::kSendToScripts) != 0 && table.checkFunction != nullptr &&
            table.checkFunction(static_cast<Object*>(component), messageID))
            return true;
    }
    return false;
}

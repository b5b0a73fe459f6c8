/*
 * Carries text and value messages from posting threads to script methods on game objects. Both
 * Post overloads finish building a record before they take the mutex, then append it. Deliver
 * swaps the whole queue into a local batch and hands that to DeliverRecords, which looks up the
 * object, turns the argument into a script object and sends it. The mutex is free while scripts
 * run, so a receiver may post again.
 */
#include "Runtime/iOS/PluginMessageQueue.h"

#include <cstring>
#include <utility>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Mono/ScriptingComponentQueries.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

PluginMessageText::PluginMessageText(const char* text)
    : PluginMessageText(text, text != nullptr ? (uint32_t)std::strlen(text) : 0)
{
}

PluginMessageText::PluginMessageText(const char* bytes, uint32_t length)
{
    if (bytes == nullptr)
        return;
    // The length is widened before the terminator's byte is added. An empty but non-null source
    // therefore still owns a one-byte buffer, while a null one owns none.
    m_Bytes = static_cast<char*>(KEMRA_MALLOC(kMemString, (size_t)length + 1));
    std::memcpy(m_Bytes, bytes, length);
    m_Bytes[length] = '\0';
    m_Length = length;
}

PluginMessageText::PluginMessageText(const PluginMessageText& other) : PluginMessageText(other.m_Bytes, other.m_Length)
{
}

// The source is left with length 0 and no buffer, so its destructor frees nothing and the bytes
// keep one owner.
PluginMessageText::PluginMessageText(PluginMessageText&& other) noexcept
    : m_Length(std::exchange(other.m_Length, 0)), m_Bytes(std::exchange(other.m_Bytes, nullptr))
{
}

// The by-value parameter already holds the copied or moved text. After the swap it holds the old
// buffer and frees it on return, which also makes self-assignment work.
PluginMessageText& PluginMessageText::operator=(PluginMessageText other) noexcept
{
    std::swap(m_Length, other.m_Length);
    std::swap(m_Bytes, other.m_Bytes);
    return *this;
}

PluginMessageText::~PluginMessageText()
{
    if (m_Bytes != nullptr)
        KEMRA_FREE(kMemString, m_Bytes);
}

namespace
{
ScriptingClassPtr CorlibClass(const char* name)
{
    return ScriptingClassFromName(ScriptingGetCorlib(), "System", name);
}
}

ScriptingObjectPtr ConvertMessageValue(const PluginMessageValue& value, int depth)
{
    // Depths 0 to 9 convert. An array at depth 9 is still created with its full length, but its
    // elements are null.
    if (depth >= kMaxMessageValueDepth)
        return nullptr;
    switch (value.type)
    {
        case PluginMessageValue::kTypeInteger:
            return ScriptingBoxValue(CorlibClass("Int32"), &value.integerValue);
        case PluginMessageValue::kTypeFloat:
            return ScriptingBoxValue(CorlibClass("Single"), &value.floatValue);
        case PluginMessageValue::kTypeText:
            return reinterpret_cast<ScriptingObjectPtr>(
                ScriptingStringNewLength(value.text.CString(), value.text.GetLength()));
        case PluginMessageValue::kTypeArray:
        {
            ScriptingArrayPtr array = ScriptingNewArray(CorlibClass("Object"), (int)value.children.size());
            for (size_t i = 0; i < value.children.size(); ++i)
                ScriptingArraySetObject(array, (int)i, ConvertMessageValue(value.children[i], depth + 1));
            return reinterpret_cast<ScriptingObjectPtr>(array);
        }
        default:
            return nullptr;
    }
}

void PluginMessageQueue::Post(const PluginMessage& message)
{
    // The deep copy is made before locking, so its allocations don't hold up other threads; under
    // the lock the record is only moved.
    PluginMessage copy = message;
    MutexAutoLock lock(m_Mutex);
    m_Queue.push_back(std::move(copy));
}

void PluginMessageQueue::Post(const char* objectName, const char* methodName, const char* message)
{
    PluginMessage entry;
    entry.objectName = PluginMessageText(objectName);
    entry.methodName = PluginMessageText(methodName);
    entry.argument.type = PluginMessageValue::kTypeText;
    entry.argument.integerValue = -1;
    entry.argument.floatValue = -1.0f;
    entry.argument.text = PluginMessageText(message);
    MutexAutoLock lock(m_Mutex);
    m_Queue.push_back(std::move(entry));
}

int PluginMessageQueue::Deliver()
{
    int found = 0;
    MessageArray records;
    for (;;)
    {
        {
            MutexAutoLock lock(m_Mutex);
            if (m_Queue.empty())
                return found;
            // DeliverRecords leaves the batch empty, so each swap gives the queue an empty vector.
            // If the first of two messages posts a third, the next round picks that one up.
            m_Queue.swap(records);
        }
        found += DeliverRecords(records);
    }
}

int PluginMessageQueue::DeliverRecords(MessageArray& records)
{
    int found = 0;
    for (const PluginMessage& record : records)
    {
        const char* name = record.objectName.CString();
        Transform* target = FindGameObjectByPath(name);
        if (target == nullptr)
        {
            LogError(FormatString("SendMessage: object %s not found!\n", name));
            continue;
        }
        // Counted before the send, so an object without a receiver still counts as found.
        ++found;
        ScriptingObjectPtr argument = ConvertMessageValue(record.argument);
        if (!SendMessageToGameObject(target->GetGameObject(), record.methodName.CString(), argument))
            LogError(FormatString("SendMessage: object %s does not have receiver for function %s!\n", name,
                record.methodName.CString()));
    }
    // Popping from the back fixes the order of destruction and leaves the vector empty for
    // Deliver's next swap.
    while (!records.empty())
        records.pop_back();
    return found;
}

size_t PluginMessageQueue::GetQueuedCount()
{
    MutexAutoLock lock(m_Mutex);
    return m_Queue.size();
}

PluginMessageQueue& GetPluginMessageQueue()
{
    static PluginMessageQueue s_Queue;
    return s_Queue;
}

#include "Runtime/iOS/PluginMessageQueue.h"

#include <utility>

#include "Platform/ScriptRuntime/ScriptString.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Mono/ScriptingComponentQueries.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

void PluginMessageQueue::Post(const char* objectName, const char* methodName, const char* message)
{
    Message entry;
    entry.objectName = objectName != nullptr ? objectName : "";
    entry.methodName = methodName != nullptr ? methodName : "";
    entry.message = message != nullptr ? message : "";
    MutexAutoLock lock(m_Mutex);
    m_Queue.push_back(std::move(entry));
}

int PluginMessageQueue::Deliver()
{
    {
        MutexAutoLock lock(m_Mutex);
        if (m_Queue.empty())
            return 0;
        m_Queue.swap(m_Delivering);
    }
    int found = 0;
    for (size_t i = 0; i < m_Delivering.size(); ++i)
    {
        const Message& entry = m_Delivering[i];
        Transform* target = FindGameObjectByPath(entry.objectName.c_str());
        if (target == nullptr)
        {
            LogError(FormatString("SendMessage: object %s not found!\n", entry.objectName.c_str()));
            continue;
        }
        ++found;
        ScriptingObjectPtr text = ScriptingStringNew(entry.message.c_str());
        if (!SendMessageToGameObject(target->GetGameObject(), entry.methodName.c_str(), text))
            LogError(FormatString("SendMessage: object %s does not have receiver for function %s!\n",
                entry.objectName.c_str(), entry.methodName.c_str()));
    }
    m_Delivering.clear();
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

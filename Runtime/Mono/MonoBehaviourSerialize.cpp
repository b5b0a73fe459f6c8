// No header of its own: part of MonoBehaviour, declared in Runtime/Mono/MonoBehaviour.h.
// The stored form of script components, and the turn of a stored object
// reference into a managed object for script-field serialization.

#include <type_traits>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Serialization/TransferScriptObject.h"
#include "Runtime/Objects/PersistentManagerHooks.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);

    if constexpr (TransferFunction::kIsRemapPPtrTransfer)
    {
        const PPtr<MonoScript> before = m_Script;
        transfer.Transfer(m_Script, "m_Script");
        // A remap that writes back may have moved the script to another file
        // (cloning across files, scene merges): the instance must follow it.
        if (transfer.IsReadingPPtr() && m_Script != before)
        {
            const PPtr<MonoScript> remapped = m_Script;
            m_Script = before;
            SetScript(remapped);
        }
    }
    else if constexpr (TransferFunction::kIsReading)
    {
        PPtr<MonoScript> script = m_Script;
        transfer.Transfer(script, "m_Script");
        // The script decides the instance's class, so it is set before any
        // script field is read into the instance.
        SetScript(script);
    }
    else
    {
        transfer.Transfer(m_Script, "m_Script");
    }

    transfer.Transfer(m_Name, "m_Name");

    if (HasInstance())
        TransferScriptObject(transfer, GetInstance(), GetClass(), m_ScriptCache);
}

IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)

ScriptingObjectPtr ScriptingObjectFromInstanceID(int32_t instanceID, int transferFlags)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = nullptr;
    if ((static_cast<uint32_t>(transferFlags) & kThreadedSerialization) != 0)
    {
        // The loading thread must not touch the map unlocked, and must not
        // start a main-thread load: an object not yet in memory is read
        // through the persistent manager's threaded path.
        object = Object::IDToObjectOptionalLock(instanceID, true);
        if (object == nullptr)
            object = InstanceIDToObjectThreadSafe(instanceID, true);
    }
    else
    {
        object = DereferenceInstanceID(instanceID);
    }
    return ScriptingObjectFromNative(object);
}

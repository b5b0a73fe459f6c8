#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PersistentManagerHooks.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

// `object` when its class is T's or derives from it, else null: a damaged
// file may name an object of another class where T is expected.
template<class T>
T* CheckedObjectCast(Object* object)
{
    if constexpr (std::is_same_v<T, Object>)
        return object;
    else
        return object != nullptr && object->IsDerivedFromClassID(T::kClassID) ? static_cast<T*>(object) : nullptr;
}

template<class T>
const T* CheckedObjectCast(const Object* object)
{
    return CheckedObjectCast<T>(const_cast<Object*>(object));
}

// A persistent pointer: the target's instance ID, resolved on every use
// (loading the target from its file when needed).
// Thread safety: dereference from any thread; off the main thread the map is
// read under the registry lock.
template<class T>
class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0) {}
    static PPtr FromInstanceID(int32_t instanceID)
    {
        PPtr pointer;
        pointer.m_InstanceID = instanceID;
        return pointer;
    }

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }

    // Null for 0, for objects that are gone, and for objects of another class.
    T* Dereference() const { return CheckedObjectCast<T>(DereferenceInstanceID(m_InstanceID)); }
    operator T*() const { return Dereference(); }
    T* operator->() const { return Dereference(); }
    bool IsNull() const { return Dereference() == nullptr; }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }

private:
    int32_t m_InstanceID;
};

// A persistent pointer held as the resolved address; stored like a PPtr and
// resolved when read.
template<class T>
class ResolvedPPtr
{
public:
    ResolvedPPtr() : m_Object(nullptr) {}
    ResolvedPPtr(T* object) : m_Object(object) {}

    T* Get() const { return m_Object; }
    operator T*() const { return m_Object; }
    T* operator->() const { return m_Object; }
    int32_t GetInstanceID() const { return m_Object != nullptr ? m_Object->GetInstanceID() : 0; }

    // The reader's last step; null when the ID resolves to another class.
    void ResolveInstanceID(int32_t instanceID, bool threaded)
    {
        m_Object = CheckedObjectCast<T>(InstanceIDToObjectThreadSafe(instanceID, threaded));
    }

private:
    T* m_Object;
};

// "PPtr<" + the class name + ">", built once per class without the heap.
template<class T>
const char* PPtrTypeString()
{
    struct Name
    {
        char text[128];
        Name() { snprintf(text, sizeof(text), "PPtr<%s>", T::GetClassStringStatic()); }
    };
    static const Name name;
    return name.text;
}

// Persistent pointers: 12 bytes on the stream ({file ID, path ID}); the
// conversion to and from instance IDs is the kind's TransferPPtr. A stored
// pointer to another class still reads (the type-tree reader accepts the
// other type name), and resolves to null when dereferenced.
template<class T>
struct SerializeTraits<PPtr<T>>
{
    typedef PPtr<T> value_type;
    static const char* GetTypeString() { return PPtrTypeString<T>(); }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = false;
    static constexpr int kPlainSize = 12;
    static constexpr size_t kMinimumStreamSize = 12;
    static constexpr bool kMightContainPPtr = true;
    static constexpr bool kAcceptsOtherStoredType = true;

    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        int32_t instanceID = data.GetInstanceID();
        if (transfer.TransferPPtr(instanceID))
            data.SetInstanceID(instanceID);
    }
};

// A resolved pointer streams like a PPtr; what the kind produces is resolved
// to the object before it is stored.
template<class T>
struct SerializeTraits<ResolvedPPtr<T>> : SerializeTraits<PPtr<T>>
{
    typedef ResolvedPPtr<T> value_type;

    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        int32_t instanceID = data.GetInstanceID();
        if (transfer.TransferPPtr(instanceID))
            data.ResolveInstanceID(instanceID, transfer.IsThreadedSerialization());
    }
};

// The stored form of both pointers. On this host the struct is padded to 16
// bytes, so writers store the two fields one by one (12 bytes).
struct StoredPPtr
{
    int32_t m_FileID;
    int64_t m_PathID;
};
constexpr size_t kStoredPPtrSize = sizeof(int32_t) + sizeof(int64_t);

#pragma once

#include <cstddef>
#include <new>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"

enum RuntimeStaticCreationMode
{
    // Created in the constructor.
    kRuntimeStaticCreateImmediately = 0,
    // Created by the runtime initialise table unless created earlier.
    kRuntimeStaticCreateOnInitialize = 1,
    // Created only by an explicit Create.
    kRuntimeStaticCreateManually = 2,
};

// Copies `name` into a 32-byte field: null becomes "", longer names keep 31 characters.
void CopyRuntimeStaticName(char (&destination)[32], const char* name);

// A process-wide object created and destroyed through the runtime initialise
// table and allocated under its own label. Declare it as a global; its
// constructor only registers.
// Thread safety: Create and Destroy run on the main thread during start-up and
// shutdown; Get may be called from any thread once created.
template<class T>
class RuntimeStatic
{
public:
    RuntimeStatic(MemoryLabel label, size_t alignment, const char* areaName, const char* objectName = nullptr,
        RuntimeStaticCreationMode mode = kRuntimeStaticCreateOnInitialize, int order = 0,
        RuntimeInitializeCleanupTable& table = GetRuntimeInitializeCleanupTable())
        : m_Object(nullptr), m_Label(label), m_Alignment(alignment)
    {
        CopyRuntimeStaticName(m_AreaName, areaName);
        CopyRuntimeStaticName(m_ObjectName, objectName);
        if (mode == kRuntimeStaticCreateImmediately)
            Create();
        table.Register(mode == kRuntimeStaticCreateOnInitialize ? &InitializeCallback : nullptr, &CleanupCallback,
            order, this);
    }
    RuntimeStatic(const RuntimeStatic&) = delete;
    RuntimeStatic& operator=(const RuntimeStatic&) = delete;

    // Creates the object unless it exists.
    void Create()
    {
        if (m_Object == nullptr)
            m_Object = new (NewWithLabel(sizeof(T), m_Label, m_Alignment, __FILE__, __LINE__)) T();
    }
    // Destroys and frees the object; nothing when it was never created.
    void Destroy()
    {
        KemraDeleteWithLabel(m_Object, m_Label);
        m_Object = nullptr;
    }
    // The object, null until created.
    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    const char* GetAreaName() const { return m_AreaName; }
    const char* GetObjectName() const { return m_ObjectName; }

private:
    static void InitializeCallback(void* self) { static_cast<RuntimeStatic*>(self)->Create(); }
    static void CleanupCallback(void* self) { static_cast<RuntimeStatic*>(self)->Destroy(); }

    T* m_Object;
    MemoryLabel m_Label;
    size_t m_Alignment;
    char m_AreaName[32];
    char m_ObjectName[32];
};

#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

class AwakeFromLoadQueue;

// A script class named by the load-time method table.
struct RuntimeInitializeClassInfo
{
    int32_t m_AssemblyNameIndex = 0;
    int32_t m_NamespaceIndex = 0;
    EngineString m_ClassName;
    int32_t m_NumOfMethods = 0;
    int32_t m_MethodIndex = 0;
    bool m_IsKemraClass = false;

    static const char* GetTypeString() { return "ClassInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One static method of such a class.
struct RuntimeInitializeClassMethodInfo
{
    int32_t m_ClassIndex = 0;
    EngineString m_MethodName;
    int32_t m_OrderNumber = 0;

    static const char* GetTypeString() { return "ClassMethodInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The static script methods the player data names to run once, with the
// first scene: the engine's and then the game's before the scene's objects
// awake, and the engine's and then the game's right after. The manager holds
// names and call orders only; its scene-load callbacks look the methods up
// by name and call them. Every index is checked: an entry whose index is out
// of range, or whose class or method is missing, is skipped silently, and a
// method that throws is reported like every script call while the rest run.
// Thread safety: main thread only.
class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 300;
    static constexpr bool kIsAbstract = false;
    typedef GlobalGameManager Super;
    static const char* GetClassStringStatic() { return "RuntimeInitializeOnLoadManager"; }

    typedef std::vector<EngineString, stl_allocator<EngineString, kMemManager>> Names;
    typedef std::vector<RuntimeInitializeClassInfo, stl_allocator<RuntimeInitializeClassInfo, kMemManager>> ClassInfos;
    typedef std::vector<RuntimeInitializeClassMethodInfo, stl_allocator<RuntimeInitializeClassMethodInfo, kMemManager>>
        ClassMethodInfos;
    typedef std::vector<int32_t, stl_allocator<int32_t, kMemManager>> Order;

    explicit RuntimeInitializeOnLoadManager(MemoryLabel label) : GlobalGameManager(label) {}
    ~RuntimeInitializeOnLoadManager() override {}
    int GetClassID() const override { return kClassID; }

    // The scene-load callbacks exist from class initialise to class clean-up.
    static void InitializeClass() { RegisterSceneLoadCallbacks(); }
    static void PostInitializeClass() {}
    static void CleanupClass() { UnregisterSceneLoadCallbacks(); }
    static void RegisterSceneLoadCallbacks();
    static void UnregisterSceneLoadCallbacks();
    // Load modes 2 (the first scene) and 4 run the methods; others nothing.
    static void BeforeSceneLoadCallback(int sceneHandle, AwakeFromLoadQueue& queue, int loadMode);
    static void AfterSceneLoadCallback(int sceneHandle, AwakeFromLoadQueue& queue, int loadMode);

    void ExecuteInitializeOnLoad(bool beforeSceneAwake);
    void ExecuteMethods(const Order& order);

    DECLARE_OBJECT_SERIALIZE()

    Names m_AssemblyNames;
    Names m_NamespaceNames;
    ClassInfos m_ClassInfos;
    ClassMethodInfos m_ClassMethodInfos;
    Order m_BeforeKemraMethodExecutionOrders;
    Order m_AfterKemraMethodExecutionOrders;
    Order m_BeforeMethodExecutionOrders;
    Order m_AfterMethodExecutionOrders;

private:
    void ExecuteMethod(int32_t methodIndex) const;
};

template<class TransferFunction>
void RuntimeInitializeClassInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
    transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
    transfer.Align();
    transfer.Transfer(m_ClassName, "m_ClassName");
    transfer.Align();
    transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
    transfer.Transfer(m_MethodIndex, "m_MethodIndex");
    transfer.Align();
    transfer.Transfer(m_IsKemraClass, "m_IsKemraClass");
    transfer.Align();
}

template<class TransferFunction>
void RuntimeInitializeClassMethodInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ClassIndex, "m_ClassIndex");
    transfer.Transfer(m_MethodName, "m_MethodName");
    transfer.Align();
    transfer.Transfer(m_OrderNumber, "m_OrderNumber");
    transfer.Align();
}

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
    transfer.Align();
    transfer.Transfer(m_ClassInfos, "m_ClassInfos");
    transfer.Align();
    transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
    transfer.Align();
    transfer.Transfer(m_BeforeKemraMethodExecutionOrders, "m_BeforeKemraMethodExecutionOrders");
    transfer.Transfer(m_AfterKemraMethodExecutionOrders, "m_AfterKemraMethodExecutionOrders");
    transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
    transfer.Transfer(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders");
    transfer.Align();
}

#pragma once

#include <type_traits>

#include "Runtime/Objects/Object.h"

// The manager slots of the manager context: 0-22 project-wide managers,
// 23-26 the loaded scene's.
enum ManagerSlot
{
    kPlayerSettings = 0,
    kInputManager = 1,
    kTagManager = 2,
    kAudioManager = 3,
    kScriptMapper = 4,
    kMonoManager = 5,
    kGraphicsSettings = 6,
    kTimeManager = 7,
    kDelayedCallManager = 8,
    kPhysicsManager = 9,
    kBuildSettings = 10,
    kQualitySettings = 11,
    kResourceManager = 12,
    kNetworkManager = 13,
    kMasterServerInterface = 14,
    kNavMeshAreas = 15,
    kPhysics2DSettings = 16,
    kAdsSettings = 17,
    kClusterInputManager = 18,
    kRuntimeInitializeOnLoadManager = 19,
    kCloudWebServicesManager = 20,
    kAnalyticsManager = 21,
    kConnectSettings = 22,
    kGlobalManagerCount = 23,
    kSceneSettings = 23,
    kRenderSettings = 24,
    kLightmapSettings = 25,
    kNavMeshSettings = 26,
    kManagerCount = 27,
};

// The base of project-wide and scene managers. Managers do not derive from
// EditorExtension. Leaving the registry clears every slot that holds the manager.
class GameManager : public Object
{
public:
    static constexpr int kClassID = 9;
    static constexpr bool kIsAbstract = true;
    typedef Object Super;
    static const char* GetClassStringStatic() { return "GameManager"; }

    explicit GameManager(MemoryLabel label) : Object(label) {}
    ~GameManager() override {}
    void MainThreadCleanup() override;
    int GetClassID() const override { return kClassID; }

    virtual int IsGameManager() const { return 1; }
    // Called on slots 13 and 14 when the application quits and once per frame.
    virtual void NetworkOnApplicationQuit() {}
    virtual void NetworkUpdate() {}
};

// The current scene's managers.
class LevelGameManager : public GameManager
{
public:
    static constexpr int kClassID = 3;
    static constexpr bool kIsAbstract = true;
    typedef GameManager Super;
    static const char* GetClassStringStatic() { return "LevelGameManager"; }

    explicit LevelGameManager(MemoryLabel label) : GameManager(label) {}
    ~LevelGameManager() override {}
    const char* GetName() const override { return GetClassName(); }
    int GetClassID() const override { return kClassID; }
};

// The project-wide managers loaded from the global managers file.
class GlobalGameManager : public GameManager
{
public:
    static constexpr int kClassID = 6;
    static constexpr bool kIsAbstract = true;
    typedef GameManager Super;
    static const char* GetClassStringStatic() { return "GlobalGameManager"; }

    explicit GlobalGameManager(MemoryLabel label) : GameManager(label) {}
    ~GlobalGameManager() override {}
    const char* GetName() const override { return GetClassName(); }
    int GetClassID() const override { return kClassID; }
};

// The 27 manager slots and the class expected in each.
// Thread safety: main thread only.
class ManagerContext
{
public:
    // Every class ID to -1, then each slot's class name looked up.
    void InitializeNames();
    int GetClassID(int slot) const;

    Object* m_Managers[kManagerCount] = {};
    int32_t m_ManagerClassIDs[kManagerCount] = {};
};

// No destructor to register at exit: with one, the context's first use would
// take a guard, constant-initialised or not.
static_assert(std::is_trivially_destructible_v<ManagerContext>, "the manager context must need no destructor");

// The process's one context. It is constant-initialised, so reaching it needs
// no guard and the manager of a slot named where it is asked for is one load.
inline ManagerContext& GetManagerContext()
{
    static constinit ManagerContext s_Context;
    return s_Context;
}
// Null for an empty slot and for any slot outside 0-26.
Object* GetManagerFromContext(int slot);
// The manager of a slot named at compile time, for the hot accessors (a
// script property reads the time manager on every call): the slot needs no
// range check, and the read is inline. Null for an empty slot.
template<int slot>
Object* GetManagerInSlot()
{
    static_assert(slot >= 0 && slot < kManagerCount, "no such manager slot");
    return GetManagerContext().m_Managers[slot];
}
Object* GetManagerPtrFromContext(int slot);
Object* GetManagerFromContextChecked(int slot);
bool HasManagerInContext(int slot);
// False, with a logged error, for a slot outside 0-26 (nothing stored).
bool SetManagerInContext(int slot, Object* manager);
// The class name of a slot; null for slots without a name.
const char* GetManagerSlotClassName(int slot);

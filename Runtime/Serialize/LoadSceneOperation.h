#pragma once

#include <cstdint>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/LoadOperation.h"

class KemraScene;

// Loads one scene: its level file and its shared-assets file on the loading
// thread, then on the main thread replaces the running scenes (single),
// adds to them (additive), or only integrates the objects (other modes).
//
// The level file is read through a preset block of instance IDs, so its
// objects are not persistent: a scene switch and the unused-asset collector
// destroy them, and nothing reloads them from disk. The shared assets are
// read as persistent objects that can be unloaded and read again.
//
// Thread safety: as LoadOperation; the scene record is touched only on the
// main thread, except its shared-assets path, which stays unchanged while
// the operation runs.
class LoadSceneOperation : public LoadOperation
{
public:
    enum LoadMode
    {
        kSingle = 0,
        kAdditive = 1,
        kFirstScene = 2,
        kAdditiveWithoutHook = 5,
    };
    // Set on survivors of a single switch while the replaced scenes unload.
    static constexpr int kDontUnloadHideFlag = 4;

    // `scene` is borrowed from the scene manager; the operation detaches from
    // it once integrated.
    LoadSceneOperation(KemraScene* scene, const char* levelPath, int loadMode, bool mustCompleteNextFrame);
    // Removes a scene record that is still loading from the scene manager.
    ~LoadSceneOperation() override;

    bool GetAllowSceneActivation() override { return m_AllowSceneActivation.load(std::memory_order_acquire); }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation.store(allow, std::memory_order_release); }
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }

    void Perform() override;
    bool IntegrateTimeSliced(int32_t budgetMilliseconds) override;
    void IntegrateMainThread() override;

    KemraScene* GetScene() const { return m_Scene; }
    int GetLoadMode() const { return m_LoadMode; }
    const AwakeFromLoadQueue& GetAwakeQueue() const { return m_AwakeQueue; }

private:
    static bool IsAdditive(int mode) { return mode == kAdditive || mode == kAdditiveWithoutHook; }
    void CollectPreloadList(dynamic_array<int32_t>& preload);
    void IntegrateSingle();
    void IntegrateAdditive();
    void AwakeSceneObjects();

    KemraScene* m_Scene;
    EngineString m_LevelPath;
    // Read on the loading thread, kept for the main thread.
    EngineString m_SharedAssetsPath;
    AwakeFromLoadQueue m_AwakeQueue;
    int32_t m_LoadMode;
    std::atomic<bool> m_AllowSceneActivation;
    bool m_ReadyForActivation;
    bool m_MustCompleteNextFrame;
};

// Lets the scene manager start scene loads (its SceneLoadHooks): the
// persistent manager's creation installs them, its clean-up removes them.
void InstallSceneLoadHooks();
void RemoveSceneLoadHooks();

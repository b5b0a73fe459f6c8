#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/TreeWind/TreeWind.h"

class MemoryPool;
class ShaderPropertySheet;

// The module that steps every tree wind used in a frame once a frame, fed by
// the scene's wind emitters. Nothing on this host creates winds or emitters
// (there is no tree data): the code that owns trees registers them here.
// Thread safety: main thread only.

// A wind source: directional ones blow along their forward direction
// everywhere, spherical ones away from their position within their radius.
struct TreeWindEmitter
{
    enum Mode
    {
        kDirectional = 0,
        kSpherical = 1,
    };
    int mode = kDirectional;
    Vector3f position = Vector3f(0, 0, 0);
    Vector3f forward = Vector3f(0, 0, 1);
    float radius = 0.0f;
    float mainStrength = 0.0f;
};
// The active emitters (label 35), in the order they joined.
dynamic_array<TreeWindEmitter*>& GetTreeWindEmitters();

// A tree whose wind also feels the spherical emitters that reach its box.
struct LocalTreeWind
{
    Vector3f center;
    Vector3f extents;
    TreeWind wind;
    uint8_t needsStep;
};

class TreeWindManager
{
public:
    TreeWindManager();
    ~TreeWindManager();
    TreeWindManager(const TreeWindManager&) = delete;
    TreeWindManager& operator=(const TreeWindManager&) = delete;

    // A wind without local influence; borrowed until RemoveWind.
    void AddWind(TreeWind& wind);
    void RemoveWind(TreeWind& wind);
    // The wind is stepped at the next update (its user drew with it this frame).
    void MarkNeedsStep(TreeWind& wind);
    // A local wind from the module's pool; null without the module.
    LocalTreeWind* AddLocalWind(const Vector3f& center, const Vector3f& extents);
    void RemoveLocalWind(LocalTreeWind* wind);

    // The frame's step: the global wind from the directional emitters, then
    // each plain and each local wind that needs it; the others only follow
    // the clock.
    void Update(float time);
    // Whether stepped winds animate (off writes their rest values).
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

private:
    struct PlainWind
    {
        TreeWind* wind;
        uint8_t needsStep;
    };
    Vector3f GetGlobalWind(float time);
    static void StepToward(TreeWind& wind, const Vector3f& total, bool enabled, double time);

    dynamic_array<PlainWind> m_Winds;
    dynamic_array<LocalTreeWind*> m_LocalWinds;
    Vector3f m_GlobalWind;
    float m_GlobalWindKey;
    bool m_HasGlobalWind;
    float m_LastUpdateTime;
    bool m_Enabled;
};

// The module's manager; null before start-up and after clean-up.
TreeWindManager* GetTreeWindManager();
// The wind-free values for trees drawn without wind: "_WindEnabled" 0 and the
// fifteen vectors zero, or (reduced) only the three that every tree reads.
const ShaderPropertySheet* GetTreeWindFreeProperties(bool reduced);

// Start-up and clean-up of the module (the runtime initialise table runs
// them): the local-wind pool, the manager, the player-loop hook, the
// property names and the wind-free sheets.
void StartTreeWind(void* = nullptr);
void StopTreeWind(void* = nullptr);
// Registered in the engine's module list.
void RegisterModule_TreeWind();

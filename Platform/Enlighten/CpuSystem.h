#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Enlighten/GpuTexture.h"
#include "Platform/Enlighten/MaterialBuffers.h"
#include "Platform/Enlighten/RadiosityData.h"

namespace Enlighten
{
constexpr int kNumOutputTextureTypes = 5;
// Output type 0: irradiance as RGBM of this range.
constexpr float kIrradianceRGBMRange = 5.0f;

// One system of the solver: borrowed precomputed data (owned by the
// engine's data store, which keeps it until the system left the solver),
// its output textures and its radiosity state.
// Thread safety: made and given its textures on the main thread (AddSystem);
// from then on its solve state and outputs belong to the command thread and
// the workers it hands tasks to, until the update manager destroys it.
class CpuSystem
{
public:
    CpuSystem(const RadiositySystemCore* core, const InputWorkspace* workspace, const VisibilityHeader* visibility);
    virtual ~CpuSystem();

    // Asked once per output type the system writes (the kit writes type 0,
    // irradiance), from AddSystem on the caller's thread. Null: no output.
    virtual IGpuTexture* CreateOutputTexture(int outputType, uint32_t value);
    // After the kit wrote the system's outputs, on the command thread.
    virtual void OnOutputWritten();

    const GeoGuid& GetSystemId() const { return m_Core->systemId; }
    const RadiositySystemCore* GetCore() const { return m_Core; }
    const InputWorkspace* GetInputWorkspace() const { return m_Workspace; }
    // Linear RGB per cluster of the last finished step.
    const float* GetRadiosity() const { return m_Radiosity[m_Current].data(); }

protected:
    IGpuTexture* m_OutputTextures[kNumOutputTextureTypes] = {};
    bool m_OutputUpdated[kNumOutputTextureTypes] = {};

private:
    friend class MultithreadCpuUpdateManager;
    friend int RunWorkerStep(void* worker, void* argument);

    const RadiositySystemCore* m_Core;
    const InputWorkspace* m_Workspace;
    const VisibilityHeader* m_Visibility;
    // Command-thread state.
    const AlbedoBuffer* m_Albedo = nullptr;
    const EmissiveBuffer* m_Emissive = nullptr;
    GeoGuid m_EnvironmentId{};
    std::vector<float> m_Radiosity[2];
    std::vector<float> m_Gathered;
    std::vector<float> m_Direct;
    // Linear RGB of the lights at each input point in the last step.
    std::vector<float> m_InputLighting;
    std::vector<float> m_Environment;
    int m_Current = 0;
};
}  // namespace Enlighten

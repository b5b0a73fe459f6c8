#pragma once

#include <vector>

class Light;

// The lights that are enabled in the loaded scenes, which the render settings
// walk to refresh halos and flares and the light culling reads. Lights join
// it once they are enabled through their manager hooks; until then it stays
// empty. One process-wide list, made and destroyed with the render settings'
// class.
// Thread safety: main thread only.
class EnabledLightList
{
public:
    void Add(Light& light);
    void Remove(Light& light);
    const std::vector<Light*>& GetLights() const { return m_Lights; }

private:
    std::vector<Light*> m_Lights;
};

void CreateEnabledLightList();
void DestroyEnabledLightList();
// Null outside the render settings' class start-up and clean-up.
EnabledLightList* GetEnabledLightList();

// The main directional light of the scene, or null. No light is chosen yet:
// the visible-light pass that ranks them answers null until it exists.
Light* FindMainLight(bool requireActive);

#pragma once

#include <vector>

class Light;

// The lights that are enabled and active in the loaded scenes, in the order
// they joined: the render settings walk it to refresh halos, and each
// camera's light culling reads it. Lights join and leave through their
// manager hooks. One process-wide list, made and destroyed with the render
// settings' class.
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

// The main directional light among the enabled lights (the best score,
// never a "not important" one), or null. With `requireActive`, only lights
// that could light some layer count.
Light* FindMainLight(bool requireActive);

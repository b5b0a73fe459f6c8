#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Texture;

// The reflection probes of the loaded scenes and the sky reflection that
// renderers outside every probe receive. So far it holds the sky reflection
// and its intensity alone, which the active scene's render settings give it;
// the probes themselves join later. One process-wide registry, made and
// destroyed with the render settings' class.
// Thread safety: main thread only.
class ReflectionProbeRegistry
{
public:
    // `cubemap` may be null (no sky reflection).
    void SetSkyReflection(Texture* cubemap, float intensity)
    {
        m_SkyReflection = cubemap;
        m_SkyIntensity = intensity;
    }
    Texture* GetSkyReflection() const { return m_SkyReflection; }
    float GetSkyIntensity() const { return m_SkyIntensity; }

private:
    Texture* m_SkyReflection = nullptr;
    float m_SkyIntensity = 1.0f;
};

void CreateReflectionProbeRegistry();
void DestroyReflectionProbeRegistry();
// Null outside the render settings' class start-up and clean-up.
ReflectionProbeRegistry* GetReflectionProbeRegistry();

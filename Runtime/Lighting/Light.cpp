#include "Runtime/Lighting/Light.h"

Light::Light(MemoryLabel label) : Behaviour(label), m_Shared(KEMRA_NEW(SharedLightData, kMemRenderer)())
{
}

Light::~Light()
{
    m_Shared->Release(kMemRenderer);
}

void Light::SetColor(const ColorRGBAf& color)
{
    m_Shared->m_Color = color;
}

#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"

class KemraScene;
class Renderer;

// The real-time GI module's interface; registered with SetIEnlighten. The
// order of the virtual functions is part of the interface.
// Thread safety: main thread only.
class IEnlighten
{
public:
    virtual ~IEnlighten() {}
    // Writes the colour as the emission of the renderer's instance; 0 when
    // the renderer has no system, its data is not loaded or the kit refuses.
    virtual int UpdateRendererEmission(Renderer& renderer, const ColorRGBAf& colour) = 0;
    // 1 and an albedo request for the renderer's system; 0 when it has none.
    virtual int RequestRendererAlbedoUpdate(int32_t rendererInstanceID) = 0;
    virtual void LoadSceneGIData(const KemraScene& scene) = 0;
    // Brings the solver in line with the active scene's mapping, loading
    // what is missing from `folder` ("" after an unload: only removes).
    virtual void LoadGIData(const char* folder) = 0;
    virtual void RequestAllAlbedoUpdates() = 0;
};

#pragma once

#include "Runtime/Core/dynamic_array.h"

class Object;
class RenderTexture;
struct RenderLoop;

// One behaviour's image filter: the call that renders it from a source into
// a destination, and the two bytes of its class's attributes.
struct ImageFilter
{
    typedef void (*RenderFunction)(Object& behaviour, RenderTexture* source, RenderTexture* destination);

    Object* behaviour;
    RenderFunction render;
    bool afterOpaque;
    bool transformsToLDR;

    bool operator==(const ImageFilter& other) const { return behaviour == other.behaviour && render == other.render; }
};

// A camera's image filters, in two lists: those run after the opaque
// geometry and those run at the end of the frame, each in the order of the
// behaviours on their game object. The camera renders into a temporary
// target while filters exist; the chains hand the picture from filter to
// filter through temporaries of the pool and end in the camera's real target.
// Owns nothing but its temporaries, which go back to the pool after the final
// chain.
// Thread safety: main thread only.
class ImageFilters
{
public:
    ImageFilters() : m_AfterOpaque(kMemRenderer), m_AfterEverything(kMemRenderer) {}
    ~ImageFilters();
    ImageFilters(const ImageFilters&) = delete;
    ImageFilters& operator=(const ImageFilters&) = delete;

    // Into its list at the place of its behaviour among the game object's
    // components (after filters of the same or a lower index).
    void AddFilterSorted(const ImageFilter& filter);
    // Every entry of the behaviour and function, from both lists.
    void RemoveFilter(const ImageFilter& filter);
    const dynamic_array<ImageFilter>& GetAfterOpaqueFilters() const { return m_AfterOpaque; }
    const dynamic_array<ImageFilter>& GetAfterEverythingFilters() const { return m_AfterEverything; }
    bool IsEmpty() const { return m_AfterOpaque.empty() && m_AfterEverything.empty(); }

    // A pool texture of the current camera's pixel size named
    // "ImageEffects Temp"; null when the pool has none.
    static RenderTexture* GetTemporaryRT(bool depth, bool hdr, int antiAliasing);
    // The camera target and the after-opaque target for this render (with
    // filters, or when forced); without non-power-of-two render textures an
    // error is logged once and both stay null.
    void Prepare(bool force, bool hdr, int antiAliasing);
    RenderTexture* GetCameraTarget() const { return m_CameraTarget; }
    RenderTexture* GetAfterOpaqueTarget() const { return m_AfterOpaqueTarget; }
    RenderTexture* GetFinalTarget() const { return m_FinalTarget; }
    RenderTexture* GetChainSourceTarget(bool flag, int value) const;
    // Runs one list's filters from its first source into `destination`.
    void RenderChain(RenderTexture* destination, bool force, bool opaqueOnly, bool keepAfterOpaque, bool hdrCapable);

    // One filter step of a camera's render, after the opaque pass or at the end.
    static void DoRender(RenderLoop& loop, RenderTexture* target, bool opaqueOnly);

    // While a chain runs: its source (whose depth a final destination of the
    // same size borrows) and its final destination.
    static bool IsInChain();
    static RenderTexture* GetChainSource();
    static RenderTexture* GetChainDestination();

private:
    RenderTexture* FirstSource(bool force, bool opaqueOnly, bool keepAfterOpaque, RenderTexture*& finalDestination);
    void ReleaseTemporaries(const dynamic_array<RenderTexture*>& used, bool opaqueOnly);

    dynamic_array<ImageFilter> m_AfterOpaque;
    dynamic_array<ImageFilter> m_AfterEverything;
    RenderTexture* m_CameraTarget = nullptr;
    RenderTexture* m_AfterOpaqueTarget = nullptr;
    RenderTexture* m_FinalTarget = nullptr;
};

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
// geometry and those run at the end of the frame. Behaviours fill them while
// they are enabled; nothing runs them until the render loop does.
// Thread safety: main thread only.
class ImageFilters
{
public:
    ImageFilters() : m_AfterOpaque(kMemRenderer), m_AfterEverything(kMemRenderer) {}

    // A filter already listed is not listed twice.
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);
    const dynamic_array<ImageFilter>& GetAfterOpaqueFilters() const { return m_AfterOpaque; }
    const dynamic_array<ImageFilter>& GetAfterEverythingFilters() const { return m_AfterEverything; }
    bool IsEmpty() const { return m_AfterOpaque.empty() && m_AfterEverything.empty(); }

    // One filter step of a camera's render, after the opaque pass or at the
    // end. No chain runs the filters yet, so the step leaves the picture
    // where it is and only the camera's current target follows it.
    static void DoRender(RenderLoop& loop, RenderTexture* target, bool opaqueOnly);

private:
    dynamic_array<ImageFilter> m_AfterOpaque;
    dynamic_array<ImageFilter> m_AfterEverything;
};

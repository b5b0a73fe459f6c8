#include "Runtime/Camera/ImageFilters.h"

#include <algorithm>

#include "Runtime/Camera/RenderLoop.h"

void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    dynamic_array<ImageFilter>& list = filter.afterOpaque ? m_AfterOpaque : m_AfterEverything;
    if (std::find(list.begin(), list.end(), filter) == list.end())
        list.push_back(filter);
}

void ImageFilters::RemoveImageFilter(const ImageFilter& filter)
{
    for (dynamic_array<ImageFilter>* list : {&m_AfterOpaque, &m_AfterEverything})
    {
        ImageFilter* found = std::find(list->begin(), list->end(), filter);
        if (found == list->end())
            continue;
        std::copy(found + 1, list->end(), found);
        list->pop_back();
    }
}

void ImageFilters::DoRender(RenderLoop& loop, RenderTexture* target, bool opaqueOnly)
{
    // Command buffers of camera events 12/13 (opaque) and 18/19 (final)
    // belong around this step; none can be recorded yet. The filter chain
    // itself is not built, so the picture stays in the camera's target.
    (void)loop;
    (void)target;
    (void)opaqueOnly;
}

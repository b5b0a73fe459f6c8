#include "Runtime/Camera/ImageFilters.h"

#include <algorithm>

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

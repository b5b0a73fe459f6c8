#pragma once

#include <initializer_list>

#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Objects/GameManager.h"

namespace gameplay
{
// The quality levels a test names, in a manager of their own for the test's
// scope; the earlier manager is put back after.
class ScopedQualityLevels
{
public:
    explicit ScopedQualityLevels(std::initializer_list<const char*> names)
        : m_Previous(GetManagerFromContext(kQualitySettings))
        , m_Made(static_cast<::QualitySettings*>(
              CreateObjectFromClassID(::QualitySettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault)))
    {
        SetManagerInContext(kQualitySettings, m_Made);
        EngineStringArray levels;
        for (const char* name : names)
            levels.push_back(name);
        m_Made->SetLevelNames(levels);
    }
    ~ScopedQualityLevels()
    {
        SetManagerInContext(kQualitySettings, m_Previous);
        DeleteObject(m_Made);
    }
    ScopedQualityLevels(const ScopedQualityLevels&) = delete;
    ScopedQualityLevels& operator=(const ScopedQualityLevels&) = delete;

private:
    ::Object* m_Previous;
    ::QualitySettings* m_Made;
};
}

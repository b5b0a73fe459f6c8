#include <algorithm>

#include "Platform/Foundation/PlayerPrefs.h"
#include "Runtime/Graphics/GraphicsClasses.h"

void QualitySettings::SetCurrentIndex(int index, bool applyExpensiveChanges)
{
    const int count = GetLevelCount();
    if (count == 0)
        return;
    const int previous = m_CurrentQuality;
    m_CurrentQuality = std::clamp(index, 0, count - 1);
    PlayerPrefsSetInt(kPlayerPrefsKey, m_CurrentQuality);
    ApplySettings(previous, applyExpensiveChanges);
}

/*
 * Hands out the borrowed time source, or a stateless clock stuck at zero when none is installed;
 * the choice is made anew at each call.
 */
#include "Runtime/Objects/TimeSeam.h"

namespace
{
class FixedTimeSource : public ITimeSource
{
public:
    double GetFixedTime() const override { return 0.0; }
    double GetFrameTime() const override { return 0.0; }
    double GetCurTime() const override { return 0.0; }
    int32_t GetFrameCount() const override { return 0; }
};

FixedTimeSource s_FixedTimeSource;
ITimeSource* s_TimeSource = nullptr;
}

ITimeSource& GetTimeSource()
{
    return s_TimeSource != nullptr ? *s_TimeSource : s_FixedTimeSource;
}

void SetTimeSource(ITimeSource* source)
{
    s_TimeSource = source;
}

#include "Runtime/iOS/IOSInput.h"

namespace
{
Vector3f s_LastAcceleration;
}

Vector3f GetLastAcceleration()
{
    return s_LastAcceleration;
}

void SetLastAcceleration(const Vector3f& acceleration)
{
    s_LastAcceleration = acceleration;
}

void ResetIOSInput()
{
    s_LastAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
}

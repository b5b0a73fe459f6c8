#pragma once

#include <climits>

// floor(v + 0.5) by truncation; a negative sum first gets just under one
// taken off, so it truncates downwards too. Built-in textures and pixel
// snapping round with it, so both land on the same integers as the device.
// Values beyond an int land on its nearest end, NaN on 0.
inline int FloorRound(float value)
{
    float sum = value + 0.5f;
    if (sum < 0.0f)
        sum += -0.99999994f;
    if (!(sum > -2147483648.0f))
        return sum != sum ? 0 : INT_MIN;
    if (sum >= 2147483648.0f)
        return INT_MAX;
    return (int)sum;
}

/*
 * Turns a line of points into a ribbon that faces the camera. Each point is moved into camera
 * space, pushed half a width to either side, then moved back to world space as two vertices. Width
 * and colour follow the point's index, not the distance travelled.
 */
#include "Runtime/Core/Math/TrailStripBuilder.h"

#include <cmath>

namespace
{
// weight counts 256ths. The difference is signed, so falling channels work too: 100 to 200 at
// weight 51 adds 5100 >> 8 = 19, giving 119.
inline uint8_t BlendByte(uint8_t from, uint8_t to, uint32_t weight)
{
    return static_cast<uint8_t>(from + (((to - from) * static_cast<int>(weight)) >> 8));
}

ColorRGBA32 FiveKeyColor(const ColorRGBA32 colors[5], float t)
{
    // 262143 = 4 · 65536 - 1: segment in the top bits, weight below.
    uint32_t k = static_cast<uint32_t>(t * 262143.0);
    // t = 0.3 gives k = 78642: segment 1, weight 51.
    uint32_t segment = k >> 16;
    uint32_t weight = (k >> 8) & 0xFF;
    if (segment > 3)
        segment = 3;
    ColorRGBA32 result;
    for (int c = 0; c < 4; ++c)
        result[c] = BlendByte(colors[segment][c], colors[segment + 1][c], weight);
    return result;
}

ColorRGBA32 TwoKeyColor(const ColorRGBA32& start, const ColorRGBA32& end, float t)
{
    ColorRGBA32 result;
    for (int c = 0; c < 4; ++c)
    {
        float v = (start[c] / 255.0f) * (1.0f - t) + (end[c] / 255.0f) * t;
        result[c] = v > 1.0f ? 255 : static_cast<uint8_t>(std::fmax(0.0f, v) * 255.0f + 0.5f);
    }
    return result;
}
} // namespace

void BuildTrailStrip(const StripBuildParams& params, const Vector3f* points, int count)
{
    if (count < 2)
        return;
    const Matrix4x4f& toCamera = params.worldToCamera;
    Vector3f direction;
    for (int i = 0; i < count; ++i)
    {
        float t = static_cast<float>(i) / static_cast<float>(count - 1);
        Vector3f v = toCamera.MultiplyPoint3(points[i]);
        // The last point has no successor and keeps the previous direction.
        if (i < count - 1)
            direction = v - toCamera.MultiplyPoint3(points[i + 1]);
        // The camera sits at the origin here, so v is also the line of sight and c is
        // perpendicular to it and to the segment.
        Vector3f c = Cross(v, direction);
        float lengthSq = c.x * c.x + c.y * c.y;
        // A segment seen end-on, or of zero length, has no side; both vertices then land on the
        // point.
        Vector3f side = lengthSq == 0.0f ? Vector3f::zero : Vector3f(c.x, c.y, 0.0f) / std::sqrt(lengthSq);
        float halfWidth = 0.5f * ((1.0f - t) * params.startWidth + t * params.endWidth);
        ColorRGBA32 color = params.useFiveColors ? FiveKeyColor(params.colors, t)
                                                 : TwoKeyColor(params.startColor, params.endColor, t);

        TrailVertex& a = params.vertices[2 * i];
        TrailVertex& b = params.vertices[2 * i + 1];
        a.position = params.cameraToWorld.MultiplyPoint3(Vector3f(v.x - halfWidth * side.x, v.y - halfWidth * side.y, v.z));
        a.color = color;
        a.u = t;
        a.v = 1.0f;
        b.position = params.cameraToWorld.MultiplyPoint3(Vector3f(v.x + halfWidth * side.x, v.y + halfWidth * side.y, v.z));
        b.color = color;
        b.u = t;
        b.v = 0.0f;
        params.bounds->Encapsulate(points[i]);
    }
}

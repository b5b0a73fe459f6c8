/*
 * Builds the light volume meshes from a few hard-coded corners and hands them out as cached
 * triangle lists. The builders pass their faces through AddTriangle, which settles the winding
 * from a point inside the solid, so the corner tables need no particular order around a face. The
 * two spheres are then scaled by the inverse of their inradius, while the pyramid and the box keep
 * the size they are written in. GetLightVolumeTriangles is the entry point, and its first call
 * builds all four lists, whichever shape is asked for.
 */
#include "Runtime/Camera/LightVolumeShapes.h"

#include <cmath>
#include <limits>

namespace
{
typedef dynamic_array<Vector3f> Triangles;

void AddTriangle(Triangles& out, const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& inside)
{
    // Facing away from `inside`, whatever order the corners came in.
    const Vector3f normal = Cross(b - a, c - a);
    const bool outward = Dot(normal, a - inside) > 0.0f;
    out.push_back(a);
    out.push_back(outward ? b : c);
    out.push_back(outward ? c : b);
}

Triangles MakeIcosahedron()
{
    // The golden ratio, about 1.618, which makes the twelve corners below those of a regular
    // icosahedron. They are not of unit length, so they are normalized before they become
    // triangles.
    const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
    const Vector3f v[12] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t}, {0, -1, -t},
        {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    const int faces[20][3] = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
        {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8}, {3, 8, 9}, {4, 9, 5},
        {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
    Triangles out(kMemRenderer);
    const Vector3f centre(0, 0, 0);
    for (const auto& f : faces)
        AddTriangle(out, Normalize(v[f[0]]), Normalize(v[f[1]]), Normalize(v[f[2]]), centre);
    return out;
}

// Each triangle split in four, the new corners pushed out onto the sphere.
Triangles Subdivide(const Triangles& in)
{
    Triangles out(kMemRenderer);
    const Vector3f centre(0, 0, 0);
    for (size_t i = 0; i + 2 < in.size(); i += 3)
    {
        const Vector3f a = in[i], b = in[i + 1], c = in[i + 2];
        const Vector3f ab = Normalize(a + b), bc = Normalize(b + c), ca = Normalize(c + a);
        AddTriangle(out, a, ab, ca, centre);
        AddTriangle(out, ab, b, bc, centre);
        AddTriangle(out, ca, bc, c, centre);
        AddTriangle(out, ab, bc, ca, centre);
    }
    return out;
}

// Scaled so that no face cuts into the unit sphere.
Triangles Circumscribe(Triangles shape)
{
    // Corners on the unit sphere put the icosahedron's faces about 0.795 from the centre, so this
    // moves its corners out to about 1.258 and the nearest face just touches the sphere.
    const float scale = 1.0f / LightVolumeInradius(shape);
    for (Vector3f& corner : shape)
        corner *= scale;
    return shape;
}

Triangles MakePyramid()
{
    const Vector3f apex(0, 0, 0);
    const Vector3f base[4] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    // The origin cannot serve as the inner point here: it is the apex and lies in the plane of all
    // four sides, so AddTriangle's dot product would be zero.
    const Vector3f inside(0, 0, 0.75f);
    Triangles out(kMemRenderer);
    for (int i = 0; i < 4; ++i)
        AddTriangle(out, apex, base[i], base[(i + 1) % 4], inside);
    AddTriangle(out, base[0], base[1], base[2], inside);
    AddTriangle(out, base[0], base[2], base[3], inside);
    return out;
}

Triangles MakeBox()
{
    Triangles out(kMemRenderer);
    const Vector3f centre(0, 0, 0);
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-0.5f, 0.5f})
        {
            // The face's four corners: `axis` fixed at `side`, the other two at +-0.5.
            Vector3f corners[4];
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const float signs[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
            for (int i = 0; i < 4; ++i)
            {
                corners[i][axis] = side;
                corners[i][u] = signs[i][0];
                corners[i][v] = signs[i][1];
            }
            AddTriangle(out, corners[0], corners[1], corners[2], centre);
            AddTriangle(out, corners[0], corners[2], corners[3], centre);
        }
    return out;
}
}

float LightVolumeInradius(const dynamic_array<Vector3f>& triangles)
{
    float nearest = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i + 2 < triangles.size(); i += 3)
    {
        const Vector3f normal = Normalize(Cross(triangles[i + 1] - triangles[i], triangles[i + 2] - triangles[i]));
        // With a unit normal, the dot product with one corner is the signed distance to the plane;
        // fabs makes the winding irrelevant. An empty list answers infinity.
        nearest = std::fmin(nearest, std::fabs(Dot(normal, triangles[i])));
    }
    return nearest;
}

const dynamic_array<Vector3f>& GetLightVolumeTriangles(LightVolumeShape shape)
{
    static const Triangles kIcosahedron = Circumscribe(MakeIcosahedron());
    // Subdivision comes before the scaling because it puts the new corners at length 1, where the
    // old ones must be too.
    static const Triangles kIcosphere = Circumscribe(Subdivide(MakeIcosahedron()));
    static const Triangles kPyramid = MakePyramid();
    static const Triangles kBox = MakeBox();
    if (shape == kLightVolumeBox)
        return kBox;
    if (shape == kLightVolumeIcosahedron)
        return kIcosahedron;
    if (shape == kLightVolumePyramid)
        return kPyramid;
    return kIcosphere;
}

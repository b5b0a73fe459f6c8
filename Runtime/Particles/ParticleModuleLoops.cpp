/*
 * Bounds how far a module's three curves can displace a particle: each axis range is integrated,
 * scaled, and for world-space values turned by the matrix's upper 3x3 into another axis-aligned
 * box.
 */
#include "Runtime/Particles/ParticleModuleLoops.h"

MinMaxAABB CurveAxesProceduralBounds(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z,
    bool twice, float scale, bool inWorldSpace, const Matrix4x4f& matrix)
{
    float lo[3], hi[3];
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    for (int a = 0; a < 3; ++a)
    {
        if (twice)
            curves[a]->GetMinMaxDoubleIntegrated(lo[a], hi[a]);
        else
            curves[a]->GetMinMaxIntegrated(lo[a], hi[a]);
        // A negative scale would put lo above hi, so callers must pass zero or more.
        lo[a] *= scale;
        hi[a] *= scale;
    }
    MinMaxAABB box(Vector3f(lo[0], lo[1], lo[2]), Vector3f(hi[0], hi[1], hi[2]));
    if (!inWorldSpace)
        return box;
    // Displacements are directions: the translation plays no part.
    Matrix4x4f rotation = matrix;
    for (int row = 0; row < 3; ++row)
        rotation.Get(row, 3) = 0.0f;
    rotation.Get(3, 3) = 1.0f;
    MinMaxAABB out;
    TransformMinMaxAABBSlow(box, rotation, out);
    return out;
}

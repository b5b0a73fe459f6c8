/*
 * Projects one fixed set of points to viewport coordinates, once through the library call and once
 * with the matrix arithmetic written out. Each case builds its own setup before timing, so matrix
 * inversion and point generation are not measured. Results go to a preallocated array, which keeps
 * allocation out of the loops.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Camera/CameraUtil.h"

// CameraProject of a million points against a naive loop that multiplies each
// point by the whole matrix, divides by w and maps into the same rectangle:
// the same input and the same results.

namespace
{
constexpr int kPointCount = 1000000;

struct ProjectionSetup
{
    Matrix4x4f cameraToWorld;
    Matrix4x4f worldToClip;
    RectInt viewport{0, 0, 1024, 768};
    std::vector<Vector3f> points;
    std::vector<Vector3f> out;

    ProjectionSetup() : points(kPointCount), out(kPointCount)
    {
        cameraToWorld.SetTranslate(Vector3f(0.0f, 1.0f, -10.0f));
        Matrix4x4f worldToCamera;
        Matrix4x4f::InvertFull(cameraToWorld, worldToCamera);
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 4.0f / 3.0f, 0.3f, 1000.0f);
        worldToClip = projection * worldToCamera;
        // x runs from -48 to 48, y from -44 to 44 and z from 1 to 101. With the camera at z = -10,
        // each point is at least 11 units from its plane, which keeps w away from zero.
        for (int i = 0; i < kPointCount; ++i)
            points[i] = Vector3f(float(i % 97) - 48.0f, float(i % 89) - 44.0f, float(i % 101) + 1.0f);
    }
};

void BM_CameraProject(benchmark::State& state)
{
    ProjectionSetup setup;
    for (auto _ : state)
    {
        for (int i = 0; i < kPointCount; ++i)
            CameraProject(setup.points[i], setup.cameraToWorld, setup.worldToClip, setup.viewport, setup.out[i]);
        benchmark::DoNotOptimize(setup.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_CameraProject)->Unit(benchmark::kMillisecond);

void BM_CameraProjectReferenceNaiveLoop(benchmark::State& state)
{
    ProjectionSetup setup;
    const float* m = setup.worldToClip.GetPtr();
    const Vector3f position = setup.cameraToWorld.GetPosition();
    const Vector3f forward = -setup.cameraToWorld.GetAxisZ();
    const RectInt& r = setup.viewport;
    for (auto _ : state)
    {
        for (int i = 0; i < kPointCount; ++i)
        {
            const Vector3f& p = setup.points[i];
            float clip[4];
            // The matrix is stored by columns, so a row's elements are four apart and the
            // translation sits in m[12] to m[15].
            for (int row = 0; row < 4; ++row)
                clip[row] = m[row] * p.x + m[row + 4] * p.y + m[row + 8] * p.z + m[row + 12];
            Vector3f& o = setup.out[i];
            // Maps -1..1 to the rectangle: with x = 0 and width 1024, -1 gives 0, 0 gives 512 and
            // 1 gives 1024.
            o.x = float(r.x) + (clip[0] / clip[3] + 1.0f) * float(r.width) * 0.5f;
            o.y = float(r.y) + (clip[1] / clip[3] + 1.0f) * float(r.height) * 0.5f;
            // z is the distance along the camera's forward axis, not the divided clip depth.
            o.z = Dot(p - position, forward);
        }
        benchmark::DoNotOptimize(setup.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_CameraProjectReferenceNaiveLoop)->Unit(benchmark::kMillisecond);
}

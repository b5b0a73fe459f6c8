/*
 * Times two pairs of benchmarks, each setting an engine routine against a plain equivalent on the
 * same input. The first pair adds random velocities to 100,000 particles, once through the
 * velocity module over separate arrays and once over an array of records. The second pair inserts
 * 100,000 planes into a cache and looks each of them up again, once in the engine's cache and once
 * in a standard hash map. Inputs come from generators with fixed seeds and are built before the
 * timed loops, whereas the caches are built inside them.
 */
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Particles/CollisionPlaneCache.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleModuleLoops.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/VelocityModule.h"

namespace
{
const int kParticleCount = 100000;

// The fixed seed gives both velocity benchmarks the same ages and random seeds, so their curves
// are evaluated at the same points.
void FillParticles(ParticleArrays& particles)
{
    particles.Resize(kParticleCount);
    Rand rand(77);
    for (int i = 0; i < kParticleCount; ++i)
    {
        particles.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.agePercent[i] = rand.Random01() * 100.0f;
        particles.randomSeed[i] = rand.Get();
    }
}

// Velocity between two constants per axis: the random pick with its three
// seeded draws per particle.
void SetUpModule(VelocityModule& module)
{
    module.m_X.SetTwoConstants(-1.0f, 1.0f);
    module.m_Y.SetTwoConstants(0.0f, 2.0f);
    module.m_Z.SetTwoConstants(-3.0f, 3.0f);
}

// The timed loop never touches position or velocity. They widen the record, so each step also
// strides over data it does not need.
struct NaiveParticle
{
    Vector3f position, velocity, animatedVelocity;
    float agePercent;
    uint32_t randomSeed;
};
}

static void BM_VelocityModulePass(benchmark::State& state)
{
    VelocityModule module;
    SetUpModule(module);
    ParticleSystemReadOnlySettings settings;
    ParticleSystemPlaybackState playback;
    ParticleArrays particles;
    FillParticles(particles);
    for (auto _ : state)
    {
        // Ages and seeds stay as FillParticles left them, so the inputs to the curves are the same
        // in every iteration.
        module.Update(settings, playback, particles, 0, kParticleCount);
        benchmark::DoNotOptimize(particles.animatedVelocity.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticleCount);
}
BENCHMARK(BM_VelocityModulePass);

// The same draws and optimized curves over an array of structs, one particle
// and one axis at a time.
static void BM_VelocityNaiveArrayOfStructs(benchmark::State& state)
{
    std::vector<NaiveParticle> particles(kParticleCount);
    ParticleArrays source;
    FillParticles(source);
    for (int i = 0; i < kParticleCount; ++i)
    {
        particles[i].animatedVelocity = Vector3f(0.0f, 0.0f, 0.0f);
        particles[i].agePercent = source.agePercent[i];
        particles[i].randomSeed = source.randomSeed[i];
    }
    VelocityModule module;
    SetUpModule(module);
    const MinMaxCurve* curves[3] = {&module.m_X, &module.m_Y, &module.m_Z};
    for (auto _ : state)
    {
        for (NaiveParticle& p : particles)
        {
            const float t = p.agePercent * 0.01f;
            // One call yields the three draws, and axis a uses component a. The salt has to be the
            // module's own, or the picks would differ from those of the module.
            const Vector3f r = RandomsFromSeed(p.randomSeed + VelocityModule::kRandomSalt);
            Vector3f v;
            for (int a = 0; a < 3; ++a)
                v[a] = curves[a]->EvaluateOptimized(t, r[a]);
            // The sum is not reset between iterations. Every pass adds the same v again, so the
            // values grow with the iteration count while the work stays equal.
            p.animatedVelocity += v;
        }
        benchmark::DoNotOptimize(particles.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticleCount);
}
BENCHMARK(BM_VelocityNaiveArrayOfStructs);

namespace
{
const int kCacheOperations = 100000;

// Positions fill a box of 100 by 20 by 100. Directions have components from -0.5 to 0.5 and are
// not normalised.
struct CacheInputs
{
    CacheInputs()
    {
        Rand rand(5);
        for (int i = 0; i < kCacheOperations; ++i)
        {
            positions.push_back(Vector3f(rand.Random01() * 100.0f, rand.Random01() * 20.0f, rand.Random01() * 100.0f));
            directions.push_back(Vector3f(rand.Random01() - 0.5f, rand.Random01() - 0.5f, rand.Random01() - 0.5f));
        }
    }
    std::vector<Vector3f> positions, directions;
};
CacheInputs& Inputs()
{
    static CacheInputs inputs;
    return inputs;
}
}

static void BM_PlaneCacheInsertLookup(benchmark::State& state)
{
    CacheInputs& in = Inputs();
    const Plane plane(0.0f, 1.0f, 0.0f, 0.0f);
    for (auto _ : state)
    {
        // A new cache per iteration makes every insertion run start from empty; its construction
        // and destruction are therefore timed too.
        CollisionPlaneCache cache;
        for (int i = 0; i < kCacheOperations; ++i)
            cache.Insert(in.positions[i], in.directions[i], plane, i, i, 0.5f);
        int found = 0;
        Plane out;
        int collider = 0, body = 0;
        // Looks up the inserted positions and directions with the same 0.5 that Insert was given.
        // Counting the hits gives the loop a result that the compiler cannot discard.
        for (int i = 0; i < kCacheOperations; ++i)
            found += cache.Lookup(in.positions[i], in.directions[i], 0.5f, out, collider, body) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    // An insertion and a lookup count as one item each, so an iteration is 200,000 items.
    state.SetItemsProcessed(state.iterations() * kCacheOperations * 2);
}
BENCHMARK(BM_PlaneCacheInsertLookup);

// The same keys in a standard unordered map.
static void BM_PlaneCacheStdUnorderedMap(benchmark::State& state)
{
    CacheInputs& in = Inputs();
    for (auto _ : state)
    {
        std::unordered_map<uint64_t, CachedCollisionPlane> cache;
        for (int i = 0; i < kCacheOperations; ++i)
        {
            // The cache's own key function with the same 0.5, so the comparison is between the
            // containers and not between ways of forming keys.
            const uint64_t key = CollisionPlaneCache::ComputeKey(in.positions[i], in.directions[i], 0.5f);
            // Creates the entry when the key is new. If two inputs share a key, the later one
            // overwrites the earlier.
            CachedCollisionPlane& entry = cache[key];
            entry.plane[0] = 0.0f;
            entry.plane[1] = 1.0f;
            entry.plane[2] = 0.0f;
            entry.plane[3] = 0.0f;
            entry.colliderInstanceID = i;
            entry.bodyInstanceID = i;
        }
        int found = 0;
        for (int i = 0; i < kCacheOperations; ++i)
        {
            // The key is computed afresh instead of being kept from the insertion, so its cost is
            // paid for both operations.
            auto it = cache.find(CollisionPlaneCache::ComputeKey(in.positions[i], in.directions[i], 0.5f));
            found += it != cache.end() ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kCacheOperations * 2);
}
BENCHMARK(BM_PlaneCacheStdUnorderedMap);

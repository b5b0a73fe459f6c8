#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Game/Gameplay/AreaPolygon.h"
#include "Game/Gameplay/CoinEntity.h"
#include "Game/Gameplay/ProceduralMeshBuilder.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/PooledEntity.h"
#include "Game/Gameplay/PrefabCache.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/Gameplay/VisibilityHelper.h"
#include "Game/ScriptCalls.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "ScriptAPI/core/Time.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/rendering/Camera.h"
#include "Tests/Support/ScriptingWorld.h"

// The area test the run asks several times a frame, against a reference in
// the same run: AreaPolygon::Contains of 100,000 points on a 16-point
// polygon (its object moved and turned, so every point goes through the
// world-to-local transform), against a plain C++ even-odd loop over the
// same points in local space (target <= 3, scripts/bench_summary.py).
namespace
{
using KemraEngine::Vector2;
using KemraEngine::Vector3;

constexpr int kPolygonPoints = 16;
constexpr int kTestPoints = 100000;

struct AreaWorld
{
    AreaPolygon* area = nullptr;
    std::vector<Vector2> polygon;
    std::vector<Vector2> world;
    std::vector<Vector2> local;

    AreaWorld()
    {
        GetMemoryManager().ThreadInitialize();
        StartScriptingWorld("Game.dll", "bench_gameplay");
        SetWorldPlaying(true);
        KemraEngine::GameObject* object = KemraEngine::GameObject::New(covane::StringNew("Area"));
        auto* transform = static_cast<KemraEngine::Transform*>(object->get_transform());
        transform->set_position(Vector3(120.0f, 0.0f, -60.0f));
        transform->Rotate(0.0f, 90.0f, 0.0f);
        area = object->AddComponent<AreaPolygon>();
        area->points = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Vector2"), kPolygonPoints);
        auto* points = reinterpret_cast<Vector2*>(covane::ArrayElements(area->points));
        // A star: every other point pulled in, so edges slope every way.
        for (int i = 0; i < kPolygonPoints; ++i)
        {
            const float angle = 6.2831853f * static_cast<float>(i) / kPolygonPoints;
            const float radius = i % 2 == 0 ? 30.0f : 18.0f;
            points[i] = Vector2(radius * std::cos(angle), radius * std::sin(angle));
            polygon.push_back(points[i]);
        }
        for (int i = 0; i < kTestPoints; ++i)
        {
            const float x = static_cast<float>((i * 37) % 80) - 40.0f;
            const float z = static_cast<float>((i * 53) % 80) - 40.0f;
            local.push_back(Vector2(x, z));
            const Vector3 at = transform->TransformPoint(Vector3(x, 0.0f, z));
            world.push_back(Vector2(at.x, at.z));
        }
    }
};

// The even-odd rule in plain C++: how many of `points` the polygon holds.
int PlainEvenOddCount(const std::vector<Vector2>& corners, const std::vector<Vector2>& points)
{
    const Vector2* polygon = corners.data();
    const size_t count = corners.size();
    int inside = 0;
    for (const Vector2& p : points)
    {
        bool odd = false;
        for (size_t i = 0, j = count - 1; i < count; j = i++)
            if (((polygon[i].y < p.y && p.y <= polygon[j].y) || (polygon[j].y < p.y && p.y <= polygon[i].y)) &&
                (polygon[i].x <= p.x || polygon[j].x < p.x) &&
                polygon[i].x + (p.y - polygon[i].y) / (polygon[j].y - polygon[i].y) * (polygon[j].x - polygon[i].x) < p.x)
                odd = !odd;
        inside += odd ? 1 : 0;
    }
    return inside;
}

// A component's Contains over the world points, checked after against the
// plain rule over the same points in local space.
template<class Footprint>
void MeasureContains(benchmark::State& state, Footprint* footprint, const std::vector<Vector2>& world,
    const std::vector<Vector2>& corners, const std::vector<Vector2>& local)
{
    int inside = 0;
    for (auto _ : state)
    {
        inside = 0;
        for (const Vector2& p : world)
            inside += footprint->Contains(p.x, p.y) ? 1 : 0;
        benchmark::DoNotOptimize(inside);
    }
    if (inside != PlainEvenOddCount(corners, local))
        state.SkipWithError("the component and the plain loop disagree");
}

AreaWorld& World()
{
    static AreaWorld world;
    return world;
}

void BM_AreaPolygonContains100000(benchmark::State& state)
{
    AreaWorld& world = World();
    MeasureContains(state, world.area, world.world, world.polygon, world.local);
    state.SetItemsProcessed(int64_t(state.iterations()) * kTestPoints);
}
BENCHMARK(BM_AreaPolygonContains100000)->Unit(benchmark::kMillisecond);

// The even-odd rule over the same points already in local space, in plain C++.
void BM_AreaPolygonContains100000ReferencePlainLoop(benchmark::State& state)
{
    AreaWorld& world = World();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainEvenOddCount(world.polygon, world.local));
    state.SetItemsProcessed(int64_t(state.iterations()) * kTestPoints);
}
BENCHMARK(BM_AreaPolygonContains100000ReferencePlainLoop)->Unit(benchmark::kMillisecond);

// The frame's pickup scan through the runtime, against the same tests in
// plain C++ in the same run: RunController::CollectPickups over a root with
// depth 3 (the root, its four neighbours and two more beyond each, 13
// pieces) holding 60 coins, none near the player and no magnet, so every
// coin costs its squared-distance gate and its swept reach test and none is
// taken (target <= 4, scripts/bench_summary.py).
constexpr int kScanPieces = 13;
constexpr int kScanPickups = 60;

struct ScanWorld
{
    RunController* run = nullptr;
    PlayerCharacter* player = nullptr;
    SectionGenerator* root = nullptr;
    std::vector<Vector3> pickups;

    static KemraEngine::GameObject* Object(const char* name, KemraEngine::GameObject* parent = nullptr)
    {
        KemraEngine::GameObject* made = KemraEngine::GameObject::New(covane::StringNew(name));
        if (parent != nullptr)
            static_cast<KemraEngine::Transform*>(made->get_transform())
                ->set_parent(static_cast<KemraEngine::Transform*>(parent->get_transform()));
        return made;
    }

    SectionGenerator* Piece(float x, float z)
    {
        KemraEngine::GameObject* object = Object("Piece");
        static_cast<KemraEngine::Transform*>(object->get_transform())->set_position(Vector3(x, 0.0f, z));
        auto* piece = object->AddComponent<SectionGenerator>();
        piece->hasCoins = true;
        return piece;
    }

    ScanWorld()
    {
        World();
        KemraEngine::GameObject* playerObject = Object("Player");
        player = playerObject->AddComponent<PlayerCharacter>();
        player->previousPosition = Vector3(0.0f, 0.0f, -1.0f);
        run = Object("Run")->AddComponent<RunController>();
        run->player = player;
        // The root at the origin, a neighbour on each side and two further
        // pieces beyond each neighbour, away from the root.
        root = Piece(0.0f, 0.0f);
        std::vector<SectionGenerator*> pieces{root};
        const struct
        {
            KemraEngine::Ref<SectionGenerator> SectionGenerator::*link;
            float dx, dz;
            KemraEngine::Ref<SectionGenerator> SectionGenerator::*onward[2];
        } sides[] = {{&SectionGenerator::neighbourPosZ, 0, 60, {&SectionGenerator::neighbourPosZ, &SectionGenerator::neighbourPosX}},
            {&SectionGenerator::neighbourPosX, 60, 0, {&SectionGenerator::neighbourPosX, &SectionGenerator::neighbourNegZ}},
            {&SectionGenerator::neighbourNegZ, 0, -60, {&SectionGenerator::neighbourNegZ, &SectionGenerator::neighbourNegX}},
            {&SectionGenerator::neighbourNegX, -60, 0, {&SectionGenerator::neighbourNegX, &SectionGenerator::neighbourPosZ}}};
        for (const auto& side : sides)
        {
            SectionGenerator* next = Piece(side.dx, side.dz);
            root->*side.link = next;
            pieces.push_back(next);
            for (int i = 0; i < 2; ++i)
            {
                SectionGenerator* beyond = Piece(side.dx * (2 - i), side.dz * (2 - i) + (i == 1 ? 60.0f : 0.0f));
                next->*side.onward[i] = beyond;
                pieces.push_back(beyond);
            }
        }
        for (int i = 0; i < kScanPickups; ++i)
        {
            SectionGenerator* piece = pieces[1 + i % (kScanPieces - 1)];
            KemraEngine::GameObject* coin = Object("Coin");
            auto* pickup = coin->AddComponent<PooledEntity>();
            piece->AddPickup(pickup);
            pickup->pickupKind = 1;
            const Vector3 at = static_cast<KemraEngine::Transform*>(piece->get_transform())->get_position() +
                               Vector3(static_cast<float>(i % 3) * 7.0f - 7.0f, 3.0f, static_cast<float>(i % 5) * 12.5f - 25.0f);
            static_cast<KemraEngine::Transform*>(coin->get_transform())->set_position(at);
            pickups.push_back(at);
        }
    }
};

ScanWorld& Scan()
{
    static ScanWorld world;
    return world;
}

void BM_CollectPickupsDepth3(benchmark::State& state)
{
    ScanWorld& world = Scan();
    for (auto _ : state)
        world.run->CollectPickups(world.root, 1, true, 3);
    if (world.player->GetCoinsCollected() != 0)
        state.SkipWithError("a coin was reached");
    state.SetItemsProcessed(int64_t(state.iterations()) * kScanPickups);
}
BENCHMARK(BM_CollectPickupsDepth3)->Unit(benchmark::kMicrosecond);

// The same squared-distance gate and swept box test over the same 60
// positions in plain C++.
void BM_CollectPickupsDepth3ReferencePlainLoop(benchmark::State& state)
{
    ScanWorld& world = Scan();
    const Vector3 from = world.player->previousPosition;
    const Vector3 to = static_cast<KemraEngine::Transform*>(world.player->get_transform())->get_position();
    const Vector3 half(1.7469f, 4.8757f, 1.7469f);
    for (auto _ : state)
    {
        int reached = 0;
        for (const Vector3& p : world.pickups)
        {
            const Vector3 d = p - to;
            const float q = d.x * d.x + d.y * d.y + d.z * d.z;
            benchmark::DoNotOptimize(q > 8100.0f);
            const Vector3 segment = to - from;
            const float length = std::sqrt(segment.x * segment.x + segment.y * segment.y + segment.z * segment.z);
            Vector3 closest = to;
            if (length > 0.0f)
            {
                const Vector3 direction = segment * (1.0f / length);
                const Vector3 rel = p - from;
                float along = rel.x * direction.x + rel.y * direction.y + rel.z * direction.z;
                along = along < 0.0f ? 0.0f : along > length ? length : along;
                closest = from + direction * along;
            }
            const Vector3 centre = closest + Vector3(0.0f, 4.7109f, 0.0f);
            float outside = 0.0f;
            for (int axis = 0; axis < 3; ++axis)
            {
                const float c = axis == 0 ? centre.x : axis == 1 ? centre.y : centre.z;
                const float v = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
                const float h = axis == 0 ? half.x : axis == 1 ? half.y : half.z;
                const float excess = std::fabs(v - c) - h;
                if (excess > 0.0f)
                    outside += excess * excess;
            }
            reached += outside <= 3.0f * 3.0f ? 1 : 0;
        }
        benchmark::DoNotOptimize(reached);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kScanPickups);
}
BENCHMARK(BM_CollectPickupsDepth3ReferencePlainLoop)->Unit(benchmark::kMicrosecond);

// A pool's take and give back of one instance, against the instantiation
// and immediate destruction of the same prefab in the same run (target
// <= 0.2): the pool only activates, broadcasts and deactivates.
struct PoolWorld
{
    PrefabLoader* pool = nullptr;
    KemraEngine::GameObject* prefab = nullptr;

    PoolWorld()
    {
        World();
        pool = PrefabLoader::Create(covane::StringNew("BenchPool"));
        // A pickup's shape: a root with a pooled entity and three children.
        prefab = KemraEngine::GameObject::New(covane::StringNew("Pickup"));
        prefab->AddComponent<PooledEntity>();
        for (const char* child : {"Model", "Glow", "Shadow"})
            static_cast<KemraEngine::Transform*>(KemraEngine::GameObject::New(covane::StringNew(child))->get_transform())
                ->set_parent(static_cast<KemraEngine::Transform*>(prefab->get_transform()));
        pool->ReleaseInstance(pool->TakeFromPool(prefab));
    }
};

PoolWorld& Pool()
{
    static PoolWorld world;
    return world;
}

void BM_PoolTakeRelease(benchmark::State& state)
{
    PoolWorld& world = Pool();
    for (auto _ : state)
        world.pool->ReleaseInstance(world.pool->TakeFromPool(world.prefab));
    if (world.pool->FreeCount() != 1)
        state.SkipWithError("the pool made a second instance");
}
BENCHMARK(BM_PoolTakeRelease)->Unit(benchmark::kMicrosecond);

void BM_PoolTakeReleaseReferenceInstantiateDestroy(benchmark::State& state)
{
    PoolWorld& world = Pool();
    for (auto _ : state)
        KemraEngine::Object::DestroyImmediateNow(KemraEngine::Object::Instantiate(world.prefab));
}
BENCHMARK(BM_PoolTakeReleaseReferenceInstantiateDestroy)->Unit(benchmark::kMicrosecond);

// The footprint test on its four corners, 100,000 points through the
// world-to-local transform, against a plain even-odd loop over the same
// points already local (target <= 10).
constexpr int kFootprintPoints = 100000;

struct FootprintWorld
{
    VisibilityHelper* helper = nullptr;
    std::vector<Vector2> corners{Vector2(-6, -3), Vector2(6, -3), Vector2(6, 3), Vector2(-6, 3)};
    std::vector<Vector2> world;
    std::vector<Vector2> local;

    FootprintWorld()
    {
        World();
        KemraEngine::GameObject* object = KemraEngine::GameObject::New(covane::StringNew("Obstacle"));
        auto* transform = static_cast<KemraEngine::Transform*>(object->get_transform());
        transform->set_position(Vector3(40.0f, 0.0f, 300.0f));
        transform->Rotate(0.0f, 90.0f, 0.0f);
        helper = object->AddComponent<VisibilityHelper>();
        for (const Vector2& corner : corners)
            helper->AddPoint(corner.x, corner.y);
        for (int i = 0; i < kFootprintPoints; ++i)
        {
            // Off the corners' lines, so both sides count every point alike.
            const float x = static_cast<float>((i * 37) % 20) - 9.75f;
            const float z = static_cast<float>((i * 53) % 10) - 4.75f;
            local.push_back(Vector2(x, z));
            const Vector3 at = transform->TransformPoint(Vector3(x, 0.0f, z));
            world.push_back(Vector2(at.x, at.z));
        }
    }
};

FootprintWorld& Footprint()
{
    static FootprintWorld world;
    return world;
}

void BM_VisibilityHelperContains4Corners(benchmark::State& state)
{
    FootprintWorld& world = Footprint();
    MeasureContains(state, world.helper, world.world, world.corners, world.local);
    state.SetItemsProcessed(int64_t(state.iterations()) * kFootprintPoints);
}
BENCHMARK(BM_VisibilityHelperContains4Corners)->Unit(benchmark::kMillisecond);

void BM_VisibilityHelperContains4CornersReferencePlainLoop(benchmark::State& state)
{
    FootprintWorld& world = Footprint();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainEvenOddCount(world.corners, world.local));
    state.SetItemsProcessed(int64_t(state.iterations()) * kFootprintPoints);
}
BENCHMARK(BM_VisibilityHelperContains4CornersReferencePlainLoop)->Unit(benchmark::kMillisecond);

// The waiting coins of a run, against the same work in the same run:
// CoinEntity::Update of 500 coins in state 0 with the player 1,000 units
// away (each does its pooled step, its pending check, its wake test, its
// spin phase, its rest position and its near flag) against a plain C++ loop
// doing those steps over 500 records of its own (target <= 10,
// scripts/bench_summary.py); the loop of the squared distance alone over
// the same positions is the floor beside it.
constexpr int kWaitingCoins = 500;

// What a waiting coin's frame reads and writes, held the plain way: each
// coin a record of its own, its position in it.
struct PlainCoin
{
    Vector3 position;
    Vector3 localPosition;
    Vector3 homeLocalPosition;
    float phase = 0.0f;
    float phaseRate = 5.0f;
    float pendingTimer = -1.0f;
    int32_t state = 0;
    int32_t pendingState = 6;
    bool collected = false;
    bool wasNear = false;
};

struct CoinWorld
{
    std::vector<CoinEntity*> coins;
    std::vector<Vector3> positions;
    std::vector<std::unique_ptr<PlainCoin>> plainCoins;
    Vector3 player;

    CoinWorld()
    {
        Scan();
        // The coins read the time since the level loaded and the smoothed delta.
        if (GetManagerPtrFromContext(kTimeManager) == nullptr)
            SetManagerInContext(kTimeManager, static_cast<TimeManager*>(
                CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault)));
        // A player of their own: the pickup scan's stays where its sweep
        // reaches none of its coins, whichever case runs first.
        auto* coinPlayer = ScanWorld::Object("CoinPlayer")->AddComponent<PlayerCharacter>();
        auto* playerTransform = static_cast<KemraEngine::Transform*>(coinPlayer->get_transform());
        playerTransform->set_position(Vector3(0.0f, 0.0f, -1000.0f));
        player = playerTransform->get_position();
        for (int i = 0; i < kWaitingCoins; ++i)
        {
            KemraEngine::GameObject* object = ScanWorld::Object("Coin");
            object->set_active(false);
            for (const char* part : {"Part1", "Part2", "Part3", "Part4", "Part5"})
                ScanWorld::Object(part, object);
            auto* coin = object->AddComponent<CoinEntity>();
            auto* children = static_cast<KemraEngine::Transform*>(object->get_transform());
            coin->part1 = children->GetChild(0)->get_gameObject();
            coin->part2 = children->GetChild(1)->get_gameObject();
            coin->part3 = children->GetChild(2)->get_gameObject();
            coin->part4 = children->GetChild(3)->get_gameObject();
            coin->part5 = children->GetChild(4)->get_gameObject();
            object->set_active(true);
            coin->set_enabled(false);
            coin->player = coinPlayer;
            coin->Reset();
            const Vector3 at(static_cast<float>(i % 10) * 3.0f, 1.0f, static_cast<float>(i / 10) * 12.0f);
            children->set_position(at);
            coin->homeLocalPosition = children->get_localPosition();
            coins.push_back(coin);
            positions.push_back(at);
            auto plain = std::make_unique<PlainCoin>();
            plain->position = at;
            plain->localPosition = plain->homeLocalPosition = coin->homeLocalPosition;
            plainCoins.push_back(std::move(plain));
        }
    }
};

CoinWorld& Coins()
{
    static CoinWorld world;
    return world;
}

void BM_WaitingCoinsUpdate500(benchmark::State& state)
{
    CoinWorld& world = Coins();
    for (auto _ : state)
        for (CoinEntity* coin : world.coins)
            coin->Update();
    for (CoinEntity* coin : world.coins)
        if (coin->state != CoinEntity::kWaiting)
            state.SkipWithError("a coin woke");
    state.SetItemsProcessed(int64_t(state.iterations()) * kWaitingCoins);
}
BENCHMARK(BM_WaitingCoinsUpdate500)->Unit(benchmark::kMicrosecond);

// The same frame of each waiting coin in plain C++: the pending check, the
// wake test, the phase on the smoothed frame time, the rest position kept
// and the near flag.
void BM_WaitingCoinsUpdate500ReferenceSameWork(benchmark::State& state)
{
    CoinWorld& world = Coins();
    const float wakeSq = 150.0f * 150.0f;
    const float delta = KemraEngine::Time::get_smoothDeltaTime();
    int woken = 0;
    for (auto _ : state)
        for (const std::unique_ptr<PlainCoin>& coin : world.plainCoins)
        {
            if (coin->pendingState != 6)
                coin->pendingTimer -= delta;
            const Vector3 d = world.player - coin->position;
            const float distanceSq = d.x * d.x + d.y * d.y + d.z * d.z;
            if (coin->state == 0 && distanceSq < wakeSq)
                ++woken;
            if (coin->state <= 3 && !coin->collected)
            {
                coin->phase += delta * coin->phaseRate;
                if (coin->localPosition != coin->homeLocalPosition)
                    coin->localPosition = coin->homeLocalPosition;
            }
            if (distanceSq < 2500.0f)
                coin->wasNear = true;
        }
    if (woken != 0)
        state.SkipWithError("a coin woke");
    state.SetItemsProcessed(int64_t(state.iterations()) * kWaitingCoins);
}
BENCHMARK(BM_WaitingCoinsUpdate500ReferenceSameWork)->Unit(benchmark::kMicrosecond);

void BM_WaitingCoinsUpdate500ReferencePlainLoop(benchmark::State& state)
{
    CoinWorld& world = Coins();
    const float wakeSq = 150.0f * 150.0f;
    for (auto _ : state)
    {
        int woken = 0;
        for (const Vector3& p : world.positions)
        {
            const Vector3 d = world.player - p;
            woken += d.x * d.x + d.y * d.y + d.z * d.z < wakeSq ? 1 : 0;
        }
        benchmark::DoNotOptimize(woken);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWaitingCoins);
}
BENCHMARK(BM_WaitingCoinsUpdate500ReferencePlainLoop)->Unit(benchmark::kMicrosecond);

// A ribbon rebuild of 100 points (an orthographic camera, no ramps, the
// rebuild due every frame and no point expiring) through the builder's
// Update, against a plain C++ loop filling the same four buffers with the
// same arithmetic (target <= 5, scripts/bench_summary.py).
constexpr int kRibbonPoints = 100;

struct RibbonWorld
{
    ProceduralMeshBuilder* builder = nullptr;
    std::vector<Vector3> points;

    RibbonWorld()
    {
        Coins();
        KemraEngine::GameObject* cameraObject = ScanWorld::Object("Camera");
        auto* camera = cameraObject->AddComponent<KemraEngine::Camera>();
        camera->set_orthographic(true);
        static_cast<KemraEngine::Transform*>(cameraObject->get_transform())->set_eulerAngles(Vector3(90.0f, 0.0f, 0.0f));
        builder = ScanWorld::Object("Ribbon")->AddComponent<ProceduralMeshBuilder>();
        builder->set_enabled(false);
        builder->renderCamera = camera;
        builder->AttachMeshObject();
        builder->emitting = false;
        builder->wasEmitting = false;
        builder->lifeTime = 1.0e9f;
        builder->maxRebuildInterval = -1.0f;
        static covane::Class* pointClass = covane::ClassFromFullName(ProceduralMeshBuilder::Point::kScriptTypeName);
        for (int i = 0; i < kRibbonPoints; ++i)
        {
            auto* point = static_cast<ProceduralMeshBuilder::Point*>(covane::NewObject(pointClass));
            point->position = Vector3(static_cast<float>(i), 0.0f, std::sin(static_cast<float>(i) * 0.1f));
            point->time = KemraEngine::Time::get_time();
            covane::ListAdd(builder->points, &point);
            points.push_back(point->position);
        }
    }
};

RibbonWorld& Ribbon()
{
    static RibbonWorld world;
    return world;
}

void BM_RibbonRebuild100(benchmark::State& state)
{
    RibbonWorld& world = Ribbon();
    for (auto _ : state)
        world.builder->Update();
    if (world.builder->PointCount() != kRibbonPoints)
        state.SkipWithError("points expired");
    state.SetItemsProcessed(int64_t(state.iterations()) * kRibbonPoints);
}
BENCHMARK(BM_RibbonRebuild100)->Unit(benchmark::kMicrosecond);

void BM_RibbonRebuild100ReferencePlainLoop(benchmark::State& state)
{
    RibbonWorld& world = Ribbon();
    const size_t n = world.points.size();
    const Vector3 facing(0.0f, 1.0f, 0.0f);
    for (auto _ : state)
    {
        std::vector<Vector3> vertices(2 * n);
        std::vector<KemraEngine::Color> colours(2 * n);
        std::vector<Vector2> uv(2 * n);
        std::vector<int32_t> triangles(6 * n - 6);
        for (size_t i = 0; i < n; ++i)
        {
            const Vector3 p = world.points[i];
            const Vector3 direction = i == 0 ? p - world.points[1] : world.points[i - 1] - p;
            const Vector3 side = Vector3::Normalize(Vector3::Cross(direction, facing)) * 0.5f;
            vertices[2 * i] = p + side;
            vertices[2 * i + 1] = p - side;
            const float age = 0.0f;
            const KemraEngine::Color colour{1.0f, 1.0f, 1.0f, 1.0f - age};
            colours[2 * i] = colours[2 * i + 1] = colour;
            uv[2 * i] = Vector2(age, 0.0f);
            uv[2 * i + 1] = Vector2(age, 1.0f);
            if (i == 0)
                continue;
            const int32_t v = static_cast<int32_t>(2 * i);
            const int32_t strip[6] = {v - 2, v - 1, v, v + 1, v, v - 1};
            for (size_t k = 0; k < 6; ++k)
                triangles[6 * i - 6 + k] = strip[k];
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(colours.data());
        benchmark::DoNotOptimize(uv.data());
        benchmark::DoNotOptimize(triangles.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRibbonPoints);
}
BENCHMARK(BM_RibbonRebuild100ReferencePlainLoop)->Unit(benchmark::kMicrosecond);
}

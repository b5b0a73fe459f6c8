/*
 * Times a widget kit's buffers, geometry updates, panel and sprite fills, tweens and grid layout,
 * each against plain C++ doing comparable work. The shared scenes are built on first use and
 * chained: the tween scene and the sprite cells ask for the sprite panel, which asks for the base
 * world, so scripting is started once whichever case runs first. Some references are cases of
 * their own; others run inside the measured loop, where the kit's part alone is reported as the
 * iteration time and the quotient goes into a counter. The targets are labels and fail nothing,
 * while several cases stop with an error if the expected work was not done.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/BufferList.h"
#include "Game/UIKit/TweenPosition.h"
#include "Game/UIKit/UIGrid.h"
#include "Game/UIKit/UIAtlas.h"
#include "Game/UIKit/UIPanel.h"
#include "Game/UIKit/UISlicedSprite.h"
#include "Game/UIKit/UISprite.h"
#include "Game/UIKit/UITiledSprite.h"
#include "Game/UIKit/UIWidget.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Tests/Support/ScriptingWorld.h"

// The widget kit's per-frame costs against references in the same run:
// - a BufferList<Vector3> cleared and refilled with 4,096 points, beside a
//   std::vector cleared and refilled the same way (both warmed up, so that
//   neither allocates while measured);
// - UpdateGeometry with parentMoved on 1,000 one-quad widgets, beside a
//   plain loop of 4,000 MultiplyPoint3x4 (the points those quads move);
// - a panel's fill of 1,000 sprites of one material into its five streams
//   (positions, normals, tangents, texture coordinates, colours) and their
//   ToArray, without the mesh upload, timed in the same loop as memcpy of
//   the same five streams: the "ratio" counter, target <= 20;
// - the fills of 1,000 nine-cell sliced sprites and of 100 tiled sprites of
//   10 x 10 tiles, each timed in the same loop as a plain loop writing the
//   same positions, texture coordinates and colours into std::vectors: the
//   "ratio" counters, target <= 3;
// - Update of 1,000 running TweenPositions (EaseInOut, each writing its
//   transform's local position), timed in the same loop as a plain loop
//   advancing 1,000 structs by the same factor, easing it the same way and
//   lerping the same vectors: the "ratio" counter, target <= 10;
// - UIGrid::Reposition of 500 children, timed in the same loop as a plain
//   loop writing the same 500 local positions to the same transforms: the
//   "ratio" counter, target <= 10.
namespace
{
using KemraEngine::Vector3;

// Used for the warm-up, the measured rounds and the vector's reserve alike; the no-allocation
// check depends on the warm-up being as long as a measured round.
constexpr int kPoints = 4096;
constexpr int kWidgets = 1000;

// A widget of one unit quad.
struct BenchQuad : UIWidget
{
    // The same text as the name given to DeclareClass below; the two must change together.
    static constexpr const char* kScriptTypeName = "BenchQuad";
    // Registered below as the script constructor, and passes on to the base so that the widget's
    // own fields are set up.
    void Construct() { UIWidget::Construct(); }
    // Adds one entry to each of the three lists per corner, so position, texture coordinate and
    // colour with the same index belong to the same vertex. A call adds four vertices and does not
    // clear the lists first.
    void OnFill(BufferList<Vector3>* verts, BufferList<KemraEngine::Vector2>* uvs, BufferList<KemraEngine::Color>* cols)
    {
        // The corners run clockwise from the top left, with y pointing up and the quad hanging
        // below its origin.
        const Vector3 corners[] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}};
        for (const Vector3& corner : corners)
        {
            verts->Add(corner);
            // The corner's y runs from 0 down to -1, so it is negated to give a coordinate from 0
            // to 1: the corner (1, -1) gets (1, 1).
            uvs->Add(KemraEngine::Vector2(corner.x, -corner.y));
            cols->Add(color);
        }
    }
};
// The script side's view of the class: the constructor under its runtime name, and the fill
// flagged as virtual here, since its C++ declaration carries no such keyword.
constexpr covane::MethodDef kQuadMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &BenchQuad::Construct, covane::kMethodPublic),
    COVANE_METHOD(BenchQuad, OnFill, covane::kMethodPublic | covane::kMethodVirtual),
};
// The instance size is taken from the C++ struct, so a field added to BenchQuad is counted without
// a change here. The base is given by name and has to match the C++ base.
constexpr covane::ClassDef kQuad = covane::WithMethods(covane::DeclareClass("Game.dll", "", "BenchQuad", "UIWidget",
    covane::kTypePublic, sizeof(BenchQuad)), kQuadMethods);
COVANE_REGISTER_CLASS(BenchQuad, kQuad)

struct KitWorld
{
    // Plain pointers to scripted components; the struct destroys none of them.
    std::vector<BenchQuad*> widgets;
    // Set to the identity, so panel space and world space are the same here.
    KemraEngine::Matrix4x4 worldToPanel;

    KitWorld()
    {
        GetMemoryManager().ThreadInitialize();
        StartScriptingWorld("Game.dll", "bench_uikit");
        SetWorldPlaying(true);
        ::Object* native = CreateObjectFromClassID(::Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
        // One material is shared by the thousand quads. The native object is made first and then
        // wrapped, because the widgets take the script-side object.
        auto* material = static_cast<KemraEngine::Object*>(ScriptingObjectFromNative(native));
        KemraEngine::GameObject* root = KemraEngine::GameObject::New(covane::StringNew("Root"));
        worldToPanel = KemraEngine::Matrix4x4::get_identity();
        for (int i = 0; i < kWidgets; ++i)
        {
            KemraEngine::GameObject* object = KemraEngine::GameObject::New(covane::StringNew("Quad"));
            auto* transform = static_cast<KemraEngine::Transform*>(object->get_transform());
            // Parented before the local position and scale are written, so that those values are
            // relative to the root and stay as given.
            transform->set_parent(static_cast<KemraEngine::Transform*>(root->get_transform()));
            transform->set_localPosition(Vector3(static_cast<float>(i), 2.0f, 0.0f));
            transform->set_localScale(Vector3(20.0f, 10.0f, 1.0f));
            BenchQuad* quad = object->AddComponent<BenchQuad>();
            quad->set_material(material);
            // The first call fills; the measured ones only re-transform.
            quad->UpdateGeometry(worldToPanel, false);
            widgets.push_back(quad);
        }
    }
};

// Built at the first call and kept until the program ends, so the engine start falls on whichever
// case comes first and stays outside the timed loops.
KitWorld& World()
{
    static KitWorld world;
    return world;
}

void BM_BufferListClearAndAdd4096(benchmark::State& state)
{
    // Called for its set-up alone: the list is a script object and needs the runtime started.
    World();
    BufferList<Vector3>* list = BufferList<Vector3>::New();
    // The warm-up round grows the list's buffer to its full 4,096 entries before timing starts.
    for (int i = 0; i < kPoints; ++i)
        list->Add(Vector3(static_cast<float>(i), 1.0f, 2.0f));
    // Read after the warm-up, so that the growth above is left out. The count must be the same
    // after the loop, which shows that Clear kept the buffer and no round had to make a new array.
    const uint64_t arrays = covane::ArraysCreatedForTests();
    for (auto _ : state)
    {
        list->Clear();
        for (int i = 0; i < kPoints; ++i)
            list->Add(Vector3(static_cast<float>(i), 1.0f, 2.0f));
        // Handing the buffer out and then clobbering memory forces the stores of this round to be
        // made, though nothing here reads them.
        benchmark::DoNotOptimize(list->buffer);
        benchmark::ClobberMemory();
    }
    if (covane::ArraysCreatedForTests() != arrays)
        state.SkipWithError("the list allocated after its first round");
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_BufferListClearAndAdd4096);

void BM_BufferListClearAndAdd4096ReferenceVector(benchmark::State& state)
{
    std::vector<Vector3> points;
    // Does for the vector what the warm-up round does for the list; clear() keeps this capacity,
    // so push_back does not allocate in the loop.
    points.reserve(kPoints);
    for (auto _ : state)
    {
        points.clear();
        for (int i = 0; i < kPoints; ++i)
            points.push_back(Vector3(static_cast<float>(i), 1.0f, 2.0f));
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_BufferListClearAndAdd4096ReferenceVector);

void BM_UpdateGeometryParentMoved1000(benchmark::State& state)
{
    KitWorld& world = World();
    for (auto _ : state)
    {
        // The second argument claims that the parent has moved, although nothing has. That asks
        // for the points to be transformed again in each round, where the constructor's call with
        // false did the first fill.
        for (BenchQuad* quad : world.widgets)
            benchmark::DoNotOptimize(quad->UpdateGeometry(world.worldToPanel, true));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidgets);
}
BENCHMARK(BM_UpdateGeometryParentMoved1000);

void BM_UpdateGeometryParentMoved1000ReferenceMultiplyPoint(benchmark::State& state)
{
    KitWorld& world = World();
    // One point repeated 4,000 times is enough, as the cost of the multiplication does not depend
    // on its value.
    std::vector<Vector3> points(4 * kWidgets, Vector3(0.5f, -0.5f, 0.0f));
    std::vector<Vector3> moved(4 * kWidgets);
    const KemraEngine::Matrix4x4 matrix = world.worldToPanel;
    for (auto _ : state)
    {
        for (size_t i = 0; i < points.size(); ++i)
            moved[i] = matrix.MultiplyPoint3x4(points[i]);
        benchmark::DoNotOptimize(moved.data());
        benchmark::ClobberMemory();
    }
    // Counts widgets, not points, so the item rate can be held against the kit's: one item stands
    // for four multiplications.
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidgets);
}
BENCHMARK(BM_UpdateGeometryParentMoved1000ReferenceMultiplyPoint);

constexpr int kSprites = 1000;

// A panel over 1,000 sprites of one atlas whose material has a 256 x 256
// texture, with normals on, after one late update has given every sprite its
// node, geometry and visibility.
struct SpriteWorld
{
    UIPanel* panel = nullptr;
    // Kept under the base type; the cell scenes cast it back to a material, which holds because
    // the constructor stores one here.
    KemraEngine::Object* material = nullptr;
    // The reference's five streams, the size of the panel's.
    std::vector<Vector3> positions, normals, positionsOut, normalsOut;
    std::vector<KemraEngine::Vector4> tangents, tangentsOut;
    std::vector<KemraEngine::Vector2> uvs, uvsOut;
    std::vector<KemraEngine::Color> colours, coloursOut;

    SpriteWorld()
    {
        // Must come first, since the native and scripted objects below need the runtime it starts.
        World();
        // The panel's late update reads the real time.
        SetManagerInContext(kTimeManager,
            static_cast<TimeManager*>(CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault)));
        ::Object* nativeMaterial = CreateObjectFromClassID(::Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
        auto* atlasMaterial = static_cast<KemraEngine::Material*>(ScriptingObjectFromNative(nativeMaterial));
        Texture2D* texture = Texture2D::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
        texture->InitTexture(256, 256, kTexFormatRGBA32, 0, 1, -1, nullptr);
        atlasMaterial->set_mainTexture(static_cast<KemraEngine::Texture*>(ScriptingObjectFromNative(texture)));
        material = atlasMaterial;

        KemraEngine::GameObject* atlasObject = KemraEngine::GameObject::New(covane::StringNew("Atlas"));
        UIAtlas* atlas = atlasObject->AddComponent<UIAtlas>();
        atlas->spriteMaterial = atlasMaterial;
        UIAtlas::SpriteEntry* entry = UIAtlas::SpriteEntry::New();
        entry->name = covane::StringNew("tile");
        entry->outer = KemraEngine::Rect{16.0f, 16.0f, 32.0f, 32.0f};
        // The entry is named and in the list before a sprite is given this atlas, so that the name
        // "tile" can be found.
        covane::ListAdd(atlas->spriteList, &entry);

        KemraEngine::GameObject* root = KemraEngine::GameObject::New(covane::StringNew("Sprite Root"));
        panel = root->AddComponent<UIPanel>();
        // Brings the normal and tangent streams into the fill, so that the panel has the same five
        // streams to write as the reference has to copy.
        panel->generateNormals = true;
        for (int i = 0; i < kSprites; ++i)
        {
            KemraEngine::GameObject* object = KemraEngine::GameObject::New(covane::StringNew("Sprite"));
            auto* transform = static_cast<KemraEngine::Transform*>(object->get_transform());
            transform->set_parent(static_cast<KemraEngine::Transform*>(root->get_transform()));
            // Lays the sprites out in rows of 40, 20 units apart: sprite 85 is in column 5 of row
            // 2, at (100, 40). With a scale of 16 a gap of 4 units is left between neighbours.
            transform->set_localPosition(Vector3(static_cast<float>(i % 40) * 20.0f, static_cast<float>(i / 40) * 20.0f, 0.0f));
            transform->set_localScale(Vector3(16.0f, 16.0f, 1.0f));
            UISprite* sprite = object->AddComponent<UISprite>();
            sprite->SetSpriteName(covane::StringNew("tile"));
            sprite->SetAtlas(atlas);
            // A depth of its own for each sprite leaves no ties in the order.
            sprite->SetDepth(i);
        }
        // Both are called by hand, Start before LateUpdate, so that the panel is fully prepared
        // before the first fill is timed.
        panel->Start();
        panel->LateUpdate();

        // Four vertices a sprite make 4,000 entries in each stream. The values do not matter to a
        // copy, only the sizes do; the output vectors get their full size here so that memcpy has
        // room and the copy never allocates.
        const size_t n = 4 * kSprites;
        positions.assign(n, Vector3(1.0f, 2.0f, 0.0f));
        normals.assign(n, Vector3(0.0f, 0.0f, -1.0f));
        tangents.assign(n, KemraEngine::Vector4(1.0f, 0.0f, 0.0f, -1.0f));
        uvs.assign(n, KemraEngine::Vector2(0.5f, 0.5f));
        colours.assign(n, KemraEngine::Color{1.0f, 1.0f, 1.0f, 1.0f});
        positionsOut.resize(n);
        normalsOut.resize(n);
        tangentsOut.resize(n);
        uvsOut.resize(n);
        coloursOut.resize(n);
    }

    // What the panel's fill does before the draw call uploads: the writes,
    // then each stream's ToArray; the lists are cleared as the fill clears them.
    int32_t FillOnce()
    {
        // Appends to the panel's lists, so they have to be empty on entry; the clears at the end
        // of this method see to that for the next call.
        panel->WriteWidgets(material);
        // Read before the clears below, which would leave zero to return.
        const int32_t written = panel->verts->size;
        // The arrays are dropped at once; passing them on keeps the conversions from being removed
        // as unused.
        benchmark::DoNotOptimize(panel->verts->ToArray());
        benchmark::DoNotOptimize(panel->norms->ToArray());
        benchmark::DoNotOptimize(panel->tans->ToArray());
        benchmark::DoNotOptimize(panel->uvs->ToArray());
        benchmark::DoNotOptimize(panel->cols->ToArray());
        panel->verts->Clear();
        panel->norms->Clear();
        panel->tans->Clear();
        panel->uvs->Clear();
        panel->cols->Clear();
        return written;
    }

    // Copies the five prepared streams in bulk. With packed float fields a vertex takes 12 + 12 +
    // 16 + 8 + 16 = 64 bytes, so a call moves 256,000 bytes. The outputs are then marked as used,
    // without which the copies could be dropped.
    void CopyOnce()
    {
        std::memcpy(positionsOut.data(), positions.data(), positions.size() * sizeof(Vector3));
        std::memcpy(normalsOut.data(), normals.data(), normals.size() * sizeof(Vector3));
        std::memcpy(tangentsOut.data(), tangents.data(), tangents.size() * sizeof(KemraEngine::Vector4));
        std::memcpy(uvsOut.data(), uvs.data(), uvs.size() * sizeof(KemraEngine::Vector2));
        std::memcpy(coloursOut.data(), colours.data(), colours.size() * sizeof(KemraEngine::Color));
        benchmark::DoNotOptimize(positionsOut.data());
        benchmark::DoNotOptimize(normalsOut.data());
        benchmark::DoNotOptimize(tangentsOut.data());
        benchmark::DoNotOptimize(uvsOut.data());
        benchmark::DoNotOptimize(coloursOut.data());
        benchmark::ClobberMemory();
    }
};

// Built once and shared by the panel cases, the cell scenes and the tween scene, which take from
// it the running world, the time manager or the material.
SpriteWorld& Sprites()
{
    static SpriteWorld world;
    return world;
}

// The iteration time is the fill's; the reference runs in the same loop so
// that both see the same machine, and "ratio" is fill time over copy time.
void BM_PanelFill1000Sprites(benchmark::State& state)
{
    SpriteWorld& world = Sprites();
    // An untimed fill checks the amount of work, 4,000 vertices, before a ratio is formed from it.
    // It also lets the lists grow to their size outside the measurement.
    if (world.FillOnce() != 4 * kSprites)
    {
        state.SkipWithError("the panel did not write four vertices per sprite");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double fillSeconds = 0.0;
    double copySeconds = 0.0;
    for (auto _ : state)
    {
        // Three clock readings split a pass in two: the middle one ends the fill and starts the
        // copy, so no gap between them is lost.
        const Clock::time_point start = Clock::now();
        world.FillOnce();
        const Clock::time_point filled = Clock::now();
        world.CopyOnce();
        const Clock::time_point copied = Clock::now();
        const double fill = std::chrono::duration<double>(filled - start).count();
        fillSeconds += fill;
        copySeconds += std::chrono::duration<double>(copied - filled).count();
        // With manual time this value alone is reported and steers the number of iterations; the
        // copy lengthens the run but not the result.
        state.SetIterationTime(fill);
    }
    // Divides the summed times, so a single odd pass weighs little. If the copies took 0.02 ms and
    // the fills 0.3 ms on average, the ratio is 15. A zero means that no reference time was
    // measured, not that the fill was fast.
    state.counters["ratio"] = copySeconds > 0.0 ? fillSeconds / copySeconds : 0.0;
    state.SetLabel("target ratio <= 20 (memcpy of the five streams)");
    state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}
BENCHMARK(BM_PanelFill1000Sprites)->UseManualTime();

// The copy once more as a case of its own, to give its absolute time next to the ratio.
void BM_PanelFill1000SpritesReferenceMemcpy(benchmark::State& state)
{
    SpriteWorld& world = Sprites();
    for (auto _ : state)
        world.CopyOnce();
    state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}
BENCHMARK(BM_PanelFill1000SpritesReferenceMemcpy);

// Sprites of one kind over a 256 x 256 page, with their fill's streams and
// the reference's vectors.
template<class T>
struct CellWorld
{
    std::vector<T*> sprites;
    BufferList<Vector3>* verts = nullptr;
    BufferList<KemraEngine::Vector2>* uvs = nullptr;
    BufferList<KemraEngine::Color>* cols = nullptr;
    std::vector<Vector3> refVerts;
    std::vector<KemraEngine::Vector2> refUvs;
    std::vector<KemraEngine::Color> refCols;
    // Counted from a trial fill of the first sprite and taken to hold for the rest, as they share
    // atlas entry, page and scale.
    int32_t vertsPerSprite = 0;

    // Makes count sprites with the same rectangles and scale, then fills one of them to learn how
    // many vertices a sprite writes. That number sizes the reference's vectors, so at least one
    // sprite is needed.
    CellWorld(int count, KemraEngine::Rect outer, KemraEngine::Rect inner, Vector3 scale)
    {
        Sprites();
        KemraEngine::GameObject* atlasObject = KemraEngine::GameObject::New(covane::StringNew("Cell Atlas"));
        UIAtlas* atlas = atlasObject->AddComponent<UIAtlas>();
        atlas->spriteMaterial = static_cast<KemraEngine::Material*>(Sprites().material);
        UIAtlas::SpriteEntry* entry = UIAtlas::SpriteEntry::New();
        entry->name = covane::StringNew("cell");
        entry->outer = outer;
        entry->inner = inner;
        covane::ListAdd(atlas->spriteList, &entry);
        // A material without a shader keeps no texture property: the page is
        // handed to each sprite as the main texture it caches.
        Texture2D* page = Texture2D::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
        page->InitTexture(256, 256, kTexFormatRGBA32, 0, 1, -1, nullptr);
        auto* texture = static_cast<KemraEngine::Object*>(ScriptingObjectFromNative(page));
        for (int i = 0; i < count; ++i)
        {
            KemraEngine::GameObject* object = KemraEngine::GameObject::New(covane::StringNew("Cell"));
            static_cast<KemraEngine::Transform*>(object->get_transform())->set_localScale(scale);
            T* sprite = object->template AddComponent<T>();
            sprite->SetSpriteName(covane::StringNew("cell"));
            sprite->SetAtlas(atlas);
            sprite->mainTexture = texture;
            // Called after the name, atlas and page are set, so that the coordinates are worked
            // out from the final values before the first fill.
            sprite->CallUpdateUVs(true);
            sprites.push_back(sprite);
        }
        verts = BufferList<Vector3>::New();
        uvs = BufferList<KemraEngine::Vector2>::New();
        cols = BufferList<KemraEngine::Color>::New();
        sprites[0]->CallOnFill(verts, uvs, cols);
        vertsPerSprite = verts->size;
        // Empties the streams after the trial fill; their buffers have then already grown to hold
        // one sprite.
        Clear();
        refVerts.reserve(static_cast<size_t>(vertsPerSprite));
        refUvs.reserve(static_cast<size_t>(vertsPerSprite));
        refCols.reserve(static_cast<size_t>(vertsPerSprite));
    }
    void Clear()
    {
        verts->Clear();
        uvs->Clear();
        cols->Clear();
    }
    // Every sprite's fill, into streams cleared per sprite as a widget's are.
    void FillOnce()
    {
        // The lists are emptied before each sprite, so they never hold more than one sprite's
        // vertices and end with those of the last.
        for (T* sprite : sprites)
        {
            Clear();
            sprite->CallOnFill(verts, uvs, cols);
        }
        benchmark::DoNotOptimize(verts->buffer);
        benchmark::ClobberMemory();
    }
    // The same number of points written plainly.
    void WriteOnce()
    {
        const KemraEngine::Color white{1.0f, 1.0f, 1.0f, 1.0f};
        // Repeats the writes once per sprite, clearing first as the fill does. The vectors were
        // reserved for one sprite's vertices, so none of these push_back calls allocates.
        for (size_t s = 0; s < sprites.size(); ++s)
        {
            refVerts.clear();
            refUvs.clear();
            refCols.clear();
            for (int32_t i = 0; i < vertsPerSprite; ++i)
            {
                // The values come from the index, so they differ per vertex and the loop is more
                // than a block of constants; they are not the sprite's real corners.
                const float f = static_cast<float>(i);
                refVerts.push_back(Vector3(f, -f, 0.0f));
                refUvs.push_back(KemraEngine::Vector2(f, f));
                refCols.push_back(white);
            }
            benchmark::DoNotOptimize(refVerts.data());
            benchmark::DoNotOptimize(refUvs.data());
            benchmark::DoNotOptimize(refCols.data());
        }
        benchmark::ClobberMemory();
    }
};

// Times the sprites' fills and the plain writes in turn within each pass and reports the fill as
// the iteration time. The vertex count is checked first, because a sprite that came out as a
// simple quad would write four vertices and the ratio would describe other work.
template<class T>
void RunAgainstPlainWrites(benchmark::State& state, CellWorld<T>& world, int32_t expectedVerts)
{
    if (world.vertsPerSprite != expectedVerts)
    {
        state.SkipWithError(("the sprite wrote " + std::to_string(world.vertsPerSprite) + " vertices").c_str());
        return;
    }
    using Clock = std::chrono::steady_clock;
    double fillSeconds = 0.0;
    double writeSeconds = 0.0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        world.FillOnce();
        const Clock::time_point filled = Clock::now();
        world.WriteOnce();
        const Clock::time_point written = Clock::now();
        const double fill = std::chrono::duration<double>(filled - start).count();
        fillSeconds += fill;
        writeSeconds += std::chrono::duration<double>(written - filled).count();
        state.SetIterationTime(fill);
    }
    state.counters["ratio"] = writeSeconds > 0.0 ? fillSeconds / writeSeconds : 0.0;
    state.SetLabel("target ratio <= 3 (plain writes of the same points)");
    state.SetItemsProcessed(int64_t(state.iterations()) * static_cast<int64_t>(world.sprites.size()));
}

void BM_SlicedFill1000NineCellSprites(benchmark::State& state)
{
    // Static, because the library may enter this function several times while it settles the
    // iteration count, and a thousand sprites should be built once. The inner rectangle leaves a
    // border of 8 on each side of the 32 (8 + 16 + 8), which gives three by three cells and 9 x 4
    // = 36 vertices.
    static CellWorld<UISlicedSprite> world(1000, KemraEngine::Rect{0.0f, 0.0f, 32.0f, 32.0f},
        KemraEngine::Rect{8.0f, 8.0f, 16.0f, 16.0f}, Vector3(100.0f, 50.0f, 1.0f));
    RunAgainstPlainWrites(state, world, 36);
}
BENCHMARK(BM_SlicedFill1000NineCellSprites)->UseManualTime();

void BM_TiledFill100SpritesOf10x10Tiles(benchmark::State& state)
{
    // Inner and outer rectangles are equal, so there is no border. A tile of 16 fits ten times
    // into a scale of 160 on each axis: 100 tiles of four vertices make 400.
    static CellWorld<UITiledSprite> world(100, KemraEngine::Rect{64.0f, 0.0f, 16.0f, 16.0f},
        KemraEngine::Rect{64.0f, 0.0f, 16.0f, 16.0f}, Vector3(160.0f, 160.0f, 1.0f));
    RunAgainstPlainWrites(state, world, 400);
}
BENCHMARK(BM_TiledFill100SpritesOf10x10Tiles)->UseManualTime();

// The tweens and the grid over their own objects.
constexpr int kTweens = 1000;
// At ten to a line the children fill 50 lines.
constexpr int kGridChildren = 500;

struct TweenWorld
{
    std::vector<TweenPosition*> tweens;
    UIGrid* grid = nullptr;
    std::vector<KemraEngine::Transform*> cells;

    TweenWorld()
    {
        // Starts scripting and sets the time manager before the first tween is made.
        Sprites();
        for (int i = 0; i < kTweens; ++i)
        {
            KemraEngine::GameObject* object = KemraEngine::GameObject::New(covane::StringNew("Tweened"));
            // A duration of a million seconds keeps the tweens running however long the case is
            // measured. The plain records use its reciprocal, 1.0e-6, as their speed, so the two
            // must change together.
            TweenPosition* tween = TweenPosition::Begin(object, 1.0e6f, Vector3(100.0f, static_cast<float>(i), 0.0f));
            tween->easing = UITweener::kEaseInOut;
            tweens.push_back(tween);
        }
        KemraEngine::GameObject* gridObject = KemraEngine::GameObject::New(covane::StringNew("Grid"));
        grid = gridObject->AddComponent<UIGrid>();
        // The plain loop in the grid case repeats this 10 and the two cell sizes below as
        // literals, so a change here must be made there as well.
        grid->maxPerLine = 10;
        grid->cellWidth = 50.0f;
        grid->cellHeight = 20.0f;
        // Set by hand, as Start is not called on this grid here.
        grid->started = true;
        for (int i = 0; i < kGridChildren; ++i)
        {
            KemraEngine::GameObject* cell = KemraEngine::GameObject::New(covane::StringNew("Cell"));
            auto* transform = static_cast<KemraEngine::Transform*>(cell->get_transform());
            transform->set_parent(static_cast<KemraEngine::Transform*>(gridObject->get_transform()));
            // Kept in the order of creation, from which the plain loop works out each cell's
            // column and line.
            cells.push_back(transform);
        }
    }
};

TweenWorld& Tweens()
{
    static TweenWorld world;
    return world;
}

// The plain counterpart of a tween: factor is the progress, clamped to 0 to 1 when it is used, and
// speed is how much of it passes in a second.
struct PlainTween
{
    Vector3 from;
    Vector3 to;
    Vector3 value;
    float factor;
    float speed;
};

void BM_TweenUpdate1000(benchmark::State& state)
{
    TweenWorld& world = Tweens();
    // Made anew each time the function is entered, while the scripted tweens carry on from where
    // the last run left them.
    std::vector<PlainTween> plain(kTweens);
    for (int i = 0; i < kTweens; ++i)
        plain[static_cast<size_t>(i)] = PlainTween{Vector3(0.0f, 0.0f, 0.0f),
            Vector3(100.0f, static_cast<float>(i), 0.0f), Vector3(0.0f, 0.0f, 0.0f), 0.0f, 1.0e-6f};
    using Clock = std::chrono::steady_clock;
    double tweenSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        for (TweenPosition* tween : world.tweens)
            tween->Update();
        const Clock::time_point tweened = Clock::now();
        for (PlainTween& t : plain)
        {
            // Assumes a frame of 1 ms, so a pass adds 1.0e-6 * 0.001 = 1.0e-9. After a million
            // passes the factor is still near 0.001, and the clamp below costs its time without
            // taking effect.
            t.factor += t.speed * 0.001f;
            const float v = std::fmin(std::fmax(t.factor, 0.0f), 1.0f);
            // Slow at both ends and fast in the middle: 0.25 becomes 0.25 - 1 / 6.283, about
            // 0.091, while 0, 0.5 and 1 keep their values.
            const float eased = v - std::sin(6.2831855f * v) / 6.2831855f;
            const float rest = 1.0f - eased;
            t.value = Vector3(t.from.x * rest + t.to.x * eased, t.from.y * rest + t.to.y * eased,
                t.from.z * rest + t.to.z * eased);
        }
        // Has to stand before the last clock reading, so that the loop's stores are made inside
        // the time charged to it.
        benchmark::DoNotOptimize(plain.data());
        benchmark::ClobberMemory();
        const Clock::time_point done = Clock::now();
        const double tween = std::chrono::duration<double>(tweened - start).count();
        tweenSeconds += tween;
        plainSeconds += std::chrono::duration<double>(done - tweened).count();
        state.SetIterationTime(tween);
    }
    state.counters["ratio"] = plainSeconds > 0.0 ? tweenSeconds / plainSeconds : 0.0;
    state.SetLabel("target ratio <= 10 (a plain loop of the same eased lerp)");
    state.SetItemsProcessed(int64_t(state.iterations()) * kTweens);
}
BENCHMARK(BM_TweenUpdate1000)->UseManualTime();

void BM_GridReposition500(benchmark::State& state)
{
    TweenWorld& world = Tweens();
    using Clock = std::chrono::steady_clock;
    double gridSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        // The children hold the same places after the first pass, so this measures laying out a
        // grid that is already in order.
        world.grid->Reposition();
        const Clock::time_point arranged = Clock::now();
        for (int i = 0; i < kGridChildren; ++i)
        {
            KemraEngine::Transform* cell = world.cells[static_cast<size_t>(i)];
            // Column and line come from the remainder and quotient by ten: child 23 goes to (150,
            // -40), lines running downwards. The z is read back from the transform and kept, which
            // adds a read to each write of the reference.
            cell->set_localPosition(Vector3(50.0f * static_cast<float>(i % 10), -20.0f * static_cast<float>(i / 10),
                cell->get_localPosition().z));
        }
        benchmark::ClobberMemory();
        const Clock::time_point done = Clock::now();
        const double grid = std::chrono::duration<double>(arranged - start).count();
        gridSeconds += grid;
        plainSeconds += std::chrono::duration<double>(done - arranged).count();
        state.SetIterationTime(grid);
    }
    state.counters["ratio"] = plainSeconds > 0.0 ? gridSeconds / plainSeconds : 0.0;
    state.SetLabel("target ratio <= 10 (the same positions written by a plain loop)");
    state.SetItemsProcessed(int64_t(state.iterations()) * kGridChildren);
}
BENCHMARK(BM_GridReposition500)->UseManualTime();
}

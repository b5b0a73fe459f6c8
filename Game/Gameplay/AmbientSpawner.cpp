/*
 * Keeps a fixed pool of scenery items spread over a window of grid cells around the main camera
 * and reuses the items that fall out of it. Start creates the pool once; afterwards Refresh moves
 * the window when the camera changes cell, clears the occupancy grid, marks the level's pieces,
 * collects the items that lost their place and puts them on free cells. The order matters, since
 * each step relies on the grid marks left by the earlier ones. Searches and debug aids read the
 * result, and the tables at the end register both classes with the script runtime.
 */
#include "Game/Gameplay/AmbientSpawner.h"

#include <cmath>
#include <string>
#include <unordered_set>

#include "Game/Gameplay/PooledEntity.h"
#include "Game/ScriptCalls.h"
#include "Game/Gameplay/RunCamera.h"
#include "Game/Gameplay/RunController.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/Resources.h"
#include "ScriptAPI/core/SystemInfo.h"
#include "ScriptAPI/core/TextAsset.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/math/Mathf.h"
#include "ScriptAPI/rendering/Camera.h"

// Also listed as a static field in kFields, so the script runtime knows of this managed reference.
AmbientSpawner* AmbientSpawner::Instance = nullptr;
bool AmbientSpawner::deviceSwitchOff = false;

using KemraEngine::Vector3;

namespace
{
// Used both to create freeItems and as its declared type in kFields, so the two cannot drift
// apart.
constexpr const char* kItemListClass = "System.Collections.Generic.List`1<AmbientItem>";
constexpr const char* kLoopedPieces = "AmbientSpawner: the level's pieces link in a loop; the walk stops at the repeated piece";
constexpr float kNoCell = -9999.0f;
// Matches no camera cell in practice, so the first Refresh after a start is not skipped as
// unchanged.
constexpr int32_t kNoLastCell = -99999;
// Largest shift of an item from its cell point along x and z, in whole units.
constexpr int32_t kSpread = 10;
// The start rectangle stays free of scenery.
constexpr float kStartMinX = -60.0f;
constexpr float kStartMaxX = 60.0f;
constexpr float kStartMinZ = 0.0f;
constexpr float kStartMaxZ = 240.0f;

// The ambient names of the scenery themes by category, as resource names
// under the ambient prefix; themes 4-6 add a further category-1 name and one
// each of categories 4 and 5.
struct ThemeNames
{
    const char* category1[4];
    const char* category2[3];
    int32_t category2Count;
    const char* category3[3];
};
// Row 0 serves themes 1 to 3, row 1 themes 4 to 6. Row 0 has two category-2 names; its count of 2
// keeps the null third entry from being drawn.
constexpr ThemeNames kNames[] = {
    {{"Tree1", "Tree2", "Tree3", "Tree4"}, {"Rock1", "Rock2", nullptr}, 2, {"Bush1", "Bush2", "Bush3"}},
    {{"Tree1", "Tree2", "Tree3", "Tree4"}, {"Rock1", "Rock2", "Rock3"}, 3, {"Bush1", "Bush2", "Bush3"}},
};
constexpr const char* kExtraCategory1 = "Pine";
constexpr const char* kCategory4 = "Tower";
constexpr const char* kCategory5 = "Hut";

// Raises a null reference when there is no live main camera, so Refresh needs one whenever the
// spawner is not off.
Vector3 CameraPosition()
{
    KemraEngine::Camera* camera = KemraEngine::Camera::get_main();
    if (!Game::IsLive(camera))
        Game::RaiseNullReference();
    return static_cast<KemraEngine::Transform*>(camera->get_transform())->get_position();
}

KemraEngine::Transform* TransformOf(KemraEngine::Component* component)
{
    return static_cast<KemraEngine::Transform*>(component->get_transform());
}

}

// ---- AmbientItem ----

void AmbientItem::Construct()
{
    cell = KemraEngine::Vector2(kNoCell, kNoCell);
}

// Builds the resource path from prefix, name and suffix, and returns null after logging when the
// prefab does not load. The component is added if the prefab has none, so a successful call gives
// an item ready for the pool.
AmbientItem* AmbientItem::Create(covane::String* name)
{
    std::string path = kResourcePrefix;
    path += covane::StringToUTF8(name);
    path += PooledEntity::kPrefabSuffix;
    KemraEngine::Object* prefab = KemraEngine::Resources::Load(covane::StringNew(path.c_str()),
        KemraEngine::TypeOf<KemraEngine::GameObject>());
    if (!KemraEngine::Object::op_Implicit(prefab))
    {
        KemraEngine::Debug::LogErrorMessage(covane::StringNew((kNotFound + covane::StringToUTF8(name)).c_str()));
        return nullptr;
    }
    auto* made = KemraEngine::Object::Instantiate(static_cast<KemraEngine::GameObject*>(prefab));
    KemraEngine::Transform* transform = static_cast<KemraEngine::Transform*>(made->get_transform());
    transform->set_position(Vector3(0.0f, 0.0f, 0.0f));
    transform->set_localPosition(Vector3(0.0f, 0.0f, 0.0f));
    AmbientItem* item = made->GetComponent<AmbientItem>();
    if (item == nullptr)
        item = made->AddComponent<AmbientItem>();
    return item;
}

void AmbientItem::SetShown(bool shown)
{
    get_gameObject()->set_active(shown);
}

bool AmbientItem::IsShown()
{
    return get_gameObject()->get_active();
}

// ---- AmbientSpawner: start-up ----

void AmbientSpawner::Construct()
{
    theme = 1;
    lastCellX = lastCellZ = kNoLastCell;
    items = covane::ArrayNew(covane::ClassFromFullName("AmbientItem"), kItemCount);
    // The element class is itself an array: each slot holds the renderers of the item at the same
    // index.
    itemRenderers = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Renderer[]"), kItemCount);
    grid = covane::ArrayNew(covane::ClassFromFullName("System.Boolean"), kItemCount);
    freeItems = covane::ListNew(covane::ClassFromFullName(kItemListClass));
}

// Draws a weighted category, then a name within it; Range leaves out its upper bound. Themes 1 to
// 3 draw r from 0 to 16, giving 11, 4 and 2 chances in 17 for categories 1, 2 and 3. Themes 4 to 6
// draw up to 20, which adds two chances for the extra category-1 name and one each for categories
// 5 and 4. For theme 2, r = 12 and a second draw of 0 give "Theme2/Rock1" in category 2. Another
// theme returns null and leaves the category unwritten.
covane::String* AmbientSpawner::DrawItemName(int32_t theme, int32_t* category)
{
    if (theme < 1 || theme > 6)
        return nullptr;
    const bool later = theme >= 4;
    const ThemeNames& names = kNames[later ? 1 : 0];
    const int32_t r = KemraEngine::Random::Range(0, later ? 21 : 17);
    const char* name = nullptr;
    if (r <= 10)
        *category = 1, name = names.category1[KemraEngine::Random::Range(0, 4)];
    else if (r <= 14)
        *category = 2, name = names.category2[KemraEngine::Random::Range(0, names.category2Count)];
    else if (r <= 16)
        *category = 3, name = names.category3[KemraEngine::Random::Range(0, 3)];
    else if (r <= 18)
        *category = 1, name = kExtraCategory1;
    else if (r == 19)
        *category = 5, name = kCategory5;
    else
        *category = 4, name = kCategory4;
    return covane::StringNew(("Theme" + std::to_string(theme) + "/" + name).c_str());
}

// Only ever sets the switch. The flag is static, so it outlasts the spawner that set it.
void AmbientSpawner::DisableForDevice()
{
    if (covane::StringToUTF8(KemraEngine::SystemInfo::get_deviceModel()) == kSceneryOffModel)
        deviceSwitchOff = true;
}

void AmbientSpawner::Start()
{
    lastCellX = lastCellZ = kNoLastCell;
    // The share of placed items that are shown: a quarter, or an eighth at quality level 0.
    density = KemraEngine::QualitySettings::GetQualityLevel() != 0 ? 0.25f : 0.125f;
    DisableForDevice();
    if (IsOff())
        return;
    // A missing prefab is told once by name; its slots stay empty and every
    // later refresh and search passes them by.
    std::unordered_set<std::string> missing;
    // The theme is read here only, so changing it later does not alter the items already made. If
    // the spawner is off, the loop is not reached and the slots stay null.
    for (int32_t i = 0; i < kItemCount; ++i)
    {
        int32_t category = 0;
        covane::String* name = DrawItemName(theme, &category);
        if (name == nullptr)
            continue;
        const std::string key = covane::StringToUTF8(name);
        // The random draw has already been made, so a known missing name costs its slot but no
        // second load or error message.
        if (missing.count(key) != 0)
            continue;
        AmbientItem* item = AmbientItem::Create(name);
        if (item == nullptr)
        {
            missing.insert(key);
            continue;
        }
        item->category = category;
        item->get_gameObject()->set_name(covane::StringNew((kItemNamePrefix + std::to_string(i)).c_str()));
        covane::ArraySetObject(items, i, item);
        covane::ArraySetObject(itemRenderers, i,
            item->GetComponentsInChildren(KemraEngine::TypeOf<KemraEngine::Renderer>(), true));
        item->Hide();
    }
    // The run controller refreshes the spawner as it prepares its world, but
    // scene start-up runs the two in no set order: place the items now too.
    if (Game::IsLive(RunController::Instance))
        Rebuild();
}

// ---- grid ----

int32_t AmbientSpawner::CellIndex(float coordinate, int32_t windowMin)
{
    const double nearest = std::nearbyint(static_cast<double>(coordinate));
    return static_cast<int32_t>(std::trunc(nearest / kCellSize)) - windowMin / kCellSize;
}

// Cells are stored x first: cell (2, 3) is element 2 * kWindowCells + 3. This needs kItemCount,
// the length of the grid, to be at least kWindowCells squared. Outside the window the result is
// null, which MarkOccupied ignores and IsOccupied reports as free.
bool* AmbientSpawner::Cell(int32_t xCell, int32_t zCell)
{
    if (xCell < 0 || xCell >= kWindowCells || zCell < 0 || zCell >= kWindowCells)
        return nullptr;
    return reinterpret_cast<bool*>(covane::ArrayElements(grid)) + xCell * kWindowCells + zCell;
}

void AmbientSpawner::ClearGrid()
{
    bool* cells = reinterpret_cast<bool*>(covane::ArrayElements(grid));
    std::fill(cells, cells + kItemCount, false);
}

void AmbientSpawner::MarkOccupied(Vector3 point)
{
    if (bool* cell = Cell(CellIndex(point.x, windowMinX), CellIndex(point.z, windowMinZ)))
        *cell = true;
}

bool AmbientSpawner::IsOccupied(float x, float z)
{
    bool* cell = Cell(CellIndex(x, windowMinX), CellIndex(z, windowMinZ));
    return cell != nullptr && *cell;
}

// Walks the linked pieces depth first with an explicit stack and marks the one cell under each
// piece's position. Pieces outside the window mark nothing but are still walked, as their
// neighbours may lie inside. The starting piece must not be null; Refresh checks that before the
// call.
void AmbientSpawner::MarkPieces(SectionGenerator* piece, int32_t cameFrom, bool first)
{
    // The level's links form a tree; should they ever loop, the walk stops
    // where it comes back instead of circling.
    std::unordered_set<int32_t> visited;
    bool warned = false;
    struct Step
    {
        SectionGenerator* piece;
        int32_t cameFrom;
        bool first;
    };
    std::vector<Step> pending{{piece, cameFrom, first}};
    while (!pending.empty())
    {
        // Copied rather than referenced, because the pop and the later pushes would leave a
        // reference dangling.
        const Step step = pending.back();
        pending.pop_back();
        if (!visited.insert(step.piece->GetInstanceID()).second)
        {
            // The flag lasts for one walk, so a looped level warns once per walk, however many
            // repeats it meets.
            if (!warned)
                KemraEngine::Debug::LogWarningMessage(covane::StringNew(kLoopedPieces));
            warned = true;
            continue;
        }
        MarkOccupied(TransformOf(step.piece)->get_position());
        // Pushed in reverse so directions 1 to 4 are visited in order.
        for (int32_t side = 4; side >= 1; --side)
            if (step.first || side != step.cameFrom)
                if (SectionGenerator* next = step.piece->GetNeighbour(side))
                    pending.push_back({next, SectionGenerator::OppositeSide(side), false});
    }
}

// Applies only while the run's intro is on and both the run and its camera are live; otherwise no
// point is near. The height difference counts too.
bool AmbientSpawner::IsNearCameraAtStart(Vector3 point)
{
    RunController* run = RunController::Instance;
    if (!Game::IsLive(run) || !run->intro || !Game::IsLive(RunCamera::Instance))
        return false;
    const Vector3 camera = TransformOf(RunCamera::Instance)->get_position();
    const float dx = point.x - camera.x;
    const float dy = point.y - camera.y;
    const float dz = point.z - camera.z;
    // Compared with a squared distance, so kStartClearance is in squared units.
    return dx * dx + dy * dy + dz * dz < kStartClearance;
}

// ---- refresh ----

AmbientItem* AmbientSpawner::ItemAt(int32_t index)
{
    return static_cast<AmbientItem*>(covane::ArrayGetObject(items, static_cast<size_t>(index)));
}

// Does nothing while the camera stays in the cell of the last refresh, unless forced. A change in
// the level's pieces alone therefore shows only after a forced call or a move to another cell.
void AmbientSpawner::Refresh(SectionGenerator* piece, bool force)
{
    if (IsOff())
        return;
    const Vector3 camera = CameraPosition();
    // Snaps to a multiple of the cell size toward zero: half a cell to either side of zero gives
    // 0.
    cameraCellX = static_cast<int32_t>(std::trunc(camera.x / kCellSize)) * kCellSize;
    cameraCellZ = static_cast<int32_t>(std::trunc(camera.z / kCellSize)) * kCellSize;
    if (cameraCellX == lastCellX && cameraCellZ == lastCellZ && !force)
        return;
    lastCellX = cameraCellX;
    lastCellZ = cameraCellZ;
    windowMinX = cameraCellX - kWindowReach;
    windowMinZ = cameraCellZ - kWindowReach;
    windowMaxX = cameraCellX + kWindowReach;
    windowMaxZ = cameraCellZ + kWindowReach;
    ClearGrid();
    if (Game::IsLive(piece))
        MarkPieces(piece, 0, true);
    // Runs after the pieces are marked, so a new piece drives out an item standing in its cell,
    // and before placing, which needs the list of free items.
    CollectFreeItems();
    PlaceFreeItems();
}

// Without a live run it passes null: no piece is marked, but items are still placed.
void AmbientSpawner::Rebuild()
{
    RunController* run = RunController::Instance;
    Refresh(Game::IsLive(run) ? run->rootSection.Get() : nullptr, true);
}

// Splits the pool into items that keep their cell and items to place again. Empty or destroyed
// slots are passed by.
void AmbientSpawner::CollectFreeItems()
{
    covane::ListClear(freeItems);
    for (int32_t i = 0; i < kItemCount; ++i)
    {
        AmbientItem* item = ItemAt(i);
        if (!Game::IsLive(item))
            continue;
        if (item->placed)
        {
            // Tests the cell point, not the item's shifted position, so the random shift cannot
            // push an item out of the window.
            const bool inWindow = item->cell.x >= windowMinX && item->cell.x <= windowMaxX
                && item->cell.y >= windowMinZ && item->cell.y <= windowMaxZ;
            if (inWindow && !IsOccupied(item->cell.x, item->cell.y))
            {
                // Marking the kept cell stops a second item from keeping it and PlaceFreeItems
                // from filling it.
                MarkOccupied(Vector3(item->cell.x, 0.0f, item->cell.y));
                continue;
            }
            item->placed = false;
            item->Hide();
        }
        covane::ListAdd(freeItems, &item);
    }
}

// The start rectangle includes its edges: a point at x = 60, z = 240 is refused, one at x = 61
// with the same z is not.
bool AmbientSpawner::CellQualifies(int32_t x, int32_t z)
{
    const float fx = static_cast<float>(x);
    const float fz = static_cast<float>(z);
    if (IsOccupied(fx, fz) || IsNearCameraAtStart(Vector3(fx, 0.0f, fz)))
        return false;
    return !(fx >= kStartMinX && fx <= kStartMaxX && fz >= kStartMinZ && fz <= kStartMaxZ);
}

// Fills qualifying cells in order of x, then z, until the window ends or no free item is left.
// Items left over stay hidden and are collected again at the next refresh.
void AmbientSpawner::PlaceFreeItems()
{
    for (int32_t row = 0; row < kWindowCells && freeItems->_size > 0; ++row)
        for (int32_t column = 0; column < kWindowCells && freeItems->_size > 0; ++column)
        {
            const int32_t x = windowMinX + kCellSize * row;
            const int32_t z = windowMinZ + kCellSize * column;
            if (!CellQualifies(x, z))
                continue;
            const int32_t last = freeItems->_size - 1;
            // Read before the removal, since the address points into the list's own storage.
            // Taking the last element spares the list from shifting the others.
            AmbientItem* item = *static_cast<AmbientItem**>(covane::ListElementAddress(freeItems, last));
            covane::ListRemoveAt(freeItems, last);
            if (item->placed)
                continue;
            item->placed = true;
            // The grid is not marked here: the loops come to each cell once, and the next refresh
            // marks it when it keeps the item.
            item->cell = KemraEngine::Vector2(static_cast<float>(x), static_cast<float>(z));
            const int32_t k1 = KemraEngine::Random::Range(0, 2 * kSpread + 1);
            const int32_t k2 = KemraEngine::Random::Range(0, 2 * kSpread + 1);
            // Each draw runs from 0 to 20, so the shift runs from -10 to 10: k1 = 3 moves the item
            // 7 units toward lower x.
            TransformOf(item)->set_position(Vector3(static_cast<float>(x + k1 - kSpread), 0.0f,
                static_cast<float>(z + k2 - kSpread)));
            const int32_t k3 = KemraEngine::Random::Range(0, 1000);
            // With density 0.25, draws 0 to 249 of 1000 show the item. One left hidden is still
            // placed and holds its cell until a refresh frees it, so the scenery does not flicker
            // as the camera moves.
            item->SetShown(density > static_cast<float>(k3) / 1000.0f);
        }
}

// ---- search and debug aids ----

AmbientItem* AmbientSpawner::FindItemNear(float x, float z, float radius)
{
    if (IsOff())
        return nullptr;
    const bool debug = KemraEngine::Debug::get_isDebugBuild();
    for (int32_t i = 0; i < kItemCount; ++i)
    {
        AmbientItem* item = ItemAt(i);
        if (!Game::IsLive(item))
            continue;
        const bool shown = item->IsShown();
        if (item->traced && debug)
            KemraEngine::Debug::Log(covane::StringNew(("AmbientSpawner trace " + covane::StringToUTF8(item->get_name())
                + " placed " + std::to_string(item->placed) + " shown " + std::to_string(shown)).c_str()));
        if (!item->placed || !shown)
            continue;
        const Vector3 at = TransformOf(item)->get_position();
        // Taking 100 off the squared ground distance widens the reach: radius 0 still finds items
        // up to 10 units away, and radius 5 accepts squared distances up to 125, about 11.2 units.
        // Height is ignored.
        const float s = (at.x - x) * (at.x - x) + (at.z - z) * (at.z - z) - 100.0f;
        if (item->traced && debug)
            KemraEngine::Debug::Log(covane::StringNew(("AmbientSpawner trace distance " + std::to_string(s)).c_str()));
        if (radius * radius >= s)
        {
            if (debug)
                KemraEngine::Debug::LogWithContext(
                    covane::StringNew(("AmbientSpawner found " + covane::StringToUTF8(item->get_name())).c_str()), item);
            return item;
        }
    }
    return nullptr;
}

// Logs in debug builds only, but the answer is the same in any build. A point outside the window
// gives false.
bool AmbientSpawner::DebugCell(float x, float z)
{
    const int32_t xCell = CellIndex(x, windowMinX);
    const int32_t zCell = CellIndex(z, windowMinZ);
    if (KemraEngine::Debug::get_isDebugBuild())
        KemraEngine::Debug::Log(covane::StringNew(("AmbientSpawner cell of (" + std::to_string(x) + ", "
            + std::to_string(z) + "): " + std::to_string(xCell) + ", " + std::to_string(zCell)).c_str()));
    return IsOccupied(x, z);
}

void AmbientSpawner::DebugDumpGrid()
{
    if (!KemraEngine::Debug::get_isDebugBuild())
        return;
    std::string text = "AmbientSpawner grid:";
    // One text line per x cell, with z running along it. Both indices stay within the window, so
    // Cell cannot return null here.
    for (int32_t x = 0; x < kWindowCells; ++x)
    {
        text += '\n';
        for (int32_t z = 0; z < kWindowCells; ++z)
            text += *Cell(x, z) ? '#' : '.';
    }
    KemraEngine::Debug::Log(covane::StringNew(text.c_str()));
}

namespace
{
using namespace covane;

// Among the instance fields only disabled and theme lack the not-serialized flag; the rest is
// run-time state that Construct, Start or Refresh sets up again.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(AmbientSpawner, disabled, kFieldPublic),
    COVANE_FIELD(AmbientSpawner, lastCellX, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AmbientSpawner, lastCellZ, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AmbientSpawner, density, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD_TYPED(AmbientSpawner, items, "AmbientItem[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(AmbientSpawner, itemRenderers, "KemraEngine.Renderer[][]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AmbientSpawner, theme, kFieldPublic),
    COVANE_FIELD(AmbientSpawner, cameraCellX, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AmbientSpawner, cameraCellZ, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AmbientSpawner, windowMinX, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AmbientSpawner, windowMinZ, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AmbientSpawner, windowMaxX, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AmbientSpawner, windowMaxZ, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(AmbientSpawner, grid, "System.Boolean[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(AmbientSpawner, freeItems, kItemListClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AmbientSpawner, themeOne, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(AmbientSpawner, Instance, kFieldPublic),
    COVANE_STATIC_FIELD(AmbientSpawner, deviceSwitchOff, kFieldPublic),
};
// The runtime finds members by these names, so a message such as Start or a method called by name
// needs its row here.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &AmbientSpawner::Construct, kMethodPublic),
    COVANE_METHOD(AmbientSpawner, Awake, kMethodPrivate),
    COVANE_METHOD(AmbientSpawner, Start, kMethodPrivate),
    COVANE_METHOD(AmbientSpawner, Refresh, kMethodPublic),
    COVANE_METHOD(AmbientSpawner, Rebuild, kMethodPublic),
    COVANE_METHOD(AmbientSpawner, FindItemNear, kMethodPublic),
    COVANE_METHOD(AmbientSpawner, SetThemeOne, kMethodPublic),
    COVANE_METHOD(AmbientSpawner, ClearGrid, kMethodPublic),
    COVANE_METHOD(AmbientSpawner, MarkOccupied, kMethodPublic),
    COVANE_METHOD(AmbientSpawner, IsOccupied, kMethodPublic),
    COVANE_METHOD(AmbientSpawner, MarkPieces, kMethodPublic),
    COVANE_METHOD(AmbientSpawner, IsNearCameraAtStart, kMethodPublic | kMethodStatic),
    COVANE_METHOD(AmbientSpawner, DisableForDevice, kMethodPublic | kMethodStatic),
    COVANE_METHOD(AmbientSpawner, Notify, kMethodPublic | kMethodStatic),
    COVANE_METHOD(AmbientSpawner, GetItems, kMethodPublic),
    COVANE_METHOD(AmbientSpawner, GetItemRenderers, kMethodPublic),
    COVANE_METHOD(AmbientSpawner, DebugCell, kMethodPublic),
    COVANE_METHOD(AmbientSpawner, DebugDumpGrid, kMethodPublic),
};
KEMRA_GAME_CLASS(AmbientSpawnerClass, With(Game::DeclareGameClass("AmbientSpawner", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(AmbientSpawner)), kFields, kMethods))
}

namespace
{
using namespace covane;

// The cell and the placed flag belong to the current window and are not serialized; category and
// traced are.
constexpr FieldDef kItemFields[] = {
    COVANE_FIELD(AmbientItem, cell, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(AmbientItem, category, kFieldPublic),
    COVANE_FIELD(AmbientItem, placed, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(AmbientItem, traced, kFieldPublic),
};
constexpr MethodDef kItemMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &AmbientItem::Construct, kMethodPublic),
    COVANE_METHOD(AmbientItem, Create, kMethodPublic | kMethodStatic),
    COVANE_METHOD(AmbientItem, Show, kMethodPublic),
    COVANE_METHOD(AmbientItem, Hide, kMethodPublic),
    COVANE_METHOD(AmbientItem, SetShown, kMethodPublic),
    COVANE_METHOD(AmbientItem, IsShown, kMethodPublic),
};
KEMRA_GAME_CLASS(AmbientItemClass, With(Game::DeclareGameClass("AmbientItem", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(AmbientItem)), kItemFields, kItemMethods))
}

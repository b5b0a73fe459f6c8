#pragma once

#include <cstdint>

#include "Game/GameAssembly.h"
#include "ScriptAPI/math/MathValueTypes.h"

#include "Game/Gameplay/SectionGenerator.h"

// A piece of scenery around the run: it occupies one ground cell of the
// spawner's window or waits unplaced and hidden. Its category decides how a
// player that falls onto it goes down.
struct AmbientItem : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "AmbientItem";
    static constexpr const char* kResourcePrefix = "Ambient/";
    static constexpr const char* kNotFound = "Ambient prefab not found: ";

    // Ground position (x, z) of the cell it occupies.
    KemraEngine::Vector2 cell;
    int32_t category;
    bool placed;
    // Logs this item's part in searches (debug builds).
    bool traced;

    void Construct();
    // A new item of the ambient prefab `name`, at the origin; null (and one
    // error) when there is no such prefab.
    static AmbientItem* Create(covane::String* name);
    void Show() { SetShown(true); }
    void Hide() { SetShown(false); }
    void SetShown(bool shown);
    bool IsShown();
};

// Keeps 361 scenery items in a 19 x 19 window of 60-unit cells around the
// main camera: cells under the level's pieces stay free, every other cell
// gets one item, shown by chance. Items are made once at start-up and only
// moved after.
struct AmbientSpawner : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "AmbientSpawner";
    static constexpr int32_t kCellSize = 60;
    static constexpr int32_t kWindowCells = 19;
    static constexpr int32_t kItemCount = kWindowCells * kWindowCells;
    // Half the window, from the camera's cell to its edge.
    static constexpr int32_t kWindowReach = (kWindowCells / 2) * kCellSize;
    // Squared distance from the run camera inside which the start countdown
    // keeps cells free.
    static constexpr float kStartClearance = 50000.0f;
    // The model whose device runs without scenery.
    static constexpr const char* kSceneryOffModel = "iPhone1,1";
    static constexpr const char* kItemNamePrefix = "Ambient";

    bool disabled;
    int32_t lastCellX;
    int32_t lastCellZ;
    // The chance that a placed item shows.
    float density;
    // AmbientItem[361], and KemraEngine.Renderer[][361].
    covane::Array* items;
    covane::Array* itemRenderers;
    int32_t theme;
    int32_t cameraCellX;
    int32_t cameraCellZ;
    int32_t windowMinX;
    int32_t windowMinZ;
    int32_t windowMaxX;
    int32_t windowMaxZ;
    // bool[19 * 19], indexed by x cell * 19 + z cell.
    covane::Array* grid;
    // List`1<AmbientItem>
    covane::ListObject* freeItems;
    // The run's world is in its first theme (what the run tells the spawner).
    bool themeOne;

    static AmbientSpawner* Instance;
    // Switches every spawner of the process off.
    static bool deviceSwitchOff;

    void Construct();
    void Awake() { Instance = this; }
    void Start();
    // Re-places the items when the camera entered another cell since the
    // last refresh, or always when forced.
    void Refresh(SectionGenerator* piece, bool force);
    // A forced refresh around the run controller's current piece.
    void Rebuild();
    // The first placed and shown item within sqrt(radius^2 + 100) of (x, z).
    AmbientItem* FindItemNear(float x, float z, float radius);
    void SetThemeOne(bool value) { themeOne = value; }

    void ClearGrid();
    void MarkOccupied(KemraEngine::Vector3 point);
    bool IsOccupied(float x, float z);
    void MarkPieces(SectionGenerator* piece, int32_t cameFrom, bool first);
    // Whether the start countdown keeps the point free.
    static bool IsNearCameraAtStart(KemraEngine::Vector3 point);
    static void DisableForDevice();
    // What the run's notification sets: the device switch-off (the argument is not used).
    static void Notify(bool) { deviceSwitchOff = true; }
    covane::Array* GetItems() { return items; }
    covane::Array* GetItemRenderers() { return itemRenderers; }
    bool DebugCell(float x, float z);
    void DebugDumpGrid();

    // The grid index of a ground coordinate against the window's low edge,
    // outside 0..18 when outside the grid.
    static int32_t CellIndex(float coordinate, int32_t windowMin);
    // The ambient prefab name theme `theme` draws for slot i, and its
    // category; null for a theme without scenery.
    static covane::String* DrawItemName(int32_t theme, int32_t* category);

private:
    bool IsOff() { return disabled || deviceSwitchOff; }
    AmbientItem* ItemAt(int32_t index);
    bool* Cell(int32_t xCell, int32_t zCell);
    void CollectFreeItems();
    void PlaceFreeItems();
    bool CellQualifies(int32_t x, int32_t z);
};

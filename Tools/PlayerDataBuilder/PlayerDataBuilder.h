#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the player-data builder writes and the deliberate faults it can put
// in (for tests of start-up's checks).
// A serialized field of a script component set by the scene: its name and
// its value as JSON text (any kind the field's type takes).
struct SceneFieldValue
{
    std::string name;
    std::string value;
};

// A component of a JSON-described game object after its transform, in
// order: its class as the class registry names it, the JSON text of the
// stored fields the description gives (an object; empty for none), and for a
// script component its entry among the game object's scripts. `label` names
// the component in messages ("Camera", "MonoBehaviour(Game.Runner)").
struct SceneComponentDescription
{
    std::string className;
    std::string fields;
    int scriptEntry = -1;
    std::string label;
};

// One game object of the scene written into "level0": its name and the
// script classes ("Namespace.Name") of its script components, in order;
// per component the field values the scene gives it (none for most).
struct SceneGameObjectDescription
{
    std::string name;
    std::vector<std::string> scripts;
    std::vector<std::vector<SceneFieldValue>> fields;
    // The description's file and the game object's hierarchy path
    // ("level0.json: Root"), which messages start with.
    std::string source;
    // The game object's layer (0-31) and whether it is active itself.
    uint32_t layer = 0;
    bool active = true;
    // The index of the game object whose transform is this one's father (it
    // comes earlier in the scene); -1 for a root.
    int parent = -1;
    // The hierarchy path ("Root/Child"), the tag (empty: untagged), the JSON
    // text of the transform's stored fields, and the components after the
    // transform, in order.
    std::string path;
    std::string tag;
    std::string transformFields;
    std::vector<SceneComponentDescription> components;
};

// What a message about the game object starts with: "FILE: PATH: ".
std::string SceneLocation(const SceneGameObjectDescription& gameObject);

// One scene of the build: the path the build settings list it by
// ("Scenes/level1.json", whose last part without its suffix is the scene's
// name), its game objects and the stored fields it gives its level managers
// (render and lightmap settings) by class; the others keep their start values.
struct SceneBuildDescription
{
    std::string path;
    std::vector<SceneGameObjectDescription> gameObjects;
    std::vector<SceneComponentDescription> levelManagers;
    // The description's own file (empty for scenes made in code): its GI
    // data lies beside it.
    std::string sourceFile;
};

struct PlayerDataBuildOptions
{
    // The scenes in build order: the first is written as "level0" with
    // "sharedassets0.assets", the next as "level1" with
    // "sharedassets1.assets", and so on. Empty: the default scene, one game
    // object "Root" without script components.
    std::vector<SceneBuildDescription> scenes;
    // The content folder (Data/) whose files the scene names as assets and
    // whose Resources folders are imported; empty: none.
    std::string contentFolder;
    // Store type trees in every file.
    bool typeTrees = false;
    // The build settings' graphics back ends, in preference order (11
    // OpenGL ES 3, 8 OpenGL ES 2, 16 Metal).
    std::vector<int32_t> graphicsAPIs = {11, 8};
    // The player setting "gpuSkinning": 1 on, 0 off, -1 as the project settings say.
    int gpuSkinning = -1;
    // The build settings' dynamic batching.
    bool dynamicBatching = true;
    // Pack the player files into "data.kemra3d" (LZ4, 131072-byte chunks)
    // instead of leaving them loose; "Managed" stays a folder.
    bool archive = false;
    // Test switch: every serialized file in the other byte order (big-endian),
    // its objects swapped along their type trees.
    bool bigEndian = false;
    // Files not written at all ("globalgamemanagers", ...).
    std::vector<std::string> omitFiles;
    // Manager slots (0-22) left out of "globalgamemanagers".
    std::vector<int> omitSlots;
    // Objects left out of a file, by path ID.
    struct ObjectAt
    {
        std::string file;
        int64_t pathID;
        int classID;  // unused for omissions
    };
    std::vector<ObjectAt> omitObjects;
    // An object of another class at a path ID: replaces what the file has
    // there, or adds it.
    std::vector<ObjectAt> putObjects;
    // Entries of the resource manager's path map: a path and the object at
    // a path ID of a file.
    struct ResourceEntry
    {
        std::string path;
        std::string file;
        int64_t pathID;
    };
    std::vector<ResourceEntry> resources;
    // Static script methods for the runtime-initialise-on-load manager's
    // four lists, in call order.
    enum InitOnLoadList
    {
        kEngineBefore,
        kEngineAfter,
        kGameBefore,
        kGameAfter,
    };
    struct InitOnLoadMethod
    {
        InitOnLoadList list;
        std::string assembly;
        std::string nameSpace;
        std::string className;
        std::string method;
    };
    std::vector<InitOnLoadMethod> initOnLoadMethods;
};

// The four player files every build writes, in the order they are written.
extern const char* const kPlayerDataFiles[4];

// Every player file a build with `options` writes, in order: the four above,
// then "level1" and "sharedassets1.assets" and on for further scenes.
std::vector<std::string> PlayerDataFileNames(const PlayerDataBuildOptions& options);

// Reads a build order file (Data/Scenes/order.json, `{"scenes": ["level0.json",
// "level1.json"]}`: scene descriptions by their path under the order file's
// folder) and appends its scenes to `options`; false with one line in
// `error` naming the file and what is wrong.
bool ReadSceneOrder(const std::string& orderPath, PlayerDataBuildOptions& options, std::string& error);

// The archive that holds the player files with `archive` set.
extern const char* const kPlayerDataArchiveName;

// Writes the player files into `outFolder`/Data and makes Data/Managed.
// Copies left by an earlier build in the other form (loose files or the
// archive) are removed.
// Needs the engine's classes registered and initialised and the persistent
// manager created. Equal options give equal bytes. False, with a logged
// error, when a folder or file cannot be written or an option names an
// unknown file or class.
bool BuildPlayerData(const char* outFolder, const PlayerDataBuildOptions& options);
// BuildPlayerData for a caller done with `options` once it returns (the
// builder program): each game object's description is emptied as soon as
// its objects have their fields (those whose fields name other objects, or
// that have script components, once the scene's objects all have theirs),
// so a large scene's description makes room for its objects instead of
// being held beside them. Each scene's list then keeps only the first game
// object of each tag, emptied but for the tag (the tag numbers count every
// scene's).
bool BuildPlayerDataReleasingScenes(const char* outFolder, PlayerDataBuildOptions& options);

struct AssetImportSource;
// The importer of prefab descriptions (".json" files, under Prefabs/): one
// root game object in the form of a scene's, with its children and the
// native components' stored fields, stored with the shared assets. Runs
// within a build.
bool ImportPrefabDescription(const AssetImportSource& source, std::string& error);

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/PlayerDataBuilder/AnimationClipJson.h"

// What the player-data builder writes and the deliberate faults it can put
// in (for tests of start-up's checks).
// A serialized field of a script component set by the scene: its name and
// its value as written (a number, true/false, text, or the name of another
// game object of the scene for a reference).
struct SceneFieldValue
{
    std::string name;
    std::string value;
};

// One game object of the scene written into "level0": its name and the
// script classes ("Namespace.Name") of its script components, in order;
// per component the field values the scene gives it (none for most), and
// the description's line, for messages.
struct SceneGameObjectDescription
{
    std::string name;
    std::vector<std::string> scripts;
    std::vector<std::vector<SceneFieldValue>> fields;
    int line = 0;
    // For a JSON description: its file and the game object's hierarchy path
    // ("level0.json: Root"), which messages name instead of the line.
    std::string source;
    // The game object's layer (0-31) and whether it is active itself.
    uint32_t layer = 0;
    bool active = true;
    // The index of the game object whose transform is this one's father (it
    // comes earlier in the scene); -1 for a root.
    int parent = -1;
};

// What a message about the game object starts with: "FILE: PATH: " for a
// JSON description, "scene line N: " for a line.
std::string SceneLocation(const SceneGameObjectDescription& gameObject);

// The legacy animation component of one game object of the scene: its clips
// (the first is its default clip, all of them its clip list), whether it
// plays on load, and its wrap mode. `clipFiles` are the clips' description
// files relative to the scene file; `clips` what they hold once read.
struct SceneAnimationDescription
{
    int gameObject = -1;
    bool playAutomatically = true;
    int wrapMode = 0;
    std::vector<std::string> clipFiles;
    std::vector<AnimationClipDescription> clips;
};

// Reads every clip file of `animations` (relative to `sceneFolder`); false
// with one line in `error` naming the file for one that cannot be read or
// is malformed.
bool LoadSceneAnimationClips(const std::string& sceneFolder, std::vector<SceneAnimationDescription>& animations,
    std::string& error);

struct PlayerDataBuildOptions
{
    // The scene's game objects, each a root with its transform. Empty: the
    // default scene, one game object "Root" without script components.
    std::vector<SceneGameObjectDescription> scene;
    // The scene's legacy animation components, with their clips (stored in
    // "level0" after the scene's objects).
    std::vector<SceneAnimationDescription> animations;
    // Store type trees in every file.
    bool typeTrees = false;
    // Pack the player files into "data.kemra3d" (LZ4, 131072-byte chunks)
    // instead of leaving them loose; "Managed" stays a folder.
    bool archive = false;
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

// The four player files, in the order they are written.
extern const char* const kPlayerDataFiles[4];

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

// A scene description in text: one game object per line,
//   Name
//   Name: Namespace.Script, Namespace.OtherScript
//   Name: Namespace.Script {count=3; label=abc; target=Other}
// blank lines and lines starting with '#' skipped. A script entry may end in
// braces holding "field=value" items separated by ';': the component's
// serialized fields, which the build sets on a constructed instance and
// stores with the component. False with a message in `error` (naming the
// line) for a line without a name, with an empty script entry, or with
// malformed braces or items.
bool ParseSceneDescription(const std::string& text, std::vector<SceneGameObjectDescription>& scene, std::string& error);

// Parses the program's switches after the output folder; false with a
// message in `error` for an unknown or malformed one.
bool ParsePlayerDataBuildSwitches(int argc, const char* const* argv, PlayerDataBuildOptions& options, std::string& error);

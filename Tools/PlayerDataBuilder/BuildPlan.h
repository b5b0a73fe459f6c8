#pragma once

#include <cstdint>
#include <vector>

#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

// One file's objects as the build makes them: (class, path ID), in order.
struct PlannedObject
{
    int classID;
    int64_t pathID;
    // Scene objects: the game object (index into the scene) they belong to,
    // and for script components their script's index among the registered
    // script classes; -1 otherwise.
    int gameObject = -1;
    int script = -1;
    // For a described component after the transform: its index among the
    // game object's components.
    int component = -1;
};

// The game objects of scene `index`: the default scene's one root when the
// options name no scenes.
const std::vector<SceneGameObjectDescription>& SceneOf(const PlayerDataBuildOptions& options, size_t index);
// The class a described component names, when it can be a further
// component of a game object: a concrete component class other than a
// transform. -1 otherwise.
int ComponentClassID(const std::string& name);
// False, with a logged error, when the scene names a script class that is
// not a registered script class or a component class that is none.
bool CheckScene(const std::vector<SceneGameObjectDescription>& scene);
// A game object's objects: itself, its transform, then its components in order.
void PlanGameObject(const std::vector<SceneGameObjectDescription>& scene, size_t i, int64_t& next,
    std::vector<PlannedObject>& plan);
// The objects of player file `file`, with the options' omissions and replacements.
std::vector<PlannedObject> PlanFile(const char* file, const PlayerDataBuildOptions& options);

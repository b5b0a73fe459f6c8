#pragma once

#include <string>
#include <vector>

#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

struct PlannedObject;
class Object;

// The user tags of the prefabs imported so far, in import order.
extern std::vector<std::string> s_PrefabUserTags;
// What the bundle's Info.plist tells of the player settings as written.
struct BundleInformation
{
    std::string identifier;
    // "UIInterfaceOrientationPortrait" and the others the interface may take.
    std::vector<std::string> orientations;
    // The launch spinner's style; -1 none.
    int activityIndicatorStyle = -1;
    // The hardware statistics service's base URL and the hash prefix it
    // checks ("KemraStatsURL", "KemraStatsHashPrefix"). The default service
    // is on the loopback address: nothing leaves the machine.
    std::string statsURL = "https://127.0.0.1:8446/";
    std::string statsHashPrefix = "kemra-hardware-report-prefix";
};
extern BundleInformation s_BundleInformation;

// The user tags the scene's game objects name, in first-use order: the tag
// manager numbers them from its first user tag.
std::vector<std::string> SceneUserTags(const PlayerDataBuildOptions& options);
// The project's quality levels and graphics settings come from
// ProjectSettings/<class>.json of the content folder when it has one (an
// asset description of that class); without it the class's reset values
// stay. Only the graphics settings name assets: the shaders they always
// include ({"asset": PATH}), imported with the first scene's assets.
extern const char* const kGraphicsSettingsDescription;
bool ConfigureProjectSettings(Object& object, const PlayerDataBuildOptions& options);
// "QualitySettings" and "GraphicsSettings": level-manager entries of a scene
// that set the build's project settings.
bool IsProjectSettingsClass(const std::string& className);
// Fills in what start-up reads beyond the classes' defaults.
void Configure(Object& object, const PlannedObject& planned, const char* file, const PlayerDataBuildOptions& options);

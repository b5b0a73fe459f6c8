#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

class Object;

// The imported assets of the build, per scene in path order: each source's
// objects in the scene's shared assets file, or why it could not be imported
// (reported where a scene names it).
struct ImportedAsset
{
    size_t scene = 0;
    std::string path;
    std::vector<Object*> objects;
    std::vector<int64_t> pathIDs;
    // Further objects loadable by the path, beside the first.
    std::vector<Object*> alsoLoadable;
    std::string error;
};
extern std::vector<ImportedAsset> s_Imported;
// The audio bytes of each scene's clips, written as "sharedassets<n>.resource".
extern std::map<size_t, std::string> s_SceneResources;

// A path under the content folder as descriptions write it: relative, with
// '/' between its parts, none of them empty, "." or "..".
bool IsContentPath(const std::string& path);
// Whether `path` lies under a Resources folder of the content folder.
bool IsResourcePath(const std::string& path);
// The path under its Resources folder, without the suffix, lower-cased: what
// the resources are loaded by.
std::string ResourcePathOf(const std::string& path);
// Deletes the imported assets' objects and forgets them.
void DeleteImportedAssets();
// Imports what each scene names into its shared assets file; false, logged,
// when a Resources file cannot be imported.
bool ImportAssets(const PlayerDataBuildOptions& options);
// The first object imported from `path` for `scene`; false with `error`
// when it could not be imported.
bool FindImportedAsset(size_t scene, const std::string& path, Object*& found, std::string& error);

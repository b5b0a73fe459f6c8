#include "Tools/PlayerDataBuilder/SceneAssetImport.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"
#include "Tools/PlayerDataBuilder/BuildPlan.h"
#include "Tools/PlayerDataBuilder/ManagerSetup.h"
#include "Tools/PlayerDataBuilder/PlayerFileNames.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

std::vector<ImportedAsset> s_Imported;
// The audio bytes of each scene's clips, written as "sharedassets<n>.resource".
std::map<size_t, std::string> s_SceneResources;

bool IsContentPath(const std::string& path)
{
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= path.size())
    {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

namespace
{
// Where an asset path of a description lies on disk: under the content
// folder, with links and ".." parts resolved. False when that lands outside
// the content folder: a ".." past its top, an absolute path, or a link inside
// it that points elsewhere (whose target would otherwise be imported).
bool ResolveContentPath(const std::string& contentFolder, const std::string& path, std::string& disk)
{
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos ||
        path.find('\0') != std::string::npos)
        return false;
    std::error_code error;
    const std::filesystem::path root = std::filesystem::weakly_canonical(contentFolder, error);
    if (error)
        return false;
    const std::filesystem::path target = std::filesystem::weakly_canonical(root / path, error);
    if (error)
        return false;
    const auto [rootEnd, targetRest] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    if (rootEnd != root.end() || targetRest == target.end())
        return false;
    disk = target.string();
    return true;
}

// Every {"asset": "Path"} in a description's JSON text.
void CollectAssetPaths(const nlohmann::json& value, std::vector<std::string>& paths)
{
    if (value.is_object() && value.size() == 1 && value.contains("asset") && value["asset"].is_string())
        paths.push_back(value["asset"].get<std::string>());
    if (value.is_structured())
        for (const nlohmann::json& child : value)
            CollectAssetPaths(child, paths);
}

void CollectAssetPaths(const std::string& text, std::vector<std::string>& paths)
{
    if (!text.empty())
        CollectAssetPaths(nlohmann::json::parse(text, nullptr, false), paths);
}

// The files under Resources folders of the content folder that an importer takes.
void CollectResourcePaths(const std::string& contentFolder, std::vector<std::string>& paths)
{
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(contentFolder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    {
        if (!it->is_regular_file())
            continue;
        const std::string path = std::filesystem::relative(it->path(), contentFolder).generic_string();
        if ((path.rfind("Resources/", 0) == 0 || path.find("/Resources/") != std::string::npos) &&
            FindAssetImporter(path) != nullptr)
            paths.push_back(path);
    }
}
}

// The path under its Resources folder, without the suffix, lower-cased: what
// the resources are loaded by.
std::string ResourcePathOf(const std::string& path)
{
    const size_t folder = path.rfind("Resources/");
    std::string name = path.substr(folder + std::strlen("Resources/"));
    const AssetImporter* importer = FindAssetImporter(path);
    name = name.substr(0, name.size() - std::strlen(importer->suffix));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return name;
}

bool IsResourcePath(const std::string& path)
{
    return path.rfind("Resources/", 0) == 0 || path.find("/Resources/") != std::string::npos;
}

void DeleteImportedAssets()
{
    for (ImportedAsset& asset : s_Imported)
        for (Object* object : asset.objects)
            DeleteObject(object);
    s_Imported.clear();
    ForgetImportedShaderNames();
}

namespace
{
const ImportedAsset* FindImportedAssetEntry(size_t scene, const std::string& path)
{
    for (const ImportedAsset& asset : s_Imported)
        if (asset.scene == scene && asset.path == path)
            return &asset;
    return nullptr;
}

// The import of one scene's assets: where they go, the next free path ID
// there, and the sources being imported (the outer ones wait for the assets
// they name).
struct SceneAssetImport
{
    const PlayerDataBuildOptions& options;
    size_t scene;
    std::string sharedAssetsFile;
    int64_t nextPathID;
    std::vector<std::string> importing;
};

const ImportedAsset& ImportAsset(SceneAssetImport& import, const std::string& path);

// What an importer's source answers for the assets it names: each imported
// into the same file first when it is not yet. Two sources that name each
// other, however far round, cannot be imported one before the other.
bool FindOrImportAsset(SceneAssetImport& import, const std::string& path, Object*& found, std::string& error)
{
    if (Contains(import.importing, path.c_str()))
    {
        std::string chain;
        for (auto it = std::find(import.importing.begin(), import.importing.end(), path); it != import.importing.end(); ++it)
            chain += "\"" + *it + "\" names ";
        error = chain + "\"" + path + "\": assets cannot name each other in a circle";
        return false;
    }
    if (FindImportedAssetEntry(import.scene, path) == nullptr)
        ImportAsset(import, path);
    return FindImportedAsset(import.scene, path, found, error);
}

// Imports one source through its importer into the scene's shared assets;
// the entry holds its objects or why it could not be imported.
const ImportedAsset& ImportAsset(SceneAssetImport& import, const std::string& path)
{
    ImportedAsset asset;
    asset.scene = import.scene;
    asset.path = path;
    std::string disk;
    const bool inside = ResolveContentPath(import.options.contentFolder, path, disk);
    const AssetImporter* importer = inside ? FindAssetImporter(path) : nullptr;
    EngineString bytes;
    if (!inside)
        asset.error = "the asset path \"" + path + "\" lies outside the content folder";
    else if (importer == nullptr)
        asset.error = "no importer takes \"" + path + "\"";
    else if (!IsFileCreated(disk.c_str()) || !ReadTextFile(bytes, disk.c_str()))
        asset.error = "no file \"" + path + "\" in the content folder";
    else
    {
        AssetImportSource source;
        source.path = path;
        source.bytes.assign(bytes.c_str(), bytes.size());
        source.create = [&asset, &import](int classID) -> Object* {
            Object* object = CreateObjectForFile(import.sharedAssetsFile.c_str(), classID, import.nextPathID);
            if (object == nullptr)
                return nullptr;
            object->Reset();
            asset.objects.push_back(object);
            asset.pathIDs.push_back(import.nextPathID++);
            return object;
        };
        source.findAsset = [&import](const std::string& named, Object*& found, std::string& error) {
            return FindOrImportAsset(import, named, found, error);
        };
        source.appendResource = [&import](const std::string& data, std::string& file, uint64_t& offset) {
            std::string& resource = s_SceneResources[import.scene];
            offset = resource.size();
            resource += data;
            file = ResourceFileName(import.scene);
        };
        source.alsoLoadable = [&asset](Object* object) { asset.alsoLoadable.push_back(object); };
        source.readBeside = [&import](const std::string& named, std::string& out) {
            const std::string file = import.options.contentFolder + "/" + named;
            EngineString read;
            if (!IsContentPath(named) || !IsFileCreated(file.c_str()) || !ReadTextFile(read, file.c_str()))
                return false;
            out.assign(read.c_str(), read.size());
            return true;
        };
        import.importing.push_back(path);
        std::string error;
        if (!importer->import(source, error))
            asset.error = path + ": " + error;
        import.importing.pop_back();
    }
    s_Imported.push_back(std::move(asset));
    return s_Imported.back();
}

// Imports what a scene names (and, with the first scene, what lies under
// Resources folders), in path order, into the scene's shared assets file
// after its preload data. False, logged, when a Resources file cannot be
// imported; a named asset that cannot be is reported where the scene names it.
bool ImportSceneAssets(const PlayerDataBuildOptions& options, size_t scene)
{
    std::vector<std::string> paths;
    for (const SceneGameObjectDescription& gameObject : SceneOf(options, scene))
    {
        CollectAssetPaths(gameObject.transformFields, paths);
        for (const SceneComponentDescription& component : gameObject.components)
            CollectAssetPaths(component.fields, paths);
        for (const std::vector<SceneFieldValue>& fields : gameObject.fields)
            for (const SceneFieldValue& field : fields)
                CollectAssetPaths(field.value, paths);
    }
    // A level manager's fields name assets too (the render settings' sky).
    if (scene < options.scenes.size())
        for (const SceneComponentDescription& manager : options.scenes[scene].levelManagers)
            CollectAssetPaths(manager.fields, paths);
    if (scene == 0)
    {
        CollectResourcePaths(options.contentFolder, paths);
        // The shaders the graphics settings always include come with the
        // first scene, whether or not a material names them: the player
        // finds them by name.
        EngineString settings;
        const std::string file = options.contentFolder + "/" + kGraphicsSettingsDescription;
        if (IsFileCreated(file.c_str()) && ReadTextFile(settings, file.c_str()))
            CollectAssetPaths(std::string(settings.c_str(), settings.size()), paths);
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    SceneAssetImport import{options, scene, SharedAssetsFileName(scene), 2, {}};
    for (const std::string& path : paths)
    {
        if (FindImportedAssetEntry(scene, path) != nullptr)
            continue;
        const ImportedAsset& asset = ImportAsset(import, path);
        if (!asset.error.empty() && IsResourcePath(path) && IsContentPath(path))
        {
            LogError("player-data-builder: " + asset.error);
            return false;
        }
    }
    return true;
}
}

bool ImportAssets(const PlayerDataBuildOptions& options)
{
    DeleteImportedAssets();
    // Kept past the imports: the staged resource files are moved in after them.
    s_SceneResources.clear();
    s_PrefabUserTags.clear();
    if (options.contentFolder.empty())
        return true;
    for (size_t scene = 0; scene < SceneCount(options); ++scene)
        if (!ImportSceneAssets(options, scene))
            return false;
    return true;
}

bool FindImportedAsset(size_t scene, const std::string& path, Object*& found, std::string& error)
{
    for (const ImportedAsset& asset : s_Imported)
    {
        if (asset.scene != scene || asset.path != path)
            continue;
        if (!asset.error.empty() || asset.objects.empty())
        {
            error = asset.error.empty() ? "\"" + path + "\" made no asset" : asset.error;
            return false;
        }
        found = asset.objects[0];
        return true;
    }
    error = "the asset path \"" + path + "\" lies outside the content folder";
    return false;
}

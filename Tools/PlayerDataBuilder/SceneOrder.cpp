/*
 * Loads scene description files into the build options, either one file at a time or as listed by
 * an order file. AddSceneFile reads, parses and appends a single scene. ReadSceneOrder checks the
 * order file, passes its entries one by one to AddSceneFile with a temporary set of options, and
 * then moves the scenes over in listed order. A failure returns false with `error` and leaves the
 * caller's scenes as they were.
 */
#include "Tools/PlayerDataBuilder/SceneOrder.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/StringUtilities.h"
#include "Tools/PlayerDataBuilder/JsonSyntax.h"
#include "Tools/PlayerDataBuilder/PlayerFileNames.h"
#include "Tools/PlayerDataBuilder/SceneAssetImport.h"
#include "Tools/PlayerDataBuilder/SceneJson.h"

bool ReadWholeFile(const std::string& path, std::string& text)
{
    // Binary mode keeps the bytes as stored, without newline translation on Windows.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream bytes;
    // An empty file inserts nothing and sets the stream's fail bit, but str() still gives an empty
    // text, so the call succeeds.
    bytes << file.rdbuf();
    text = bytes.str();
    return true;
}

bool AddSceneFile(const std::string& path, PlayerDataBuildOptions& options, std::string& error)
{
    std::string text;
    if (!ReadWholeFile(path, text))
    {
        error = "cannot read the scene description " + path;
        return false;
    }
    if (!StringEndsWith(path, ".json") && !StringEndsWith(path, ".scene"))
    {
        error = "a scene description is a JSON file (\".json\" or \".scene\"): " + path;
        return false;
    }
    const std::string fileName = GetLastPathNameComponent(path.c_str()).c_str();
    SceneBuildDescription scene;
    scene.path = "Scenes/" + fileName;
    scene.sourceFile = path;
    if (!ParseSceneJson(std::move(text), fileName, scene.gameObjects, error, &scene.levelManagers))
        return false;
    // A scene without game objects still gets the default scene's root.
    if (scene.gameObjects.empty())
    {
        SceneGameObjectDescription root;
        root.name = "Root";
        root.path = "Root";
        scene.gameObjects.push_back(root);
    }
    options.scenes.push_back(std::move(scene));
    return true;
}

bool ReadSceneOrder(const std::string& orderPath, PlayerDataBuildOptions& options, std::string& error)
{
    const std::string fileName = GetLastPathNameComponent(orderPath.c_str()).c_str();
    std::string text;
    if (!ReadWholeFile(orderPath, text))
    {
        error = "cannot read the scene order " + orderPath;
        return false;
    }
    // With exceptions turned off a syntax error yields a discarded value, and the text is then
    // examined again to describe the fault.
    const nlohmann::json order = nlohmann::json::parse(text, nullptr, false);
    if (order.is_discarded())
    {
        error = fileName + ": " + DescribeJsonSyntaxError(text);
        return false;
    }
    // The tests run in this order because indexing a const object by a key it lacks is undefined:
    // contains must pass before order["scenes"] is touched.
    if (!order.is_object() || order.size() != 1 || !order.contains("scenes") || !order["scenes"].is_array() ||
        order["scenes"].empty())
    {
        error = fileName + ": the scene order is an object with its one \"scenes\" array, the first scene first";
        return false;
    }
    const std::filesystem::path folder = std::filesystem::path(orderPath).parent_path();
    // The listed scenes join the options only once every one of them is read.
    PlayerDataBuildOptions read;
    std::vector<std::string> listed;
    for (const nlohmann::json& entry : order["scenes"])
    {
        // An entry that is not a string becomes an empty path, which fails the ".json" test below
        // and is reported with its JSON text. Files ending in ".scene" are refused here although
        // AddSceneFile takes them.
        const std::string path = entry.is_string() ? entry.get<std::string>() : std::string();
        if (!IsContentPath(path) || !StringEndsWith(path, ".json"))
        {
            error = fileName + ": \"scenes\": " + entry.dump() +
                " is no scene description (\".json\") under the order file's folder";
            return false;
        }
        if (Contains(listed, path.c_str()))
        {
            error = fileName + ": \"scenes\": \"" + path + "\" is listed twice";
            return false;
        }
        listed.push_back(path);
        if (!AddSceneFile((folder / path).string(), read, error))
            return false;
        // AddSceneFile used the bare file name. The listed path replaces it so that scenes of the
        // same name in different folders stay apart: "a/Main.json" becomes "Scenes/a/Main.json"
        // instead of "Scenes/Main.json".
        read.scenes.back().path = "Scenes/" + path;
    }
    for (SceneBuildDescription& scene : read.scenes)
        options.scenes.push_back(std::move(scene));
    return true;
}

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "Tools/ContentKit/SceneComposer.h"

namespace
{
using Json = nlohmann::ordered_json;

// A screen prefab whose root is "Panel" with a "Title" child, and a script
// field naming that title by the prefab's own path.
std::string ScreenPrefab(const std::string& script, const std::string& reference)
{
    return R"({"gameObject": {"name": "Panel", "components": [
        {"class": "Transform"},
        {"class": "MonoBehaviour", "script": ")" + script + R"(", "fields": {"title": {"ref": ")" + reference +
        R"("}}}],
        "children": [{"name": "Title", "components": [{"class": "Transform"}]}]}})";
}

struct Fixture
{
    std::map<std::string, std::string> files = {
        {"Prefabs/Menu.json", ScreenPrefab("MainMenuScreen", "Panel/Title")},
        {"Prefabs/Results.json", ScreenPrefab("ResultsScreen", "Panel/Title")},
    };

    bool Compose(const std::string& composition, Json& scene, std::string& error) const
    {
        const ContentReader read = [this](const std::string& path, std::string& bytes) {
            const auto found = files.find(path);
            if (found == files.end())
                return false;
            bytes = found->second;
            return true;
        };
        ComposedScene composed;
        if (!ComposeScene(composition, read, composed, error))
            return false;
        EXPECT_EQ("Scenes/two.json", composed.path);
        scene = Json::parse(composed.text);
        return true;
    }
};

const Json kNoComponents = Json::array();

// The first component of class `script` found in the scene, with the path of
// its game object.
const Json* FindScript(const Json& objects, const std::string& script, const std::string& parent, std::string& path)
{
    for (const Json& object : objects)
    {
        const std::string here = parent.empty() ? object["name"].get<std::string>() : parent + "/" + object["name"].get<std::string>();
        for (const Json& component : object.contains("components") ? object["components"] : kNoComponents)
        {
            if (component.value("script", "") == script)
            {
                path = here;
                return &component;
            }
        }
        if (object.contains("children"))
            if (const Json* found = FindScript(object["children"], script, here, path))
                return found;
    }
    return nullptr;
}

std::string TitleOf(const Json& scene, const std::string& script)
{
    std::string path;
    const Json* component = FindScript(scene["gameObjects"], script, "", path);
    return component == nullptr ? std::string() : (*component)["fields"]["title"]["ref"].get<std::string>();
}
} // namespace

// Two screens that each hold "Panel/Title" and name it: one copied at the
// scene's root, one under "Screens". Left as written, both references would
// name the root copy's title; rewritten, each names its own.
TEST(SceneComposerTests, EachCopiedScreenNamesItsOwnTitle)
{
    const Fixture fixture;
    Json scene;
    std::string error;
    ASSERT_TRUE(fixture.Compose(R"({"output": "Scenes/two.json", "parts": [
        {"objects": [{"name": "Screens", "components": [{"class": "Transform"}]}]},
        {"prefab": "Prefabs/Menu.json"},
        {"prefab": "Prefabs/Results.json", "parent": "Screens"}]})",
        scene, error))
        << error;
    EXPECT_EQ("Panel/Title", TitleOf(scene, "MainMenuScreen"));
    EXPECT_EQ("Screens/Panel/Title", TitleOf(scene, "ResultsScreen"));
    ASSERT_EQ(2u, scene["gameObjects"].size());
    EXPECT_EQ("Panel", scene["gameObjects"][0]["children"][0]["name"]);
}

// A reference by a name unique in its prefab becomes the full path too, and
// the parts keep their order under one parent.
TEST(SceneComposerTests, ABareNameBecomesTheCopysFullPath)
{
    Fixture fixture;
    fixture.files["Prefabs/Menu.json"] = ScreenPrefab("MainMenuScreen", "Title");
    Json scene;
    std::string error;
    ASSERT_TRUE(fixture.Compose(R"({"output": "Scenes/two.json", "parts": [
        {"objects": [{"name": "UI", "children": [{"name": "Screens"}]}]},
        {"prefab": "Prefabs/Menu.json", "parent": "UI/Screens"}]})",
        scene, error))
        << error;
    EXPECT_EQ("UI/Screens/Panel/Title", TitleOf(scene, "MainMenuScreen"));
}

// A part's "layer" puts every object it copies on that layer, written after
// the object's name; the objects of other parts keep theirs.
TEST(SceneComposerTests, APartsLayerReachesEveryObjectItCopies)
{
    const Fixture fixture;
    Json scene;
    std::string error;
    ASSERT_TRUE(fixture.Compose(R"({"output": "Scenes/two.json", "parts": [
        {"objects": [{"name": "Screens", "layer": 2, "components": [{"class": "Transform"}]}]},
        {"prefab": "Prefabs/Results.json", "parent": "Screens", "layer": 5}]})",
        scene, error))
        << error;
    const Json& screens = scene["gameObjects"][0];
    EXPECT_EQ(2, screens["layer"]);
    const Json& panel = screens["children"][0];
    EXPECT_EQ(5, panel["layer"]);
    EXPECT_EQ("layer", std::next(panel.begin()).key());
    ASSERT_FALSE(panel["children"].empty());
    for (const Json& child : panel["children"])
        EXPECT_EQ(5, child["layer"]) << child["name"];
}

// An object of a part that states its own layer keeps it, and so do the
// children that state theirs; the others take the part's layer.
TEST(SceneComposerTests, AnObjectsOwnLayerOutlastsThePartsLayer)
{
    Fixture fixture;
    fixture.files["Prefabs/Store.json"] = R"({"gameObject": {"name": "Store", "children": [
        {"name": "List", "layer": 8, "children": [{"name": "Camera", "layer": 8}, {"name": "Corner"}]},
        {"name": "Tabs"}]}})";
    Json scene;
    std::string error;
    ASSERT_TRUE(fixture.Compose(R"({"output": "Scenes/two.json", "parts": [
        {"prefab": "Prefabs/Store.json", "layer": 5}]})",
        scene, error))
        << error;
    const Json& store = scene["gameObjects"][0];
    const Json& list = store["children"][0];
    EXPECT_EQ(5, store["layer"]);
    EXPECT_EQ(8, list["layer"]);
    EXPECT_EQ(8, list["children"][0]["layer"]);
    EXPECT_EQ(5, list["children"][1]["layer"]);
    EXPECT_EQ(5, store["children"][1]["layer"]);
}

// A check scene is another composition's scene and a probe: the included
// scene is composed in place, and a link changes one of its fields.
TEST(SceneComposerTests, ACompositionIncludesTheSceneAnotherComposes)
{
    Fixture fixture;
    fixture.files["Scenes/two.compose.json"] = R"({"output": "Scenes/two.json", "parts": [
        {"objects": [{"name": "Screens"}]}, {"prefab": "Prefabs/Results.json", "parent": "Screens"}]})";
    Json scene;
    std::string error;
    ASSERT_TRUE(fixture.Compose(R"({"output": "Scenes/two.json", "parts": [
        {"composition": "Scenes/two.compose.json"}, {"objects": [{"name": "Probe"}]}],
        "links": [{"at": "Screens/Panel", "script": "ResultsScreen", "field": "shown", "value": true}]})",
        scene, error))
        << error;
    EXPECT_EQ("Screens/Panel/Title", TitleOf(scene, "ResultsScreen"));
    EXPECT_EQ("Probe", scene["gameObjects"][1]["name"]);
    std::string path;
    EXPECT_EQ(true, (*FindScript(scene["gameObjects"], "ResultsScreen", "", path))["fields"]["shown"]);
    // A composition that includes itself is a circle, refused.
    fixture.files["Scenes/self.compose.json"] = R"({"output": "Scenes/two.json", "parts": [
        {"composition": "Scenes/self.compose.json"}]})";
    EXPECT_FALSE(fixture.Compose(fixture.files["Scenes/self.compose.json"], scene, error));
    EXPECT_NE(std::string::npos, error.find("\"composition\" names a composition file, at most 8 deep")) << error;
}

// A link sets a field no prefab can hold, resolved in the composed scene.
TEST(SceneComposerTests, ALinkSetsOneFieldOfOneComponent)
{
    const Fixture fixture;
    Json scene;
    std::string error;
    ASSERT_TRUE(fixture.Compose(R"({"output": "Scenes/two.json", "parts": [
        {"objects": [{"name": "Menu"}, {"name": "Results"}]},
        {"prefab": "Prefabs/Menu.json", "parent": "Menu"},
        {"prefab": "Prefabs/Results.json", "parent": "Results"}],
        "links": [{"at": "Menu/Panel", "script": "MainMenuScreen", "field": "results", "value": {"ref": "Results/Panel"}}]})",
        scene, error))
        << error;
    std::string path;
    const Json* menu = FindScript(scene["gameObjects"], "MainMenuScreen", "", path);
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ("Menu/Panel", path);
    EXPECT_EQ("Results/Panel", (*menu)["fields"]["results"]["ref"]);
    EXPECT_EQ("Menu/Panel/Title", (*menu)["fields"]["title"]["ref"]);
}

// What cannot be placed fails the composition with one line naming the
// file, the game object and the key.
TEST(SceneComposerTests, WhatCannotBePlacedFailsWithOneLine)
{
    const struct
    {
        const char* title;
        const char* parts;
        const char* expected;
    } kCases[] = {
        {"Panel/Subtitle", R"([{"prefab": "Prefabs/Menu.json"}])",
            "Prefabs/Menu.json: Panel: MonoBehaviour(MainMenuScreen): \"fields.title\": the reference \"Panel/Subtitle\" "
            "names no game object of the prefab"},
        {"Panel/Title", R"([{"prefab": "Prefabs/Menu.json", "parent": "Screens"}])",
            "Prefabs/Menu.json: the parent \"Screens\" names no game object placed before it"},
        {"Panel/Title", R"([{"prefab": "Prefabs/Missing.json"}])",
            "Prefabs/Missing.json: cannot be read from the content folder"},
        {"Panel/Title", R"([{"prefab": "../Menu.json"}])", "../Menu.json: cannot be read from the content folder"},
        {"Panel/Title", R"([{"prefab": "Prefabs/Menu.json", "scene": "Scenes/Run.json"}])",
            "\"parts\"[0]: a part is one of \"objects\", \"scene\", \"prefab\" or \"composition\", with an optional \"parent\" "
            "and \"layer\""},
        {"Panel/Title", R"([{"prefab": "Prefabs/Menu.json", "layer": 32}])",
            "\"parts\"[0]: \"layer\" is a layer number from 0 to 31"},
        // Two copies side by side under one name: their paths are one path.
        {"Panel/Title", R"([{"prefab": "Prefabs/Menu.json"}, {"prefab": "Prefabs/Results.json"}])",
            "Scenes/two.json: the reference \"Panel/Title\" names two game objects by its path; give the copies "
            "parents of their own"},
    };
    for (const auto& entry : kCases)
    {
        SCOPED_TRACE(entry.parts);
        Fixture fixture;
        fixture.files["Prefabs/Menu.json"] = ScreenPrefab("MainMenuScreen", entry.title);
        Json scene;
        std::string error;
        EXPECT_FALSE(fixture.Compose(std::string(R"({"output": "Scenes/two.json", "parts": )") + entry.parts + "}",
            scene, error));
        EXPECT_EQ(entry.expected, error);
        EXPECT_EQ(std::string::npos, error.find('\n'));
    }
}

TEST(SceneComposerTests, ALinkThatNamesNothingFails)
{
    const Fixture fixture;
    Json scene;
    std::string error;
    EXPECT_FALSE(fixture.Compose(R"({"output": "Scenes/two.json", "parts": [{"prefab": "Prefabs/Menu.json"}],
        "links": [{"at": "Panel", "script": "MainMenuScreen", "field": "results", "value": {"ref": "Results"}}]})",
        scene, error));
    EXPECT_EQ("the composition's \"links\"[0]: Panel: MonoBehaviour(MainMenuScreen): \"results\": the reference "
              "\"Results\" names no game object of the scene",
        error);
}

// Short values stay on their line; the text reads back as the same value.
TEST(SceneComposerTests, TheTextKeepsShortValuesOnOneLine)
{
    const Json value = Json::parse(R"({"gameObjects": [{"name": "A", "components": [{"class": "Transform",
        "m_LocalPosition": [0, 0.5, -10]}]}], "names": ["Pièces", "Münzen"]})");
    const std::string text = FormatDescriptionJson(value);
    EXPECT_EQ(value, Json::parse(text));
    EXPECT_NE(std::string::npos,
        text.find(R"({"name": "A", "components": [{"class": "Transform", "m_LocalPosition": [0, 0.5, -10]}]})"))
        << text;
    EXPECT_NE(std::string::npos, text.find("\"Pièces\"")) << text;
}

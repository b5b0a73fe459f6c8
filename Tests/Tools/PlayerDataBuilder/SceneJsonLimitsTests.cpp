// Descriptions that would overflow the builder's stack or memory, or that
// say one thing twice, are refused with one line naming their place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tools/PlayerDataBuilder/DescriptionJson.h"
#include "Tools/PlayerDataBuilder/SceneJson.h"

namespace
{
// `levels` arrays around a 0: "[[[0]]]" for 3.
std::string NestedArrays(size_t levels)
{
    return std::string(levels, '[') + "0" + std::string(levels, ']');
}

// The value is pasted in as raw JSON text, so a caller can pass arrays, objects or text with
// repeated keys.
std::string SceneWithPosition(const std::string& value)
{
    return R"({"gameObjects": [{"name": "Root", "components": [{"class": "Transform", "m_LocalPosition": )" + value +
        "}]}]}";
}

// A chain of `depth` game objects, "n1" the root, each the only child of the one before.
std::string Chain(size_t depth)
{
    // The text is built with loops, so that a depth of 10,000 costs the test no stack. For a depth
    // of 2 the first loop writes n1 with an open "children" array and n2 without one.
    std::string text = R"({"gameObjects": [)";
    for (size_t i = 1; i <= depth; ++i)
        text += R"({"name": "n)" + std::to_string(i) + "\"" + (i < depth ? R"(, "children": [)" : "");
    // Closes from the innermost object outwards: the deepest has no array to close and needs only
    // "}", each of the others needs "]}". For a depth of 2 this adds "}]}", and the return adds
    // the "]}" of the whole scene.
    for (size_t i = 1; i <= depth; ++i)
        text += i == 1 ? "}" : "]}";
    return text + "]}";
}

// The outcome of one parse, kept together so that a test can print the error when ok is not what
// it expects.
struct Parsed
{
    bool ok;
    std::string error;
    std::vector<SceneGameObjectDescription> scene;
};

Parsed Parse(const std::string& text)
{
    Parsed parsed;
    parsed.ok = ParseSceneJson(text, "level0.json", parsed.scene, parsed.error);
    return parsed;
}
}

TEST(SceneJsonLimitsTests, DeepFieldValuesAndHierarchiesAreRefusedNamingTheirPlace)
{
    const struct
    {
        const char* name;
        std::string text;
        const char* message;
    } rows[] = {
        {"field 100,000 deep", SceneWithPosition(NestedArrays(100000)),
            "level0.json: Root: Transform: \"m_LocalPosition\": a value nests deeper than 64 levels"},
        {"field 65 deep", SceneWithPosition(NestedArrays(65)),
            "level0.json: Root: Transform: \"m_LocalPosition\": a value nests deeper than 64 levels"},
        {"script field 1,000 deep",
            R"({"gameObjects": [{"name": "Root", "components": [{"class": "MonoBehaviour", "script": "A.B", "fields": {"list": )" +
                NestedArrays(1000) + "}}]}]}",
            "level0.json: Root: MonoBehaviour(A.B): \"list\": a value nests deeper than 64 levels"},
        {"hierarchy 1,001 deep", Chain(1001),
            "level0.json: n1000: \"children\": a hierarchy is at most 1000 game objects deep"},
        {"hierarchy 10,000 deep", Chain(10000),
            "level0.json: n1000: \"children\": a hierarchy is at most 1000 game objects deep"},
        {"duplicate key of a game object", R"({"gameObjects": [{"name": "A", "name": "B"}]})",
            "level0.json: \"name\": duplicate key"},
        {"duplicate field", SceneWithPosition(R"({"x": 1, "x": 2})"), "level0.json: \"x\": duplicate key"},
        {"NUL in a key", R"({"gameObjects": [{"name": "A", "components": [{"class": "Transform", "m_\u0000X": 1}]}]})",
            "level0.json: a key holds a NUL character"},
        {"NUL in a name", R"({"gameObjects": [{"name": "A\u0000B"}]})",
            "level0.json: \"name\": a name holds no NUL character"},
        {"NUL in a tag", R"({"gameObjects": [{"name": "A", "tag": "T\u0000"}]})",
            "level0.json: A: \"tag\": a tag is a non-empty name without NUL characters"},
    };
    for (const auto& row : rows)
    {
        // The output starts with one object, so that the checks below can tell a refused parse
        // that leaves it alone from one that clears or extends it.
        std::vector<SceneGameObjectDescription> scene(1);
        scene[0].name = "kept";
        std::string error;
        EXPECT_FALSE(ParseSceneJson(row.text, "level0.json", scene, error, nullptr)) << row.name;
        // The whole message is compared, so a change of wording or of the named place shows up
        // here.
        EXPECT_EQ(row.message, error) << row.name;
        ASSERT_EQ(1u, scene.size()) << row.name;
        EXPECT_EQ("kept", scene[0].name) << row.name;
    }
    // A level manager's fields.
    std::vector<SceneGameObjectDescription> scene;
    std::vector<SceneComponentDescription> managers;
    std::string error;
    // Level managers are read only into a list the caller passes, here the last argument. The
    // error names the field but no game object, since a manager belongs to none.
    EXPECT_FALSE(ParseSceneJson(R"({"gameObjects": [], "levelManagers": [{"class": "RenderSettings", "m_Fog": )" +
            NestedArrays(70) + "}]}",
        "level0.json", scene, error, &managers));
    EXPECT_EQ("level0.json: \"m_Fog\": a value nests deeper than 64 levels", error);
}

TEST(SceneJsonLimitsTests, TheDeepestAcceptedDescriptionsReadInOrder)
{
    // Exactly 64 levels is the last depth accepted; the test above refuses 65.
    const Parsed position = Parse(SceneWithPosition(NestedArrays(64)));
    ASSERT_TRUE(position.ok) << position.error;
    ASSERT_EQ(1u, position.scene.size());
    // The fields are kept as compact JSON text in which the "class" key no longer appears.
    EXPECT_EQ("{\"m_LocalPosition\":" + NestedArrays(64) + "}", position.scene[0].transformFields);

    const Parsed chain = Parse(Chain(1000));
    ASSERT_TRUE(chain.ok) << chain.error;
    ASSERT_EQ(1000u, chain.scene.size());
    // The hierarchy comes out as a flat list in which parent is an index into the same list. In a
    // chain each object's father is the entry before it: n1 at 0 has -1, n2 at 1 has 0.
    for (size_t i = 0; i < chain.scene.size(); ++i)
    {
        EXPECT_EQ("n" + std::to_string(i + 1), chain.scene[i].name);
        // The cast comes before the subtraction so that the root gives -1 and not a wrapped
        // unsigned number.
        EXPECT_EQ((int)i - 1, chain.scene[i].parent);
    }
    EXPECT_EQ("n1/n2/n3", chain.scene[2].path);

    // Every father before its children, the children in their order.
    const Parsed tree = Parse(R"({"gameObjects": [{"name": "A", "children": [{"name": "B", "children": [{"name": "C"}]},
        {"name": "D"}]}, {"name": "E"}]})");
    ASSERT_TRUE(tree.ok) << tree.error;
    std::vector<std::string> paths;
    std::vector<int> parents;
    for (const SceneGameObjectDescription& gameObject : tree.scene)
    {
        paths.push_back(gameObject.path);
        parents.push_back(gameObject.parent);
    }
    EXPECT_EQ((std::vector<std::string>{"A", "A/B", "A/B/C", "A/D", "E"}), paths);
    // D follows C in the list but goes back to parent 0, as its father is A. E is a second root
    // and has -1.
    EXPECT_EQ((std::vector<int>{-1, 0, 1, 0, -1}), parents);
    EXPECT_EQ("level0.json: A/B/C", tree.scene[2].source);
}

TEST(SceneJsonLimitsTests, NestingIsMeasuredWithoutRecursion)
{
    nlohmann::json value;
    std::string problem;
    // A walk that called itself for each of the 200,000 levels would run out of stack, so both the
    // parse and the measuring have to come through this.
    ASSERT_TRUE(ParseDescriptionJson(NestedArrays(200000), value, problem)) << problem;
    EXPECT_TRUE(JsonNestsDeeperThan(value, 64));
    // A plain number has no level at all, so it is not deeper than 0.
    EXPECT_FALSE(JsonNestsDeeperThan(nlohmann::json(3), 0));
    // The deepest way in is the outer array, the object and the array of "a", which makes 3
    // levels. That is not deeper than 3, but it is deeper than 2 on the next line.
    EXPECT_FALSE(JsonNestsDeeperThan(nlohmann::json::parse("[[1], {\"a\": [2]}]"), 3));
    EXPECT_TRUE(JsonNestsDeeperThan(nlohmann::json::parse("[[1], {\"a\": [2]}]"), 2));
    // Keys may repeat in different objects.
    EXPECT_TRUE(ParseDescriptionJson(R"({"a": {"x": 1}, "b": {"x": 2}})", value, problem)) << problem;
    // The second "x" comes after a nested object has opened and closed, so the keys seen in the
    // outer object must survive the inner one.
    EXPECT_FALSE(ParseDescriptionJson(R"({"a": {"x": 1, "y": {"z": 0}, "x": 2}})", value, problem));
    EXPECT_EQ("\"x\": duplicate key", problem);
    // Malformed text is described with the place of its fault.
    EXPECT_FALSE(ParseDescriptionJson("{", value, problem));
    // A search with rfind at position 0 succeeds only when the text starts with the prefix. The
    // words after it are the JSON library's own and are not compared.
    EXPECT_EQ(0u, problem.rfind("not valid JSON at line 1, column 2: ", 0)) << problem;
}

namespace
{
// Writes each object as its path, "<" and its father's index, so "A/B<0" is B below the object at
// index 0. One comparison then covers paths, parents and order.
std::vector<std::string> PathsOf(const Parsed& parsed)
{
    std::vector<std::string> paths;
    for (const SceneGameObjectDescription& gameObject : parsed.scene)
        paths.push_back(gameObject.path + "<" + std::to_string(gameObject.parent));
    return paths;
}
}

// The scene is read while its text is parsed; a game object that gives its
// children before its name, or a scene whose keys come in another order,
// still reads as the same scene.
TEST(SceneJsonLimitsTests, TheOrderOfKeysDoesNotChangeTheScene)
{
    const std::vector<std::string> expected = {"A<-1", "A/B<0", "A/B/C<1", "A/D<0", "E<-1"};
    // The first text gives every name first, the second gives the children of both A and B before
    // their names, the third only those of B. A child read before its father's name still has to
    // get the full path and the right index.
    const char* const texts[] = {
        R"({"gameObjects": [{"name": "A", "children": [{"name": "B", "children": [{"name": "C"}]}, {"name": "D"}]}, {"name": "E"}]})",
        R"({"gameObjects": [{"children": [{"children": [{"name": "C"}], "name": "B"}, {"name": "D"}], "name": "A"}, {"name": "E"}]})",
        R"({"gameObjects": [{"name": "A", "children": [{"children": [{"name": "C"}], "name": "B"}, {"name": "D"}]}, {"name": "E"}]})",
    };
    for (const char* text : texts)
    {
        const Parsed parsed = Parse(text);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(expected, PathsOf(parsed)) << text;
        EXPECT_EQ("level0.json: A/B/C", parsed.scene[2].source) << text;
    }
    std::vector<SceneGameObjectDescription> scene;
    std::vector<SceneComponentDescription> managers;
    std::string error;
    // Here the managers come before the game objects, and both lists must still be filled.
    ASSERT_TRUE(ParseSceneJson(R"({"levelManagers": [{"class": "RenderSettings", "m_Fog": true}], "gameObjects": [{"name": "A"}]})",
        "level0.json", scene, error, &managers))
        << error;
    ASSERT_EQ(1u, scene.size());
    ASSERT_EQ(1u, managers.size());
    EXPECT_EQ("{\"m_Fog\":true}", managers[0].fields);
}

TEST(SceneJsonLimitsTests, MisshapenScenesAreRefusedNamingTheirPlace)
{
    // Each message is only the start of the expected error. A faulty child is reported below its
    // father's path, and the layer of B is reported as A/B whether A's name comes before or after
    // its children.
    const struct
    {
        const char* text;
        const char* message;
    } rows[] = {
        {R"([{"name": "A"}])", "level0.json: a scene is an object with its \"gameObjects\""},
        {R"({"gameObjects": {"name": "A"}})", "level0.json: \"gameObjects\": the game objects are an array"},
        {R"({"gameObjects": [], "objects": []})", "level0.json: \"objects\": unknown key"},
        {R"({"gameObjects": [3]})", "level0.json: \"gameObjects\": a game object is an object with a non-empty \"name\""},
        {R"({"gameObjects": [{"name": "A", "children": [[]]}]})",
            "level0.json: A: \"gameObjects\": a game object is an object with a non-empty \"name\""},
        {R"({"gameObjects": [{"name": "A", "children": 5}]})",
            "level0.json: A: \"children\": the children are an array of game objects"},
        {R"({"gameObjects": [{"name": "A", "children": [{"name": "B", "layer": 40}]}]})",
            "level0.json: A/B: \"layer\": a layer is a whole number from 0 to 31"},
        {R"({"gameObjects": [{"children": [{"name": "B", "layer": 40}], "name": "A"}]})",
            "level0.json: A/B: \"layer\": a layer is a whole number from 0 to 31"},
        // Malformed text is refused before a fault the reading found earlier in it.
        {R"({"gameObjects": [{"name": "A", "layer": 40}], )", "level0.json: not valid JSON at line 1, column "},
    };
    for (const auto& row : rows)
    {
        const Parsed parsed = Parse(row.text);
        EXPECT_FALSE(parsed.ok) << row.text;
        // Only the start is compared, which lets the last row leave out the column and the
        // parser's own words.
        EXPECT_EQ(0u, parsed.error.rfind(row.message, 0)) << row.text << "\n" << parsed.error;
    }
}

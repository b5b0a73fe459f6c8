#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Tests/Support/SourceTree.h"
#include "Tools/BitmapFontMaker/BitmapFontMaker.h"

// The names the game's content looks each other up by, checked over the
// descriptions the player data is built from: a missing one is reported with
// the name and the file (and game object) that asked for it.
namespace
{
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The game's composed scenes: what the player's build order and the flow
// check build.
const char* const kGameScenes[] = {"Scenes/level0.json", "Scenes/level1.json", "Checks/GameFlow.json"};

fs::path DataFolder()
{
    return FindSourceTreeFolder("Data");
}

std::string ReadData(const std::string& path)
{
    std::ifstream file(DataFolder() / path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

Json ReadJson(const std::string& path)
{
    return Json::parse(ReadData(path), nullptr, false);
}

// Every prefab of the content folder, by its path there.
std::vector<std::string> EveryPrefab()
{
    std::vector<std::string> prefabs;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(DataFolder()))
    {
        const std::string path = fs::relative(entry.path(), DataFolder()).generic_string();
        if (entry.is_regular_file() && entry.path().extension() == ".json" &&
            (path.rfind("Prefabs/", 0) == 0 || path.find("/Resources/") != std::string::npos) &&
            path.find(".font.json") == std::string::npos && ReadJson(path).contains("gameObject"))
            prefabs.push_back(path);
    }
    return prefabs;
}

// Calls `visit(path, gameObject)` for every game object of a scene or prefab.
void EachGameObject(const Json& objects, const std::string& parent,
    const std::function<void(const std::string&, const Json&)>& visit)
{
    for (const Json& object : objects)
    {
        const std::string path = parent.empty() ? object.value("name", "") : parent + "/" + object.value("name", "");
        visit(path, object);
        if (object.contains("children"))
            EachGameObject(object["children"], path, visit);
    }
}

void EachGameObjectOf(const std::string& file, const std::function<void(const std::string&, const Json&)>& visit)
{
    const Json description = ReadJson(file);
    if (description.contains("gameObjects"))
        EachGameObject(description["gameObjects"], "", visit);
    else if (description.contains("gameObject"))
        EachGameObject(Json::array({description["gameObject"]}), "", visit);
}

const Json* ScriptFields(const Json& object, const std::string& script)
{
    static const Json kNone = Json::object();
    if (!object.contains("components"))
        return nullptr;
    for (const Json& component : object["components"])
        if (component.value("script", "") == script)
            return component.contains("fields") ? &component["fields"] : &kNone;
    return nullptr;
}

// The keys of a localisation file, "Key = Text" a line, with their texts.
std::map<std::string, std::string> LanguageLines(const std::string& text)
{
    std::map<std::string, std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t equals = line.find(" = ");
        if (equals != std::string::npos && !line.empty() && line[0] != '/')
            lines[line.substr(0, equals)] = line.substr(equals + 3);
        start = end + 1;
    }
    return lines;
}

// The game scene's localisation: its language files and the glyph table
// (a font description) its default font prints with.
struct LanguageSetup
{
    std::vector<std::string> files;
    std::string fontDescription;
};

LanguageSetup GameLanguages()
{
    LanguageSetup setup;
    std::string fontPath;
    EachGameObjectOf("Scenes/level1.json", [&](const std::string&, const Json& object) {
        if (const Json* fields = ScriptFields(object, "Localization"))
        {
            for (const Json& language : fields->value("languages", Json::array()))
                setup.files.push_back(language["asset"].get<std::string>());
            fontPath = fields->value("defaultFontPath", "");
        }
    });
    const Json font = ReadJson("Fonts/Resources/" + fontPath + ".json");
    if (!font.is_discarded())
        EachGameObject(Json::array({font["gameObject"]}), "", [&](const std::string&, const Json& object) {
            if (const Json* fields = ScriptFields(object, "UIFont"))
                setup.fontDescription = "Fonts/Resources/" + fields->value("glyphTablePath", "") + ".font.json";
        });
    return setup;
}

std::string LanguageName(const std::string& file)
{
    return fs::path(file).filename().string();
}

std::string CharacterText(uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", code);
    return text;
}

// One line per character of a language file's texts that the font's page
// lacks: the file, the key and the character.
std::vector<std::string> CharactersMissingFromFont(const std::string& fileName, const std::string& text,
    const std::set<uint32_t>& page)
{
    std::vector<std::string> missing;
    for (const auto& [key, line] : LanguageLines(text))
    {
        std::vector<uint32_t> codes;
        if (!DecodeUTF8CodePoints(line, codes))
        {
            missing.push_back(fileName + ": " + key + ": the text is not UTF-8");
            continue;
        }
        for (uint32_t code : codes)
            if (page.count(code) == 0)
                missing.push_back(fileName + ": " + key + ": the character " + CharacterText(code) +
                    " is in no page of its language's font");
    }
    return missing;
}

std::set<uint32_t> FontCharacters(const std::string& description)
{
    BitmapFontRequest request;
    std::string error;
    EXPECT_TRUE(ReadBitmapFontDescription(ReadData(description), request, error)) << description << ": " << error;
    const std::vector<uint32_t> characters = BitmapFontCharacters(request);
    return std::set<uint32_t>(characters.begin(), characters.end());
}

// The localisation keys a scene or prefab names: a UILocalize's "key", or
// when it has none, the text of the label beside it. A localiser that names
// neither gets its key from a script at run time (a screen's slot labels).
std::vector<std::pair<std::string, std::string>> NamedKeys(const std::string& file)
{
    std::vector<std::pair<std::string, std::string>> keys;
    EachGameObjectOf(file, [&](const std::string& path, const Json& object) {
        const Json* localize = ScriptFields(object, "UILocalize");
        if (localize == nullptr)
            return;
        const Json* label = ScriptFields(object, "UILabel");
        const std::string key = localize->contains("key") ? (*localize)["key"].get<std::string>()
            : label != nullptr                             ? label->value("text", "")
                                                           : std::string();
        if (!key.empty())
            keys.push_back({file + ": " + path, key});
    });
    return keys;
}

// Every scene (the game's and the check scenes) and every prefab.
std::vector<std::string> KeyedFiles()
{
    std::vector<std::string> files = EveryPrefab();
    for (const char* folder : {"Scenes", "Checks"})
        for (const fs::directory_entry& entry : fs::directory_iterator(DataFolder() / folder))
            if (entry.path().extension() == ".json" && ReadJson(fs::relative(entry.path(), DataFolder()).generic_string())
                                                           .contains("gameObjects"))
                files.push_back(fs::relative(entry.path(), DataFolder()).generic_string());
    std::sort(files.begin(), files.end());
    return files;
}
} // namespace

TEST(ContentIntegrityTests, TheGameSceneNamesItsLanguagesAndTheirFont)
{
    const LanguageSetup setup = GameLanguages();
    EXPECT_EQ((std::vector<std::string>{"Localization/English.txt", "Localization/French.txt", "Localization/German.txt"}),
        setup.files);
    EXPECT_EQ("Fonts/Resources/DejaVuSans.font.json", setup.fontDescription);
}

// The language files hold the same keys, so that no label falls back to
// its key in one language.
TEST(ContentIntegrityTests, EveryLanguageFileHoldsTheSameKeys)
{
    const LanguageSetup setup = GameLanguages();
    ASSERT_FALSE(setup.files.empty());
    const std::map<std::string, std::string> first = LanguageLines(ReadData(setup.files[0]));
    ASSERT_FALSE(first.empty());
    for (const std::string& file : setup.files)
    {
        const std::map<std::string, std::string> lines = LanguageLines(ReadData(file));
        for (const auto& [key, text] : first)
            EXPECT_EQ(1u, lines.count(key)) << LanguageName(file) << " has no line for \"" << key << "\" of "
                                            << LanguageName(setup.files[0]);
        for (const auto& [key, text] : lines)
            EXPECT_EQ(1u, first.count(key)) << LanguageName(setup.files[0]) << " has no line for \"" << key << "\" of "
                                            << LanguageName(file);
    }
}

// Every key a scene or prefab names has a line in each language file.
TEST(ContentIntegrityTests, EveryNamedKeyHasALineInEachLanguage)
{
    const LanguageSetup setup = GameLanguages();
    std::vector<std::map<std::string, std::string>> languages;
    for (const std::string& file : setup.files)
        languages.push_back(LanguageLines(ReadData(file)));
    size_t named = 0;
    for (const std::string& file : KeyedFiles())
        for (const auto& [where, key] : NamedKeys(file))
            for (size_t i = 0; i < languages.size(); ++i, ++named)
                EXPECT_EQ(1u, languages[i].count(key))
                    << where << ": the key \"" << key << "\" has no line in " << LanguageName(setup.files[i]);
    EXPECT_GT(named, 0u);
}

// Every character of every language line is on its font's page.
TEST(ContentIntegrityTests, EveryCharacterOfTheTextsIsInItsLanguagesFont)
{
    const LanguageSetup setup = GameLanguages();
    const std::set<uint32_t> page = FontCharacters(setup.fontDescription);
    for (const std::string& file : setup.files)
        for (const std::string& line : CharactersMissingFromFont(LanguageName(file), ReadData(file), page))
            ADD_FAILURE() << line;
}

// The check itself: a text holding a character outside the page is
// reported with its file, key and character, and "Pièces" finds its six
// glyphs in the French texts' font, the accent among them.
TEST(ContentIntegrityTests, ACharacterOutsideThePageIsReportedAndPiecesHasSixGlyphs)
{
    const std::set<uint32_t> page = FontCharacters(GameLanguages().fontDescription);
    EXPECT_EQ((std::vector<std::string>{"French.txt: Title: the character U+65E5 is in no page of its language's font"}),
        CharactersMissingFromFont("French.txt", "Play = Jouer\nTitle = Course \xE6\x97\xA5\n", page));

    BitmapFontRequest request;
    std::string error;
    ASSERT_TRUE(ReadBitmapFontDescription(ReadData(GameLanguages().fontDescription), request, error)) << error;
    BitmapFont font;
    ASSERT_TRUE(MakeBitmapFont(request, font, error)) << error;
    std::vector<uint32_t> word;
    ASSERT_TRUE(DecodeUTF8CodePoints(LanguageLines(ReadData("Localization/French.txt"))["CoinsLabel"], word));
    ASSERT_EQ(6u, word.size());
    size_t glyphs = 0;
    for (uint32_t code : word)
        for (const BitmapFontGlyph& glyph : font.glyphs)
            glyphs += glyph.index == code && glyph.width > 0 && glyph.advance > 0 ? 1 : 0;
    EXPECT_EQ(6u, glyphs);
}

// Every asset a game scene names is a file of the content folder.
TEST(ContentIntegrityTests, EveryAssetOfTheGameScenesIsAFileOfTheContentFolder)
{
    std::function<void(const Json&, const std::string&)> check = [&](const Json& value, const std::string& where) {
        if (value.is_object() && value.contains("asset") && value["asset"].is_string())
            EXPECT_TRUE(fs::is_regular_file(DataFolder() / value["asset"].get<std::string>()))
                << where << ": the asset \"" << value["asset"].get<std::string>() << "\" is no file of Data";
        else if (value.is_structured())
            for (const Json& entry : value)
                check(entry, where);
    };
    for (const char* scene : kGameScenes)
        EachGameObjectOf(scene, [&](const std::string& path, const Json& object) {
            if (object.contains("components"))
                check(object["components"], std::string(scene) + ": " + path);
        });
}

// Every sprite a scene or prefab names is in the atlas it names.
TEST(ContentIntegrityTests, EverySpriteNameIsInItsAtlas)
{
    std::map<std::string, std::set<std::string>> atlases;
    const auto spritesOf = [&](const std::string& atlas) -> const std::set<std::string>& {
        if (atlases.count(atlas) == 0)
            EachGameObjectOf(atlas, [&](const std::string&, const Json& object) {
                if (const Json* fields = ScriptFields(object, "UIAtlas"))
                    for (const Json& sprite : fields->value("spriteList", Json::array()))
                        atlases[atlas].insert(sprite.value("name", ""));
            });
        return atlases[atlas];
    };
    size_t named = 0;
    for (const std::string& file : KeyedFiles())
        EachGameObjectOf(file, [&](const std::string& path, const Json& object) {
            const Json* sprite = ScriptFields(object, "UISprite");
            if (sprite == nullptr || !sprite->contains("spriteName") || !sprite->contains("atlas"))
                return;
            const std::string atlas = (*sprite)["atlas"].value("asset", "");
            const std::string name = (*sprite)["spriteName"].get<std::string>();
            ++named;
            EXPECT_EQ(1u, spritesOf(atlas).count(name))
                << file << ": " << path << ": the sprite \"" << name << "\" is not in the atlas " << atlas;
        });
    EXPECT_GT(named, 0u);
}

// Sprite atlases: their records, coordinate modes and replacement chains.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Game/UIKit/UIAtlas.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Tests/Game/UIKit/UIKitFixture.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/ShaderTestHooks.h"

namespace uikit
{
namespace
{
using KemraEngine::Rect;

class UIAtlasTest : public UIKitTest
{
protected:
    UIAtlas* MakeAtlas(const char* name) { return MakeWith<UIAtlas>(name); }

    static UIAtlas::SpriteEntry* AddSprite(UIAtlas* atlas, const char* name, Rect outer)
    {
        UIAtlas::SpriteEntry* entry = UIAtlas::SpriteEntry::New();
        entry->name = covane::StringNew(name);
        entry->outer = outer;
        entry->inner = outer;
        covane::ListAdd(atlas->spriteList, &entry);
        return entry;
    }

    // A material over the kit's base shader whose main texture is width x
    // height pixels.
    KemraEngine::Material* MaterialWithTexture(int width, int height)
    {
        std::string error;
        std::ifstream in(FindSourceTreeFolder("Data/Shaders") / "UIKit-Unlit-TransparentColored.shader", std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ::Shader* shader = shadertests::NewPackedShader(source, error);
        EXPECT_NE(nullptr, shader) << error;
        Own(*shader);
        shader->ParseIfNeeded();
        auto* material = KemraEngine::Material::New(static_cast<KemraEngine::Shader*>(ScriptingObjectFromNative(shader)));
        Own(*static_cast<::Object*>(ScriptingObjectGetCachedPtr(material)));
        Texture2D* texture = Texture2D::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
        texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, nullptr);
        Own(*texture);
        material->set_mainTexture(static_cast<KemraEngine::Texture*>(ScriptingObjectFromNative(texture)));
        return material;
    }
};

void ExpectRect(Rect expected, Rect actual, const std::string& what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-6f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-6f) << what;
    EXPECT_NEAR(expected.width, actual.width, 1e-6f) << what;
    EXPECT_NEAR(expected.height, actual.height, 1e-6f) << what;
}

TEST_F(UIAtlasTest, CoordinatesConvertBothWaysWithTheYFlip)
{
    UIAtlas* atlas = MakeAtlas("Atlas");
    atlas->spriteMaterial = MaterialWithTexture(256, 128);
    UIAtlas::SpriteEntry* entry = AddSprite(atlas, "a", Rect{10.0f, 20.0f, 30.0f, 40.0f});
    atlas->SetCoordinates(UIAtlas::TexCoords);
    ExpectRect(Rect{0.0390625f, 0.53125f, 0.1171875f, 0.3125f}, entry->outer, "to texture coordinates");
    atlas->SetCoordinates(UIAtlas::Pixels);
    ExpectRect(Rect{10.0f, 20.0f, 30.0f, 40.0f}, entry->outer, "back to pixels");
}

TEST_F(UIAtlasTest, CoordinatesNeedATextureToConvert)
{
    UIAtlas* atlas = MakeAtlas("Atlas");
    AddSprite(atlas, "a", Rect{10.0f, 20.0f, 30.0f, 40.0f});
    LogCapture log;
    atlas->SetCoordinates(UIAtlas::TexCoords);
    EXPECT_EQ(1u, log.Count());
    EXPECT_EQ(UIAtlas::Pixels, atlas->GetCoordinates());
}

TEST_F(UIAtlasTest, PixelSizeIsClamped)
{
    UIAtlas* atlas = MakeAtlas("Atlas");
    const std::pair<float, float> cases[] = {{0.1f, 0.25f}, {2.0f, 2.0f}, {9.0f, 4.0f}};
    for (const auto& [set, expected] : cases)
    {
        atlas->SetPixelSize(set);
        EXPECT_EQ(expected, atlas->GetPixelSize()) << set;
    }
}

TEST_F(UIAtlasTest, GetSpriteMatchesOrdinallyTheFirstRecordAndListsNamesSorted)
{
    UIAtlas* atlas = MakeAtlas("Atlas");
    UIAtlas::SpriteEntry* first = AddSprite(atlas, "b", Rect{0.0f, 0.0f, 1.0f, 1.0f});
    AddSprite(atlas, "b", Rect{1.0f, 0.0f, 1.0f, 1.0f});
    AddSprite(atlas, "", Rect{2.0f, 0.0f, 1.0f, 1.0f});
    AddSprite(atlas, "a", Rect{3.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_EQ(first, atlas->GetSprite(covane::StringNew("b")));
    EXPECT_EQ(nullptr, atlas->GetSprite(covane::StringNew("B")));
    {
        LogCapture log;
        EXPECT_EQ(nullptr, atlas->GetSprite(covane::StringNew("")));
        EXPECT_EQ(1u, log.Count());
    }
    UIAtlas::NameList* names = atlas->GetListOfSprites();
    std::vector<std::string> listed;
    for (int32_t i = 0; i < names->_size; ++i)
        listed.push_back(covane::StringToUTF8(*static_cast<covane::String**>(covane::ListElementAddress(names, i))));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "b"}), listed);
}

TEST_F(UIAtlasTest, AReplacementAnswersAndTheBackReferenceIsDropped)
{
    UIAtlas* a = MakeAtlas("A");
    UIAtlas* b = MakeAtlas("B");
    UIAtlas::SpriteEntry* inB = AddSprite(b, "s", Rect{0.0f, 0.0f, 1.0f, 1.0f});
    a->SetReplacement(b);
    EXPECT_EQ(inB, a->GetSprite(covane::StringNew("s")));
    b->SetReplacement(a);
    EXPECT_EQ(a, b->GetReplacement());
    EXPECT_EQ(nullptr, a->GetReplacement());
    a->SetReplacement(a);
    EXPECT_EQ(nullptr, a->GetReplacement());
    EXPECT_TRUE(UIAtlas::CheckIfRelated(a, b));
}

// Only two-member cycles were broken; a longer one made every answer loop.
TEST_F(UIAtlasTest, ALongerReplacementCycleIsRefusedAndOneInTheDataEndsTheWalk)
{
    UIAtlas* a = MakeAtlas("A");
    UIAtlas* b = MakeAtlas("B");
    UIAtlas* c = MakeAtlas("C");
    a->SetReplacement(b);
    b->SetReplacement(c);
    {
        LogCapture log;
        c->SetReplacement(a);
        EXPECT_EQ(1u, log.Count());
        EXPECT_EQ(nullptr, c->GetReplacement());
    }
    // As loaded data could hold it.
    // As loaded data could hold it: the walk ends at the last atlas before
    // the repeat.
    c->replacement = a;
    UIAtlas::SpriteEntry* inC = AddSprite(c, "s", Rect{0.0f, 0.0f, 1.0f, 1.0f});
    LogCapture log;
    EXPECT_EQ(inC, a->GetSprite(covane::StringNew("s")));
    EXPECT_EQ(1u, log.Count());
}
}
}

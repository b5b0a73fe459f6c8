// The built-in skin as the player-data builder writes it into the built-in
// resources and the GUI loads it: its styles' borders, pictures and font
// from the description, not the plain skin a player without it draws with.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Player/Managers/BuiltinResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"
#include "ScriptAPI/gui/GUI.h"
#include "ScriptAPI/gui/GUIStyle.h"
#include "ScriptAPI/rendering/Textures.h"
#include "Tests/ScriptAPI/gui/GUITestFixture.h"
#include "Tools/PlayerDataBuilder/DefaultResources.h"

namespace guitests
{
namespace
{
constexpr int kTexture2DClassID = 28;

// Writes the default resources into a fresh temporary folder and has the built-in resource manager
// load from there, so the skin under test comes from files made by this run.
class BuiltinSkin : public GUITest
{
protected:
    void SetUp() override
    {
        GUITest::SetUp();
        CreateAsyncReadManager();
        CreatePersistentManager();
        std::string folder = "/tmp/kemra-builtin-skin-XXXXXX";
        // mkdtemp replaces the six X characters in place, so the path goes into m_Folder only
        // after the call.
        ASSERT_NE(nullptr, mkdtemp(folder.data()));
        m_Folder = folder;
        ASSERT_TRUE(WriteDefaultResources(EngineString(m_Folder.c_str()), false));
        // The resource library's fixed name is led to the file just written. This comes before
        // RegisterBuiltinResources, which works with that name.
        static_cast<PathNamePersistentManager&>(GetPersistentManager())
            .SetPathRemap("library/kemra default resources", (m_Folder + "/kemra default resources").c_str());
        GetBuiltinResourceManager().RegisterBuiltinResources();
    }
    void TearDown() override
    {
        // The resources are unloaded while the persistent manager still exists, and the folder is
        // deleted last, once nothing reads from it.
        GetBuiltinResourceManager().UnloadAll();
        GUITest::TearDown();
        CleanupPersistentManager();
        // The manager clears the conversions it registered; put the start-up's back.
        RegisterTypeTreeConversions();
        std::filesystem::remove_all(m_Folder);
    }

    // Answers the instance ID of a built-in texture, the number a style's background is compared
    // with.
    static int32_t Picture(const char* name)
    {
        return GetBuiltinResourceManager().FindResource(kTexture2DClassID, name);
    }

    std::string m_Folder;
};

// A missing background answers 0 instead of being dereferenced, so the comparison fails with a
// message rather than a crash.
int32_t InstanceIDOf(KemraEngine::Object* object)
{
    return object != nullptr ? object->instanceID : 0;
}
}

TEST_F(BuiltinSkin, TheDefaultSkinIsTheBuiltInOneWithTheDescribedStylesPicturesAndFont)
{
    GUISkin* skin = GUIUtility::GetDefaultSkin();
    ASSERT_NE(nullptr, skin);
    EXPECT_EQ("GameSkin/GameSkin.guiskin", StringToUTF8(skin->get_name()));
    GUIStyle* button = skin->get_button();
    ASSERT_NE(nullptr, button);
    // The numbers are those of the skin's description. The toggle, for example, has a left border
    // of 14 and a left padding of 18.
    struct Case
    {
        GUIStyle* style;
        const char* picture;
        int32_t borderLeft, borderTop, paddingLeft;
    } cases[] = {
        {skin->get_box(), "GameSkin/box.png", 4, 4, 4},
        {button, "GameSkin/button.png", 4, 4, 6},
        {skin->get_toggle(), "GameSkin/toggle.png", 14, 14, 18},
        {skin->get_horizontalSlider(), "GameSkin/horizontalslider.png", 3, 0, 0},
        {skin->get_window(), "GameSkin/window.png", 6, 20, 6},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(nullptr, c.style) << c.picture;
        // Without this check a picture that was not found and a style without a background would
        // both give 0 and compare equal.
        EXPECT_NE(0, Picture(c.picture)) << c.picture;
        EXPECT_EQ(Picture(c.picture), InstanceIDOf(c.style->get_normal()->get_background())) << c.picture;
        EXPECT_EQ(c.borderLeft, c.style->get_border()->get_left()) << c.picture;
        EXPECT_EQ(c.borderTop, c.style->get_border()->get_top()) << c.picture;
        EXPECT_EQ(c.paddingLeft, c.style->get_padding()->get_left()) << c.picture;
    }
    // Pictures of states other than normal are read too: the toggle when on, and the slider's
    // thumb under the mouse.
    EXPECT_EQ(Picture("GameSkin/toggle on.png"), InstanceIDOf(skin->get_toggle()->get_onNormal()->get_background()));
    EXPECT_EQ(Picture("GameSkin/slidert humb hover.png"),
        InstanceIDOf(skin->get_horizontalSliderThumb()->get_hover()->get_background()));
    EXPECT_EQ(12.0f, skin->get_horizontalSlider()->get_fixedHeight());
    ASSERT_NE(nullptr, skin->get_font());
    EXPECT_EQ("Arial.ttf", StringToUTF8(skin->get_font()->get_name()));
    // The look-ups by name find the loaded styles.
    EXPECT_EQ(button, skin->GetStyle(Text("Button")));
}
}

/*
 * Checks which shader setting serves a path kind, how the material for a custom shader is made and
 * kept, and what the settings store. Further tests warm up preloaded shader collections and follow
 * the class's effect on shared callbacks. The fixture puts a recording device in place before it
 * creates the settings or a shader, and gives the old one back only after both are deleted.
 * Objects that a test makes go into one list, which is emptied from the back so that a material
 * goes before the shaders made ahead of it.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Tests/Runtime/Graphics/TestShaderSource.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
// Both passes use the same programs, since only their number matters: the tests ask for at least
// two.
const char* const kTwoPassShader = "Shader \"Test/TwoPass\" { SubShader { Pass { " KEMRA_TEST_PROGRAMS
                                   " } Pass { " KEMRA_TEST_PROGRAMS " } } }";

// The resolver is a plain function without a context argument, so its table has to be static. The
// map does not own the collections, and an ID it lacks resolves to null.
std::map<int32_t, ShaderVariantCollection*> s_Collections;
ShaderVariantCollection* ResolveCollection(int32_t instanceID)
{
    const auto found = s_Collections.find(instanceID);
    return found != s_Collections.end() ? found->second : nullptr;
}

class GraphicsSettingsTests : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = SetGfxDevice(&m_Device);
        m_SavedApiLevel = GetGraphicsCaps().gles.apiLevel;
        // Level 1 is for the test shaders' "gles " programs. The capabilities are shared by the
        // whole program, so the old level is kept for TearDown.
        GetGraphicsCaps().gles.apiLevel = 1;
        m_Settings = static_cast<GraphicsSettings*>(
            CreateObjectFromClassID(GraphicsSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }
    void TearDown() override
    {
        // The collections are locals of a test and are gone by now, so neither the resolver nor
        // the pointers in the map may stay behind.
        SetShaderVariantCollectionResolver(nullptr);
        s_Collections.clear();
        // Going backwards deletes the material of a retargeting test before the two shaders it has
        // used.
        for (size_t i = m_Objects.size(); i-- > 0;)
            DeleteObject(m_Objects[i]);
        DeleteObject(m_Settings);
        GetGraphicsCaps().gles.apiLevel = m_SavedApiLevel;
        // Comes last, so that the deletions above still run with the recording device in place.
        SetGfxDevice(m_Previous);
    }
    Shader* Make(const char* text)
    {
        Shader* shader = NewTestShader(text);
        m_Objects.push_back(shader);
        return shader;
    }

    // The test shaders' programs are for the null renderer's recording.
    RecordingGfxDevice m_Device{kGfxRendererNull};
    GfxDevice* m_Previous = nullptr;
    int m_SavedApiLevel = 0;
    GraphicsSettings* m_Settings = nullptr;
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(GraphicsSettingsTests, PathKindsChooseTheirSetting)
{
    m_Settings->Reset();
    // Kinds 1 and 2 have settings of their own, while a kind outside the range, such as 5 or -1,
    // falls back to the setting of kind 0. Addresses are compared because equal contents would not
    // show which setting was chosen.
    const struct
    {
        int kind;
        const BuiltinShaderSettings* setting;
    } cases[] = {
        {0, &m_Settings->GetShaderSettingForPath(0)}, {1, &m_Settings->GetShaderSettingForPath(1)},
        {2, &m_Settings->GetShaderSettingForPath(2)}, {5, &m_Settings->GetShaderSettingForPath(0)},
        {-1, &m_Settings->GetShaderSettingForPath(0)},
    };
    for (const auto& row : cases)
        EXPECT_EQ(row.setting, &m_Settings->GetShaderSettingForPath(row.kind)) << row.kind;
    EXPECT_NE(&m_Settings->GetShaderSettingForPath(0), &m_Settings->GetShaderSettingForPath(1));
    EXPECT_NE(&m_Settings->GetShaderSettingForPath(1), &m_Settings->GetShaderSettingForPath(2));
    for (int kind : {0, 1, 2})
        EXPECT_EQ(1, m_Settings->GetShaderSettingForPath(kind).m_Mode);
    EXPECT_FALSE(m_Settings->GetPlatformShaderSettings().useScreenSpaceShadows);
}

TEST_F(GraphicsSettingsTests, TooFewPassesLogAndMakeNoMaterial)
{
    BuiltinShaderSettings setting;
    Material* slot = nullptr;
    // A setting without a shader is no error: the slot simply stays empty.
    GraphicsSettings::GetCustomShaderChecked(setting, slot, 2);
    EXPECT_EQ(nullptr, slot);

    Shader* onePass = Make(kTestShaderText);
    setting.m_Shader = onePass;
    LogCapture log;
    GraphicsSettings::GetCustomShaderChecked(setting, slot, 2);
    EXPECT_EQ(nullptr, slot);
    ASSERT_EQ(1u, log.CountContaining("This custom render path shader needs to have at least 2 passes."));
    // The message carries the shader's instance ID, which ties the log entry to the object that
    // caused it.
    EXPECT_EQ(onePass->GetInstanceID(), log.Entries()[0].instanceID);
}

TEST_F(GraphicsSettingsTests, AChangedShaderRetargetsTheMaterialItMade)
{
    Shader* first = Make(kTwoPassShader);
    Shader* second = Make(kTwoPassShader);
    BuiltinShaderSettings setting;
    setting.m_Shader = first;
    Material* slot = nullptr;
    GraphicsSettings::GetCustomShaderChecked(setting, slot, 2);
    ASSERT_NE(nullptr, slot);
    // The call fills the slot but the test has to delete the material, so it joins the list as
    // soon as it is known to exist.
    m_Objects.push_back(slot);
    EXPECT_EQ(first, slot->GetShader());
    EXPECT_EQ(61, slot->GetHideFlags());
    Material* made = slot;
    setting.m_Shader = second;
    // With a material already in the slot, the call changes that material's shader instead of
    // making a new one. Pointers to it held elsewhere stay valid.
    GraphicsSettings::GetCustomShaderChecked(setting, slot, 2);
    EXPECT_EQ(made, slot);
    EXPECT_EQ(second, slot->GetShader());
    // A later failing check leaves the material in use.
    setting.m_Shader = Make(kTestShaderText);
    // A shader with one pass fails the check for two, and the slot is left as it was, still
    // pointing at the second shader.
    GraphicsSettings::GetCustomShaderChecked(setting, slot, 2);
    EXPECT_EQ(made, slot);
    EXPECT_EQ(second, slot->GetShader());
}

TEST_F(GraphicsSettingsTests, TheStoredFormPutsTheModeBeforeTheShader)
{
    TypeTree tree;
    // The generator goes through the settings' own Transfer method, so the nodes come out in the
    // order in which the fields are transferred.
    TypeTreeGenerator generator(tree, 0, m_Settings, sizeof(GraphicsSettings));
    generator.BeginTransfer("Base", "GraphicsSettings", m_Settings, kNoTransferFlags);
    m_Settings->Transfer(generator);
    generator.EndTransfer();
    std::vector<std::string> names;
    std::vector<std::string> types;
    for (const TypeTreeNode& node : tree.Nodes())
    {
        names.push_back(tree.GetString(node.m_NameStrOffset));
        types.push_back(tree.GetString(node.m_TypeStrOffset));
    }
    EXPECT_EQ(5, tree.Nodes()[0].m_Version);
    const std::vector<std::string> expected = {"Base", "m_Deferred", "m_Mode", "m_Shader"};
    // Guards the fixed indices below, which would read past the end of a shorter list.
    ASSERT_GE(names.size(), 4u);
    // The PPtr's own two fields follow the shader.
    EXPECT_EQ("m_Deferred", names[1]);
    // The order is part of the stored form: with the mode and the shader exchanged, the type tree
    // and the written bytes would both change.
    EXPECT_EQ("m_Mode", names[2]);
    EXPECT_EQ("m_Shader", names[3]);
    EXPECT_EQ("PPtr<Shader>", types[3]);
    EXPECT_NE(types.end(), std::find(types.begin(), types.end(), "PPtr<ShaderVariantCollection>"));
    EXPECT_EQ("useScreenSpaceShadows", names.back());
}

TEST_F(GraphicsSettingsTests, EachPreloadedCollectionWarmsUpOnce)
{
    ShaderVariantCollection collection;
    s_Collections[-501] = &collection;
    SetShaderVariantCollectionResolver(&ResolveCollection);
    // The list holds a known ID, an ID that resolves to null and the known one again. Warming up
    // has to pass over the null entry and cope with the repeat.
    m_Settings->GetPreloadedShaders().push_back(ShaderVariantCollectionPPtr::FromInstanceID(-501));
    m_Settings->GetPreloadedShaders().push_back(ShaderVariantCollectionPPtr::FromInstanceID(-777));
    m_Settings->GetPreloadedShaders().push_back(ShaderVariantCollectionPPtr::FromInstanceID(-501));
    EXPECT_FALSE(collection.IsWarmedUp());
    m_Settings->WarmupPreloadedShaders();
    EXPECT_TRUE(collection.IsWarmedUp());
    // Without a resolver nothing resolves and nothing fails.
    SetShaderVariantCollectionResolver(nullptr);
    m_Settings->WarmupPreloadedShaders();
}

TEST_F(GraphicsSettingsTests, TheClassRunsTheRenderManagerStaticsOnceAndFeedsTheLODGroups)
{
    // The counts are compared with this starting value rather than with a fixed number, because
    // other code may have callbacks registered too.
    const int callbacks = GetGfxDeviceEventCallbacks().beforeDeviceCleanup.Count();
    // Registered already by the class list: a second initialise does nothing.
    GraphicsSettings::InitializeClass();
    EXPECT_EQ(callbacks, GetGfxDeviceEventCallbacks().beforeDeviceCleanup.Count());
    GraphicsSettings::CleanupClass();
    EXPECT_EQ(callbacks - 1, GetGfxDeviceEventCallbacks().beforeDeviceCleanup.Count());
    // Needed for more than the check: it leaves the class registered again for whatever runs later
    // in this program.
    GraphicsSettings::InitializeClass();
    EXPECT_EQ(callbacks, GetGfxDeviceEventCallbacks().beforeDeviceCleanup.Count());

    QualitySettings* quality = static_cast<QualitySettings*>(
        CreateObjectFromClassID(QualitySettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    // Applying is the step that carries the LOD values to the shared LOD group manager. After a
    // Reset they are a bias of 2 and a maximum level of 0.
    quality->ApplySettings(-1, false);
    EXPECT_EQ(2.0f, GetLODGroupManager().GetLODBias());
    EXPECT_EQ(0, GetLODGroupManager().GetMaximumLODLevel());
    DeleteObject(quality);
}

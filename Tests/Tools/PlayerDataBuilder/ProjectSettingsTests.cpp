// The project's graphics settings of the content folder: the shaders they
// always include are imported with the first scene although no material
// names them, referenced by the settings and found by name in the player's
// script mapper.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/PlayerDataBuilder/BuildPlan.h"
#include "Tools/PlayerDataBuilder/ManagerSetup.h"
#include "Tools/PlayerDataBuilder/SceneAssetImport.h"

namespace
{
// Each test gets a content folder of its own with one real shader and one text file. Objects built
// through Make are remembered in m_Made and deleted with the folder in TearDown. The persistent
// manager is shared by the whole suite.
class ProjectSettingsTests : public testing::Test
{
protected:
    // The imports make objects for the player files, as the builder does.
    static void SetUpTestSuite()
    {
        // The manager is global, so one that already exists is used as it is instead of being
        // created twice.
        if (GetPersistentManagerPtr() == nullptr)
            CreatePersistentManager();
    }
    static void TearDownTestSuite() { CleanupPersistentManager(); }

    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's folder.
        // Tests of one process share the path, which works because TearDown removes it.
        m_Folder = std::filesystem::temp_directory_path() / ("kemra-project-settings-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Folder / "ProjectSettings");
        std::filesystem::create_directories(m_Folder / "Shaders");
        Write("Shaders/Always.shader", "Shader \"Hidden/Always\" { SubShader { Pass { } } }");
        Write("Shaders/Named.txt", "not a shader");
        m_Options.contentFolder = m_Folder.string();
    }
    void TearDown() override
    {
        // The settings and the mapper hold on to imported shaders, so they are deleted before the
        // imported assets are.
        for (Object* made : m_Made)
            DeleteObject(made);
        DeleteImportedAssets();
        std::filesystem::remove_all(m_Folder);
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the next line reads it.
    void Write(const std::string& path, const std::string& text) { std::ofstream(m_Folder / path) << text; }
    template<class T>
    T& Make()
    {
        Object* object = CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        m_Made.push_back(object);
        return *static_cast<T*>(object);
    }

    std::filesystem::path m_Folder;
    PlayerDataBuildOptions m_Options;
    std::vector<Object*> m_Made;
};
}

TEST_F(ProjectSettingsTests, AlwaysIncludedShadersArePackedAndFoundByName)
{
    // The settings must be written before the import, which learns from them that this shader is
    // wanted.
    Write("ProjectSettings/GraphicsSettings.json",
        R"({"class": "GraphicsSettings", "m_AlwaysIncludedShaders": [{"asset": "Shaders/Always.shader"}]})");
    ASSERT_TRUE(ImportAssets(m_Options));
    GraphicsSettings& graphics = Make<GraphicsSettings>();
    ASSERT_TRUE(ConfigureProjectSettings(graphics, m_Options));
    ASSERT_EQ(1u, graphics.GetAlwaysIncludedShaders().size());
    Shader* shader = graphics.GetAlwaysIncludedShaders()[0];
    ASSERT_NE(nullptr, shader);

    ScriptMapper& mapper = Make<ScriptMapper>();
    Configure(mapper, PlannedObject{ScriptMapper::kClassID, 1}, "globalgamemanagers", m_Options);
    // The same pointer is expected, not just a shader of that name: the mapper has to list the
    // object the settings refer to.
    EXPECT_EQ(shader, mapper.FindShader("Hidden/Always"));
}

TEST_F(ProjectSettingsTests, AnIncludedShaderThatIsNoneOrMissingFailsTheSettings)
{
    struct Row
    {
        // A JSON element that is spliced in as the only entry of the shader array.
        const char* reference;
        const char* message;
    };
    const Row rows[] = {
        {R"({"asset": "Shaders/Gone.shader"})", "no file \"Shaders/Gone.shader\" in the content folder"},
        {R"({"asset": "Shaders/Named.txt"})", "\"Shaders/Named.txt\" is no Shader"},
        {R"({"ref": "Camera"})", "project settings name assets ({\"asset\": \"Path\"}) only"},
    };
    for (const Row& row : rows)
    {
        Write("ProjectSettings/GraphicsSettings.json",
            std::string(R"({"class": "GraphicsSettings", "m_AlwaysIncludedShaders": [)") + row.reference + "]}");
        // A bad reference does not fail the import. It is reported only when the settings object
        // is configured.
        ASSERT_TRUE(ImportAssets(m_Options)) << row.reference;
        GraphicsSettings& graphics = Make<GraphicsSettings>();
        // The capture starts after the import, so the expected message has to come from
        // configuring the settings.
        LogCapture log;
        EXPECT_FALSE(ConfigureProjectSettings(graphics, m_Options)) << row.reference;
        EXPECT_TRUE(log.Contains(row.message)) << row.reference;
        EXPECT_TRUE(graphics.GetAlwaysIncludedShaders().empty()) << row.reference;
    }
}

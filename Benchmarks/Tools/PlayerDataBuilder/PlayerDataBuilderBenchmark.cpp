// Building a large scene description against reading its JSON alone, with
// the builder's peak memory beside the description's and the output's size.
// The scene has game objects in groups of 100 under a root each, every one a
// game object, a transform with stored fields and a mesh filter (three
// objects), as the players' larger levels are.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Tools/PlayerDataBuilder/BuilderEngine.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"
#include "Tools/PlayerDataBuilder/SceneJson.h"

namespace
{
constexpr int kGameObjects = 20000;

std::string SceneText()
{
    std::string text = R"({"gameObjects": [)";
    for (int made = 0; made < kGameObjects;)
    {
        if (made > 0)
            text += ", ";
        text += R"({"name": "Group)" + std::to_string(made) + R"(", "components": [{"class": "Transform", "m_LocalPosition": [)" +
            std::to_string(made) + R"(, 1.25, -2]}, {"class": "MeshFilter"}], "children": [)";
        ++made;
        for (int k = 0; k < 99 && made < kGameObjects; ++k, ++made)
        {
            if (k > 0)
                text += ", ";
            text += R"({"name": "Child)" + std::to_string(made) + R"(", "layer": )" + std::to_string(made % 32) +
                R"(, "components": [{"class": "Transform", "m_LocalPosition": [)" + std::to_string(k) +
                R"(, 0.125, 3.5], "m_LocalScale": [1, 2, 1]}, {"class": "MeshFilter"}]})";
        }
        text += "]}";
    }
    return text + "]}";
}

const std::string& Scene()
{
    static const std::string text = SceneText();
    return text;
}

// The object model as the builder program starts it, once for the run.
void StartBuilder()
{
    static bool started = false;
    if (!started)
        StartPlayerDataBuilderEngine();
    started = true;
}

double PeakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

uint64_t FolderBytes(const std::filesystem::path& folder)
{
    uint64_t bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            bytes += entry.file_size();
    return bytes;
}

void BM_ReadSceneJson(benchmark::State& state)
{
    for (auto _ : state)
    {
        nlohmann::json parsed = nlohmann::json::parse(Scene());
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["description_mb"] = Scene().size() / 1048576.0;
}
BENCHMARK(BM_ReadSceneJson)->Unit(benchmark::kMillisecond);

void BM_BuildScene(benchmark::State& state)
{
    StartBuilder();
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("kemra-bench-build-" + std::to_string(getpid()));
    for (auto _ : state)
    {
        PlayerDataBuildOptions options;
        SceneBuildDescription scene;
        scene.path = "Scenes/large.json";
        std::string error;
        if (!ParseSceneJson(Scene(), "large.json", scene.gameObjects, error, &scene.levelManagers))
        {
            state.SkipWithError(error.c_str());
            break;
        }
        options.scenes.push_back(std::move(scene));
        if (!BuildPlayerData(out.c_str(), options))
        {
            state.SkipWithError("the build failed");
            break;
        }
    }
    state.counters["description_mb"] = Scene().size() / 1048576.0;
    state.counters["output_mb"] = std::filesystem::exists(out) ? FolderBytes(out) / 1048576.0 : 0.0;
    // The process's peak: the build's, as reading the JSON alone stays far below it.
    state.counters["peak_rss_mb"] = PeakResidentMegabytes();
    std::filesystem::remove_all(out);
}
BENCHMARK(BM_BuildScene)->Unit(benchmark::kMillisecond);
}

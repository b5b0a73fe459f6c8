#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>

// Whole player frames: two scenes (a camera with nothing to draw; 10,000 game
// objects in 1,000 chains 10 deep, the last of each chain a drawn quad), each
// run with the job queue's workers for every processor and with none (one
// processor's worth, as ComputeJobWorkerCount(1) gives). Each case starts the
// engine in the frame runner on the OpenGL ES device over Mesa, runs frames
// back to back without the display link's pacing and measures them there.
// BM_PlayerFrame reports the wall time per frame; BM_PlayerFrameProcessorTime
// reports as its time the processor time per frame of every thread of the
// engine's process (Mesa's rasteriser threads included), so that a ratio of
// its rows compares what a user's `time` would.

namespace
{
const int kWarmUpFrames = 30;
const int kMeasuredFrames = 120;

struct FrameScene
{
    const char* name;
    std::string (*describe)();
};

std::string CameraObject()
{
    return R"({"name": "Main Camera", "tag": "MainCamera", "components": [
        {"class": "Transform", "m_LocalPosition": [0, 0, -10]},
        {"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0.2, 0.3, 0.4, 1],
            "field of view": 60, "near clip plane": 0.3, "far clip plane": 1000}]})";
}

std::string DescribeEmptyCamera()
{
    return "{\"gameObjects\": [" + CameraObject() + "]}\n";
}

// 40 x 25 chains on a grid the camera sees whole; the tenth link of each draws.
std::string DescribeTenThousandObjects()
{
    const int kColumns = 40, kRows = 25, kDepth = 10;
    std::string scene = "{\"gameObjects\": [" + CameraObject();
    char position[96];
    for (int row = 0; row < kRows; ++row)
    {
        for (int column = 0; column < kColumns; ++column)
        {
            std::snprintf(position, sizeof(position), "[%.3f, %.3f, 0]", (column - 19.5) * 0.25, (row - 12) * 0.25);
            scene += ",\n{\"name\": \"Chain\", \"components\": [{\"class\": \"Transform\", \"m_LocalPosition\": ";
            scene += position;
            scene += "}]";
            for (int link = 1; link < kDepth; ++link)
                scene += ", \"children\": [{\"name\": \"Link\"";
            scene += ", \"components\": [{\"class\": \"Transform\", \"m_LocalScale\": [0.2, 0.2, 1]},"
                     " {\"class\": \"MeshFilter\", \"m_Mesh\": {\"asset\": \"Meshes/Quad.primitive.json\"}},"
                     " {\"class\": \"MeshRenderer\", \"m_Materials\": [{\"asset\": \"Materials/Red.mat.json\"}]}]";
            for (int link = 1; link < kDepth; ++link)
                scene += "}]";
            scene += "}";
        }
    }
    return scene + "\n]}\n";
}

const FrameScene kEmptyCamera = {"EmptyCamera", &DescribeEmptyCamera};
const FrameScene kTenThousandObjects = {"TenThousandObjects", &DescribeTenThousandObjects};

bool WriteFile(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

bool RunCommand(const std::string& command, std::string& output)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return false;
    char buffer[4096];
    size_t read;
    while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, read);
    return pclose(pipe) == 0;
}

// The scene's player data, built on first use in this run; empty on failure
// (with the builder's output in `error`).
std::string BuildBundle(const FrameScene& scene, std::string& error)
{
    static std::map<std::string, std::string> built;
    auto found = built.find(scene.name);
    if (found != built.end())
        return found->second;
    const std::string folder = KEMRA_FRAME_SCENES_FOLDER;
    mkdir(folder.c_str(), 0755);
    const std::string description = folder + "/" + scene.name + ".json";
    const std::string bundle = folder + "/" + scene.name;
    if (!WriteFile(description, scene.describe()))
    {
        error = "cannot write " + description;
        return "";
    }
    std::string output;
    if (!RunCommand(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + bundle + "' --scene '" + description +
                        "' --data '" KEMRA_DATA_FOLDER "'",
                    output))
    {
        error = "the player-data builder failed: " + output;
        return "";
    }
    built[scene.name] = bundle;
    return bundle;
}

struct FrameFigures
{
    double wallSeconds = 0;
    double processorSeconds = 0;
    double contextSwitches = 0;
    int workers = 0;
};

bool RunFrames(const std::string& bundle, bool allProcessors, FrameFigures& figures, std::string& error)
{
    std::string output;
    const std::string command = std::string(KEMRA_PLAYER_FRAME_RUNNER) + " '" + bundle + "' " +
                                (allProcessors ? "all" : "0") + " " + std::to_string(kWarmUpFrames) + " " +
                                std::to_string(kMeasuredFrames);
    const bool ran = RunCommand(command, output);
    const size_t line = output.rfind("frames ");
    long long frames = 0, wall = 0, processor = 0, switches = 0;
    int workers = 0;
    if (!ran || line == std::string::npos ||
        std::sscanf(output.c_str() + line, "frames %lld wall_ns %lld cpu_ns %lld switches %lld workers %d", &frames,
                    &wall, &processor, &switches, &workers) != 5 ||
        frames <= 0)
    {
        error = "the frame runner failed: " + output.substr(output.size() > 2000 ? output.size() - 2000 : 0);
        return false;
    }
    figures.wallSeconds = wall * 1e-9 / double(frames);
    figures.processorSeconds = processor * 1e-9 / double(frames);
    figures.contextSwitches = switches / double(frames);
    figures.workers = workers;
    return true;
}

enum FrameMeasure
{
    kWallTime,
    kProcessorTime,
};

void RunFrameCase(benchmark::State& state, const FrameScene& scene, bool allProcessors, FrameMeasure measure)
{
    std::string error;
    const std::string bundle = BuildBundle(scene, error);
    FrameFigures figures;
    if (bundle.empty() || !RunFrames(bundle, allProcessors, figures, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const double perFrame = measure == kWallTime ? figures.wallSeconds : figures.processorSeconds;
    for (auto _ : state)
        state.SetIterationTime(perFrame);
    state.counters["wall_ms_per_frame"] = figures.wallSeconds * 1e3;
    state.counters["cpu_ms_per_frame"] = figures.processorSeconds * 1e3;
    state.counters["switches_per_frame"] = figures.contextSwitches;
    state.counters["workers"] = figures.workers;
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        state.counters["load_average"] = load[0];
}

void RegisterFrameCases()
{
    const FrameScene* scenes[] = {&kEmptyCamera, &kTenThousandObjects};
    const struct
    {
        const char* family;
        FrameMeasure measure;
    } measures[] = {{"BM_PlayerFrame", kWallTime}, {"BM_PlayerFrameProcessorTime", kProcessorTime}};
    for (const auto& measure : measures)
    {
        for (const FrameScene* scene : scenes)
        {
            for (bool allProcessors : {true, false})
            {
                const std::string name = std::string(measure.family) + "/" + scene->name +
                                         (allProcessors ? "/AllProcessors" : "/OneProcessor");
                const FrameMeasure what = measure.measure;
                benchmark::RegisterBenchmark(name.c_str(), [scene, allProcessors, what](benchmark::State& state) {
                    RunFrameCase(state, *scene, allProcessors, what);
                })->Iterations(kMeasuredFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
            }
        }
    }
}

[[maybe_unused]] const bool s_Registered = (RegisterFrameCases(), true);
}

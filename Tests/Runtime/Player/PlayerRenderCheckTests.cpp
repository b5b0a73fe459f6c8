// The player draws scene descriptions headless through OpenGL ES on Mesa:
// its screenshot of a frame is checked by render-reference, which computes
// the picture from the same description without engine code. On Metal the
// recording layer rasterises nothing: render-reference checks the draws the
// layer's trace recorded instead.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
struct RenderedScene
{
    ProcessResult build;
    ProcessResult play;
    ProcessResult check;
};

// How a check scene is built, played and captured.
struct RenderOptions
{
    int superSize = 1;            // the screenshot's size over the screen's, each way
    std::string playerSwitches;   // given to the player after the screenshot's
    std::string builderSwitches;  // given to the player-data builder
    std::string shotName = "shot.png";
    std::string appRoot;          // the application's home, when not the user's
    int storedQuality = -1;       // the quality level in the preferences there

    static RenderOptions SuperSized(int factor)
    {
        RenderOptions options;
        options.superSize = factor;
        return options;
    }
    static RenderOptions AtStoredQuality(int factor, int level, const std::string& home, const std::string& switches)
    {
        RenderOptions options = SuperSized(factor);
        options.playerSwitches = switches;
        options.appRoot = home;
        options.storedQuality = level;
        return options;
    }
    static RenderOptions Played(const std::string& switches, const std::string& shot)
    {
        RenderOptions options;
        options.playerSwitches = switches;
        options.shotName = shot;
        return options;
    }
    static RenderOptions Built(const std::string& switches)
    {
        RenderOptions options;
        options.builderSwitches = switches;
        return options;
    }
};

// The bundle identifier in the built bundle's Info.plist.
std::string BundleIdentifier(const std::string& bundle)
{
    std::ifstream in(bundle + "/Info.plist");
    std::stringstream text;
    text << in.rdbuf();
    const std::string plist = text.str();
    const std::string key = "<key>CFBundleIdentifier</key>";
    const size_t at = plist.find(key);
    const size_t open = at == std::string::npos ? at : plist.find("<string>", at + key.size());
    const size_t close = open == std::string::npos ? open : plist.find("</string>", open);
    return close == std::string::npos ? std::string() : plist.substr(open + 8, close - open - 8);
}

// The player's preferences under `home` hold quality level `level`.
bool StoreQualityLevel(const std::string& bundle, const std::string& home, int level)
{
    const std::string identifier = BundleIdentifier(bundle);
    const std::filesystem::path folder = std::filesystem::path(home) / "Library" / "Preferences";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::ofstream out(folder / (identifier + ".plist"));
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>KemraGraphicsQuality</key>\n\t<integer>"
        << level << "</integer>\n</dict>\n</plist>\n";
    return !identifier.empty() && !error && out.good();
}

// Builds `scene` with the assets of Data/, plays `frames` frames with a
// screenshot (`options.shotName` in the folder) and checks it.
RenderedScene RenderAndCheck(const TemporaryFolder& folder, const std::string& scene, int frames,
    const RenderOptions& options = RenderOptions())
{
    RenderedScene result;
    const std::string shot = folder.Path() + "/" + options.shotName;
    result.build = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() + "' --scene '" + scene +
        "' --data '" + KEMRA_DATA_FOLDER + "' " + options.builderSwitches);
    if (result.build.exitCode != 0)
        return result;
    if (options.storedQuality >= 0 && !StoreQualityLevel(folder.Path(), options.appRoot, options.storedQuality))
    {
        result.play = {1, "could not store the quality level under " + options.appRoot};
        return result;
    }
    const std::string home = options.appRoot.empty() ? "" : "KEMRA_APP_ROOT='" + options.appRoot + "' ";
    result.play = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY " + home + std::string(KEMRA_PLAYER_BINARY) + " -bundle '" +
        folder.Path() + "' -frames " + std::to_string(frames) + " -supersize " + std::to_string(options.superSize) +
        " -screenshot '" + shot + "' " + options.playerSwitches);
    if (result.play.exitCode != 0)
        return result;
    const std::string factor = options.superSize > 1 ? " --supersize " + std::to_string(options.superSize) : "";
    result.check = RunProgram(std::string(KEMRA_RENDER_REFERENCE) + factor + " '" + scene + "' '" + KEMRA_DATA_FOLDER +
        "' '" + shot + "' '" + folder.Path() + "/expected.png'");
    return result;
}
}

// Two cameras (the second in the bottom-left corner, seeing layer 8 only),
// two opaque quads listed far one first, a half-transparent quad across both
// and a quad on a layer the first camera leaves out.
TEST(PlayerRenderCheckTests, TwoCamerasWithOpaqueAndTransparentQuadsMatchTheReference)
{
    TemporaryFolder folder;
    const RenderedScene run = RenderAndCheck(folder, KEMRA_RENDER_CHECK_SCENE, 2);
    ASSERT_EQ(0, run.build.exitCode) << run.build.output;
    ASSERT_EQ(0, run.play.exitCode) << run.play.output;
    EXPECT_EQ(std::string::npos, run.play.output.find("screen shot")) << run.play.output;
    EXPECT_EQ(0, run.check.exitCode) << run.check.output;
    EXPECT_NE(std::string::npos, run.check.output.find("1024 x 768, 2 camera(s), 5 quad(s)")) << run.check.output;
}

namespace
{
// The bytes of the WAV files under the content folder's Resources folders,
// which the builder stores whole in the first scene's resource file.
std::uintmax_t ResourceFolderAudioBytes(const std::string& contentFolder)
{
    std::uintmax_t total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(contentFolder))
    {
        const std::string path = entry.path().generic_string();
        if (entry.is_regular_file() && entry.path().extension() == ".wav" && path.find("/Resources/") != std::string::npos)
            total += entry.file_size();
    }
    return total;
}
}

// A quad whose texture's pixels lie in the scene's resource file: they come
// through the read thread and the upload slice before the first frame draws.
TEST(PlayerRenderCheckTests, AStreamedTextureDrawsItsPixels)
{
    TemporaryFolder folder;
    const RenderedScene run = RenderAndCheck(folder, std::string(KEMRA_DATA_FOLDER) + "/Checks/StreamedTexture.json", 3);
    ASSERT_EQ(0, run.build.exitCode) << run.build.output;
    ASSERT_EQ(0, run.play.exitCode) << run.play.output;
    EXPECT_EQ(std::string::npos, run.play.output.find("async texture load: failed")) << run.play.output;
    EXPECT_EQ(0, run.check.exitCode) << run.check.output;
    EXPECT_NE(std::string::npos, run.check.output.find("1 camera(s), 1 quad(s)")) << run.check.output;
    // The first scene's resource file holds the texture's 16 x 16 RGBA pixels
    // beside the audio of the clips every build carries from Resources folders.
    std::ifstream resource(folder.Path() + "/Data/sharedassets0.resource", std::ios::binary | std::ios::ate);
    EXPECT_EQ(std::streamoff(16 * 16 * 4 + ResourceFolderAudioBytes(KEMRA_DATA_FOLDER)), std::streamoff(resource.tellg()));
}

// A PNG, a JPEG and a material that leaves its texture unset, which the
// shader's "white" default fills with the built-in white texture.
TEST(PlayerRenderCheckTests, ImageFilesAndTheBuiltinWhiteDrawTheirColours)
{
    TemporaryFolder folder;
    const RenderedScene run = RenderAndCheck(folder, std::string(KEMRA_DATA_FOLDER) + "/Checks/TextureFiles.json", 2);
    ASSERT_EQ(0, run.build.exitCode) << run.build.output;
    ASSERT_EQ(0, run.play.exitCode) << run.play.output;
    EXPECT_EQ(0, run.check.exitCode) << run.check.output;
    EXPECT_NE(std::string::npos, run.check.output.find("1 camera(s), 3 quad(s)")) << run.check.output;
}

// An orthographic quad at the screen's size and, super-sized, at twice it
// in each direction, each sub-pixel sampled where its tile put it.
TEST(PlayerRenderCheckTests, ASuperSizedShotIsTheSceneSampledAtItsSubPixels)
{
    for (int factor : {1, 2})
    {
        TemporaryFolder folder;
        const RenderedScene run =
            RenderAndCheck(folder, std::string(KEMRA_DATA_FOLDER) + "/Checks/supersample.json", 3, RenderOptions::SuperSized(factor));
        ASSERT_EQ(0, run.build.exitCode) << run.build.output;
        ASSERT_EQ(0, run.play.exitCode) << run.play.output;
        EXPECT_EQ(0, run.check.exitCode) << factor << run.check.output;
        const std::string size = factor == 1 ? "1024 x 768" : "2048 x 1536";
        EXPECT_NE(std::string::npos, run.check.output.find(size + ", 1 camera(s), 1 quad(s)")) << run.check.output;
    }
}

// At the highest stored quality level the frame is drawn multisampled: the
// plain shot and each tile of the super-sized one are read resolved, without
// an error of the GL, with the device on the main thread or a render thread.
TEST(PlayerRenderCheckTests, AtTheHighestStoredQualityTheShotsMatchTheReference)
{
    const struct
    {
        int factor;
        const char* switches;
    } kCases[] = {{1, ""}, {2, ""}, {2, "-gfx-threaded"}};
    for (const auto& shot : kCases)
    {
        const int factor = shot.factor;
        SCOPED_TRACE(std::to_string(factor) + " " + shot.switches);
        TemporaryFolder folder, home;
        const RenderedScene run = RenderAndCheck(folder, std::string(KEMRA_DATA_FOLDER) + "/Checks/supersample.json", 3,
            RenderOptions::AtStoredQuality(factor, 5, home.Path(), shot.switches));
        ASSERT_EQ(0, run.build.exitCode) << run.build.output;
        ASSERT_EQ(0, run.play.exitCode) << run.play.output;
        EXPECT_EQ(std::string::npos, run.play.output.find("OpenGLES error")) << run.play.output;
        EXPECT_EQ(0, run.check.exitCode) << run.check.output;
        const std::string size = factor == 1 ? "1024 x 768" : "2048 x 1536";
        EXPECT_NE(std::string::npos, run.check.output.find(size + ", 1 camera(s), 1 quad(s)")) << run.check.output;
    }
}

// The quads check, the README's first picture, as scripts/play runs it (the
// default font of the resources, a prefab, loads with it).
TEST(PlayerRenderCheckTests, TheQuadsCheckMatchesTheReference)
{
    TemporaryFolder folder;
    const RenderedScene run = RenderAndCheck(folder, std::string(KEMRA_DATA_FOLDER) + "/Checks/Quads.json", 3);
    ASSERT_EQ(0, run.build.exitCode) << run.build.output;
    ASSERT_EQ(0, run.play.exitCode) << run.play.output;
    EXPECT_NE(std::string::npos, run.play.output.find("First scene loaded: 4 game object(s): Main Camera, Red Quad, Green Quad, Blue Glass")) << run.play.output;
    EXPECT_EQ(0, run.check.exitCode) << run.check.output;
}

// The reference refuses a picture that differs: a shot of the quads check is
// not the picture of the render check.
TEST(PlayerRenderCheckTests, TheReferenceRefusesAPictureOfAnotherScene)
{
    TemporaryFolder folder;
    const RenderedScene run = RenderAndCheck(folder, std::string(KEMRA_DATA_FOLDER) + "/Checks/Quads.json", 2);
    ASSERT_EQ(0, run.play.exitCode) << run.play.output;
    const ProcessResult other = RunProgram(std::string(KEMRA_RENDER_REFERENCE) + " '" + KEMRA_RENDER_CHECK_SCENE + "' '" +
        KEMRA_DATA_FOLDER + "' '" + folder.Path() + "/shot.png'");
    EXPECT_EQ(1, other.exitCode) << other.output;
    EXPECT_NE(std::string::npos, other.output.find("differ")) << other.output;
}

namespace
{
struct TracedScene
{
    ProcessResult build;
    ProcessResult play;
    ProcessResult check;
    std::string trace;
};

// Builds `scene` for Metal alone, plays `frames` frames with the layer's
// trace and checks the trace's draws against `reference` (the scene itself
// unless given).
TracedScene TraceAndCheck(const TemporaryFolder& folder, const std::string& scene, int frames,
    const std::string& reference = std::string())
{
    TracedScene result;
    const std::string trace = folder.Path() + "/metal-trace.txt";
    result.build = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() + "' --scene '" + scene +
        "' --data '" + KEMRA_DATA_FOLDER + "' --graphics-apis 16");
    if (result.build.exitCode != 0)
        return result;
    result.play = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY -u KEMRA_METAL KEMRA_METAL_TRACE='" + trace + "' " +
        std::string(KEMRA_PLAYER_BINARY) + " -bundle '" + folder.Path() + "' -frames " + std::to_string(frames));
    if (result.play.exitCode != 0)
        return result;
    std::ifstream file(trace);
    std::stringstream text;
    text << file.rdbuf();
    result.trace = text.str();
    result.check = RunProgram(std::string(KEMRA_RENDER_REFERENCE) + " --metal-trace '" +
        (reference.empty() ? scene : reference) + "' '" + KEMRA_DATA_FOLDER + "' '" + trace + "'");
    return result;
}
}

// Every frame on Metal: each camera's opaque quads, then its transparent one,
// with the scene's colours and model-view-projections in the stage areas, one
// pipeline per material, and no validation message.
TEST(PlayerRenderCheckTests, OnMetalEveryFramesDrawsHoldTheScenesColoursAndMatrices)
{
    TemporaryFolder folder;
    const TracedScene run = TraceAndCheck(folder, KEMRA_RENDER_CHECK_SCENE, 3);
    ASSERT_EQ(0, run.build.exitCode) << run.build.output;
    ASSERT_EQ(0, run.play.exitCode) << run.play.output;
    EXPECT_NE(std::string::npos, run.play.output.find("Initializing Metal device caps: Recording Metal device"))
        << run.play.output;
    EXPECT_EQ(0, run.check.exitCode) << run.check.output;
    EXPECT_NE(std::string::npos,
        run.check.output.find("3 frame(s) of 1024 x 768, 2 camera(s), 5 quad(s): 5 scene draw(s) and 1 clear draw(s) "
                              "a frame match"))
        << run.check.output;
    EXPECT_EQ(std::string::npos, run.trace.find("validation ")) << run.trace;
    // Each frame clears the back buffer as its pass opens: 3 passes, each a
    // clear; the pipelines of the two materials' shaders and the clear's.
    size_t passes = 0, clears = 0;
    std::istringstream lines(run.trace);
    std::string line;
    std::vector<std::string> pipelines;
    while (std::getline(lines, line))
    {
        passes += line.rfind("pass ", 0) == 0 ? 1 : 0;
        clears += line.rfind("pass 1024x768 format 80 load 2", 0) == 0 ? 1 : 0;
        if (line.rfind("pipeline ", 0) == 0 && std::find(pipelines.begin(), pipelines.end(), line) == pipelines.end())
            pipelines.push_back(line);
    }
    EXPECT_EQ(3u, passes) << run.trace;
    EXPECT_EQ(3u, clears) << run.trace;
    EXPECT_EQ((std::vector<std::string>{"pipeline Unlit/Color", "pipeline Unlit/Transparent Color",
                  "pipeline Hidden/InternalClear"}),
        pipelines);
}

namespace
{
// The RGBA pixels of a PNG file, top row first; empty when it is none.
std::vector<unsigned char> ReadPNGPixels(const std::string& path, int& width, int& height)
{
    std::vector<unsigned char> rgba;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return rgba;
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0)
        rgba.clear();
    width = int(image.width);
    height = int(image.height);
    return rgba;
}
}

// The threaded device draws the pixels the direct one does: the render
// check's picture played directly, with a render thread (-gfx-threaded) and
// with the client on the main thread (-gfx-client) is the same picture, and
// the reference accepts each.
TEST(PlayerRenderCheckTests, TheThreadedDeviceDrawsThePicturesOfTheDirectOne)
{
    TemporaryFolder folder;
    const char* const kModes[][2] = {{"", "direct.png"}, {"-gfx-threaded", "threaded.png"}, {"-gfx-client", "client.png"}};
    std::vector<unsigned char> pictures[3];
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(kModes[i][1]);
        const RenderedScene run = RenderAndCheck(folder, KEMRA_RENDER_CHECK_SCENE, 2, RenderOptions::Played(kModes[i][0], kModes[i][1]));
        ASSERT_EQ(0, run.build.exitCode) << run.build.output;
        ASSERT_EQ(0, run.play.exitCode) << run.play.output;
        const bool client = i != 0;
        EXPECT_EQ(client, run.play.output.find("GfxDevice: creating device client; threaded=") != std::string::npos)
            << run.play.output;
        // The render thread reports the name the system lists it under.
        EXPECT_EQ(i == 1, run.play.output.find("GfxDevice: render thread KemraGfxDeviceW\n") != std::string::npos)
            << run.play.output;
        EXPECT_EQ(0, run.check.exitCode) << run.check.output;
        int width = 0;
        int height = 0;
        pictures[i] = ReadPNGPixels(folder.Path() + "/" + kModes[i][1], width, height);
        EXPECT_EQ(1024, width);
        EXPECT_EQ(768, height);
    }
    ASSERT_FALSE(pictures[0].empty());
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the -gfx-threaded picture differs";
    EXPECT_TRUE(pictures[0] == pictures[2]) << "the -gfx-client picture differs";
}

namespace
{
// Whether `b` holds `a`'s pixels wherever `a` is more than 1.5 px from an
// edge (its 5 x 5 neighbourhood is one colour); `compared` counts those pixels.
bool SameAwayFromEdges(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int width,
    int height, int& compared)
{
    const auto at = [&](int x, int y) { return &a[(size_t(y) * width + x) * 4]; };
    for (int y = 2; y + 2 < height; ++y)
        for (int x = 2; x + 2 < width; ++x)
        {
            bool uniform = true;
            for (int dy = -2; dy <= 2 && uniform; ++dy)
                for (int dx = -2; dx <= 2 && uniform; ++dx)
                    uniform = std::equal(at(x, y), at(x, y) + 4, at(x + dx, y + dy));
            if (!uniform)
                continue;
            ++compared;
            const unsigned char* p = &b[(size_t(y) * width + x) * 4];
            if (!std::equal(p, p + 4, at(x, y)))
            {
                ADD_FAILURE() << "pixel " << x << "," << y << " differs";
                return false;
            }
        }
    return true;
}
}

// The recording layer rasterises no draw: a screenshot on Metal holds what
// the frame's pass load left, the first camera's clear colour (0.2, 0.3,
// 0.4), over the whole picture, the second camera's viewport clear included
// (a draw of the clear shader).
TEST(PlayerRenderCheckTests, OnMetalTheScreenshotHoldsWhatThePassLoadCleared)
{
    TemporaryFolder folder;
    const std::string shot = folder.Path() + "/shot.png";
    const ProcessResult build = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() +
        "' --scene '" + KEMRA_RENDER_CHECK_SCENE + "' --data '" + KEMRA_DATA_FOLDER + "' --graphics-apis 16");
    ASSERT_EQ(0, build.exitCode) << build.output;
    const ProcessResult play = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY -u KEMRA_METAL " +
        std::string(KEMRA_PLAYER_BINARY) + " -bundle '" + folder.Path() + "' -frames 2 -screenshot '" + shot + "'");
    ASSERT_EQ(0, play.exitCode) << play.output;
    EXPECT_EQ(std::string::npos, play.output.find("screen shot")) << play.output;
    EXPECT_EQ(std::string::npos, play.output.find("CaptureScreenshot")) << play.output;
    int width = 0, height = 0;
    const std::vector<unsigned char> pixels = ReadPNGPixels(shot, width, height);
    ASSERT_EQ(1024, width);
    ASSERT_EQ(768, height);
    ASSERT_EQ(size_t(1024 * 768 * 4), pixels.size());
    size_t others = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        others += pixels[i] == 51 && pixels[i + 1] == 77 && pixels[i + 2] == 102 && pixels[i + 3] == 255 ? 0 : 1;
    EXPECT_EQ(0u, others);
}

// The trace check refuses the draws of another scene.
TEST(PlayerRenderCheckTests, OnMetalTheTraceCheckRefusesTheDrawsOfAnotherScene)
{
    TemporaryFolder folder;
    const TracedScene run =
        TraceAndCheck(folder, std::string(KEMRA_DATA_FOLDER) + "/Checks/Quads.json", 2, KEMRA_RENDER_CHECK_SCENE);
    ASSERT_EQ(0, run.play.exitCode) << run.play.output;
    EXPECT_EQ(1, run.check.exitCode) << run.check.output;
    EXPECT_NE(std::string::npos, run.check.output.find("differ")) << run.check.output;
}

// The render check scene once as it stands and once with every quad stored
// at compression level 2 (positions in 16 bits): render-reference accepts
// both, and away from the quads' edges the two pictures are the same.
TEST(PlayerRenderCheckTests, CompressedQuadsDrawTheSamePicture)
{
    TemporaryFolder plainFolder, packedFolder;
    std::ifstream sceneFile(KEMRA_RENDER_CHECK_SCENE);
    std::stringstream text;
    text << sceneFile.rdbuf();
    std::string scene = text.str();
    const std::string plainQuad = "Meshes/Quad.primitive.json", packedQuad = "Meshes/QuadCompressed.primitive.json";
    size_t replaced = 0;
    for (size_t at = scene.find(plainQuad); at != std::string::npos; at = scene.find(plainQuad, at + packedQuad.size()))
    {
        scene.replace(at, plainQuad.size(), packedQuad);
        ++replaced;
    }
    ASSERT_EQ(5u, replaced);
    const std::string packedScene = packedFolder.Path() + "/RenderCheckCompressed.json";
    std::ofstream(packedScene) << scene;

    const RenderedScene plain = RenderAndCheck(plainFolder, KEMRA_RENDER_CHECK_SCENE, 2);
    const RenderedScene packed = RenderAndCheck(packedFolder, packedScene, 2);
    for (const RenderedScene* run : {&plain, &packed})
    {
        ASSERT_EQ(0, run->build.exitCode) << run->build.output;
        ASSERT_EQ(0, run->play.exitCode) << run->play.output;
        EXPECT_EQ(0, run->check.exitCode) << run->check.output;
    }
    int width = 0, height = 0, packedWidth = 0, packedHeight = 0;
    const std::vector<unsigned char> a = ReadPNGPixels(plainFolder.Path() + "/shot.png", width, height);
    const std::vector<unsigned char> b = ReadPNGPixels(packedFolder.Path() + "/shot.png", packedWidth, packedHeight);
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    int compared = 0;
    EXPECT_TRUE(SameAwayFromEdges(a, b, width, height, compared));
    EXPECT_GT(compared, width * height / 2);
}

// Twenty small quads of one material: with dynamic batching they draw as one
// chunk, without it one by one, and both pictures are the reference's.
TEST(PlayerRenderCheckTests, BatchedQuadsDrawOnceAndTheSamePicture)
{
    TemporaryFolder batchedFolder, singleFolder;
    const std::string scene = std::string(KEMRA_DATA_FOLDER) + "/Checks/Batching.json";
    const RenderedScene batched = RenderAndCheck(batchedFolder, scene, 2, RenderOptions::Built("--dynamic-batching on"));
    const RenderedScene single = RenderAndCheck(singleFolder, scene, 2, RenderOptions::Built("--dynamic-batching off"));
    for (const RenderedScene* run : {&batched, &single})
    {
        ASSERT_EQ(0, run->build.exitCode) << run->build.output;
        ASSERT_EQ(0, run->play.exitCode) << run->play.output;
        EXPECT_EQ(0, run->check.exitCode) << run->check.output;
        EXPECT_NE(std::string::npos, run->check.output.find("1 camera(s), 20 quad(s)")) << run->check.output;
    }
    EXPECT_NE(std::string::npos, batched.play.output.find("Last frame: 1 draw calls, 1 dynamic batches"))
        << batched.play.output;
    EXPECT_NE(std::string::npos, single.play.output.find("Last frame: 20 draw calls, 0 dynamic batches"))
        << single.play.output;
    int width = 0, height = 0, singleWidth = 0, singleHeight = 0;
    const std::vector<unsigned char> a = ReadPNGPixels(batchedFolder.Path() + "/shot.png", width, height);
    const std::vector<unsigned char> b = ReadPNGPixels(singleFolder.Path() + "/shot.png", singleWidth, singleHeight);
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    int compared = 0;
    EXPECT_TRUE(SameAwayFromEdges(a, b, width, height, compared));
    EXPECT_GT(compared, width * height / 2);
}

// An object moved 0.1 along x every frame leaves a trail of constant colour
// and width 0.5: the ribbon is the rectangle from the object to the
// second-oldest recorded point (the oldest point's pair is built, not drawn),
// which render-reference checks as a plain quad of the trail's colour.
TEST(PlayerRenderCheckTests, ATrailDrawsTheRibbonBehindItsObject)
{
    TemporaryFolder folder;
    const int frames = 30;
    const std::string shot = folder.Path() + "/shot.png";
    const std::string scene = std::string(KEMRA_DATA_FOLDER) + "/Checks/Trail.json";
    const ProcessResult build = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() +
        "' --scene '" + scene + "' --data '" + KEMRA_DATA_FOLDER + "'");
    ASSERT_EQ(0, build.exitCode) << build.output;
    const ProcessResult play = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(KEMRA_PLAYER_BINARY) +
        " -bundle '" + folder.Path() + "' -frames " + std::to_string(frames) + " -screenshot '" + shot + "'");
    ASSERT_EQ(0, play.exitCode) << play.output;
    // Points from -4.9 (frame 1) on, the object at -5 + 0.1 x frames.
    const double head = -5.0 + 0.1 * frames, secondOldest = -4.8;
    const std::string expected = folder.Path() + "/TrailAsQuad.json";
    std::ofstream(expected) << R"({"gameObjects": [
        {"name": "Camera", "components": [
            {"class": "Transform", "m_LocalPosition": [0, 0, -10]},
            {"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0.1, 0.1, 0.15, 1], "orthographic": true,
                "orthographic size": 5}]},
        {"name": "Ribbon", "components": [
            {"class": "Transform", "m_LocalPosition": [)"
                            << (head + secondOldest) / 2 << R"(, 0.5, 0], "m_LocalScale": [)" << head - secondOldest
                            << R"(, 0.5, 1]},
            {"class": "MeshFilter", "m_Mesh": {"asset": "Meshes/Quad.primitive.json"}},
            {"class": "MeshRenderer", "m_Materials": [{"asset": "Checks/TrailOrange.mat.json"}]}]}]})";
    const ProcessResult check = RunProgram(std::string(KEMRA_RENDER_REFERENCE) + " '" + expected + "' '" +
        KEMRA_DATA_FOLDER + "' '" + shot + "' '" + folder.Path() + "/expected.png'");
    EXPECT_EQ(0, check.exitCode) << check.output;
    EXPECT_NE(std::string::npos, check.output.find("1 camera(s), 1 quad(s)")) << check.output;
}

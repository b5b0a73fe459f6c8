// ambient-check DESCRIPTION PICTURE: accepts the top-down picture of the
// ambient check scene when its scenery items lie where the spawner's rules
// put them. The main camera (position and orthographic size) comes from the
// scene description; the rules are the spawner's constants: items sit within
// 10 units of a point of the 60-unit lattice, in the 19 x 19-cell window
// around the camera's cell, never in the start rectangle -60..60 x 0..240
// and never on a cell a world piece covers (a piece is centred on its
// lattice point and covers 30 units around it). About a quarter of some 330
// cells show an item: 40 to 140 must show. Items are magenta; any other
// colour but the black background is the world. libpng and nlohmann-json
// only, no game code.
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace
{
constexpr double kCell = 60.0;
constexpr double kWindowReach = 540.0;
constexpr double kItemReach = 10.0 + 4.0;  // the placement spread and half an item
constexpr double kPieceReach = 30.0;
constexpr int kFewest = 40;
constexpr int kMost = 140;

struct Picture
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    const unsigned char* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

bool ReadPicture(const std::string& path, Picture& picture)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool read = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_read_info(png, info);
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_read_update_info(png, info);
        picture.width = static_cast<int>(png_get_image_width(png, info));
        picture.height = static_cast<int>(png_get_image_height(png, info));
        picture.rgba.resize(static_cast<size_t>(picture.width) * picture.height * 4);
        std::vector<png_bytep> rows(picture.height);
        for (int y = 0; y < picture.height; ++y)
            rows[y] = &picture.rgba[static_cast<size_t>(y) * picture.width * 4];
        png_read_image(png, rows.data());
        read = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return read;
}

bool IsItem(const unsigned char* p)
{
    return p[0] > 200 && p[1] < 80 && p[2] > 200;
}

// An item's edge pixels are magenta blended with the background: not world.
bool IsItemEdge(const unsigned char* p)
{
    return p[1] < 60 && std::abs(p[0] - p[2]) < 60;
}

bool IsWorld(const unsigned char* p)
{
    return !IsItem(p) && !IsItemEdge(p) && p[0] + p[1] + p[2] > 60;
}

struct Camera
{
    double x = 0, z = 0, size = 0;
    bool found = false;
};

Camera MainCamera(const nlohmann::json& description)
{
    Camera camera;
    for (const auto& object : description["gameObjects"])
    {
        if (object.value("tag", "") != "MainCamera")
            continue;
        for (const auto& component : object["components"])
        {
            if (component["class"] == "Transform")
            {
                camera.x = component["m_LocalPosition"][0];
                camera.z = component["m_LocalPosition"][2];
            }
            if (component["class"] == "Camera" && component.value("orthographic", false))
            {
                camera.size = component["orthographic size"];
                camera.found = true;
            }
        }
    }
    return camera;
}

struct Blob
{
    double sumX = 0, sumY = 0;
    int pixels = 0;
};

std::vector<Blob> ItemBlobs(const Picture& picture)
{
    std::vector<int> seen(static_cast<size_t>(picture.width) * picture.height, 0);
    std::vector<Blob> blobs;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            if (seen[static_cast<size_t>(y) * picture.width + x] || !IsItem(picture.At(x, y)))
                continue;
            Blob blob;
            std::vector<std::pair<int, int>> pending{{x, y}};
            seen[static_cast<size_t>(y) * picture.width + x] = 1;
            while (!pending.empty())
            {
                const auto [px, py] = pending.back();
                pending.pop_back();
                blob.sumX += px + 0.5;
                blob.sumY += py + 0.5;
                ++blob.pixels;
                const int next[4][2] = {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
                for (const auto& n : next)
                {
                    if (n[0] < 0 || n[1] < 0 || n[0] >= picture.width || n[1] >= picture.height)
                        continue;
                    int& mark = seen[static_cast<size_t>(n[1]) * picture.width + n[0]];
                    if (!mark && IsItem(picture.At(n[0], n[1])))
                    {
                        mark = 1;
                        pending.push_back({n[0], n[1]});
                    }
                }
            }
            blobs.push_back(blob);
        }
    return blobs;
}
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: ambient-check DESCRIPTION PICTURE\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    const nlohmann::json description = nlohmann::json::parse(in, nullptr, false);
    const Camera camera = description.is_discarded() ? Camera{} : MainCamera(description);
    Picture picture;
    if (!camera.found || !ReadPicture(argv[2], picture))
    {
        std::fprintf(stderr, "ambient-check: no orthographic main camera in %s, or no picture %s\n", argv[1], argv[2]);
        return 1;
    }
    const double unitsPerPixel = 2.0 * camera.size / picture.height;
    auto worldX = [&](double px) { return camera.x + (px - picture.width / 2.0) * unitsPerPixel; };
    auto worldZ = [&](double py) { return camera.z + (picture.height / 2.0 - py) * unitsPerPixel; };
    auto pixelX = [&](double x) { return static_cast<int>(std::floor((x - camera.x) / unitsPerPixel + picture.width / 2.0)); };
    auto pixelY = [&](double z) { return static_cast<int>(std::floor(picture.height / 2.0 - (z - camera.z) / unitsPerPixel)); };
    const double cellX = std::trunc(camera.x / kCell) * kCell;
    const double cellZ = std::trunc(camera.z / kCell) * kCell;

    int wrong = 0;
    const std::vector<Blob> blobs = ItemBlobs(picture);
    for (const Blob& blob : blobs)
    {
        const double x = worldX(blob.sumX / blob.pixels);
        const double z = worldZ(blob.sumY / blob.pixels);
        const double latticeX = std::round(x / kCell) * kCell;
        const double latticeZ = std::round(z / kCell) * kCell;
        const char* reason = nullptr;
        if (std::fabs(x - latticeX) > kItemReach || std::fabs(z - latticeZ) > kItemReach)
            reason = "off the lattice";
        else if (std::fabs(latticeX - cellX) > kWindowReach || std::fabs(latticeZ - cellZ) > kWindowReach)
            reason = "outside the window";
        else if (latticeX >= -60.0 && latticeX <= 60.0 && latticeZ >= 0.0 && latticeZ <= 240.0)
            reason = "in the start rectangle";
        else
        {
            // A piece on this lattice point shows around the item.
            for (int py = pixelY(latticeZ + kPieceReach - 2); py <= pixelY(latticeZ - kPieceReach + 2) && !reason; ++py)
                for (int px = pixelX(latticeX - kPieceReach + 2); px <= pixelX(latticeX + kPieceReach - 2) && !reason; ++px)
                    if (px >= 0 && py >= 0 && px < picture.width && py < picture.height && IsWorld(picture.At(px, py)))
                        reason = "on a world piece";
        }
        if (reason != nullptr)
        {
            std::fprintf(stderr, "ambient-check: the item at (%.1f, %.1f) lies %s\n", x, z, reason);
            ++wrong;
        }
    }
    const int shown = static_cast<int>(blobs.size());
    if (shown < kFewest || shown > kMost)
    {
        std::fprintf(stderr, "ambient-check: %d items show, not %d to %d\n", shown, kFewest, kMost);
        ++wrong;
    }
    std::printf("ambient-check: %d items, %d wrong\n", shown, wrong);
    return wrong == 0 ? 0 : 1;
}

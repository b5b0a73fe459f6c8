// content-kit compose <Data folder> [composition...]: writes the scene each
// composition file describes (Tools/ContentKit/SceneComposer.h) under the Data
// folder. content-kit check <Data folder> [composition...]: fails when a
// committed scene differs from what its composition makes. Without a
// composition named, every "*.compose.json" under the Data folder is used.
// Exit 0 on success, 1 for a composition that fails or a scene that differs,
// 2 for bad arguments.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Tools/ContentKit/SceneComposer.h"

namespace
{
namespace fs = std::filesystem;

bool ReadFile(const fs::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::vector<std::string> EveryComposition(const fs::path& data)
{
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(data))
    {
        const std::string name = entry.path().filename().string();
        const std::string suffix = ".compose.json";
        if (entry.is_regular_file() && name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(fs::relative(entry.path(), data).generic_string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Composes one file; writes it, or compares it with the committed one.
bool Run(const fs::path& data, const std::string& composition, bool check)
{
    std::string text;
    if (!ReadFile(data / composition, text))
    {
        std::fprintf(stderr, "content-kit: cannot read %s\n", composition.c_str());
        return false;
    }
    const ContentReader read = [&data](const std::string& path, std::string& bytes) { return ReadFile(data / path, bytes); };
    ComposedScene scene;
    std::string error;
    if (!ComposeScene(text, read, scene, error))
    {
        std::fprintf(stderr, "content-kit: %s: %s\n", composition.c_str(), error.c_str());
        return false;
    }
    if (check)
    {
        std::string committed;
        if (ReadFile(data / scene.path, committed) && committed == scene.text)
            return true;
        std::fprintf(stderr, "content-kit: %s differs from what %s composes: run content-kit compose Data\n",
            scene.path.c_str(), composition.c_str());
        return false;
    }
    std::ofstream out(data / scene.path, std::ios::binary | std::ios::trunc);
    out << scene.text;
    if (!out)
    {
        std::fprintf(stderr, "content-kit: cannot write %s\n", scene.path.c_str());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (std::strcmp(argv[1], "compose") != 0 && std::strcmp(argv[1], "check") != 0))
    {
        std::fprintf(stderr, "usage: content-kit compose|check <Data folder> [composition...]\n");
        return 2;
    }
    const fs::path data = argv[2];
    std::vector<std::string> compositions(argv + 3, argv + argc);
    if (compositions.empty())
        compositions = EveryComposition(data);
    bool ok = true;
    for (const std::string& composition : compositions)
        ok = Run(data, composition, std::strcmp(argv[1], "check") == 0) && ok;
    return ok ? 0 : 1;
}

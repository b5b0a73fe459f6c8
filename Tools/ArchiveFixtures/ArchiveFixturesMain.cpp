/*
 * Dumps the in-memory fixtures to disk, one file for each name, and stops with exit code 1 at the
 * first failed write.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Tools/ArchiveFixtures/ArchiveFixtures.h"

// archive-fixtures <folder>: writes every archive fixture (also the fuzz seeds).
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: archive-fixtures <folder>\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    for (const auto& fixture : AllArchiveFixtures())
    {
        // Binary mode matters: a text stream may translate newline bytes inside the archives.
        std::ofstream out(std::filesystem::path(argv[1]) / fixture.first, std::ios::binary);
        out << fixture.second;
        if (!out)
        {
            fprintf(stderr, "cannot write %s\n", fixture.first.c_str());
            return 1;
        }
    }
    return 0;
}

#include <cstdio>
#include <string>

#include "Tools/MovieFixtures/MovieFixtures.h"

// movie-fixtures FOLDER: writes the media tests' movies into FOLDER.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: movie-fixtures FOLDER\n");
        return 2;
    }
    std::string error;
    if (!WriteMovieFixtures(argv[1], &error))
    {
        std::fprintf(stderr, "movie-fixtures: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Small lossless movies for the media tests: FFV1 video in Matroska, 10
// frames per second for 2 seconds, frame k one flat colour of its own
// (MovieFixtureColour). The same bytes every run.
struct MovieFixture
{
    const char* fileName;
    int width;       // 0: no video track
    int height;
    bool withAudio;  // a silent 16-bit PCM track
};

constexpr int kMovieFixtureFramesPerSecond = 10;
constexpr int kMovieFixtureFrameCount = 20;

// movie.mkv (32 x 16), movie-4x3.mkv, movie-16x9.mkv, movie-audio.mkv (with
// an audio track) and audio-only.mkv (no video).
const std::vector<MovieFixture>& GetMovieFixtures();

struct MovieFixtureRGB
{
    uint8_t r, g, b;
};
MovieFixtureRGB MovieFixtureColour(int frame);

// Writes one fixture into `folder`; false, with `error` set, on failure.
bool WriteMovieFixture(const MovieFixture& fixture, const std::string& folder, std::string* error);
// Writes them all (the folder is made); false on the first failure.
bool WriteMovieFixtures(const std::string& folder, std::string* error);

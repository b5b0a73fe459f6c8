#pragma once

// What the checker's modes share: reading a file whole, the one-line refusal
// and the distance from a pixel centre to an edge of a drawn shape (pixels
// near an edge are let off).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// False when the file cannot be opened.
inline bool ReadFile(const std::string& path, std::string& out)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    out = bytes.str();
    return true;
}

// Prints "render-reference: <message>" and answers false.
inline bool Refuse(const std::string& message)
{
    std::fprintf(stderr, "render-reference: %s\n", message.c_str());
    return false;
}

// The distance from (px, py) to the segment from (ax, ay) to (bx, by).
inline double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double length = dx * dx + dy * dy;
    const double t = length > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length, 0.0, 1.0) : 0.0;
    const double ex = ax + t * dx - px, ey = ay + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

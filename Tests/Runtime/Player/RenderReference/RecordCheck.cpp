#include "RecordCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CheckerSupport.h"
#include "PictureFile.h"

namespace
{
using Json = nlohmann::json;
using Matrix = std::array<double, 16>;   // column-major: row r, column c at 4c + r

constexpr int kExitAccepted = 0;
constexpr int kExitRejected = 1;
constexpr int kExitBadInput = 2;
// Pixels this close to a projected edge, or to the line where two depth-tested
// faces cross, are not compared: coverage rules and the depth buffer's
// precision differ there, and the device smooths both alike.
constexpr double kEdgeMargin = 1.5;
constexpr int kChannelTolerance = 2;

struct Vec4
{
    double x = 0, y = 0, z = 0, w = 1;
};
Vec4 operator+(Vec4 a, Vec4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Vec4 operator-(Vec4 a, Vec4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
Vec4 operator*(Vec4 a, double s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
double Dot3(Vec4 a, Vec4 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec4 Transform(const Matrix& m, Vec4 v)
{
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
        m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix c{};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            for (int k = 0; k < 4; ++k)
                c[size_t(row + 4 * column)] += a[size_t(row + 4 * k)] * b[size_t(k + 4 * column)];
    return c;
}

struct Colour
{
    double r = 0, g = 0, b = 0, a = 1;
};

// `count` finite numbers; a null (the player's non-finite value) refuses.
bool ReadNumbers(const Json& object, const char* key, size_t count, double* out)
{
    const Json& value = object.contains(key) ? object[key] : Json();
    if (!value.is_array() || value.size() != count)
        return Refuse(std::string("the record's \"") + key + "\" is no list of " + std::to_string(count) + " numbers");
    for (size_t i = 0; i < count; ++i)
    {
        if (!value[i].is_number() || !std::isfinite(value[i].get<double>()))
            return Refuse(std::string("the record's \"") + key + "\" holds something other than a number");
        out[i] = value[i].get<double>();
    }
    return true;
}

bool ReadMatrix(const Json& object, const char* key, Matrix& out) { return ReadNumbers(object, key, 16, out.data()); }

bool ReadColour(const Json& object, const char* key, Colour& out)
{
    double c[4];
    if (!ReadNumbers(object, key, 4, c))
        return false;
    out = {c[0], c[1], c[2], c[3]};
    return true;
}

// One face of a builder primitive: centre, right and up half extents and the
// outward normal.
struct Face
{
    Vec4 centre, right, up, normal;
};

const std::vector<Face>& FacesOf(const std::string& mesh)
{
    static const std::vector<Face> quad = {{{0, 0, 0, 1}, {0.5, 0, 0, 0}, {0, 0.5, 0, 0}, {0, 0, -1, 0}}};
    static const std::vector<Face> cube = {
        {{0, 0, -0.5, 1}, {0.5, 0, 0, 0}, {0, 0.5, 0, 0}, {0, 0, -1, 0}},
        {{0, 0, 0.5, 1}, {-0.5, 0, 0, 0}, {0, 0.5, 0, 0}, {0, 0, 1, 0}},
        {{0.5, 0, 0, 1}, {0, 0, 0.5, 0}, {0, 0.5, 0, 0}, {1, 0, 0, 0}},
        {{-0.5, 0, 0, 1}, {0, 0, -0.5, 0}, {0, 0.5, 0, 0}, {-1, 0, 0, 0}},
        {{0, 0.5, 0, 1}, {0.5, 0, 0, 0}, {0, 0, 0.5, 0}, {0, 1, 0, 0}},
        {{0, -0.5, 0, 1}, {0.5, 0, 0, 0}, {0, 0, -0.5, 0}, {0, -1, 0, 0}},
    };
    return mesh == "cube" ? cube : quad;
}

// A node's main texture as the record gives it: point sampled, opaque,
// R, G, B a texel from the bottom row up, with the material's tiling and
// offset (u, v scales, then offsets).
struct Texture
{
    int width = 0, height = 0;
    int wrap = 0;   // 0 repeat, 1 clamp
    std::vector<unsigned char> texels;
    double scaleOffset[4] = {1, 1, 0, 0};
};

struct Node
{
    std::string mesh;
    Matrix localToWorld{};
    Colour colour;
    bool textured = false;
    Texture texture;
    int queue = 2000;
    bool blend = false;
    double skip[4] = {0, 0, 0, 0};
    double sortKey = 0;   // larger is drawn earlier among blended nodes
};

struct CameraRecord
{
    int rect[4] = {0, 0, 0, 0};
    int clearFlags = 2;
    Colour background;
    Matrix worldToCamera{}, projection{};
    std::vector<Node> nodes;
};

bool ReadNode(const Json& value, Node& node)
{
    if (!value.is_object() || !value.contains("mesh") || !value["mesh"].is_string())
        return Refuse("a node of the record has no mesh");
    node.mesh = value["mesh"].get<std::string>();
    if (node.mesh == "other")
        return ReadNumbers(value, "skip", 4, node.skip);
    if (node.mesh != "cube" && node.mesh != "quad")
        return Refuse("a node of the record has the mesh \"" + node.mesh + "\"");
    node.queue = value.value("queue", 2000);
    node.blend = value.value("blend", false);
    if (!ReadMatrix(value, "localToWorld", node.localToWorld) || !ReadColour(value, "color", node.colour))
        return false;
    if (!value.contains("texture"))
        return true;
    const Json& texture = value["texture"];
    double size[2];
    if (!texture.is_object() || !ReadNumbers(texture, "size", 2, size) ||
        !ReadNumbers(texture, "scaleOffset", 4, node.texture.scaleOffset))
        return false;
    node.textured = true;
    node.texture.width = int(size[0]);
    node.texture.height = int(size[1]);
    node.texture.wrap = texture.value("wrap", 0);
    const Json& texels = texture.contains("texels") ? texture["texels"] : Json();
    if (node.texture.width <= 0 || node.texture.height <= 0 || !texels.is_array() ||
        texels.size() != size_t(node.texture.width) * size_t(node.texture.height) * 3)
        return Refuse("a textured node of the record does not hold its texture's texels");
    for (const Json& channel : texels)
    {
        if (!channel.is_number_integer() || channel.get<int>() < 0 || channel.get<int>() > 255)
            return Refuse("a texel channel of the record is no byte");
        node.texture.texels.push_back((unsigned char)channel.get<int>());
    }
    return true;
}

bool ReadCamera(const Json& value, CameraRecord& camera)
{
    double rect[4];
    if (!value.is_object() || !ReadNumbers(value, "pixelRect", 4, rect) ||
        !ReadColour(value, "backgroundColor", camera.background) ||
        !ReadMatrix(value, "worldToCamera", camera.worldToCamera) || !ReadMatrix(value, "projection", camera.projection))
        return false;
    for (int i = 0; i < 4; ++i)
        camera.rect[i] = int(std::lround(rect[i]));
    camera.clearFlags = value.value("clearFlags", 2);
    for (const Json& node : value.value("nodes", Json::array()))
    {
        camera.nodes.emplace_back();
        if (!ReadNode(node, camera.nodes.back()))
            return false;
    }
    return true;
}

bool ReadRecord(const char* path, std::vector<CameraRecord>& cameras)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Refuse(std::string("cannot read ") + path);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    const Json record = Json::parse(bytes.str(), nullptr, false);
    if (record.is_discarded() || !record.is_object() || !record.contains("cameras") || !record["cameras"].is_array())
        return Refuse(std::string(path) + " is no render record");
    if (record.value("colorSpace", "gamma") != "gamma")
        return Refuse("the reference draws the gamma colour space only");
    for (const Json& camera : record["cameras"])
    {
        cameras.emplace_back();
        if (!ReadCamera(camera, cameras.back()))
            return false;
    }
    if (cameras.empty())
        return Refuse(std::string(path) + " records no camera");
    return true;
}

// What is computed: colours and depths bottom row first, as the device's
// rows are, and which pixels can be compared.
// The screen-space slope of the depth a face wrote, so that a later face can
// tell how far the pixel lies from the line where the two cross.
struct DepthSlope
{
    double dx = 0, dy = 0;
    bool written = false;   // false where only the clear set the depth
};

struct Canvas
{
    int width = 0, height = 0;
    std::vector<Colour> colour;
    std::vector<double> depth, edgeDistance;
    std::vector<DepthSlope> depthSlope;
    std::vector<bool> covered, skipped;

    Canvas(int w, int h)
        : width(w), height(h), colour(size_t(w) * size_t(h)), depth(size_t(w) * size_t(h), 1.0),
          edgeDistance(size_t(w) * size_t(h), 1e9), depthSlope(size_t(w) * size_t(h)),
          covered(size_t(w) * size_t(h), false), skipped(size_t(w) * size_t(h), false)
    {
    }
    size_t Index(int x, int y) const { return size_t(y) * size_t(width) + size_t(x); }
};

struct Viewport
{
    int x0, y0, x1, y1;
    double x, y, w, h;   // the camera's own rectangle, for the projection
};

// A corner on the screen; (s, t) are its place on its face (-1 to 1 along
// the face's right and up), divided by w, and q = 1 / w, so that all three
// run linearly over the screen.
struct ScreenPoint
{
    double x, y, z;
    double s = 0, t = 0, q = 1;
};

// A clip-space corner and its place on its face.
struct ClipPoint
{
    Vec4 p;
    double s, t;
};

// The part of a clip-space polygon in front of the near plane (z >= -w).
std::vector<ClipPoint> ClipToNearPlane(const std::vector<ClipPoint>& polygon)
{
    std::vector<ClipPoint> kept;
    for (size_t i = 0; i < polygon.size(); ++i)
    {
        const ClipPoint& a = polygon[i];
        const ClipPoint& b = polygon[(i + 1) % polygon.size()];
        const double da = a.p.z + a.p.w, db = b.p.z + b.p.w;
        if (da >= 0)
            kept.push_back(a);
        if ((da >= 0) != (db >= 0))
        {
            const double f = da / (da - db);
            kept.push_back({a.p + (b.p - a.p) * f, a.s + (b.s - a.s) * f, a.t + (b.t - a.t) * f});
        }
    }
    return kept;
}

// A value given at three screen corners as a plane over the screen.
struct ScreenPlane
{
    double at0 = 0, dx = 0, dy = 0, x0 = 0, y0 = 0;
    double At(double x, double y) const { return at0 + dx * (x - x0) + dy * (y - y0); }
};

ScreenPlane PlaneThrough(const ScreenPoint& p0, const ScreenPoint& p1, const ScreenPoint& p2, double v0, double v1,
    double v2)
{
    const double det = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
    return {v0, ((v1 - v0) * (p2.y - p0.y) - (v2 - v0) * (p1.y - p0.y)) / det,
        ((v2 - v0) * (p1.x - p0.x) - (v1 - v0) * (p2.x - p0.x)) / det, p0.x, p0.y};
}

// The texel a point of the face shows: the face's (s, t) from -1 to 1 is the
// mesh's texture coordinate from 0 to 1, tiled and offset by the material.
// Nearest sampling: the texel whose square holds the coordinate.
int TexelAt(const Texture& texture, double s, double t)
{
    const double u = (s + 1) * 0.5 * texture.scaleOffset[0] + texture.scaleOffset[2];
    const double v = (t + 1) * 0.5 * texture.scaleOffset[1] + texture.scaleOffset[3];
    auto index = [&](double c, int size) {
        const long i = long(std::floor(c * size));
        return texture.wrap == 1 ? int(std::clamp(i, 0L, long(size - 1))) : int(((i % size) + size) % size);
    };
    return index(v, texture.height) * texture.width + index(u, texture.width);
}

// What a face fills a pixel with: one colour, or its texel times it.
struct FaceColour
{
    const Colour& colour;
    const Texture* texture = nullptr;
};

// The distance in pixels from a pixel centre to the line where a face of
// depth `z` and slope (dx, dy) there crosses the face whose depth the pixel
// holds: the depths' difference is a plane over the screen, zero on that
// line. Coplanar faces have no such line.
double CrossingDistance(const Canvas& canvas, size_t i, double z, double dx, double dy)
{
    const DepthSlope& held = canvas.depthSlope[i];
    if (!held.written)
        return 1e9;
    const double slope = std::hypot(dx - held.dx, dy - held.dy);
    return slope > 1e-12 ? std::fabs(z - canvas.depth[i]) / slope : 1e9;
}

// Fills a convex screen polygon: depth tested (less or equal), written
// unless it blends.
void FillPolygon(Canvas& canvas, const Viewport& view, const std::vector<ScreenPoint>& polygon, const FaceColour& fill,
    bool blend)
{
    double area = 0;
    for (size_t k = 0; k < polygon.size(); ++k)
    {
        const ScreenPoint& a = polygon[k];
        const ScreenPoint& b = polygon[(k + 1) % polygon.size()];
        area += a.x * b.y - b.x * a.y;
    }
    if (std::fabs(area) < 1e-9)
        return;
    // Depth as a plane over the screen, from the widest corner triangle.
    size_t bi = 1, ci = 2;
    double widest = 0;
    for (size_t i = 1; i + 1 < polygon.size(); ++i)
        for (size_t j = i + 1; j < polygon.size(); ++j)
        {
            const double t = std::fabs((polygon[i].x - polygon[0].x) * (polygon[j].y - polygon[0].y) -
                                       (polygon[j].x - polygon[0].x) * (polygon[i].y - polygon[0].y));
            if (t > widest)
            {
                widest = t;
                bi = i;
                ci = j;
            }
        }
    const ScreenPoint &p0 = polygon[0], &p1 = polygon[bi], &p2 = polygon[ci];
    const double det = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
    const double dzdx = ((p1.z - p0.z) * (p2.y - p0.y) - (p2.z - p0.z) * (p1.y - p0.y)) / det;
    const double dzdy = ((p2.z - p0.z) * (p1.x - p0.x) - (p1.z - p0.z) * (p2.x - p0.x)) / det;
    const ScreenPlane sPlane = PlaneThrough(p0, p1, p2, p0.s, p1.s, p2.s);
    const ScreenPlane tPlane = PlaneThrough(p0, p1, p2, p0.t, p1.t, p2.t);
    const ScreenPlane qPlane = PlaneThrough(p0, p1, p2, p0.q, p1.q, p2.q);
    auto texelAt = [&](double x, double y) {
        const double q = qPlane.At(x, y);
        return TexelAt(*fill.texture, sPlane.At(x, y) / q, tPlane.At(x, y) / q);
    };

    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const ScreenPoint& p : polygon)
    {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    const int x0 = std::max(view.x0, int(std::floor(minX - 2))), x1 = std::min(view.x1, int(std::ceil(maxX + 2)));
    const int y0 = std::max(view.y0, int(std::floor(minY - 2))), y1 = std::min(view.y1, int(std::ceil(maxY + 2)));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const double px = x + 0.5, py = y + 0.5;
            const size_t i = canvas.Index(x, y);
            bool inside = true;
            for (size_t k = 0; k < polygon.size(); ++k)
            {
                const ScreenPoint& a = polygon[k];
                const ScreenPoint& b = polygon[(k + 1) % polygon.size()];
                const double side = (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
                inside = inside && (area > 0 ? side >= 0 : side <= 0);
                canvas.edgeDistance[i] = std::min(canvas.edgeDistance[i], SegmentDistance(px, py, a.x, a.y, b.x, b.y));
            }
            if (!inside)
                continue;
            const double z = p0.z + dzdx * (px - p0.x) + dzdy * (py - p0.y);
            // Where the far plane cuts the face, the device smooths the cut as
            // it smooths an edge.
            const double slope = std::hypot(dzdx, dzdy);
            if (slope > 1e-12)
                canvas.edgeDistance[i] = std::min(canvas.edgeDistance[i], std::fabs(1.0 - z) / slope);
            if (z < -1.0 || z > 1.0)
                continue;
            canvas.edgeDistance[i] = std::min(canvas.edgeDistance[i], CrossingDistance(canvas, i, z, dzdx, dzdy));
            if (z > canvas.depth[i])
                continue;
            Colour c = fill.colour;
            if (fill.texture != nullptr)
            {
                const int texel = texelAt(px, py);
                const unsigned char* rgb = fill.texture->texels.data() + size_t(texel) * 3;
                c = Colour{c.r * rgb[0] / 255.0, c.g * rgb[1] / 255.0, c.b * rgb[2] / 255.0, c.a};
                // Where the pixel's neighbourhood shows another texel, the
                // texel's edge lies near: not compared.
                const double offsets[4][2] = {{-kEdgeMargin, 0}, {kEdgeMargin, 0}, {0, -kEdgeMargin}, {0, kEdgeMargin}};
                for (const auto& o : offsets)
                    if (texelAt(px + o[0], py + o[1]) != texel)
                        canvas.edgeDistance[i] = 0;
            }
            Colour& d = canvas.colour[i];
            if (blend)
                d = Colour{c.r * c.a + d.r * (1 - c.a), c.g * c.a + d.g * (1 - c.a), c.b * c.a + d.b * (1 - c.a),
                    c.a * c.a + d.a * (1 - c.a)};
            else
            {
                d = c;
                canvas.depth[i] = z;
                canvas.depthSlope[i] = {dzdx, dzdy, true};
            }
        }
}

bool IsOrthographic(const Matrix& projection) { return projection[11] == 0.0 && projection[15] == 1.0; }

// The node's faces that face the camera, clipped by the near plane and filled.
void DrawNode(Canvas& canvas, const Viewport& view, const CameraRecord& camera, const Node& node)
{
    const Matrix toCamera = Multiply(camera.worldToCamera, node.localToWorld);
    const bool orthographic = IsOrthographic(camera.projection);
    for (const Face& face : FacesOf(node.mesh))
    {
        const Vec4 centre = Transform(toCamera, face.centre);
        const Vec4 normal = Transform(toCamera, face.normal);
        // Seen from the camera at the origin looking down -z.
        const bool facing = orthographic ? normal.z > 0 : Dot3(normal, centre) < 0;
        if (!facing)
            continue;
        std::vector<ClipPoint> clip;
        const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& s : signs)
            clip.push_back({Transform(camera.projection,
                                Transform(toCamera, face.centre + face.right * s[0] + face.up * s[1])),
                s[0], s[1]});
        clip = ClipToNearPlane(clip);
        if (clip.size() < 3)
            continue;
        std::vector<ScreenPoint> screen;
        for (const ClipPoint& c : clip)
        {
            const Vec4& p = c.p;
            const double w = std::max(p.w, 1e-12);
            screen.push_back({view.x + (p.x / w + 1) * 0.5 * view.w, view.y + (p.y / w + 1) * 0.5 * view.h, p.z / w,
                c.s / w, c.t / w, 1 / w});
        }
        FillPolygon(canvas, view, screen, FaceColour{node.colour, node.textured ? &node.texture : nullptr}, node.blend);
    }
}

void MarkSkipped(Canvas& canvas, const Viewport& view, const double rect[4])
{
    const int x0 = std::max(view.x0, int(std::floor(rect[0] - kEdgeMargin)));
    const int y0 = std::max(view.y0, int(std::floor(rect[1] - kEdgeMargin)));
    const int x1 = std::min(view.x1, int(std::ceil(rect[2] + kEdgeMargin)));
    const int y1 = std::min(view.y1, int(std::ceil(rect[3] + kEdgeMargin)));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            canvas.skipped[canvas.Index(x, y)] = true;
}

// Clear, then the opaque pass, then the transparent pass farthest first.
void DrawCamera(Canvas& canvas, CameraRecord& camera, int& drawn, int& skipped)
{
    const Viewport view{std::max(0, camera.rect[0]), std::max(0, camera.rect[1]),
        std::min(canvas.width, camera.rect[0] + camera.rect[2]), std::min(canvas.height, camera.rect[1] + camera.rect[3]),
        double(camera.rect[0]), double(camera.rect[1]), double(camera.rect[2]), double(camera.rect[3])};
    if (view.x1 <= view.x0 || view.y1 <= view.y0)
        return;
    const bool clearColour = camera.clearFlags != 3 && camera.clearFlags != 4;
    const bool clearDepth = camera.clearFlags != 4;
    for (int y = view.y0; y < view.y1; ++y)
        for (int x = view.x0; x < view.x1; ++x)
        {
            const size_t i = canvas.Index(x, y);
            if (clearColour)
                canvas.colour[i] = camera.background;
            if (clearDepth)
            {
                canvas.depth[i] = 1.0;
                canvas.depthSlope[i] = DepthSlope{};
            }
            canvas.covered[i] = true;
            const double d = std::min({x + 0.5 - view.x0, view.x1 - (x + 0.5), y + 0.5 - view.y0, view.y1 - (y + 0.5)});
            canvas.edgeDistance[i] = std::min(canvas.edgeDistance[i], d);
        }
    const bool orthographic = IsOrthographic(camera.projection);
    std::vector<Node*> opaque, transparent;
    for (Node& node : camera.nodes)
    {
        if (node.mesh == "other")
        {
            MarkSkipped(canvas, view, node.skip);
            ++skipped;
            continue;
        }
        const Vec4 at = Transform(Multiply(camera.worldToCamera, node.localToWorld), Vec4{});
        node.sortKey = orthographic ? -at.z : Dot3(at, at);
        (node.queue <= 2500 ? opaque : transparent).push_back(&node);
    }
    std::stable_sort(opaque.begin(), opaque.end(), [](const Node* a, const Node* b) { return a->queue < b->queue; });
    std::stable_sort(transparent.begin(), transparent.end(), [](const Node* a, const Node* b) {
        return a->queue != b->queue ? a->queue < b->queue : a->sortKey > b->sortKey;
    });
    for (const std::vector<Node*>* pass : {&opaque, &transparent})
        for (const Node* node : *pass)
        {
            DrawNode(canvas, view, camera, *node);
            ++drawn;
        }
}

unsigned char ToByte(double channel) { return (unsigned char)std::lround(std::clamp(channel, 0.0, 1.0) * 255.0); }
}

int CheckRenderRecord(const char* recordPath, const char* imagePath, const char* expectedPath)
{
    std::vector<CameraRecord> cameras;
    Image shot;
    if (!ReadRecord(recordPath, cameras) || !ReadPNG(imagePath, shot))
        return kExitBadInput;
    Canvas canvas(shot.width, shot.height);
    int drawn = 0, skipped = 0;
    for (CameraRecord& camera : cameras)
        DrawCamera(canvas, camera, drawn, skipped);

    Image expected{shot.width, shot.height, std::vector<unsigned char>(shot.rgba.size(), 0)};
    long compared = 0, differ = 0;
    for (int row = 0; row < shot.height; ++row)
        for (int x = 0; x < shot.width; ++x)
        {
            const size_t i = canvas.Index(x, shot.height - 1 - row);
            const size_t at = (size_t(row) * size_t(shot.width) + size_t(x)) * 4;
            const Colour& c = canvas.colour[i];
            const unsigned char want[3] = {ToByte(c.r), ToByte(c.g), ToByte(c.b)};
            std::copy(want, want + 3, expected.rgba.begin() + long(at));
            expected.rgba[at + 3] = 255;
            if (!canvas.covered[i] || canvas.skipped[i] || canvas.edgeDistance[i] <= kEdgeMargin)
                continue;
            ++compared;
            const unsigned char* got = shot.rgba.data() + at;
            bool same = true;
            for (int k = 0; k < 3; ++k)
                same = same && std::abs(int(got[k]) - int(want[k])) <= kChannelTolerance;
            if (!same && differ++ == 0)
                std::fprintf(stderr, "render-reference: pixel (%d, %d) from the top left is (%d, %d, %d), expected (%d, %d, %d)\n",
                    x, row, got[0], got[1], got[2], want[0], want[1], want[2]);
        }
    if (expectedPath != nullptr && !WritePNG(expectedPath, expected))
        Refuse(std::string("cannot write ") + expectedPath);
    std::printf("render-reference: %s: %d x %d, %zu camera(s), %d node(s) drawn, %d skipped, %ld pixels compared, "
                "%ld differ\n",
        recordPath, shot.width, shot.height, cameras.size(), drawn, skipped, compared, differ);
    if (compared == 0)
    {
        Refuse("no pixel could be compared");
        return kExitRejected;
    }
    return differ == 0 ? kExitAccepted : kExitRejected;
}

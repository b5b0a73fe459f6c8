/*
 * Interpolates baked lighting at any position from probes joined into a mesh of tetrahedra.
 * SetBakedData builds the mesh: inner cells first, then an outer cell on each hull face, then the
 * hull rays and the coefficients that depend on them. InterpolateSH walks that mesh from the
 * caller's hint cell to the one around the position, and blends the corner probes by the weights
 * the walk produced. Weight i, neighbour i and the face opposite corner i belong together
 * throughout, and a fourth index below zero marks an outer cell.
 */
#include "Runtime/Lighting/LightProbes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Serialize/Transfer/SphericalHarmonicsTraits.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(LightProbes)

namespace
{
// Below this a polynomial's leading coefficient counts as zero.
constexpr double kLeadingEpsilon = 0.00001;
// Probe corners that span less volume than this make no tetrahedron.
constexpr float kFlatVolume = 1e-9f;

// Cross products and cubic coefficients are worked out in double and narrowed to float when a
// result is stored.
struct Vec3d
{
    double x, y, z;
};

Vec3d ToDouble(const Vector3f& v)
{
    return Vec3d{v.x, v.y, v.z};
}
Vec3d Sub(const Vec3d& a, const Vec3d& b)
{
    return Vec3d{a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3d Add(const Vec3d& a, const Vec3d& b)
{
    return Vec3d{a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3d Scale(const Vec3d& a, double s)
{
    return Vec3d{a.x * s, a.y * s, a.z * s};
}
double Dot(const Vec3d& a, const Vec3d& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3d Cross(const Vec3d& a, const Vec3d& b)
{
    return Vec3d{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3d Load(const float* f)
{
    return Vec3d{f[0], f[1], f[2]};
}
void Store(float* f, const Vec3d& v)
{
    f[0] = float(v.x);
    f[1] = float(v.y);
    f[2] = float(v.z);
}

// std::pow gives NaN for a negative base with a fractional exponent, so the sign is taken out
// first: -8 gives -2.
double SignedCubeRoot(double x)
{
    return x < 0.0 ? -std::pow(-x, 1.0 / 3.0) : std::pow(x, 1.0 / 3.0);
}

// The real roots of a t³ + b t² + c t + d, falling back to the lower-order
// equation when the leading coefficient is (nearly) zero.
int SolvePolynomial(double a, double b, double c, double d, double roots[3])
{
    if (std::fabs(a) < kLeadingEpsilon)
    {
        if (std::fabs(b) < kLeadingEpsilon)
        {
            if (std::fabs(c) < kLeadingEpsilon)
                return 0;
            roots[0] = -d / c;
            return 1;
        }
        const double discriminant = c * c - 4.0 * b * d;
        if (discriminant < 0.0)
            return 0;
        const double root = std::sqrt(discriminant);
        roots[0] = (-c + root) / (2.0 * b);
        roots[1] = (-c - root) / (2.0 * b);
        return 2;
    }
    // For t³ - 6t² + 11t - 6, q is -1/3, r is 0 and the discriminant is -1/27, so the cosine
    // branch runs. Theta is then 90 degrees and m is 1.155, which gives the roots 3, 1 and 2 in
    // that order; callers must not expect them sorted.
    const double B = b / a, C = c / a, D = d / a;
    const double q = (3.0 * C - B * B) / 9.0;
    const double r = (9.0 * B * C - 27.0 * D - 2.0 * B * B * B) / 54.0;
    const double discriminant = q * q * q + r * r;
    if (discriminant >= 0.0)
    {
        const double root = std::sqrt(discriminant);
        const double s = SignedCubeRoot(r + root), t = SignedCubeRoot(r - root);
        roots[0] = -B / 3.0 + s + t;
        if (discriminant > 0.0)
            return 1;
        // At a discriminant of exactly zero s equals t, and this is the repeated root. For t³ - 3t
        // + 2 both are -1, giving the roots -2 and 1.
        roots[1] = -B / 3.0 - s;
        return 2;
    }
    // The discriminant is negative only if q is, so both square roots here are real. The clamp
    // stops rounding from pushing the ratio past 1, where acos gives NaN.
    const double theta = std::acos(std::clamp(r / std::sqrt(-q * q * q), -1.0, 1.0));
    const double m = 2.0 * std::sqrt(-q);
    for (int k = 0; k < 3; ++k)
        roots[k] = m * std::cos((theta + 2.0 * M_PI * k) / 3.0) - B / 3.0;
    return 3;
}

// The smallest non-negative root, else the negative one nearest zero.
bool ChooseSweep(const double* roots, int count, double& t)
{
    bool found = false;
    for (int i = 0; i < count; ++i)
        if (roots[i] >= 0.0 && (!found || roots[i] < t))
        {
            t = roots[i];
            found = true;
        }
    if (found)
        return true;
    // Reached only when every root is negative, so the largest is nearest zero: of -3 and -0.5 it
    // takes -0.5. With no roots t stays untouched and the result is false.
    for (int i = 0; i < count; ++i)
        if (!found || roots[i] > t)
        {
            t = roots[i];
            found = true;
        }
    return found;
}

typedef std::array<int32_t, 3> FaceKey;
typedef std::array<int32_t, 2> EdgeKey;

// Sorting gives a face the same key from both of its cells: (5, 2, 9) and (9, 5, 2) both become
// (2, 5, 9).
FaceKey SortedFace(int32_t a, int32_t b, int32_t c)
{
    FaceKey key{a, b, c};
    std::sort(key.begin(), key.end());
    return key;
}
}

LightProbes::LightProbes(MemoryLabel label)
    : NamedObject(label), m_Positions(label), m_BakedCoefficients(label), m_Tetrahedra(label), m_HullRays(label),
      m_DynamicProbeData(label), m_SetIndex(label)
{
}

// Only the baked arrays are stored. The dynamic records and the set index have to be supplied
// again through SetDynamicProbeData and RebuildSetIndex.
template<class TransferFunction>
void LightProbes::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Positions, "m_Positions");
    transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
    transfer.Transfer(m_Tetrahedra, "m_Tetrahedra");
    transfer.Transfer(m_HullRays, "m_HullRays");
}

void LightProbes::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Stored cells are trusted only as far as they are checked: a damaged
    // one is reported here and ends any walk that reaches it.
    for (size_t i = 0; i < m_Tetrahedra.size(); ++i)
    {
        const LightProbeTetrahedron& cell = m_Tetrahedra[i];
        bool neighboursSound = true;
        for (int32_t neighbor : cell.neighbors)
            neighboursSound &= neighbor >= -1 && neighbor < int32_t(m_Tetrahedra.size());
        if (CellIsSound(cell) && neighboursSound)
            continue;
        LogError(FormatString("Light probes \"%s\": tetrahedron %zu names a probe or neighbour that does not exist",
            GetName(), i));
        // Keeps FindTetrahedron from reporting the same damage again on a later walk.
        m_LoggedDamage = true;
        break;
    }
}

// Leaves the set index and the damage flag as they are; SetBakedData resets the flag itself.
void LightProbes::Clear()
{
    m_Positions.clear();
    m_BakedCoefficients.clear();
    m_Tetrahedra.clear();
    m_HullRays.clear();
    m_DynamicProbeData.clear();
}

bool LightProbes::SetBakedData(const Vector3f* positions, const SphericalHarmonicsL2* coefficients, int probeCount,
    const int32_t (*tetrahedra)[4], int tetrahedronCount)
{
    // Clearing comes first, so a failed call leaves no probes rather than the old ones, and the
    // inputs must not point into this object's own arrays.
    Clear();
    m_LoggedDamage = false;
    if (probeCount < 0 || tetrahedronCount < 0)
        return false;
    m_Positions.assign(positions, positions + probeCount);
    m_BakedCoefficients.assign(coefficients, coefficients + probeCount);
    // One ray for each probe, zero for those off the hull. CellIsSound relies on the two arrays
    // having equal length.
    m_HullRays.resize_initialized(size_t(probeCount), Vector3f(0.0f, 0.0f, 0.0f));

    // Inner cells and the faces each of them has.
    std::map<FaceKey, std::vector<std::pair<int, int>>> faces;
    for (int t = 0; t < tetrahedronCount; ++t)
    {
        LightProbeTetrahedron cell;
        for (int i = 0; i < 4; ++i)
        {
            cell.indices[i] = tetrahedra[t][i];
            if (cell.indices[i] < 0 || cell.indices[i] >= probeCount)
            {
                LogError(FormatString("Light probe tetrahedron %d names probe %d of %d", t, cell.indices[i], probeCount));
                Clear();
                return false;
            }
        }
        // This determinant is six times the signed volume: a corner with three unit edges at right
        // angles gives 1 or -1. Either sign is accepted, as the inner matrix works for both corner
        // orders, while a repeated probe gives 0.
        const Vec3d p3 = ToDouble(positions[cell.indices[3]]);
        const double volume = Dot(Sub(ToDouble(positions[cell.indices[0]]), p3),
            Cross(Sub(ToDouble(positions[cell.indices[1]]), p3), Sub(ToDouble(positions[cell.indices[2]]), p3)));
        if (std::fabs(volume) < kFlatVolume)
        {
            LogError(FormatString("Light probe tetrahedron %d is flat or repeats a probe", t));
            Clear();
            return false;
        }
        // Has to follow the flatness test, because it divides by the same determinant.
        ComputeInnerMatrix(cell);
        m_Tetrahedra.push_back(cell);
        // Files the face opposite corner i under slot i, so neighbour i lies across the face where
        // weight i reaches zero.
        for (int i = 0; i < 4; ++i)
            faces[SortedFace(cell.indices[(i + 1) % 4], cell.indices[(i + 2) % 4], cell.indices[(i + 3) % 4])]
                .push_back({t, i});
    }

    // Shared faces join two inner cells; a face of one cell lies on the hull
    // and gets an outer cell, its corners turned to face outwards.
    std::map<EdgeKey, std::vector<std::pair<int, int>>> hullEdges;
    for (const auto& [key, owners] : faces)
    {
        if (owners.size() > 2)
        {
            LogError(FormatString("Light probes %d, %d and %d form a face of more than two tetrahedra", key[0], key[1], key[2]));
            Clear();
            return false;
        }
        if (owners.size() == 2)
        {
            m_Tetrahedra[size_t(owners[0].first)].neighbors[owners[0].second] = owners[1].first;
            m_Tetrahedra[size_t(owners[1].first)].neighbors[owners[1].second] = owners[0].first;
            continue;
        }
        const auto [inner, opposite] = owners[0];
        LightProbeTetrahedron& innerCell = m_Tetrahedra[size_t(inner)];
        LightProbeTetrahedron outer;
        outer.indices[0] = key[0];
        outer.indices[1] = key[1];
        outer.indices[2] = key[2];
        const Vec3d a = ToDouble(positions[key[0]]);
        const Vec3d normal = Cross(Sub(ToDouble(positions[key[1]]), a), Sub(ToDouble(positions[key[2]]), a));
        // A positive product means the normal points at the inner cell's remaining corner, so
        // swapping two corners turns it outwards.
        if (Dot(normal, Sub(ToDouble(positions[innerCell.indices[opposite]]), a)) > 0.0)
            std::swap(outer.indices[1], outer.indices[2]);
        outer.indices[3] = -1;
        // The fourth weight of an outer cell is its sweep distance, which is negative on the inner
        // side, so slot 3 leads back inside.
        outer.neighbors[3] = inner;
        const int outerIndex = int(m_Tetrahedra.size());
        innerCell.neighbors[opposite] = outerIndex;
        for (int k = 0; k < 3; ++k)
        {
            EdgeKey edge{outer.indices[(k + 1) % 3], outer.indices[(k + 2) % 3]};
            std::sort(edge.begin(), edge.end());
            hullEdges[edge].push_back({outerIndex, k});
        }
        // Appended only after innerCell is finished with, since growing the array may move it and
        // leave that reference dangling.
        m_Tetrahedra.push_back(outer);
    }
    // Only an edge with exactly two hull faces gives a clear pair. Where solids touch along one
    // edge it has four, and those cells stay unjoined there.
    for (const auto& [edge, owners] : hullEdges)
        if (owners.size() == 2)
        {
            m_Tetrahedra[size_t(owners[0].first)].neighbors[owners[0].second] = owners[1].first;
            m_Tetrahedra[size_t(owners[1].first)].neighbors[owners[1].second] = owners[0].first;
        }

    // Hull directions: the normalised sum of the adjacent hull faces' normals.
    std::vector<Vec3d> sums(size_t(probeCount), Vec3d{0.0, 0.0, 0.0});
    for (const LightProbeTetrahedron& cell : m_Tetrahedra)
    {
        if (cell.indices[3] >= 0)
            continue;
        const Vec3d a = ToDouble(positions[cell.indices[0]]);
        Vec3d normal = Cross(Sub(ToDouble(positions[cell.indices[1]]), a), Sub(ToDouble(positions[cell.indices[2]]), a));
        // Unit normals give each hull face an equal say whatever its size. The length is not zero,
        // as flat cells were turned away above.
        normal = Scale(normal, 1.0 / std::sqrt(Dot(normal, normal)));
        for (int k = 0; k < 3; ++k)
            sums[size_t(cell.indices[k])] = Add(sums[size_t(cell.indices[k])], normal);
    }
    for (int p = 0; p < probeCount; ++p)
    {
        const double length = std::sqrt(Dot(sums[size_t(p)], sums[size_t(p)]));
        if (length > 0.0)
            Store(&m_HullRays[size_t(p)].x, Scale(sums[size_t(p)], 1.0 / length));
    }
    // A separate pass, because the coefficients read the rays of all three corners and those are
    // final only now.
    for (LightProbeTetrahedron& cell : m_Tetrahedra)
        if (cell.indices[3] < 0)
            ComputeOuterCoefficients(cell);
    return true;
}

// Prepares the matrix that turns a position's offset from corner 3 into the first three weights;
// the fourth is what they leave of 1. The determinant must not be zero.
void LightProbes::ComputeInnerMatrix(LightProbeTetrahedron& cell) const
{
    const Vec3d p3 = ToDouble(m_Positions[size_t(cell.indices[3])]);
    const Vec3d c0 = Sub(ToDouble(m_Positions[size_t(cell.indices[0])]), p3);
    const Vec3d c1 = Sub(ToDouble(m_Positions[size_t(cell.indices[1])]), p3);
    const Vec3d c2 = Sub(ToDouble(m_Positions[size_t(cell.indices[2])]), p3);
    // The inverse of the matrix whose columns are c0, c1, c2: its rows are
    // the cross products of the other two columns over the determinant.
    const double determinant = Dot(c0, Cross(c1, c2));
    Store(cell.matrix + 0, Scale(Cross(c1, c2), 1.0 / determinant));
    Store(cell.matrix + 3, Scale(Cross(c2, c0), 1.0 / determinant));
    Store(cell.matrix + 6, Scale(Cross(c0, c1), 1.0 / determinant));
}

// Moving each corner along its hull ray by t gives a triangle whose normal is (a + tb) x (c + td),
// that is n0 + t n1 + t² n2. These three vectors and their products with d0 do not depend on the
// query position, so they are kept in the cell for SolveOuterCellWeights.
void LightProbes::ComputeOuterCoefficients(LightProbeTetrahedron& cell) const
{
    const Vec3d p0 = ToDouble(m_Positions[size_t(cell.indices[0])]);
    const Vec3d p1 = ToDouble(m_Positions[size_t(cell.indices[1])]);
    const Vec3d p2 = ToDouble(m_Positions[size_t(cell.indices[2])]);
    const Vec3d d0 = ToDouble(m_HullRays[size_t(cell.indices[0])]);
    const Vec3d d1 = ToDouble(m_HullRays[size_t(cell.indices[1])]);
    const Vec3d d2 = ToDouble(m_HullRays[size_t(cell.indices[2])]);
    const Vec3d a = Sub(p1, p0), b = Sub(d1, d0), c = Sub(p2, p0), d = Sub(d2, d0);
    const Vec3d n0 = Cross(a, c);
    const Vec3d n1 = Add(Cross(a, d), Cross(b, c));
    const Vec3d n2 = Cross(b, d);
    Store(cell.matrix + 0, n0);
    Store(cell.matrix + 3, n1);
    Store(cell.matrix + 6, n2);
    cell.matrix[9] = float(Dot(d0, n0));
    cell.matrix[10] = float(Dot(d0, n1));
    cell.matrix[11] = float(Dot(d0, n2));
}

// Checks the probe indices alone, not the neighbours. An outer cell has three corners and also
// needs a ray for each probe, as rays are read by the same indices.
bool LightProbes::CellIsSound(const LightProbeTetrahedron& cell) const
{
    const int32_t positions = int32_t(m_Positions.size());
    const bool outer = cell.indices[3] < 0;
    for (int i = 0; i < (outer ? 3 : 4); ++i)
        if (cell.indices[i] < 0 || cell.indices[i] >= positions)
            return false;
    return !outer || m_HullRays.size() == m_Positions.size();
}

void LightProbes::SolveOuterCellWeights(const Vector3f& position, const LightProbeTetrahedron& cell, float weights[4]) const
{
    const Vec3d x = ToDouble(position);
    const Vec3d p0 = ToDouble(m_Positions[size_t(cell.indices[0])]);
    const Vec3d q = Sub(x, p0);
    const Vec3d n0 = Load(cell.matrix + 0), n1 = Load(cell.matrix + 3), n2 = Load(cell.matrix + 6);
    // These are the coefficients, in t, of the position lying in the plane of the swept triangle.
    // With corners (0,0,0), (1,0,0), (0,1,0) and rays all (0,0,1), a and b are 0; a point at
    // height 2 gives c = -1 and d = 2, so t = 2.
    const double a = -double(cell.matrix[11]);
    const double b = Dot(q, n2) - double(cell.matrix[10]);
    const double c = Dot(q, n1) - double(cell.matrix[9]);
    const double d = Dot(q, n0);
    double roots[3];
    double t = 0.0;
    if (!ChooseSweep(roots, SolvePolynomial(a, b, c, d, roots), t))
    {
        // No sweep reaches the position: send the walk inwards.
        weights[0] = weights[1] = weights[2] = 1.0f / 3.0f;
        weights[3] = -1.0f;
        return;
    }
    Vec3d corners[3];
    for (int k = 0; k < 3; ++k)
        corners[k] = Add(ToDouble(m_Positions[size_t(cell.indices[k])]), Scale(ToDouble(m_HullRays[size_t(cell.indices[k])]), t));
    const Vec3d normal = Cross(Sub(corners[1], corners[0]), Sub(corners[2], corners[0]));
    // This is the squared length of the normal. Dividing by it turns each product below into the
    // signed share of the triangle opposite that corner.
    const double area = Dot(normal, normal);
    const double w0 = Dot(Cross(Sub(corners[1], x), Sub(corners[2], x)), normal) / area;
    const double w1 = Dot(Cross(Sub(corners[2], x), Sub(corners[0], x)), normal) / area;
    weights[0] = float(w0);
    weights[1] = float(w1);
    weights[2] = float(1.0 - w0 - w1);
    // A sweep distance, not a blend weight: the other three already sum to 1.
    weights[3] = float(t);
}

// Walks from cell to cell towards the position, starting at the hint or at cell 0 if the hint is
// out of range. A true result can still carry a negative weight, when the walk turns back or uses
// up its visits. An empty mesh leaves the weights unwritten, so InterpolateSH handles that case
// before calling.
bool LightProbes::FindTetrahedron(const Vector3f& position, int& hint, float weights[4], int& steps) const
{
    const int count = int(m_Tetrahedra.size());
    int t = hint >= 0 && hint < count ? hint : 0;
    int previous = -1;
    steps = 0;
    bool damaged = false;
    // The visit limit ends a walk that goes round in circles.
    for (int visit = 0; visit < count && !damaged; ++visit)
    {
        const LightProbeTetrahedron& cell = m_Tetrahedra[size_t(t)];
        if (!CellIsSound(cell))
        {
            damaged = true;
            break;
        }
        if (cell.indices[3] >= 0)
        {
            // With corner 3 at the origin and the others at unit distance on the axes, (0.5, 0.7,
            // 0.1) gets weights 0.5, 0.7, 0.1 and -0.3, so the walk leaves through side 3.
            const Vector3f p3 = m_Positions[size_t(cell.indices[3])];
            const float dx = position.x - p3.x, dy = position.y - p3.y, dz = position.z - p3.z;
            for (int r = 0; r < 3; ++r)
                weights[r] = cell.matrix[r * 3] * dx + cell.matrix[r * 3 + 1] * dy + cell.matrix[r * 3 + 2] * dz;
            weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
        }
        else
            SolveOuterCellWeights(position, cell, weights);
        // Set together with the weights, so both describe the same cell however the walk ends.
        hint = t;
        if (weights[0] >= 0.0f && weights[1] >= 0.0f && weights[2] >= 0.0f && weights[3] >= 0.0f)
            return true;
        // Leaves through the side with the lowest weight; the strict comparisons give a tie to the
        // higher index.
        int side = 3;
        if (weights[0] < weights[1] && weights[0] < weights[2] && weights[0] < weights[3])
            side = 0;
        else if (weights[1] < weights[2] && weights[1] < weights[3])
            side = 1;
        else if (weights[2] < weights[3])
            side = 2;
        const int next = cell.neighbors[side];
        // Stepping back into the cell just left would only oscillate.
        if (next == previous)
            return true;
        // Has to be known before the next turn uses t as an index.
        damaged = next < 0 || next >= count;
        previous = t;
        t = next;
        ++steps;
    }
    if (!damaged)
        return true;
    if (!m_LoggedDamage)
        LogError(FormatString("Light probes \"%s\": the walk met a tetrahedron that names a probe or neighbour "
                              "that does not exist",
            GetName()));
    m_LoggedDamage = true;
    // Makes the next search start at cell 0 instead of the damaged cell.
    hint = -1;
    std::fill(weights, weights + 4, 0.0f);
    return false;
}

void LightProbes::InterpolateSH(const Vector3f& position, float scale, int& hint, float weights[4],
    SphericalHarmonicsL2& sh) const
{
    sh.SetZero();
    if (m_Tetrahedra.empty() || m_Positions.empty())
    {
        hint = -1;
        std::fill(weights, weights + 4, 0.0f);
        return;
    }
    int steps = 0;
    if (FindTetrahedron(position, hint, weights, steps) && hint >= 0 && hint < int(m_Tetrahedra.size()))
        BlendTetrahedronSH(hint, weights, scale, sh);
}

void LightProbes::BlendTetrahedronSH(int tetrahedron, const float weights[4], float scale, SphericalHarmonicsL2& sh) const
{
    const LightProbeTetrahedron& cell = m_Tetrahedra[size_t(tetrahedron)];
    // An outer cell has no fourth probe, and its fourth weight is the sweep distance, so it is
    // left out of the blend.
    const int corners = cell.indices[3] < 0 ? 3 : 4;
    for (int i = 0; i < corners; ++i)
    {
        SphericalHarmonicsL2 probe;
        GetProbeSH(cell.indices[i], scale, probe);
        sh.AddWeighted(probe, weights[i]);
    }
}

void LightProbes::GetProbeSH(int probe, float scale, SphericalHarmonicsL2& sh) const
{
    if (probe < 0 || size_t(probe) >= m_BakedCoefficients.size())
    {
        sh.SetZero();
        return;
    }
    sh = m_BakedCoefficients[size_t(probe)];
    constexpr size_t kRecordFloats = 12;
    // The baked value stands alone unless the whole record is there: probe 2 reads floats 24 to 35
    // and so needs at least 36. The scale affects this dynamic part only.
    if ((size_t(probe) + 1) * kRecordFloats > m_DynamicProbeData.size())
        return;
    const float* record = m_DynamicProbeData.data() + size_t(probe) * kRecordFloats;
    const Vector4f channels[3] = {Vector4f(record[0], record[1], record[2], record[3]),
        Vector4f(record[4], record[5], record[6], record[7]), Vector4f(record[8], record[9], record[10], record[11])};
    sh.AddWeightedL1(channels, scale);
}

void LightProbes::SetDynamicProbeData(const float* records, int count)
{
    // A count that does not match the probes is ignored without a message, and the earlier records
    // stay.
    if (count != GetProbeCount())
        return;
    m_DynamicProbeData.assign(records, records + size_t(count) * 12);
}

namespace
{
// Words 1, 0, 3, 2 of the key, word 1 most significant, unsigned.
std::array<uint32_t, 4> SetKeyOrder(const Hash128& key)
{
    uint32_t words[4];
    std::memcpy(words, key.bytes, sizeof(words));
    return {words[1], words[0], words[3], words[2]};
}
}

void LightProbes::RebuildSetIndex(const SetIndexEntry* entries, int count)
{
    m_SetIndex.assign(entries, entries + count);
    // Must use the same key order as the binary search in FindSetIndex. Among equal keys the order
    // is unspecified, so they should be unique.
    std::sort(m_SetIndex.begin(), m_SetIndex.end(),
        [](const SetIndexEntry& a, const SetIndexEntry& b) { return SetKeyOrder(a.key) < SetKeyOrder(b.key); });
}

int LightProbes::FindSetIndex(const Hash128& key) const
{
    const std::array<uint32_t, 4> order = SetKeyOrder(key);
    const SetIndexEntry* found = std::lower_bound(m_SetIndex.begin(), m_SetIndex.end(), order,
        [](const SetIndexEntry& entry, const std::array<uint32_t, 4>& wanted) { return SetKeyOrder(entry.key) < wanted; });
    // The search gives the first entry not below the key, which may be a different one, so
    // equality is still tested.
    return found != m_SetIndex.end() && found->key == key ? found->value : -1;
}

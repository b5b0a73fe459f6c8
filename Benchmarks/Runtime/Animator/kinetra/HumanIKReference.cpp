/*
 * Solves a humanoid pose in plain double-precision code: look-at, hand and foot goals, then the
 * transfer of the result to the avatar's skeleton. The Rig constructor copies the inputs into
 * vectors, and Run resets the working pose from those copies before a Solver does Stage and then
 * Retarget on them. Local transforms are the result; global ones are a cache that goes stale
 * whenever a local changes, so steps refresh the chain they are about to read. Retarget reuses the
 * global array as its work copy, so it must come last.
 */
#include "HumanIKReference.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animator/kinetra/HumanNames.h"

namespace humanik_reference
{
namespace
{
using namespace HumanNames;

const double kPi = 3.14159265358979323846;

V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator*(V a, double k) { return {a.x * k, a.y * k, a.z * k}; }
V Mul(V a, V b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
V Div(V a, V b) { return {a.x / b.x, a.y / b.y, a.z / b.z}; }
double Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V Cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(V a) { return std::sqrt(Dot(a, a)); }
V Vec(Q q) { return {q.x, q.y, q.z}; }

// Hamilton product: the result applies b first, then a.
Q Mul(Q a, Q b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// This is the inverse only for unit quaternions, which is why products are passed through Norm
// throughout.
Q Conj(Q q) { return {-q.x, -q.y, -q.z, q.w}; }
double Dot(Q a, Q b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
Q Norm(Q q)
{
    const double l = std::sqrt(Dot(q, q));
    return l == 0 ? Q{} : Q{q.x / l, q.y / l, q.z / l, q.w / l};
}
Q Neg(Q q) { return {-q.x, -q.y, -q.z, -q.w}; }
// Normalised linear blend that does not choose the shorter way round: callers first negate one
// side when the dot is negative.
Q Lerp(Q a, Q b, double w) { return Norm({a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.z + (b.z - a.z) * w, a.w + (b.w - a.w) * w}); }
// Expands q * v * conj(q) into two cross products; q has to be of unit length.
V Rotate(Q q, V v)
{
    const V u = Vec(q);
    const V t = Cross(u, v) * 2;
    return v + t * q.w + Cross(u, t);
}
Q AxisAngle(V axis, double angle) { return {axis.x * std::sin(angle / 2), axis.y * std::sin(angle / 2), axis.z * std::sin(angle / 2), std::cos(angle / 2)}; }
// Shortest rotation that takes the direction of a to that of b; lengths need not match. The cross
// product with dot + |a||b| as w is already the half-angle quaternion up to scale: x to y gives
// (0, 0, 1, 1), normalised a quarter turn about z. A zero vector yields the default Q.
Q Arc(V a, V b)
{
    const double l = std::sqrt(Dot(a, a) * Dot(b, b));
    if (l == 0)
        return Q{};
    const V c = Cross(a, b);
    const Q q = {c.x, c.y, c.z, Dot(a, b) + l};
    // Nearly zero only when a and b point opposite ways; the axis is then undefined and
    // normalising would amplify rounding.
    if (Dot(q, q) > 1e-24 * l * l)
        return Norm(q);
    // Takes x or y, whichever a leans on less, so the helper is never parallel to a. The w of 0
    // below makes a half turn about the perpendicular.
    const V helper = std::fabs(a.x) < std::fabs(a.y) ? V{1, 0, 0} : V{0, 1, 0};
    const V axis = Cross(a, helper) * (1 / Length(Cross(a, helper)));
    return {axis.x, axis.y, axis.z, 0};
}
// Scales the tangent of the half angle, not the angle: a 90 degree arc at weight 0.5 becomes 2 *
// atan(0.5), about 53 degrees. Weights 0 and 1 give no turn and the full arc.
Q Weighted(Q arc, double w) { return Norm({arc.x * w, arc.y * w, arc.z * w, arc.w}); }

// Places child transform b under parent a. Scales multiply per component without regard to b's
// rotation, so shear is not represented.
X Mul(const X& a, const X& b) { return {a.t + Rotate(a.q, Mul(a.s, b.t)), Norm(Mul(a.q, b.q)), Mul(a.s, b.s)}; }
// Undoes Mul: returns the local transform that p would carry to g. The scale of p must have no
// zero component.
X InvMul(const X& p, const X& g) { return {Div(Rotate(Conj(p.q), g.t - p.t), p.s), Norm(Mul(Conj(p.q), g.q)), Div(g.s, p.s)}; }

V ToV(const kinetra::float4& v) { return {v.x, v.y, v.z}; }
Q ToQ(const kinetra::float4& q) { return {q.x, q.y, q.z, q.w}; }
X ToX(const kinetra::xform& x) { return {ToV(x.t), ToQ(x.q), ToV(x.s)}; }
std::vector<X> ToPose(const kinetra::SkeletonPose& pose)
{
    std::vector<X> result;
    for (uint32_t i = 0; i < pose.m_Count; ++i)
        result.push_back(ToX(pose[i]));
    return result;
}
double Clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

struct GoalRow
{
    int end, top, middle;
};
// The order matches pose.goals: feet at 0 and 1, hands at 2 and 3. Goals picks leg or arm stretch
// by i < 2, and Stage copies entries 0 and 1 as the feet.
const GoalRow kGoals[4] = {{kLeftFoot, kLeftUpperLeg, kLeftLowerLeg}, {kRightFoot, kRightUpperLeg, kRightLowerLeg},
    {kLeftHand, kLeftUpperArm, kLeftLowerArm}, {kRightHand, kRightUpperArm, kRightLowerArm}};
}

// Holds no state of its own: every step reads and writes the Rig's vectors, so the order of calls
// decides which globals are current.
struct Solver
{
    Rig& r;

    // A negative result means the skeleton lacks the bone; callers test this for the chest, neck
    // and eyes.
    int N(int bone) const { return r.m_Bone[bone]; }
    const Axes* A(int node) const { return r.m_AxesIndex[node] < 0 ? nullptr : &r.m_Axes[r.m_AxesIndex[node]]; }
    Q Post(int node) const { return A(node) == nullptr ? Q{} : A(node)->post; }

    // Recomputes globals from e down to n, climbing first so that each parent is ready before its
    // child. The global of e's parent must already be current. If e is not an ancestor of n, the
    // climb goes on to the root. Local and global may be the same vector.
    void GlobalChain(const std::vector<int>& parent, const std::vector<X>& local, std::vector<X>& global, int n, int e)
    {
        const int p = parent[n];
        if (p < 0)
        {
            global[n] = local[n];
            return;
        }
        if (n != e)
            GlobalChain(parent, local, global, p, e);
        global[n] = Mul(global[p], local[n]);
    }
    // The reverse of GlobalChain, going upwards: a node is converted while its parent still holds
    // a global value, which is what lets both arguments be one vector.
    void LocalChain(const std::vector<int>& parent, const std::vector<X>& global, std::vector<X>& local, int n, int e)
    {
        for (;;)
        {
            const int p = parent[n];
            if (p < 0)
            {
                local[n] = global[n];
                return;
            }
            local[n] = InvMul(global[p], global[n]);
            if (n == e)
                return;
            n = p;
        }
    }
    // As GlobalChain, but for rotations alone; positions and scales in the target are left as they
    // were.
    void RotGlobalChain(const std::vector<X>& local, std::vector<X>& global, int n, int e)
    {
        const int p = r.m_Parent[n];
        if (p < 0)
        {
            global[n].q = local[n].q;
            return;
        }
        if (n != e)
            RotGlobalChain(local, global, p, e);
        global[n].q = Norm(Mul(global[p].q, local[n].q));
    }
    void RotLocalChain(const std::vector<X>& global, std::vector<X>& local, int n, int e)
    {
        for (;;)
        {
            const int p = r.m_Parent[n];
            if (p < 0)
            {
                local[n].q = global[n].q;
                return;
            }
            local[n].q = Norm(Mul(Conj(global[p].q), global[n].q));
            if (n == e)
                return;
            n = p;
        }
    }

    // Turns a muscle value into an angle, scaling by the limit on its side: with limits -0.5 and
    // 0.8, -1 gives -0.5 and 0.5 gives 0.4. Values beyond 1 run past the limit. A limit of the
    // wrong sign passes the value through, and a zero limit yields 0.
    static double Limited(double m, double lo, double hi)
    {
        if (m < 0)
            return lo < 0 ? lo * -m : (lo > 0 ? m : 0);
        return hi > 0 ? hi * m : (hi < 0 ? m : 0);
    }
    static double HalfTan(double angle)
    {
        // Wrapped to half a turn either way and halved, the angle lies within a quarter turn; the
        // clamp just inside it keeps the tangent finite.
        double a = std::remainder(angle, 2 * kPi) * 0.5;
        a = std::clamp(a, -1.5707954, 1.5707954);
        return std::tan(a);
    }
    // Builds a local rotation from three muscle values, between the node's pre and post rotations.
    // Type 3 takes them as plain angles in radians, applied x, then y, then z, without limits; the
    // other types go through Limited and half-angle tangents.
    void MusclesToRotation(std::vector<X>& local, V m, int node)
    {
        const Axes* axes = A(node);
        if (axes == nullptr)
        {
            local[node].q = Norm({m.x, m.y, m.z, 1});
            return;
        }
        Q q;
        if (axes->type == 3)
            q = Mul(Mul(AxisAngle({0, 0, 1}, m.z), AxisAngle({0, 1, 0}, m.y)), AxisAngle({1, 0, 0}, m.x));
        else
        {
            const V u = Mul(V{HalfTan(Limited(m.x, axes->lo.x, axes->hi.x)), HalfTan(Limited(m.y, axes->lo.y, axes->hi.y)),
                                HalfTan(Limited(m.z, axes->lo.z, axes->hi.z))},
                axes->sgn);
            // These are products written out: type 1 applies the x twist before the y and z swing,
            // type 2 the swing before the twist. Angles has to be changed along with them.
            if (axes->type == 1)
                q = Norm({u.x, u.y + u.x * u.z, u.z - u.x * u.y, 1});
            else if (axes->type == 2)
                q = Norm({u.x, u.y - u.x * u.z, u.z + u.x * u.y, 1});
            else
                q = Norm({u.x, u.y, u.z, 1});
        }
        local[node].q = Norm(Mul(Mul(axes->pre, q), Conj(axes->post)));
    }
    static V Angles(const Axes& axes, Q rotation)
    {
        const Q q = Norm(Mul(Mul(Conj(axes.pre), rotation), axes.post));
        if (axes.type == 3)
        {
            const double s = 2 * (q.w * q.y - q.x * q.z);
            // Within about 0.12 degrees of a quarter turn in y, x and z turn about the same line
            // and cannot be told apart, so x takes the whole turn and z is 0.
            if (s * s >= 0.99999595)
                return {2 * std::atan2(q.x, q.w), s > 0 ? kPi / 2 : -kPi / 2, 0};
            return {std::atan2(2 * (q.w * q.x + q.y * q.z), 1 - 2 * (q.x * q.x + q.y * q.y)), std::asin(s),
                std::atan2(2 * (q.w * q.z + q.x * q.y), 1 - 2 * (q.y * q.y + q.z * q.z))};
        }
        // Dividing by w yields the half-angle tangents; the small substitute keeps a half turn,
        // where w is 0, finite.
        const double k = 1 / (q.w == 0 ? 0.000001 : q.w);
        V t = {q.x * k, q.y * k, q.z * k};
        // Solves the products of MusclesToRotation for y and z. For type 1, t.y - t.x * t.z is y *
        // (1 + x * x), and d removes that factor.
        const double d = 1 / (1 + t.x * t.x);
        if (axes.type == 1)
            t = {t.x, (t.y - t.x * t.z) * d, (t.z + t.x * t.y) * d};
        else if (axes.type == 2)
            t = {t.x, (t.y + t.x * t.z) * d, (t.z - t.x * t.y) * d};
        t = Mul(t, axes.sgn);
        return {2 * std::atan(t.x), 2 * std::atan(t.y), 2 * std::atan(t.z)};
    }
    // Inverse of Limited for limits of the usual signs: with lo at -0.5, an angle of -0.25 gives
    // -0.5.
    static double MuscleOf(double a, double lo, double hi)
    {
        if (a < 0)
            return lo < 0 ? -a / lo : (lo > 0 ? a : 0);
        return hi > 0 ? a / hi : (hi < 0 ? a : 0);
    }
    V Muscles(const std::vector<X>& local, int node)
    {
        const Axes* axes = A(node);
        if (axes == nullptr)
            return {};
        const V a = Angles(*axes, local[node].q);
        return {MuscleOf(a.x, axes->lo.x, axes->hi.x), MuscleOf(a.y, axes->lo.y, axes->hi.y), MuscleOf(a.z, axes->lo.z, axes->hi.z)};
    }
    // Turns rotation by the shortest arc that points the bone's x axis where reference has it, so
    // the direction is restored while the twist stays changed. Both rotations must be in the same
    // parent space.
    void Realign(Q reference, Q& rotation, int node)
    {
        const Axes* axes = A(node);
        if (axes == nullptr)
            return;
        const V ax = Rotate(Norm(Mul(reference, axes->post)), {1, 0, 0});
        const V bx = Rotate(Norm(Mul(rotation, axes->post)), {1, 0, 0});
        rotation = Norm(Mul(Arc(bx, ax), rotation));
    }
    // Works out rotations from nb to nc as if nb's parent were unrotated. Callers save nc's value
    // before changing nb, and Restore relies on the parent entry set here.
    void BelowParent(const std::vector<X>& local, std::vector<X>& scratch, int nb, int nc)
    {
        if (r.m_Parent[nb] >= 0)
            scratch[r.m_Parent[nb]].q = Q{};
        RotGlobalChain(local, scratch, nc, nb);
    }
    // After nb has changed, gives nc a local rotation that returns it to c, its saved orientation,
    // so the change at nb does not reach nc or the nodes below it.
    void Restore(std::vector<X>& local, std::vector<X>& scratch, int nb, int nc, Q c)
    {
        RotGlobalChain(local, scratch, nc, nb);
        scratch[nc].q = c;
        RotLocalChain(scratch, local, nc, nc);
    }
    // Keeps only the given factor of a bone's twist; the child takes up the rest, because its
    // orientation is restored. A changed twist can also shift the bone's direction, hence Realign
    // before Restore.
    void ScaleTwist(std::vector<X>& local, std::vector<X>& scratch, int bone, int child, double factor)
    {
        const int nb = N(bone), nc = N(child);
        BelowParent(local, scratch, nb, nc);
        const Q c = scratch[nc].q, before = local[nb].q;
        V m = Muscles(local, nb);
        m.x *= factor;
        MusclesToRotation(local, m, nb);
        Realign(before, local[nb].q, nb);
        Restore(local, scratch, nb, nc, c);
    }
    // Hands part of the end's twist to the middle bone, keeping the end's orientation. The share
    // follows the upper x limits: 1.0 for the middle and 0.5 for the end give it two thirds.
    void Settle(std::vector<X>& local, std::vector<X>& scratch, int middle, int end)
    {
        const int nb = N(middle), nc = N(end);
        const Axes* am = A(nb);
        const Axes* ae = A(nc);
        if (am == nullptr || ae == nullptr)
            return;
        BelowParent(local, scratch, nb, nc);
        const Q c = scratch[nc].q, before = local[nb].q;
        const double total = am->hi.x + ae->hi.x;
        const double share = total > 0 ? am->hi.x / total : 0.5;
        // Angles has multiplied by the sign for all types but 3; multiplying again recovers the
        // geometric twist about the bone's x axis.
        const double twist = Angles(*ae, local[nc].q).x * (ae->type == 3 ? 1 : ae->sgn.x);
        if (std::fabs(twist) * 180 / kPi < 0.05)
            return;
        Q& q = local[nb].q;
        q = Norm(Mul(Mul(Mul(q, am->post), AxisAngle({1, 0, 0}, share * twist)), Conj(am->post)));
        Realign(before, q, nb);
        Restore(local, scratch, nb, nc, c);
    }

    Q Frame(const std::vector<X>& global, int node) { return Norm(Mul(global[node].q, Post(node))); }
    // Midpoint of the eyes in their default pose, carried by the head, so the eyes' own turning
    // never moves it. Without both eyes it is the head's position.
    V EyePoint(const std::vector<X>& global)
    {
        const X& head = global[N(kHead)];
        if (N(kLeftEye) < 0 || N(kRightEye) < 0)
            return head.t;
        return head.t + Rotate(head.q, Mul(head.s, (r.m_Defaults[N(kLeftEye)].t + r.m_Defaults[N(kRightEye)].t) * 0.5));
    }
    // Compares the point the gaze now hits, at the target's distance, with the target, both seen
    // from the pivot bone. The axis points against the gaze, hence the minus. Turning a pivot away
    // from the eye also moves the eye, so one call may not reach the target.
    static Q LookAt(V bone, V eye, Q rotation, V axis, V target, double w)
    {
        const double d = Length(target - eye);
        return Weighted(Arc(eye - Rotate(rotation, axis) * d - bone, target - bone), w);
    }
    V Clamp(V eye, Q rotation, V target, double w)
    {
        const V v = target - eye;
        const V u = Rotate(rotation, {0, -Length(v), 0});
        Q q = Arc(u, v);
        // q.w is the cosine of half the angle between gaze and target, so c is the limit: weight
        // 0.5 gives cos 45, leaving targets within 90 degrees alone. Weight 1 leaves only targets
        // straight ahead untouched.
        const double c = std::cos(kPi * (1 - w) / 2);
        if (c > q.w)
        {
            const double k = (c - q.w) / c;
            q = {q.x * (1 - k), q.y * (1 - k), q.z * (1 - k), c + (1 - c) * k};
        }
        const V axis = Vec(q), cu = Cross(axis, u);
        return eye + u + cu * (2 * q.w) + Cross(axis, cu) * 2;
    }
    // Applies a global-space turn, then rederives the node's local rotation. The parent's global
    // must be current; the globals of the nodes below are stale afterwards.
    void Turn(int node, Q q)
    {
        r.m_Global[node].q = Norm(Mul(q, r.m_Global[node].q));
        RotLocalChain(r.m_Global, r.m_Local, node, node);
    }
    // Weights in order: clamp, body, head, eyes. The clamped target replaces the original for all
    // later steps, and each step works on what the earlier ones left over.
    void LookAtSteps(V target, const double (&w)[4])
    {
        auto& g = r.m_Global;
        const int head = N(kHead), spine = N(kSpine);
        if (w[0] > 0)
            target = Clamp(EyePoint(g), Frame(g, head), target, w[0]);
        if (w[1] > 0)
        {
            // Spine and chest split the body weight evenly; without a chest the spine takes it
            // all.
            const double share = N(kChest) >= 0 ? w[1] * 0.5 : w[1];
            for (int node : {spine, N(kChest)})
            {
                if (node < 0)
                    continue;
                if (node != spine)
                    GlobalChain(r.m_Parent, r.m_Local, g, head, spine);
                Turn(node, LookAt(g[node].t, g[head].t, Frame(g, head), {0, 1, 0}, target, share));
            }
        }
        if (w[2] > 0)
        {
            GlobalChain(r.m_Parent, r.m_Local, g, head, spine);
            if (N(kNeck) >= 0)
                Turn(N(kNeck), LookAt(g[N(kNeck)].t, EyePoint(g), Frame(g, head), {0, 1, 0}, target, 0.5 * w[2]));
            // Each turn of the head carries the eye point along, so the aim is corrected three
            // times. The weight is squared: 0.5 turns by 0.25.
            for (int i = 0; i < 3; ++i)
            {
                Turn(head, LookAt(g[head].t, EyePoint(g), Frame(g, head), {0, 1, 0}, target, w[2] * w[2]));
                GlobalChain(r.m_Parent, r.m_Local, g, head, head);
            }
        }
        if (w[3] > 0)
            for (int bone : {kLeftEye, kRightEye})
            {
                const int eye = N(bone);
                if (eye < 0)
                    continue;
                GlobalChain(r.m_Parent, r.m_Local, g, eye, spine);
                // The eye is its own pivot here, so a single turn at weight 1 aims it exactly; its
                // gaze runs along the frame's x axis.
                Turn(eye, LookAt(g[eye].t, g[eye].t, Frame(g, eye), {-1, 0, 0}, target, w[3]));
            }
    }
    // Law of cosines: sides 1 and 1 with an opposite of 1.414 give 90 degrees. The clamp turns an
    // unreachable distance into a fully straight or folded joint.
    static double InnerAngle(double la, double lb, double opposite)
    {
        return std::acos(std::clamp((la * la + lb * lb - opposite * opposite) / (2 * la * lb), -1.0, 1.0));
    }
    // Two-bone solve: bends the middle joint until top to end is as long as top to goal, then
    // swings the top to aim the end at the goal. Nothing happens if either bone has almost no
    // length. Globals from top to end must be current on entry.
    void Reach(int top, int middle, int end, V goal, double w)
    {
        auto& g = r.m_Global;
        auto& l = r.m_Local;
        const double la0 = Length(g[middle].t - g[top].t), lb0 = Length(g[end].t - g[middle].t);
        if (la0 * lb0 <= 1e-12)
            return;
        const Q lt = l[top].q, lm = l[middle].q;
        const V m = Muscles(l, middle);
        // Starts from a plain hinge pose, with the sideways y bend dropped and z eased to 90
        // percent, so that the bending plane is well defined.
        MusclesToRotation(l, {m.x, 0, 0.9 * m.z}, middle);
        GlobalChain(r.m_Parent, l, g, end, middle);
        const V a = g[middle].t - g[top].t, b = g[end].t - g[middle].t;
        const double la = Length(a), lb = Length(b);
        // How much further to bend: a straight limb of two unit bones (180) with its goal at 1.414
        // (90) gives 90 degrees. A negative value opens the joint.
        const double delta = InnerAngle(la, lb, Length(g[end].t - g[top].t)) - InnerAngle(la, lb, Length(goal - g[top].t));
        V n = Cross(a, b);
        if (Dot(n, n) <= 1e-12 * Dot(a, a) * Dot(b, b))
        {
            // A straight limb has no bending plane of its own, so the joint frame's z axis serves,
            // made perpendicular to the upper bone.
            n = Rotate(Frame(g, middle), {0, 0, 1});
            n = n - a * (Dot(n, a) / Dot(a, a));
        }
        g[middle].q = Norm(Mul(AxisAngle(n * (1 / Length(n)), delta), g[middle].q));
        LocalChain(r.m_Parent, g, l, middle, middle);
        l[middle].q = Lerp(lm, Dot(lm, l[middle].q) < 0 ? Neg(l[middle].q) : l[middle].q, w);
        GlobalChain(r.m_Parent, l, g, end, middle);
        g[top].q = Norm(Mul(Arc(g[end].t - g[top].t, goal - g[top].t), g[top].q));
        LocalChain(r.m_Parent, g, l, top, top);
        const Q solved = l[top].q;
        // The top follows the goal much faster than the middle does: weight 0.5 gives 1 - 0.5^4 =
        // 0.9375.
        l[top].q = Lerp(Dot(lt, solved) < 0 ? Neg(lt) : lt, solved, 1 - std::pow(1 - w, 4));
    }
    // Swings the limb about the line from top to end so that the middle joint faces the hint; the
    // end stays in place because the turn is about that line.
    void Hint(int top, int middle, int end, V hint, double w)
    {
        auto& g = r.m_Global;
        const V e = g[end].t - g[top].t;
        const double le = Length(e);
        if (le <= 0)
            return;
        const V u = e * (1 / le), pm = g[middle].t - g[top].t, ph = hint - g[top].t;
        const V vm = pm - u * Dot(pm, u), vh = ph - u * Dot(ph, u);
        const double dm = Length(vm), dh = Length(vh), eps = 0.05 * (Length(pm) + Length(g[end].t - g[middle].t));
        if (dm <= 0 || dh <= 0 || dm <= eps)
            return;
        // Near a straight limb the joint's side is ill defined, so the turn fades in between 5 and
        // 10 percent of the limb's length: at length 1, an offset of 0.075 gets half.
        const double fade = dm > 2 * eps ? 1 : (dm - eps) / eps;
        const V c = Cross(vm, vh);
        g[top].q = Norm(Mul(Norm({fade * w * c.x, fade * w * c.y, fade * w * c.z, Dot(vm, vh) + dm * dh}), g[top].q));
        LocalChain(r.m_Parent, g, r.m_Local, top, top);
    }
    // Solves all positions first, then all rotations, since reaching a position turns the end
    // along with its limb. A hint takes effect only where the position weight is above zero.
    void Goals()
    {
        auto& g = r.m_Global;
        auto& l = r.m_Local;
        for (int i = 0; i < 4; ++i)
        {
            const Goal& goal = r.m_Pose.goals[i];
            if (goal.weightT <= 0)
                continue;
            const int end = N(kGoals[i].end), top = N(kGoals[i].top), middle = N(kGoals[i].middle);
            const double w = Clamp01(goal.weightT);
            GlobalChain(r.m_Parent, l, g, end, N(kHips));
            const V target = g[end].t + (goal.x.t - g[end].t) * w;
            const double s = w * (i < 2 ? r.m_LegStretch : r.m_ArmStretch);
            const double length = Length(g[middle].t - g[top].t) + Length(g[end].t - g[middle].t);
            const double ratio = Length(target - g[top].t) / length;
            if (s > 0 && ratio > 1 - s)
            {
                // Stretch sets in before the limb is fully extended: with s = 0.05 and a ratio of
                // 1, k is 0.5 and both bones grow by 0.05 * 0.25, or 1.25 percent. At a ratio of 1
                // + s it reaches its full amount.
                const double k = std::clamp((ratio - 1 + s) / (2 * s), 0.0, 1.0);
                l[middle].t = l[middle].t * (1 + s * k * k);
                l[end].t = l[end].t * (1 + s * k * k);
            }
            GlobalChain(r.m_Parent, l, g, end, top);
            Reach(top, middle, end, goal.x.t, w);
            if (goal.hintWeight > 0)
            {
                GlobalChain(r.m_Parent, l, g, end, top);
                Hint(top, middle, end, goal.hint, Clamp01(goal.hintWeight));
            }
        }
        for (int i = 0; i < 4; ++i)
        {
            const Goal& goal = r.m_Pose.goals[i];
            if (goal.weightR <= 0)
                continue;
            const int end = N(kGoals[i].end);
            GlobalChain(r.m_Parent, l, g, end, N(kHips));
            const Q c = Frame(g, end);
            const Q wanted = Dot(c, goal.x.q) < 0 ? Neg(goal.x.q) : goal.x.q;
            // The goal's rotation is given in the bone's axis frame, so the blend happens there
            // and the post rotation is taken off before the local one is derived.
            const Q e = Norm(Mul(Lerp(c, wanted, Clamp01(goal.weightR)), Conj(Post(end))));
            l[end].q = Norm(Mul(Conj(g[r.m_Parent[end]].q), e));
            Settle(l, r.m_Scratch, kGoals[i].middle, kGoals[i].end);
        }
    }
    // Runs look-at and goals only if some weight is positive. The global pass relies on parents
    // having lower indices than their children. Weights are zeroed at the end, after the foot
    // goals' transforms have been copied out.
    void Stage()
    {
        Pose& pose = r.m_Pose;
        bool needed = false;
        for (double w : pose.lookWeight)
            needed = needed || w > 0;
        for (const Goal& goal : pose.goals)
            needed = needed || goal.weightT > 0 || goal.weightR > 0 || goal.hintWeight > 0;
        r.m_Local[0] = pose.root;
        if (needed)
        {
            r.m_Global[0] = r.m_Local[0];
            for (size_t i = 1; i < r.m_Local.size(); ++i)
                r.m_Global[i] = Mul(r.m_Global[r.m_Parent[i]], r.m_Local[i]);
            const double w[4] = {Clamp01(pose.lookWeight[0]), Clamp01(pose.lookWeight[1]), Clamp01(pose.lookWeight[2]), Clamp01(pose.lookWeight[3])};
            LookAtSteps(pose.lookAt, w);
            Goals();
        }
        r.m_LeftFoot = pose.goals[0].x;
        r.m_RightFoot = pose.goals[1].x;
        for (Goal& goal : pose.goals)
            goal.weightT = goal.weightR = goal.hintWeight = 0;
        for (double& w : pose.lookWeight)
            w = 0;
    }
    void Retarget()
    {
        std::vector<X>& copy = r.m_Global;
        copy = r.m_Local;
        // In each limb the lower bone comes before the upper one: twist that the upper bone hands
        // down must not be scaled again by the lower bone's factor.
        const struct
        {
            int bone, child;
            double factor;
        } pairs[] = {{kLeftLowerArm, kLeftHand, r.m_ForeArmTwist}, {kLeftUpperArm, kLeftLowerArm, r.m_ArmTwist},
            {kRightLowerArm, kRightHand, r.m_ForeArmTwist}, {kRightUpperArm, kRightLowerArm, r.m_ArmTwist}, {kLeftLowerLeg, kLeftFoot, r.m_LegTwist},
            {kLeftUpperLeg, kLeftLowerLeg, r.m_UpperLegTwist}, {kRightLowerLeg, kRightFoot, r.m_LegTwist},
            {kRightUpperLeg, kRightLowerLeg, r.m_UpperLegTwist}};
        for (const auto& p : pairs)
            ScaleTwist(copy, r.m_Scratch, p.bone, p.child, p.factor);
        std::vector<X>& body = r.m_Body;
        // Starting from the bind pose leaves avatar nodes without a human counterpart at their
        // bind transforms.
        body = r.m_Bind;
        body[0] = r.m_AvatarX;
        const int root = r.m_Map[0];
        // Moves node 1 under a new root without shifting it: its global is taken with the old
        // root, copy[0] becomes the global of the mapped avatar root, and node 1's local is
        // rederived from that. Converting it earlier would let the root change displace the body.
        GlobalChain(r.m_Parent, copy, copy, 1, 1);
        GlobalChain(r.m_AvatarParent, body, body, root, 0);
        copy[0] = body[root];
        LocalChain(r.m_AvatarParent, body, body, root, 0);
        LocalChain(r.m_Parent, copy, copy, 1, 1);
        // Back to the root's local value, so the copy loop below writes to the avatar root what it
        // already holds.
        copy[0] = body[root];
        for (size_t i = 0; i < r.m_Map.size(); ++i)
            if (r.m_Map[i] >= 0)
                body[r.m_Map[i]] = copy[i];
    }
};

// Copies everything the solver needs out of the constants and widens it to double, so a run
// touches only the Rig's own vectors.
Rig::Rig(const kinetra::AvatarConstant& avatar, const kinetra::SkeletonPose& local, const kinetra::HumanPose& pose, const kinetra::xform& avatarX)
{
    const kinetra::Human& human = *avatar.m_Human.Get();
    const kinetra::Skeleton& skeleton = *human.m_Skeleton.Get();
    for (uint32_t i = 0; i < skeleton.m_NodeCount; ++i)
    {
        m_Parent.push_back(skeleton.Parent((int32_t)i));
        m_AxesIndex.push_back(skeleton.Nodes()[i].m_AxesID);
    }
    for (uint32_t i = 0; i < skeleton.m_AxesCount; ++i)
    {
        const kinetra::SkeletonAxes& a = skeleton.m_AxesArray.Get()[i];
        m_Axes.push_back({ToQ(a.m_PreQ), ToQ(a.m_PostQ), ToV(a.m_Sgn), ToV(a.m_LimitMin), ToV(a.m_LimitMax), a.m_Type});
    }
    const kinetra::Skeleton& avatarSkeleton = *avatar.m_AvatarSkeleton.Get();
    for (uint32_t i = 0; i < avatarSkeleton.m_NodeCount; ++i)
        m_AvatarParent.push_back(avatarSkeleton.Parent((int32_t)i));
    m_Map.assign(avatar.m_HumanSkeletonIndexArray.Get(), avatar.m_HumanSkeletonIndexArray.Get() + avatar.m_HumanSkeletonIndexCount);
    std::copy(human.m_HumanBoneIndex, human.m_HumanBoneIndex + 24, m_Bone);
    m_Scale = human.m_Scale;
    m_ArmTwist = human.m_ArmTwist;
    m_ForeArmTwist = human.m_ForeArmTwist;
    m_UpperLegTwist = human.m_UpperLegTwist;
    m_LegTwist = human.m_LegTwist;
    m_ArmStretch = human.m_ArmStretch;
    m_LegStretch = human.m_LegStretch;
    m_Defaults = ToPose(*human.m_SkeletonPose.Get());
    m_Bind = ToPose(*avatar.m_AvatarSkeletonPose.Get());
    m_StartLocal = ToPose(local);
    m_StartPose.root = ToX(pose.m_RootX);
    m_StartPose.lookAt = ToV(pose.m_LookAtPosition);
    const float* look = &pose.m_LookAtWeight.x;
    std::copy(look, look + 4, m_StartPose.lookWeight);
    for (int i = 0; i < 4; ++i)
    {
        const kinetra::HumanGoal& g = pose.m_GoalArray[i];
        m_StartPose.goals[i] = {ToX(g.m_X), g.m_WeightT, g.m_WeightR, g.m_HintWeightT, ToV(g.m_HintT)};
    }
    m_AvatarX = ToX(avatarX);
    // Gives both work arrays their size once; the solver indexes them without resizing.
    m_Global = m_Scratch = m_StartLocal;
}

// Restores pose and locals first, because Stage and its steps change both; each call thus repeats
// the same work from the same start.
void Rig::Run()
{
    m_Local = m_StartLocal;
    m_Pose = m_StartPose;
    Solver solver{*this};
    solver.Stage();
    solver.Retarget();
}
}

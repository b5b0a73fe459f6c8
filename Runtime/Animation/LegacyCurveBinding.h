#pragma once

#include <cstdint>
#include <map>

#include <google/dense_hash_map>

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"

class Object;
class Transform;
class TypeTree;

// The legacy component's name for one animated value of its clips: a path
// below the component's transform, a class, an attribute and (for script
// components) the script. Transform curves use class 4 and the attributes
// "m_LocalPosition", "m_LocalRotation", "m_LocalEuler" and "m_LocalScale".
struct LegacyCurveID
{
    EngineString path;
    int32_t classID = -1;
    EngineString attribute;
    int32_t scriptInstanceID = 0;
    uint32_t hash = 0;

    bool operator==(const LegacyCurveID& other) const
    {
        return hash == other.hash && classID == other.classID && path == other.path &&
            attribute == other.attribute && scriptInstanceID == other.scriptInstanceID;
    }
};

struct LegacyCurveIDHasher
{
    size_t operator()(const LegacyCurveID& id) const { return id.hash; }
};

// Identity to its index in the component's bound list. The empty key has
// empty texts, class -1, no script and hash 0; the deleted key hash 1 (the
// identity hash is never below 2). The keys are set once, at construction:
// setting them again would drop the table's storage without freeing it.
class LegacyCurveIDTable : public google::dense_hash_map<LegacyCurveID, uint32_t, LegacyCurveIDHasher>
{
public:
    LegacyCurveIDTable();
};

// Kinds of a bound legacy value (the low four bits of LegacyBoundCurve::kind).
enum LegacyBoundKind : int32_t
{
    kLegacyUnbound = 0,
    kLegacyLocalPosition = 1,
    kLegacyLocalRotation = 2,
    kLegacyLocalScale = 3,
    kLegacyLocalEuler = 4,
    kLegacyFloat = 5,
    kLegacyBool = 6,
    kLegacyBlendShape = 7,
    kLegacyGameObjectActive = 8,
    kLegacyCustom = 9,
    kLegacyMaterialReference = 10,
    kLegacySpriteReference = 11,
    kLegacyMaterialFloat = 12,
    kLegacyMaterialColor = 13,
    kLegacyMaterialTextureST = 14,
};
constexpr int32_t kLegacyKindMask = 0xF;
constexpr int kLegacyChannelShift = 4;
constexpr int kLegacyComponentShift = 28;

// The bind mask: which transform channels the bound curves drive.
enum : uint32_t
{
    kLegacyBindPosition = 0x1,
    kLegacyBindRotation = 0x2,
    kLegacyBindScale = 0x8,
};

// One animated value of a legacy component's hierarchy. Material kinds keep
// the material index in `target` and the whole property ID in `propertyID`
// (with its built-in kind bits), the component in bits 28-29 of `kind`.
struct LegacyBoundCurve
{
    int32_t instanceID = 0;
    void* target = nullptr;
    int32_t kind = kLegacyUnbound;
    uint32_t stateMask = 0;
    Object* targetObject = nullptr;
    BoundValueTarget custom;
    int32_t propertyID = -1;

    int32_t BaseKind() const { return kind & kLegacyKindMask; }
    int Component() const { return (kind >> kLegacyComponentShift) & 3; }
};

typedef dynamic_array<LegacyBoundCurve> LegacyBoundCurves;
typedef dynamic_array<Transform*> TransformList;

// Generated type trees by class ID (label TypeTree), from start-up to clean-up.
// Thread safety: main thread.
class LegacyTypeTreeCache
{
public:
    ~LegacyTypeTreeCache();
    // The class's tree, generated from `object` on first use.
    const TypeTree& Get(Object& object);

private:
    std::map<int, TypeTree*> m_Trees;
};

LegacyTypeTreeCache& GetTypeTreeCache();

// The ELF hash of both texts (bytes taken as signed), XOR 4; below 2 it is 2.
uint32_t ComputeCurveIDHash(const char* path, const char* attribute);
void ComputeCurveIDHash(LegacyCurveID& id);

// An empty table, ready for 1,024 identities.
void PrepareCurveIDTable(LegacyCurveIDTable& table);
// The identity's index, a new one (the count before) when it is new.
uint32_t InsertCurveID(LegacyCurveIDTable& table, const LegacyCurveID& id);

// Binds every identity of the table below `root`: one record per index, in
// index order, zeroed where binding failed; the topmost animated transforms
// and the transform channels they use.
void BindCurveIDs(LegacyTypeTreeCache& cache, const LegacyCurveIDTable& table, Transform& root,
    LegacyBoundCurves& boundCurves, TransformList& animatedTransforms, uint32_t& bindMask);

// Where `attribute` of `object` lies and how it is written; false when it
// cannot be animated. `curve` receives target, kind and property ID.
bool ResolveLegacyBinding(LegacyTypeTreeCache& cache, int classID, Object& object, const char* attribute,
    LegacyBoundCurve& curve);

// Writes a sampled value into a bound target; false when nothing was written.
bool SetLegacyFloatValue(const LegacyBoundCurve& curve, float value);

#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Shaders/ShaderKeywords.h"

// The tree a Tesslar text parses into. It lives for one parse-and-build: the
// builder reads it and the caller destroys the root, which owns everything
// below it (subshaders own their passes, a normal pass its six program lists,
// a program list its sub-programs). Records are allocated under the Shader
// label with KEMRA_NEW and freed with KEMRA_DELETE.
// Thread safety: a tree belongs to the thread that parses it.
namespace Tesslar
{
class ShaderErrors;

// A render-state value: a constant, or the property that supplies it
// (then `value` is 0). Enumerated settings hold the float of their code.
struct FloatValue
{
    static FloatValue Constant(float constant) { return FloatValue{constant, -1}; }
    static FloatValue Property(int32_t propertyID) { return FloatValue{0.0f, propertyID}; }
    bool IsProperty() const { return property != -1; }

    float value = 0.0f;
    int32_t property = -1;
};

// Four components, each a value of its own, or a vector property that
// supplies the whole vector (then every component is (0, -1)).
struct VectorValue
{
    static VectorValue Constant(float x, float y, float z, float w);
    static VectorValue Property(int32_t propertyID);

    FloatValue x, y, z, w;
    int32_t property = -1;
};

typedef std::vector<EngineString, stl_allocator<EngineString, kMemShader>> ParserStringList;
typedef std::pair<EngineString, EngineString> ParserStringPair;
typedef std::vector<ParserStringPair, stl_allocator<ParserStringPair, kMemShader>> ParserDependencyList;
// Tag id -> tag value id, both interned with GetShaderTagID.
typedef std::map<int32_t, int32_t, std::less<int32_t>, stl_allocator<std::pair<const int32_t, int32_t>, kMemShader>>
    ShaderTagMap;
typedef std::vector<uint8_t, stl_allocator<uint8_t, kMemShader>> ParserByteArray;

// The FastPropertyName id of `name`, interned at once. -1 while the name
// table does not exist: names queued before it would be borrowed texts.
int32_t InternParserPropertyName(const char* name);

// Inserts each pair of `tags` whose key `into` lacks: the enclosing block's
// value wins over a repeated key.
void MergeTagMaps(ShaderTagMap& into, const ShaderTagMap& tags);

enum PropertyType
{
    kColor = 0,
    kVector = 1,
    kFloat = 2,
    kRange = 3,
    kTexture = 4,
};

enum PropertyFlags
{
    kHideInInspector = 1,
    kPerRendererData = 2,
    kNoScaleOffset = 4,
    kNormal = 8,
    kHDR = 16,
    kGamma = 32,
};

// Texture dimensions as the text and the blob number them.
enum ParserTextureDimension
{
    kParserTexDim2D = 2,
    kParserTexDim3D = 3,
    kParserTexDimCube = 4,
    kParserTexDimAny = 5,
};

struct ParserProperty
{
    // Recognised attributes (ASCII case-insensitive) become flags; the other
    // texts are kept in order.
    ParserProperty(const char* nameText, const char* descriptionText, PropertyType propertyType,
        const ParserStringList& attributeTexts);

    EngineString name;
    EngineString description;
    ParserStringList attributes;
    int32_t type;
    int32_t flags = 0;
    float defaultValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    EngineString defaultTexture;
    int32_t textureDimension = kParserTexDimAny;
};
typedef std::vector<ParserProperty, stl_allocator<ParserProperty, kMemShader>> ParserPropertyList;

void AddColorProperty(ParserPropertyList& list, const char* name, const char* description,
    const ParserStringList& attributes, const float value[4]);
void AddVectorProperty(ParserPropertyList& list, const char* name, const char* description,
    const ParserStringList& attributes, const float value[4]);
void AddFloatProperty(ParserPropertyList& list, const char* name, const char* description,
    const ParserStringList& attributes, float value);
void AddRangeProperty(ParserPropertyList& list, const char* name, const char* description,
    const ParserStringList& attributes, float value, float minimum, float maximum);
void AddTextureProperty(ParserPropertyList& list, const char* name, const char* description,
    const ParserStringList& attributes, const char* defaultTexture, int dimension);

// Which source channel feeds each of the 28 target slots (0 vertex, 1 color,
// 2 normal, 3 texcoord, 4-11 texcoord0-7, 12-27 attr0-15), -1 = unbound.
struct ChannelBindings
{
    static constexpr int kTargetCount = 28;
    static constexpr int kSourceChannelCount = 8;

    ChannelBindings() { Reset(); }
    void Reset();
    // With `validate`, a pair ValidateChannelBinding rejects changes nothing.
    // A target outside -1..27 is refused (false, nothing changes): the slots
    // are fixed. The source bit is kept only for sources 0..31.
    bool Bind(int source, int target, bool validate, ShaderErrors* errors);
    // Copies every bound slot of `source`, with its target and source bits.
    void Merge(const ChannelBindings& source);

    int32_t slots[kTargetCount];
    uint32_t targetMask;
    uint32_t sourceMask;
};

// True for the pairs a BindChannels block may name; otherwise adds
// "Invalid channel binding (%d to %d)" at line 0 to `errors` (when given).
bool ValidateChannelBinding(int source, int target, ShaderErrors* errors);

// Compare, blend, cull and stencil codes, as the values hold them.
enum ParserCompareFunction
{
    kParserCompareDisabled = 0,
    kParserCompareLEqual = 4,
    kParserCompareAlways = 8,
};

struct ParserStencilFace
{
    FloatValue passOp;
    FloatValue failOp;
    FloatValue zFailOp;
    FloatValue compareFunc;
};

enum ParserStencilFaceIndex
{
    kStencilFaceBoth = 0,
    kStencilFaceFront = 1,
    kStencilFaceBack = 2,
    kStencilFaceCount = 3,
};

// The render state a block works on. A new one has every value (0, -1), no
// tags and reset bindings; only the bottom of the parse stack gets the
// defaults, every other state starts as a copy of the one below.
struct ParserState
{
    ParserState() = default;
    // The bottom state's values: ZTest LEqual, ZWrite on, Cull Back, Blend One
    // Zero One Zero, mask 15, stencil (Keep, Keep, Keep, Always) with masks
    // 255, and the four fog values bound to the global fog properties.
    void SetDefaults();
    // Adds the tags whose keys this state lacks.
    void MergeTags(const ShaderTagMap& newTags);

    EngineString name;
    FloatValue zTest;
    FloatValue zWrite;
    int32_t alphaTestFunc = 0;
    FloatValue alphaTestRef;
    FloatValue shininess;
    FloatValue cull;
    FloatValue offsetFactor;
    FloatValue offsetUnits;
    bool lighting = false;
    FloatValue alphaToMask;
    FloatValue blendSrc;
    FloatValue blendDst;
    FloatValue blendSrcAlpha;
    FloatValue blendDstAlpha;
    FloatValue blendOp;
    FloatValue blendOpAlpha;
    FloatValue colorMask;
    VectorValue color;
    VectorValue diffuse;
    VectorValue ambient;
    VectorValue specular;
    VectorValue emission;
    bool separateSpecular = false;
    ParserStencilFace stencil[kStencilFaceCount];
    FloatValue stencilReadMask;
    FloatValue stencilWriteMask;
    FloatValue stencilRef;
    FloatValue fogStart;
    FloatValue fogEnd;
    FloatValue fogDensity;
    VectorValue fogColor;
    int32_t fogMode = -1;
    int32_t gpuProgramID = -1;
    int32_t colorMaterial = 0;
    ChannelBindings channelBindings;
    ShaderTagMap tags;
    int32_t lod = 0;
};

// bits 24-31 scale, 16-23 first source, 8-15 operation, 0-7 second source.
typedef uint32_t TextureCombiner;
constexpr TextureCombiner kDefaultColorCombiner = 0x01010000u;
constexpr TextureCombiner kDefaultAlphaCombiner = 0x01050004u;
// ORed into both sources of a separate alpha expression.
constexpr TextureCombiner kCombinerAlphaSourceBits = 0x40004u;

struct ParserTextureStage
{
    int32_t textureProperty = -1;
    TextureCombiner colorCombiner = kDefaultColorCombiner;
    TextureCombiner alphaCombiner = kDefaultAlphaCombiner;
    VectorValue constantColor;
    bool hasConstantColor = false;
    bool usesLightmapMatrix = false;
};
typedef std::vector<ParserTextureStage, stl_allocator<ParserTextureStage, kMemShader>> ParserTextureStageList;

enum ParserValueDataType
{
    kParserDataFloat = 0,
    kParserDataInt = 1,
    kParserDataBool = 2,
    kParserDataHalf = 3,
    kParserDataShort = 4,
};

struct ParserValueParam
{
    EngineString name;
    int32_t dataType = kParserDataFloat;
    int32_t index = 0;
    // Columns of a vector, rows of a matrix.
    int32_t count = 0;
};
typedef std::vector<ParserValueParam, stl_allocator<ParserValueParam, kMemShader>> ParserValueParamList;

struct ParserTextureParam
{
    EngineString name;
    int32_t unit = 0;
    int32_t sampler = 0;
    int32_t dimension = kParserTexDim2D;
};
typedef std::vector<ParserTextureParam, stl_allocator<ParserTextureParam, kMemShader>> ParserTextureParamList;

struct ParserBufferParam
{
    EngineString name;
    int32_t index = 0;
};
typedef std::vector<ParserBufferParam, stl_allocator<ParserBufferParam, kMemShader>> ParserBufferParamList;

struct ParserConstantBuffer
{
    EngineString name;
    ParserValueParamList matrixParams;
    ParserValueParamList valueParams;
    int32_t size = 0;
};
typedef std::vector<ParserConstantBuffer, stl_allocator<ParserConstantBuffer, kMemShader>> ParserConstantBufferList;

// One compiled variant of a stage program: its code, the keywords it is
// compiled for, how vertex channels feed it and the parameters it expects.
struct ParserSubProgram
{
    ParserSubProgram();
    ParserSubProgram(const ParserSubProgram&) = delete;
    ParserSubProgram& operator=(const ParserSubProgram&) = delete;

    // Value and matrix parameters go into the last constant buffer once one
    // has been added, else into the record's own lists.
    void AddValueParam(int dataType, int index, int columns, const char* name);
    void AddMatrixParam(int dataType, int index, const char* name, int rows);
    void AddTextureParam(int unit, const char* name, int dimension, int sampler);
    void AddConstantBuffer(const char* name, int size);
    void AddConstantBufferBinding(const char* name, int bindPoint);
    void AddBufferParam(const char* name, int index);
    // Interns each name (registering new keywords) into a fresh set.
    void SetKeywords(const ParserStringList& names);

    uint32_t programType = 0;
    ParserByteArray code;
    int32_t gpuProgramIndex = -1;
    ChannelBindings channelBindings;
    ShaderKeywordSet keywords;
    ParserValueParamList valueParams;
    ParserValueParamList matrixParams;
    ParserTextureParamList textureParams;
    ParserBufferParamList bufferParams;
    ParserConstantBufferList constantBuffers;
    ParserBufferParamList constantBufferBindings;
};

// The kept sub-programs of one stage, in text order; owns them.
struct ParserProgram
{
    ParserProgram() = default;
    ~ParserProgram();
    ParserProgram(const ParserProgram&) = delete;
    ParserProgram& operator=(const ParserProgram&) = delete;

    // Takes ownership.
    void Add(ParserSubProgram* subProgram) { subPrograms.push_back(subProgram); }

    std::vector<ParserSubProgram*, stl_allocator<ParserSubProgram*, kMemShader>> subPrograms;
};

enum PassKind
{
    kPassNormal = 0,
    kPassUse = 1,
    kPassGrab = 2,
};

// Program stages of a pass: 0 is never set by the text.
enum ParserProgramStage
{
    kProgramStageNone = 0,
    kProgramStageVertex = 1,
    kProgramStageFragment = 2,
    kProgramStageGeometry = 3,
    kProgramStageHull = 4,
    kProgramStageDomain = 5,
    kProgramStageCount = 6,
};

class ParserBasePass
{
public:
    explicit ParserBasePass(PassKind passKind) : kind(passKind) {}
    virtual ~ParserBasePass() = default;
    ParserBasePass(const ParserBasePass&) = delete;
    ParserBasePass& operator=(const ParserBasePass&) = delete;

    int32_t kind;
};

class ParserPass : public ParserBasePass
{
public:
    // Copies name, values, bindings, tags and LOD of `state`.
    explicit ParserPass(const ParserState& passState);
    ~ParserPass() override;

    ParserState state;
    ParserTextureStageList textureStages;
    // Owned, indexed by ParserProgramStage; null for a stage without a Program block.
    ParserProgram* programs[kProgramStageCount] = {};
};

class ParserUsePass : public ParserBasePass
{
public:
    explicit ParserUsePass(const char* path) : ParserBasePass(kPassUse), passPath(path) {}

    // A shader name, a slash and a pass name, as written.
    EngineString passPath;
};

class ParserGrabPass : public ParserBasePass
{
public:
    ParserGrabPass() : ParserBasePass(kPassGrab) {}
    void MergeTags(const ShaderTagMap& newTags) { MergeTagMaps(tags, newTags); }

    // Upper-cased ASCII.
    EngineString name;
    // Empty: the default grab texture.
    EngineString textureName;
    ShaderTagMap tags;
};

typedef std::vector<ParserBasePass*, stl_allocator<ParserBasePass*, kMemShader>> ParserPassList;

struct ParserSubShader
{
    ParserSubShader() = default;
    ~ParserSubShader();
    ParserSubShader(const ParserSubShader&) = delete;
    ParserSubShader& operator=(const ParserSubShader&) = delete;

    // Owned, in text order; at least one after a successful parse.
    ParserPassList passes;
    ShaderTagMap tags;
    int32_t lod = 0;
};

// The root: one per parsed text.
struct ParserShader
{
    ParserShader() = default;
    ~ParserShader();
    ParserShader(const ParserShader&) = delete;
    ParserShader& operator=(const ParserShader&) = delete;

    ParserPropertyList properties;
    // Owned, in text order, those inside Category blocks included.
    std::vector<ParserSubShader*, stl_allocator<ParserSubShader*, kMemShader>> subShaders;
    EngineString name;
    EngineString customEditor;
    EngineString fallback;
    ParserDependencyList dependencies;
    bool fallbackOff = false;
};
}

/*
 * Fills and frees the records a shader text is parsed into. The Add functions append properties
 * and parameters, and ParserState carries the render state that a ParserPass copies when it is
 * made. A setting travels as a FloatValue or VectorValue, so a constant and a property id take the
 * same path. Order matters in a sub-program, because a value or matrix joins the constant buffer
 * added last. Ownership runs downwards through raw pointers, and deleting the root ParserShader
 * frees the whole tree.
 */
#include "Runtime/Shaders/ParsedShaderRecords.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderErrors.h"

namespace Tesslar
{
VectorValue VectorValue::Constant(float x, float y, float z, float w)
{
    VectorValue vector;
    vector.x = FloatValue::Constant(x);
    vector.y = FloatValue::Constant(y);
    vector.z = FloatValue::Constant(z);
    vector.w = FloatValue::Constant(w);
    return vector;
}

VectorValue VectorValue::Property(int32_t propertyID)
{
    VectorValue vector;
    vector.property = propertyID;
    return vector;
}

void MergeTagMaps(ShaderTagMap& into, const ShaderTagMap& tags)
{
    // insert leaves a present key alone, which is the rule.
    for (const auto& tag : tags)
        into.insert(tag);
}

namespace
{
int AttributeFlag(const EngineString& text)
{
    static const struct
    {
        const char* text;
        int flag;
    } kAttributes[] = {
        {"HideInInspector", kHideInInspector},
        {"PerRendererData", kPerRendererData},
        {"NoScaleOffset", kNoScaleOffset},
        {"Normal", kNormal},
        {"HDR", kHDR},
        {"Gamma", kGamma},
        {"sRGB", kGamma},
    };
    for (const auto& attribute : kAttributes)
    {
        if (StrICmp(text.c_str(), attribute.text) == 0)
            return attribute.flag;
    }
    // 0 stands for an unknown text and is not a flag in the table, so the ParserProperty
    // constructor can tell the two apart.
    return 0;
}

void AppendProperty(ParserPropertyList& list, const char* name, const char* description, PropertyType type,
    const ParserStringList& attributes, float x, float y, float z, float w)
{
    // The reference holds only until the list grows again, so the four defaults are written before
    // anything else is added.
    ParserProperty& property = list.emplace_back(name, description, type, attributes);
    property.defaultValue[0] = x;
    property.defaultValue[1] = y;
    property.defaultValue[2] = z;
    property.defaultValue[3] = w;
}
}

ParserProperty::ParserProperty(const char* nameText, const char* descriptionText, PropertyType propertyType,
    const ParserStringList& attributeTexts)
    : name(nameText), description(descriptionText), type(propertyType)
{
    // Flags add up while unknown texts stay as text: HDR, Gamma and Foo give flags 16 | 32 = 48
    // and one kept attribute, Foo.
    for (const EngineString& text : attributeTexts)
    {
        const int flag = AttributeFlag(text);
        if (flag != 0)
            flags |= flag;
        else
            attributes.push_back(text);
    }
}

void AddColorProperty(ParserPropertyList& list, const char* name, const char* description,
    const ParserStringList& attributes, const float value[4])
{
    AppendProperty(list, name, description, kColor, attributes, value[0], value[1], value[2], value[3]);
}

void AddVectorProperty(ParserPropertyList& list, const char* name, const char* description,
    const ParserStringList& attributes, const float value[4])
{
    AppendProperty(list, name, description, kVector, attributes, value[0], value[1], value[2], value[3]);
}

void AddFloatProperty(ParserPropertyList& list, const char* name, const char* description,
    const ParserStringList& attributes, float value)
{
    AppendProperty(list, name, description, kFloat, attributes, value, 0.0f, 0.0f, 0.0f);
}

void AddRangeProperty(ParserPropertyList& list, const char* name, const char* description,
    const ParserStringList& attributes, float value, float minimum, float maximum)
{
    // The limits travel behind the default in the same four floats: 0.5 in a range from 0 to 2 is
    // stored as (0.5, 0, 2, 0).
    AppendProperty(list, name, description, kRange, attributes, value, minimum, maximum, 0.0f);
}

void AddTextureProperty(ParserPropertyList& list, const char* name, const char* description,
    const ParserStringList& attributes, const char* defaultTexture, int dimension)
{
    ParserProperty& property = list.emplace_back(name, description, kTexture, attributes);
    property.defaultTexture = defaultTexture;
    property.textureDimension = dimension;
}

void ChannelBindings::Reset()
{
    for (int32_t& slot : slots)
        slot = -1;
    targetMask = 0;
    sourceMask = 0;
}

bool ChannelBindings::Bind(int source, int target, bool validate, ShaderErrors* errors)
{
    if (validate && !ValidateChannelBinding(source, target, errors))
        return false;
    // Checked even when validation is off, since the target indexes a fixed array of 28 slots and
    // is a shift count for the mask.
    if (target < -1 || target >= kTargetCount)
        return false;
    // Target -1 fills no slot, but the call still succeeds and the source is still marked as used
    // below.
    if (target != -1)
    {
        slots[target] = source;
        targetMask |= 1u << target;
    }
    // Shifting a 32-bit value by a negative count or by 32 and more is undefined, so such sources
    // leave the mask alone.
    if (source >= 0 && source < 32)
        sourceMask |= 1u << source;
    return true;
}

void ChannelBindings::Merge(const ChannelBindings& source)
{
    for (int target = 0; target < kTargetCount; ++target)
    {
        const int32_t channel = source.slots[target];
        // An unbound slot in the other set must not wipe a binding already held here.
        if (channel == -1)
            continue;
        slots[target] = channel;
        targetMask |= 1u << target;
        if (channel >= 0 && channel < 32)
            sourceMask |= 1u << channel;
    }
}

bool ValidateChannelBinding(int source, int target, ShaderErrors* errors)
{
    // Sources 1 and 2 cross over, feeding targets 2 and 1. Targets 12 to 27 and -1 take any
    // source, while sources 3 to 7 may feed any of 3 to 11; so (4, 9) passes and (1, 1) fails.
    const bool valid = (source == 0 && target == 0) || target == -1 || (target >= 12 && target <= 27) ||
        (source == 1 && target == 2) || (source == 2 && target == 1) ||
        (source >= 3 && source <= 7 && target >= 3 && target <= 11);
    if (!valid && errors != nullptr)
        errors->AddError(FormatString("Invalid channel binding (%d to %d)", source, target), 0, false);
    return valid;
}

int32_t InternParserPropertyName(const char* name)
{
    return ShaderPropertyNamesExist() ? FastPropertyName::IDFromName(name) : -1;
}

namespace
{
FloatValue GlobalProperty(const char* name)
{
    // If the name table does not exist the id is -1, which FloatValue reads as no property,
    // leaving the constant 0.
    return FloatValue::Property(InternParserPropertyName(name));
}
}

// Sets everything but the name, which stays as it was. Run it once the property name table exists,
// or the fog values end up as plain zeros instead of bound properties.
void ParserState::SetDefaults()
{
    zTest = FloatValue::Constant(kParserCompareLEqual);
    zWrite = FloatValue::Constant(1.0f);
    alphaTestFunc = 0;
    alphaTestRef = FloatValue::Constant(0.0f);
    shininess = FloatValue::Constant(0.0f);
    cull = FloatValue::Constant(2.0f);
    offsetFactor = FloatValue::Constant(0.0f);
    offsetUnits = FloatValue::Constant(0.0f);
    lighting = false;
    alphaToMask = FloatValue::Constant(0.0f);
    blendSrc = FloatValue::Constant(1.0f);
    blendDst = FloatValue::Constant(0.0f);
    blendSrcAlpha = FloatValue::Constant(1.0f);
    blendDstAlpha = FloatValue::Constant(0.0f);
    blendOp = FloatValue::Constant(0.0f);
    blendOpAlpha = FloatValue::Constant(0.0f);
    colorMask = FloatValue::Constant(15.0f);
    color = VectorValue::Constant(0.0f, 0.0f, 0.0f, 1.1f);
    diffuse = VectorValue::Constant(0.0f, 0.0f, 0.0f, 1.0f);
    // These three copy diffuse, so it has to be set first.
    ambient = diffuse;
    specular = diffuse;
    emission = diffuse;
    separateSpecular = false;
    for (ParserStencilFace& face : stencil)
    {
        face.passOp = FloatValue::Constant(0.0f);
        face.failOp = FloatValue::Constant(0.0f);
        face.zFailOp = FloatValue::Constant(0.0f);
        face.compareFunc = FloatValue::Constant(kParserCompareAlways);
    }
    stencilReadMask = FloatValue::Constant(255.0f);
    stencilWriteMask = FloatValue::Constant(255.0f);
    stencilRef = FloatValue::Constant(0.0f);
    fogStart = GlobalProperty("kemra_FogStart");
    fogEnd = GlobalProperty("kemra_FogEnd");
    fogDensity = GlobalProperty("kemra_FogDensity");
    // Only the id is taken from the scalar helper; the vector's components stay constants of 0,
    // and the property supplies all four.
    fogColor = VectorValue::Property(GlobalProperty("kemra_FogColor").property);
    fogMode = -1;
    gpuProgramID = -1;
    colorMaterial = 0;
    channelBindings.Reset();
    tags.clear();
    lod = 0;
}

void ParserState::MergeTags(const ShaderTagMap& newTags)
{
    MergeTagMaps(tags, newTags);
}

ParserSubProgram::ParserSubProgram()
{
    valueParams.reserve(8);
    matrixParams.reserve(4);
    textureParams.reserve(4);
}

void ParserSubProgram::AddValueParam(int dataType, int index, int columns, const char* name)
{
    ParserValueParamList& list = constantBuffers.empty() ? valueParams : constantBuffers.back().valueParams;
    list.push_back(ParserValueParam{name, dataType, index, columns});
}

void ParserSubProgram::AddMatrixParam(int dataType, int index, const char* name, int rows)
{
    ParserValueParamList& list = constantBuffers.empty() ? matrixParams : constantBuffers.back().matrixParams;
    list.push_back(ParserValueParam{name, dataType, index, rows});
}

void ParserSubProgram::AddTextureParam(int unit, const char* name, int dimension, int sampler)
{
    textureParams.push_back(ParserTextureParam{name, unit, sampler, dimension});
}

void ParserSubProgram::AddConstantBuffer(const char* name, int size)
{
    // Later value and matrix parameters land in this buffer, so one buffer's values must all be
    // added before the next is opened: once B follows A, those calls no longer reach A.
    ParserConstantBuffer& buffer = constantBuffers.emplace_back();
    buffer.name = name;
    buffer.size = size;
}

void ParserSubProgram::AddConstantBufferBinding(const char* name, int bindPoint)
{
    constantBufferBindings.push_back(ParserBufferParam{name, bindPoint});
}

void ParserSubProgram::AddBufferParam(const char* name, int index)
{
    bufferParams.push_back(ParserBufferParam{name, index});
}

void ParserSubProgram::SetKeywords(const ParserStringList& names)
{
    // Without the reset a second call would add to the earlier set instead of replacing it.
    keywords.Reset();
    for (const EngineString& name : names)
        keywords.Enable(ShaderKeyword::Create(name.c_str()));
}

ParserProgram::~ParserProgram()
{
    for (ParserSubProgram* subProgram : subPrograms)
        KEMRA_DELETE(subProgram, kMemShader);
}

// The state is copied, so what the parser changes afterwards does not reach this pass.
ParserPass::ParserPass(const ParserState& passState) : ParserBasePass(kPassNormal), state(passState)
{
}

ParserPass::~ParserPass()
{
    for (ParserProgram*& program : programs)
    {
        KEMRA_DELETE(program, kMemShader);
        program = nullptr;
    }
}

ParserSubShader::~ParserSubShader()
{
    // The list mixes pass kinds behind base pointers; the virtual destructor of ParserBasePass
    // makes a ParserPass free its programs too.
    for (ParserBasePass* pass : passes)
        KEMRA_DELETE(pass, kMemShader);
}

ParserShader::~ParserShader()
{
    for (ParserSubShader* subShader : subShaders)
        KEMRA_DELETE(subShader, kMemShader);
}
}

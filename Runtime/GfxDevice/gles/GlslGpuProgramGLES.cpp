/*
 * Turns one combined GLSL text into a linked OpenGL ES program and later feeds that program its
 * per-draw values. The constructor hands the text to a builder, which splits it into stages,
 * compiles them, fixes attribute locations, links, and then asks GL for the program's blocks,
 * counters and uniforms, passing what it finds to the caller's sink. The layout the sink finishes
 * is the contract for drawing: ApplyGlslGpuProgram walks a packed value stream whose entry sizes
 * can be known only from that layout. A per-program cache of the last plain values spares repeated
 * uniform calls. Reflection alone can also be run on a program linked elsewhere, through a
 * temporary shell that owns nothing.
 */
#include "Runtime/GfxDevice/gles/GlslGpuProgramGLES.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"
#include "Runtime/GfxDevice/gles/GlslSourceGLES.h"

namespace
{
constexpr int kNameCapacity = 1024;
// A longer uniform array does not fail the build: one of 120 elements is logged and then
// registered as 99.
constexpr int kMaxArraySize = 99;
// Four floats, the widest plain value, so the entry for location 5 starts at byte 80 whatever the
// width of its value.
constexpr size_t kCacheEntrySize = 16;
// Ends each index list in the value stream; real indices are positions in the layout's arrays and
// so never negative.
constexpr int32_t kListEnd = -1;
// A small value takes four floats in the stream even when its uniform has fewer columns; a large
// one takes sixteen. Whoever writes the stream must use the same sizes, or the indices after it
// are misread.
constexpr size_t kSmallValueSize = 16;
constexpr size_t kLargeValueSize = 64;
constexpr int kTextureStage = 2;

// Ties the two spellings of a vertex input to its GL attribute location and to the component that
// ChannelAssigns binds a source channel to.
struct AttributeRow
{
    const char* legacyName;
    const char* crossName;
    int location;
    int component;
    const char* channelName;
};
// Component and location agree for the first three rows. Component 3 has no location, so from
// TexCoord on the location is the component minus one: TexCoord2 is component 6 at location 5. The
// tangent search in BindAttributes relies on that offset.
const AttributeRow kAttributeRows[12] = {
    {"_glesVertex", "in_POSITION0", 0, 0, "Vertex"},
    {"_glesColor", "in_COLOR0", 1, 1, "Color"},
    {"_glesNormal", "in_NORMAL0", 2, 2, "Normal"},
    {"_gles_unused__", "_gles_unused__", -1, 3, ""},
    {"_glesMultiTexCoord0", "in_TEXCOORD0", 3, 4, "TexCoord"},
    {"_glesMultiTexCoord1", "in_TEXCOORD1", 4, 5, "TexCoord1"},
    {"_glesMultiTexCoord2", "in_TEXCOORD2", 5, 6, "TexCoord2"},
    {"_glesMultiTexCoord3", "in_TEXCOORD3", 6, 7, "TexCoord3"},
    {"_glesMultiTexCoord4", "in_TEXCOORD4", 7, 8, "TexCoord4"},
    {"_glesMultiTexCoord5", "in_TEXCOORD5", 8, 9, "TexCoord5"},
    {"_glesMultiTexCoord6", "in_TEXCOORD6", 9, 10, "TexCoord6"},
    {"_glesMultiTexCoord7", "in_TEXCOORD7", 10, 11, "TexCoord7"},
};

// The names are owned strings because LookupBuiltinUniformName hands out pointers into them, which
// stay valid as long as the static table does.
struct BuiltinUniformRow
{
    EngineString glslName;
    EngineString propertyName;
};

// Filled once during static initialisation, read only afterwards.
const std::vector<BuiltinUniformRow>& BuiltinUniformTable()
{
    static const std::vector<BuiltinUniformRow> s_Table = [] {
        std::vector<BuiltinUniformRow> rows;
        rows.push_back({"gl_ProjectionMatrix", "glstate_matrix_projection"});
        rows.push_back({"gl_ModelViewProjectionMatrix", "glstate_matrix_mvp"});
        rows.push_back({"gl_ModelViewMatrixTranspose", "glstate_matrix_transpose_modelview0"});
        rows.push_back({"gl_ModelViewMatrixInverseTranspose", "glstate_matrix_invtrans_modelview0"});
        rows.push_back({"gl_ModelViewMatrix", "glstate_matrix_modelview0"});
        // Four properties for four lights give sixteen rows, with the light's number moved from
        // the index to the end of the name: "_glesLightSource[2].position" becomes
        // "kemra_LightPosition2".
        const char* const groups[4][2] = {{"diffuse", "kemra_LightColor"}, {"position", "kemra_LightPosition"},
            {"spotDirection", "kemra_SpotDirection"}, {"atten", "kemra_LightAtten"}};
        for (const auto& group : groups)
        {
            for (int light = 0; light < 4; ++light)
                rows.push_back({FormatString("_glesLightSource[%d].%s", light, group[0]),
                    FormatString("%s%d", group[1], light)});
        }
        rows.push_back({"_glesLightModel.ambient", "glstate_lightmodel_ambient"});
        return rows;
    }();
    return s_Table;
}
// Calling the function here builds the table during static initialisation instead of at the first
// lookup. A static initialiser elsewhere that asks earlier still gets a complete table, since the
// function builds it on first use.
[[maybe_unused]] const bool s_BuiltinTableReady = !BuiltinUniformTable().empty();

bool Contains(const EngineString& text, const char* name)
{
    return text.find(name) != EngineString::npos;
}

// True when `name` occurs a second time after the first occurrence's start.
bool OccursTwice(const EngineString& text, const char* name)
{
    const size_t first = text.find(name);
    return first != EngineString::npos && text.find(name, first + 1) != EngineString::npos;
}

// The result goes to a "%s" format, where a null pointer would be undefined behaviour.
const char* ShaderNameOrUnknown(const char* name)
{
    return name != nullptr && name[0] != '\0' ? name : "<unknown>";
}

struct VectorType
{
    int dataType;
    int columns;
};

// Plain value types; columns 0 for any other type.
VectorType VectorTypeOf(GLenum type)
{
    switch (type)
    {
    case GL_FLOAT: return {kGlslDataFloat, 1};
    case GL_FLOAT_VEC2: return {kGlslDataFloat, 2};
    case GL_FLOAT_VEC3: return {kGlslDataFloat, 3};
    case GL_FLOAT_VEC4: return {kGlslDataFloat, 4};
    case GL_INT: return {kGlslDataInt, 1};
    case GL_INT_VEC2: return {kGlslDataInt, 2};
    case GL_INT_VEC3: return {kGlslDataInt, 3};
    case GL_INT_VEC4: return {kGlslDataInt, 4};
    case GL_BOOL: return {kGlslDataBool, 1};
    case GL_BOOL_VEC2: return {kGlslDataBool, 2};
    case GL_BOOL_VEC3: return {kGlslDataBool, 3};
    case GL_BOOL_VEC4: return {kGlslDataBool, 4};
    case GL_UNSIGNED_INT: return {kGlslDataUInt, 1};
    case GL_UNSIGNED_INT_VEC2: return {kGlslDataUInt, 2};
    case GL_UNSIGNED_INT_VEC3: return {kGlslDataUInt, 3};
    case GL_UNSIGNED_INT_VEC4: return {kGlslDataUInt, 4};
    default: return {0, 0};
    }
}

// 2D, 3D or cube for the sampler types read; 0 for other types.
int SamplerDimension(GLenum type)
{
    switch (type)
    {
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW:
    case GL_INT_SAMPLER_2D: return 2;
    case GL_SAMPLER_3D:
    case GL_INT_SAMPLER_3D: return 3;
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_CUBE_SHADOW:
    case GL_INT_SAMPLER_CUBE: return 4;
    default: return 0;
    }
}

bool IsImageType(GLenum type)
{
    switch (type)
    {
    case GL_IMAGE_2D:
    case GL_IMAGE_3D:
    case GL_IMAGE_CUBE:
    case GL_IMAGE_2D_ARRAY:
    case GL_INT_IMAGE_2D:
    case GL_INT_IMAGE_3D:
    case GL_INT_IMAGE_CUBE:
    case GL_INT_IMAGE_2D_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_2D:
    case GL_UNSIGNED_INT_IMAGE_3D:
    case GL_UNSIGNED_INT_IMAGE_CUBE:
    case GL_UNSIGNED_INT_IMAGE_2D_ARRAY: return true;
    default: return false;
    }
}

// GL_TRIANGLES yields 0, so callers must test for a negative result, not for zero. Adjacency
// primitives are among those that give -1, which fails the build in ReadStages.
int GeometryInputType(GLint type)
{
    switch (type)
    {
    case GL_POINTS: return 5;
    case GL_LINES: return 3;
    case GL_LINE_STRIP: return 4;
    case GL_TRIANGLES: return 0;
    case GL_TRIANGLE_STRIP: return 1;
    default: return -1;
    }
}

// Decides how many bytes a slot takes in the value stream: 64 for a matrix or an array, 16
// otherwise. The plain values and the block sections are both stepped over by this rule.
bool TakesLargeValue(const GlslValueSlotGLES& slot)
{
    return slot.isMatrix != 0 || slot.arraySize > 1;
}

// Used when the setup names no callback of its own; the user pointer has no meaning here.
void DefaultRegisterConstantBuffer(void*, int nameID, int size)
{
    GetGfxDevice().RegisterConstantBuffer(nameID, size);
}

// Uploads the first N floats unless they equal, byte for byte, what was last sent to this
// location. Uniform values belong to the GL program and survive switching to another one, so a
// cache kept per program stays true. The program must be current, and the location must lie inside
// the cache, because neither is checked here.
template<int N>
void SetUniformN(GLLayerGLES& layer, uint8_t* cache, int dataType, GLint location, const float values[4])
{
    uint8_t* entry = cache + size_t(location) * kCacheEntrySize;
    if (std::memcmp(entry, values, N * sizeof(float)) == 0)
        return;
    // The cache keeps the floats as they came in, before any conversion, so the next comparison is
    // against the same form.
    std::memcpy(entry, values, N * sizeof(float));
    const GLEntryPointsGLES& api = layer.m_Api;
    if (dataType == kGlslDataFloat)
    {
        if constexpr (N == 1)
            api.glUniform1fv(location, 1, values);
        else if constexpr (N == 2)
            api.glUniform2fv(location, 1, values);
        else if constexpr (N == 3)
            api.glUniform3fv(location, 1, values);
        else
            api.glUniform4fv(location, 1, values);
        return;
    }
    // Integer and boolean uniforms also arrive as floats; the cast drops the fraction towards
    // zero, so 2.9 is sent as 2 and -2.9 as -2.
    GLint converted[4];
    for (int i = 0; i < N; ++i)
        converted[i] = static_cast<GLint>(values[i]);
    if constexpr (N == 1)
        api.glUniform1iv(location, 1, converted);
    else if constexpr (N == 2)
        api.glUniform2iv(location, 1, converted);
    else if constexpr (N == 3)
        api.glUniform3iv(location, 1, converted);
    else
        api.glUniform4iv(location, 1, converted);
}
}

// Builds one program: the steps share the layer, the texts and the record,
// and any step may end the build as failed.
class GlslProgramBuilderGLES
{
public:
    GlslProgramBuilderGLES(GlslGpuProgramGLES& program, const GlslProgramSetupGLES& setup, GLLayerGLES& layer)
        : m_Program(program), m_Setup(setup), m_Layer(layer), m_Api(layer.m_Api), m_Caps(GetGraphicsCaps())
    {
    }

    // On false the GL objects made so far stay recorded in the program, whose destructor deletes
    // them, and the setup's channels are left untouched.
    bool Build(const char* source);
    // Reads the interface of `linked`, a program made elsewhere, as Build
    // reads its own; `shell` is an empty program that stays without GL objects.
    static void ReflectInto(GlslGpuProgramGLES& shell, GLuint linked, const GlslProgramSetupGLES& setup,
        GLLayerGLES& layer);

private:
    void Reflect();
    bool CompileStages();
    bool BindAttributes();
    bool Link();
    bool ReadStages();
    void EnumerateUniformBlocks();
    void EnumerateAtomicCounterBuffers();
    void EnumerateUniforms();
    void AddUniform(GLuint index, const char* rawName, GLint size, GLenum type);
    void EnumerateStorageBlocks();
    void SizeUniformCache();

    // An atomic counter found among the uniforms, held back until the storage blocks are known,
    // because it is reported together with the block that has its name.
    struct PendingCounter
    {
        EngineString name;
        int binding;
        int offset;
    };

    GlslGpuProgramGLES& m_Program;
    // The setup, the program and the layer are held by reference and must outlive the builder.
    const GlslProgramSetupGLES& m_Setup;
    GLLayerGLES& m_Layer;
    const GLEntryPointsGLES& m_Api;
    const GraphicsCaps& m_Caps;
    GlslStageTextsGLES m_Texts;
    ChannelAssigns m_Assigns;
    // Indexed by GL's active counter buffer index, which is what a counter uniform reports; the
    // value is the binding point. Skipping an element would shift the later ones.
    dynamic_array<int32_t> m_AtomicBindings{kMemShader};
    std::vector<PendingCounter> m_PendingCounters;
    // Highest GL location of a cacheable vector or scalar; -1 means there is none, and then no
    // cache is allocated.
    int m_MaxPlainLocation = -1;
};

// The steps stop at the first failure, in an order GL dictates: attribute locations count only if
// bound before the link, and the interface can be read only after it. The cache comes last because
// its size depends on the finished layout.
bool GlslProgramBuilderGLES::Build(const char* source)
{
    m_Texts = SplitGlslStages(EngineString(source));
    if (!CompileStages() || !BindAttributes() || !Link() || !ReadStages())
        return false;

    Reflect();
    SizeUniformCache();
    if (m_Setup.channels != nullptr)
        *m_Setup.channels = m_Assigns;
    return true;
}

// The order matters. Counter buffer bindings must be listed before the uniforms that refer to them
// by index, and uniforms must be read before storage blocks, which look for their counters among
// those collected. The sink's Finish comes after all additions and receives the layout to fill.
void GlslProgramBuilderGLES::Reflect()
{
    // AddUniform assigns texture units with glUniform1i, which writes to whichever program is
    // current.
    m_Program.MakeCurrent(m_Layer);
    EnumerateUniformBlocks();
    EnumerateAtomicCounterBuffers();
    EnumerateUniforms();
    EnumerateStorageBlocks();
    if (m_Setup.sink != nullptr)
        m_Setup.sink->Finish(m_Program.m_Layout);
}

// Lends the caller's program to the shell for the length of the reflection. No uniform cache is
// sized here, so the shell gains no memory either, and the linked program is left current on the
// layer.
void GlslProgramBuilderGLES::ReflectInto(GlslGpuProgramGLES& shell, GLuint linked, const GlslProgramSetupGLES& setup,
    GLLayerGLES& layer)
{
    shell.m_Program = linked;
    GlslProgramBuilderGLES builder(shell, setup, layer);
    builder.Reflect();
    // Still the caller's: the shell must not delete it.
    shell.m_Program = 0;
}

// A stage without text, or one the device cannot run, keeps shader 0. The first argument of
// CreateShader is the layer's stage number, running from vertex 0 through hull, domain and
// geometry to fragment 4.
bool GlslProgramBuilderGLES::CompileStages()
{
    const GlslPatchCapsGLES patch = {m_Caps.gles.apiLevel, m_Caps.gles.hasFragmentHighPrecision,
        m_Caps.gles.isRendererAdreno};
    GLuint* shaders = m_Program.m_Shaders;
    const EngineString& vertex = m_Texts.text[kGlslStageVertex];
    if (!m_Caps.gles.hasVertexTextureFetch && VertexTextUsesTexturesGLES(vertex))
        // No vertex shader: the link reports the failure.
        ConsolePrintf("GLES20: vprog textures are used, but not supported.\n");
    else
        shaders[kGlslStageVertex] = m_Layer.CreateShader(0, ApplyAdrenoRuleGLES(vertex, patch).c_str());

    const EngineString& fragment = m_Texts.text[kGlslStageFragment];
    if (!fragment.empty())
        shaders[kGlslStageFragment] = m_Layer.CreateShader(4, PatchFragmentTextGLES(fragment, patch).c_str());
    if (!m_Texts.text[kGlslStageGeometry].empty() && m_Caps.gles.hasGeometryShaders)
        shaders[kGlslStageGeometry] = m_Layer.CreateShader(3, m_Texts.text[kGlslStageGeometry].c_str());
    if (m_Caps.gles.hasTessellation)
    {
        if (!m_Texts.text[kGlslStageHull].empty())
            shaders[kGlslStageHull] = m_Layer.CreateShader(1, m_Texts.text[kGlslStageHull].c_str());
        if (!m_Texts.text[kGlslStageDomain].empty())
            shaders[kGlslStageDomain] = m_Layer.CreateShader(2, m_Texts.text[kGlslStageDomain].c_str());
    }

    // The loop goes on after a failure, so all the created shaders are checked in one build
    // attempt and not just the first bad one.
    bool compiled = true;
    for (int stage = kGlslStageVertex; stage < kGlslStageCount; ++stage)
    {
        if (shaders[stage] != 0 && !m_Layer.CheckShader(shaders[stage]))
            compiled = false;
    }
    return compiled;
}

// Chooses locations by searching the vertex text for known names, not by asking GL, since the
// program is not linked yet. The same pass records in m_Assigns which mesh channel feeds which
// component.
bool GlslProgramBuilderGLES::BindAttributes()
{
    const GLuint* shaders = m_Program.m_Shaders;
    m_Program.m_Program = m_Layer.CreateGraphicsProgram(shaders[kGlslStageVertex], shaders[kGlslStageHull],
        shaders[kGlslStageDomain], shaders[kGlslStageGeometry], shaders[kGlslStageFragment]);
    const GLuint program = m_Program.m_Program;
    const EngineString& text = m_Texts.text[kGlslStageVertex];
    const uint32_t maxAttributes = static_cast<uint32_t>(m_Caps.gles.maxVertexAttributes);

    for (const AttributeRow& row : kAttributeRows)
    {
        for (const char* name : {row.legacyName, row.crossName})
        {
            // A plain substring search, so a name in unused code counts too; binding a name that
            // turns out not to be an active attribute has no effect in GL.
            if (!Contains(text, name))
                continue;
            // With eight attributes available, TexCoord5 at location 8 fails the build while
            // TexCoord4 at 7 passes. The placeholder row's -1 becomes the largest unsigned value,
            // so it can never reach the bind call.
            if (static_cast<uint32_t>(row.location) >= maxAttributes)
            {
                LogError("Shader uses too many vertex attributes for this platform");
                return false;
            }
            m_Api.glBindAttribLocation(program, static_cast<GLuint>(row.location), name);
            const int channel = GetShaderChannelFromName(row.channelName);
            if (channel != -1)
                m_Assigns.Bind(channel, row.component);
        }
    }
    // A second occurrence is required, so a name that appears just once, as in a lone declaration,
    // binds nothing. The position then takes location 0, the place the ordinary vertex position
    // has.
    if (OccursTwice(text, "INTERNALTESSPOS"))
    {
        m_Assigns.Bind(kShaderChannelVertex, 0);
        m_Api.glBindAttribLocation(program, 0,
            Contains(text, "in_INTERNALTESSPOS0") ? "in_INTERNALTESSPOS0" : "_glesInternalTessPos");
    }
    if (OccursTwice(text, "TANGENT"))
    {
        // Tangents have no fixed place and take the first free component from 6 upwards, so this
        // must follow the loop above, which marks the taken ones. With TexCoord2 and TexCoord3 in
        // use (components 6 and 7), the tangent gets component 8 and location 7.
        for (int component = 6; component <= 26; ++component)
        {
            if (m_Assigns.GetSourceForTarget(component) != -1)
                continue;
            m_Assigns.Bind(kShaderChannelTangent, component);
            m_Api.glBindAttribLocation(program, static_cast<GLuint>(component - 1),
                Contains(text, "in_TANGENT0") ? "in_TANGENT0" : "_glesTANGENT");
            break;
        }
    }
    return true;
}

bool GlslProgramBuilderGLES::Link()
{
    m_Layer.LinkProgram(m_Program.m_Program);
    return m_Layer.CheckProgram(m_Program.m_Program);
}

// Needs a linked program, because the patch size and the geometry input type are properties of the
// link result. Whether an optional stage counts as used is decided by its text.
bool GlslProgramBuilderGLES::ReadStages()
{
    uint8_t* used = m_Program.m_StageUsed;
    used[kGlslStageVertex] = 1;
    used[kGlslStageFragment] = 1;
    used[kGlslStageGeometry] = !m_Texts.text[kGlslStageGeometry].empty();
    used[kGlslStageHull] = !m_Texts.text[kGlslStageHull].empty();
    used[kGlslStageDomain] = !m_Texts.text[kGlslStageDomain].empty();
    const GLuint program = m_Program.m_Program;
    if (used[kGlslStageHull])
    {
        // Starts at 0 so that a failed query leaves a patch size that MakeCurrent ignores.
        GLint vertices = 0;
        m_Api.glGetProgramiv(program, GL_TESS_CONTROL_OUTPUT_VERTICES, &vertices);
        m_Program.m_PatchSize = vertices;
    }
    if (used[kGlslStageGeometry])
    {
        GLint input = 0;
        m_Api.glGetProgramiv(program, GL_GEOMETRY_INPUT_TYPE, &input);
        const int type = GeometryInputType(input);
        if (type < 0)
        {
            LogError("GLSL shader program has a geometry shader with unsupported primitive input type");
            m_Layer.DeleteProgram(m_Program.m_Program);
            return false;
        }
        m_Program.m_GeometryInputType = type;
    }
    return true;
}

// Gives the block with index i the binding point i, so the index passed to the sink is also where
// the buffer has to be bound. The size is GL's, which includes the padding of the block's layout.
void GlslProgramBuilderGLES::EnumerateUniformBlocks()
{
    if (!m_Caps.gles.hasUniformBuffers)
        return;
    const GLuint program = m_Program.m_Program;
    GLint count = 0;
    m_Api.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &count);
    auto announce = m_Setup.registerConstantBuffer != nullptr ? m_Setup.registerConstantBuffer
                                                              : &DefaultRegisterConstantBuffer;
    for (GLint i = 0; i < count; ++i)
    {
        char name[kNameCapacity] = {};
        GLsizei length = 0;
        m_Api.glGetActiveUniformBlockName(program, GLuint(i), kNameCapacity, &length, name);
        GLint size = 0;
        m_Api.glGetActiveUniformBlockiv(program, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        // Filled in by the sink through a reference; without a sink the buffer is announced with
        // -1.
        int nameID = -1;
        if (m_Setup.sink != nullptr)
            m_Setup.sink->AddConstantBuffer(name, size, i, nameID);
        m_Api.glUniformBlockBinding(program, GLuint(i), GLuint(i));
        announce(m_Setup.registerUser, nameID, size);
    }
}

// The entry point is tested as well as the capability, because it is loaded at run time and may be
// null.
void GlslProgramBuilderGLES::EnumerateAtomicCounterBuffers()
{
    if (!m_Caps.hasComputeShaders || m_Api.glGetProgramInterfaceiv == nullptr)
        return;
    const GLuint program = m_Program.m_Program;
    GLint count = 0;
    m_Api.glGetProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const GLenum property = GL_BUFFER_BINDING;
        GLint binding = 0;
        m_Api.glGetProgramResourceiv(program, GL_ATOMIC_COUNTER_BUFFER, GLuint(i), 1, &property, 1, nullptr,
            &binding);
        m_AtomicBindings.push_back(binding);
        if (m_Setup.sink != nullptr)
            m_Setup.sink->AddAtomicCounterBinding(binding);
    }
}

void GlslProgramBuilderGLES::EnumerateUniforms()
{
    const GLuint program = m_Program.m_Program;
    GLint count = 0;
    m_Api.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        // Zeroed, so a query that writes nothing leaves an empty string; GL itself ends a name
        // that fills the buffer with a null.
        char name[kNameCapacity] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        m_Api.glGetActiveUniform(program, GLuint(i), kNameCapacity, &length, &size, &type, name);
        if (std::strncmp(name, "gl_", 3) == 0)
            continue;
        AddUniform(GLuint(i), name, size, type);
    }
}

// Sorts one uniform by type and reports it. The raw name is kept for questions to GL, which knows
// no other, while the sink gets the property name where the built-in table has one. Missing sinks
// are tested per branch, because samplers need their unit set even when nobody listens.
void GlslProgramBuilderGLES::AddUniform(GLuint index, const char* rawName, GLint size, GLenum type)
{
    const GLuint program = m_Program.m_Program;
    GlslParameterSinkGLES* sink = m_Setup.sink;
    const char* builtin = LookupBuiltinUniformName(rawName);
    EngineString name = builtin != nullptr ? EngineString(builtin) : EngineString(rawName);

    // From here `location` has one of three meanings: a GL location for a plain uniform, a byte
    // offset for a block member, or a byte offset in the counter buffer for an atomic counter.
    // `hasLocation` tells the first from the others.
    GLint location = m_Api.glGetUniformLocation(program, rawName);
    const bool hasLocation = location != -1;
    int block = -1;
    if (!hasLocation && m_Caps.gles.hasUniformBuffers)
    {
        GLint offset = -1;
        GLint blockIndex = -1;
        m_Api.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
        m_Api.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &blockIndex);
        location = offset;
        block = blockIndex;
        // An atomic counter belongs to no uniform block, so `block` is reused for the index of its
        // counter buffer, which the end of this method translates into a binding.
        if (blockIndex < 0 && m_Caps.hasComputeShaders && m_Api.glGetProgramResourceiv != nullptr)
        {
            const GLenum property = GL_ATOMIC_COUNTER_BUFFER_INDEX;
            GLint counterIndex = -1;
            m_Api.glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &property, 1, nullptr, &counterIndex);
            block = counterIndex;
        }
    }

    bool indexSuffix = false;
    const bool isArray = IsArrayParamName(rawName, int(std::strlen(rawName)), size, &indexSuffix);
    int arraySize = size;
    if (isArray && arraySize > kMaxArraySize)
    {
        LogError("GLSL: array sizes larger than 99 not supported");
        arraySize = kMaxArraySize;
    }
    // Built from the raw name, so that "base[2]" is a name GL recognises. With the suffix flagged,
    // "_Weights[0]" becomes "_Weights": GL is asked for "_Weights[1]", while the sink gets
    // "_Weights1".
    EngineString base = EngineString(rawName);
    if (indexSuffix)
        base.resize(base.size() - 3);
    if (isArray && name.size() >= 3 && name.compare(name.size() - 3, 3, "[0]") == 0)
        name.resize(name.size() - 3);

    // Elements of an array without its own location lie 16 bytes apart in the block.
    const auto elementLocation = [&](int element) {
        if (!hasLocation)
            return location + 16 * element;
        return m_Api.glGetUniformLocation(program, FormatString("%s[%d]", base.c_str(), element).c_str());
    };
    // Tells the sink which block the offset belongs to; -1 marks a plain uniform.
    const int constantBuffer = hasLocation ? -1 : block;

    const VectorType vector = VectorTypeOf(type);
    if (vector.columns != 0)
    {
        if (sink == nullptr)
            return;
        if (!isArray)
        {
            sink->AddVector(location, vector.dataType, vector.columns, name.c_str(), constantBuffer);
            // Just real locations count towards the cache. A block offset is in bytes and would
            // inflate it for values that are never sent with glUniform calls.
            if (hasLocation && location > m_MaxPlainLocation)
                m_MaxPlainLocation = location;
            return;
        }
        // The array is first reported as a whole with 0 columns, then once per element with the
        // real column count. An array of size 3 thus gives four calls: "name", "name0", "name1"
        // and "name2".
        const GLint baseLocation = m_Api.glGetUniformLocation(program, base.c_str());
        sink->AddVector(baseLocation != -1 ? baseLocation : location, vector.dataType, 0, name.c_str(),
            constantBuffer);
        for (int element = 0; element < arraySize; ++element)
        {
            const GLint at = elementLocation(element);
            sink->AddVector(at, vector.dataType, vector.columns, FormatString("%s%d", name.c_str(), element).c_str(),
                constantBuffer);
            if (hasLocation && at > m_MaxPlainLocation)
                m_MaxPlainLocation = at;
        }
        return;
    }
    // Matrix locations do not raise m_MaxPlainLocation, since matrices are uploaded without the
    // cache.
    if (type == GL_FLOAT_MAT3 || type == GL_FLOAT_MAT4)
    {
        if (sink == nullptr)
            return;
        const int n = type == GL_FLOAT_MAT3 ? 3 : 4;
        if (!isArray)
        {
            sink->AddMatrix(location, kGlslDataFloat, name.c_str(), n, n, constantBuffer);
            return;
        }
        for (int element = 0; element < arraySize; ++element)
            sink->AddMatrix(elementLocation(element), kGlslDataFloat, FormatString("%s%d", name.c_str(), element).c_str(),
                n, n, constantBuffer);
        return;
    }
    if (const int dimension = SamplerDimension(type))
    {
        // Units are handed out in the order GL lists the samplers, from 0. Setting the unit once
        // is enough, because it is stored in the program. The constructor later compares the total
        // with the device's limit.
        const int unit = m_Program.m_TextureCount++;
        m_Api.glUniform1i(location, unit);
        if (sink != nullptr)
            sink->AddTexture(unit, name.c_str(), dimension);
        return;
    }
    if (IsImageType(type))
    {
        // The opposite of a sampler: in OpenGL ES an image's unit is fixed by the shader's layout
        // qualifier, so it is read and not assigned.
        GLint unit = 0;
        m_Api.glGetUniformiv(program, location, &unit);
        if (sink != nullptr)
            sink->AddImage(name.c_str(), unit);
        return;
    }
    // The suffix links a counter to its storage block: "Particles_counter" is kept as "Particles".
    // The size test demands at least one character before it, so a bare "_counter" is passed over.
    if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER && m_Caps.hasComputeShaders && name.size() > 8 &&
        name.compare(name.size() - 8, 8, "_counter") == 0)
    {
        const int binding = block >= 0 && size_t(block) < m_AtomicBindings.size() ? m_AtomicBindings[size_t(block)] : -1;
        m_PendingCounters.push_back({name.substr(0, name.size() - 8), binding, location});
    }
}

// Collects the blocks into a table indexed by binding and then reports them in that order,
// whatever order GL lists them in. Counters that matched no block follow, with a buffer binding of
// -1.
void GlslProgramBuilderGLES::EnumerateStorageBlocks()
{
    if (!m_Caps.hasComputeShaders || m_Api.glGetProgramInterfaceiv == nullptr)
        return;
    struct Entry
    {
        EngineString name;
        int binding = -1;
        int counterBinding = -1;
        int counterOffset = 0;
        // False for gaps in the table. Blocks at bindings 0 and 2 make three entries, and the
        // middle one is reported as binding 1 with an empty name.
        bool present = false;
    };
    const GLuint program = m_Program.m_Program;
    GLint count = 0;
    m_Api.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &count);
    std::vector<Entry> table;
    for (GLint i = 0; i < count; ++i)
    {
        char name[kNameCapacity] = {};
        GLsizei length = 0;
        m_Api.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), kNameCapacity, &length, name);
        const GLenum property = GL_BUFFER_BINDING;
        GLint binding = 0;
        m_Api.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), 1, &property, 1, nullptr, &binding);
        Entry entry;
        entry.name = name;
        entry.binding = binding;
        entry.present = true;
        for (auto it = m_PendingCounters.begin(); it != m_PendingCounters.end(); ++it)
        {
            if (it->name == entry.name)
            {
                entry.counterBinding = it->binding;
                entry.counterOffset = it->offset;
                // Erasing keeps the counter from being reported again as a leftover below. It also
                // invalidates the iterator, so the loop has to end here.
                m_PendingCounters.erase(it);
                break;
            }
        }
        if (binding >= 0)
        {
            if (table.size() < size_t(binding) + 1)
                table.resize(size_t(binding) + 1);
            // If two blocks share a binding, the later one replaces the earlier.
            table[size_t(binding)] = entry;
        }
    }
    if (m_Setup.sink == nullptr)
        return;
    for (size_t binding = 0; binding < table.size(); ++binding)
    {
        const Entry& entry = table[binding];
        m_Setup.sink->AddBuffer(entry.present ? entry.binding : int(binding), entry.present ? entry.name.c_str() : "",
            entry.counterBinding, entry.counterOffset);
    }
    for (const PendingCounter& counter : m_PendingCounters)
        m_Setup.sink->AddBuffer(-1, counter.name.c_str(), counter.binding, counter.offset);
}

// With a highest location of 7 the cache has eight entries, 128 bytes. Must run after Reflect,
// since it reads the finished layout and the locations noted on the way.
void GlslProgramBuilderGLES::SizeUniformCache()
{
    // One entry per location up to the largest plain value's.
    for (const GlslValueSlotGLES& slot : m_Program.m_Layout.values)
    {
        // The same slots that ApplyGlslGpuProgram sends through the cache: neither matrix nor
        // array, and one to four columns.
        if (slot.isMatrix == 0 && slot.arraySize == 1 && slot.columns >= 1 && slot.columns <= 4 &&
            slot.location > m_MaxPlainLocation)
            m_MaxPlainLocation = slot.location;
    }
    const size_t count = m_MaxPlainLocation >= 0 ? size_t(m_MaxPlainLocation) + 1 : 0;
    if (count == 0)
        return;
    m_Program.m_UniformCache =
        static_cast<uint8_t*>(KEMRA_MALLOC_ALIGNED(kMemShader, count * kCacheEntrySize, 16));
    // All bits set is a NaN in each float, which no ordinary value equals bytewise, so the first
    // value for a location does reach GL. Zeros would not do: they would look like an earlier
    // upload of 0.
    std::memset(m_Program.m_UniformCache, 0xFF, count * kCacheEntrySize);
    m_Program.m_UniformCacheCount = count;
}

namespace
{
void IgnoreConstantBuffer(void*, int, int)
{
}
}

// The shell's constructor returns at once on the null source, so it creates no GL objects; it
// merely gives the builder a program to write to. The results reach the caller through the sink,
// as the shell and its layout end with this call.
void ReflectLinkedGlslProgram(GLuint program, GlslParameterSinkGLES& sink, GLLayerGLES& layer)
{
    GlslProgramSetupGLES setup;
    setup.sink = &sink;
    setup.layer = &layer;
    // A compute program's blocks are bound by its dispatches, not the device's draw-time set.
    setup.registerConstantBuffer = &IgnoreConstantBuffer;
    GlslGpuProgramGLES shell(0, nullptr, setup);
    GlslProgramBuilderGLES::ReflectInto(shell, program, setup, layer);
}

// An empty source returns before the program is marked unsupported. Otherwise it counts as
// unsupported from the start, and the mark is lifted only once the build and the texture unit
// check have both passed, so the early returns need no clean-up.
GlslGpuProgramGLES::GlslGpuProgramGLES(int, const char* source, const GlslProgramSetupGLES& setup)
{
    m_ImplKind = kImplKind;
    if (source == nullptr || source[0] == '\0')
        return;
    m_NotSupported = true;
    m_Layer = setup.layer != nullptr ? setup.layer : GetCurrentGLLayerGLES();
    const char* shaderName = ShaderNameOrUnknown(setup.shaderName);
    bool built = false;
    if (m_Layer != nullptr)
    {
        GlslProgramBuilderGLES builder(*this, setup, *m_Layer);
        built = builder.Build(source);
    }
    if (!built)
    {
        ConsolePrintf("Note: Creation of internal variant of shader '%s' failed.\n", shaderName);
        return;
    }
    if (m_TextureCount > GetGraphicsCaps().maxTexUnits)
    {
        ConsolePrintf("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
            shaderName);
        return;
    }
    m_NotSupported = false;
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    // Shaders may outlive the device and its layer: GL objects are deleted
    // only while a layer (and so its context) is still there.
    if (GLLayerGLES* layer = GetCurrentGLLayerGLES())
    {
        for (GLuint& shader : m_Shaders)
            layer->DeleteShader(shader);
        layer->DeleteProgram(m_Program);
    }
    if (m_UniformCache != nullptr)
        KEMRA_FREE(kMemShader, m_UniformCache);
}

// Selecting the program is not enough for tessellation: the patch size is context state, not
// program state, so it is set again with each switch.
void GlslGpuProgramGLES::MakeCurrent(GLLayerGLES& layer) const
{
    const bool tessellation = HasTessellation();
    layer.UseProgram(m_Program, tessellation);
    if (tessellation && m_PatchSize > 0)
        layer.SetPatchVertices(m_PatchSize);
}

// These four give the template callable names for other code. `values` must have room for four
// floats, though only as many as the name says are compared and sent.
void SetUniform1(GLLayerGLES& layer, uint8_t* cache, int dataType, GLint location, const float values[4])
{
    SetUniformN<1>(layer, cache, dataType, location, values);
}

void SetUniform2(GLLayerGLES& layer, uint8_t* cache, int dataType, GLint location, const float values[4])
{
    SetUniformN<2>(layer, cache, dataType, location, values);
}

void SetUniform3(GLLayerGLES& layer, uint8_t* cache, int dataType, GLint location, const float values[4])
{
    SetUniformN<3>(layer, cache, dataType, location, values);
}

void SetUniform4(GLLayerGLES& layer, uint8_t* cache, int dataType, GLint location, const float values[4])
{
    SetUniformN<4>(layer, cache, dataType, location, values);
}

// The stream holds, in this order, the plain values, one list per constant buffer, the textures
// and the storage buffers. Each list that is read here consists of an index followed by its data
// and ends with -1; a vector entry takes 20 bytes and a matrix 68. Nothing in the stream gives its
// length, so it must have been written for this very program's layout.
void ApplyGlslGpuProgram(GlslGpuProgramGLES& program, const uint8_t* values, GfxDevice& device,
    GLLayerGLES& layer, GlslStorageBufferBinderGLES bindStorageBuffer)
{
    if (program.GetGLProgram() == 0 || program.GetGLProgram() == GLuint(-1))
        return;
    program.MakeCurrent(layer);
    // Without values the call just selects the program.
    if (values == nullptr)
        return;
    const GlslValueLayoutGLES& layout = program.GetLayout();
    uint8_t* cache = program.GetUniformCache();
    const size_t cacheCount = program.GetUniformCacheCount();
    const GLEntryPointsGLES& api = layer.m_Api;

    int32_t index;
    // The stream is a byte pointer with no promised alignment, so indices and values are copied
    // out instead of being read through a cast.
    for (std::memcpy(&index, values, sizeof(index)), values += sizeof(index); index != kListEnd;
         std::memcpy(&index, values, sizeof(index)), values += sizeof(index))
    {
        const GlslValueSlotGLES& slot = layout.values[size_t(index)];
        if (!TakesLargeValue(slot))
        {
            float value[4];
            std::memcpy(value, values, sizeof(value));
            values += kSmallValueSize;
            // Checked after `values` has moved on, so a skipped entry does not upset the reading
            // of the next one. It also covers a program without a cache, whose count is 0.
            if (slot.location < 0 || size_t(slot.location) >= cacheCount)
                continue;
            switch (slot.columns)
            {
            case 1: SetUniform1(layer, cache, slot.dataType, slot.location, value); break;
            case 2: SetUniform2(layer, cache, slot.dataType, slot.location, value); break;
            case 3: SetUniform3(layer, cache, slot.dataType, slot.location, value); break;
            case 4: SetUniform4(layer, cache, slot.dataType, slot.location, value); break;
            default: break;
            }
            continue;
        }
        float matrix[16];
        std::memcpy(matrix, values, sizeof(matrix));
        values += kLargeValueSize;
        // Arrays share the large size with matrices but are not uploaded here; their 64 bytes are
        // consumed all the same.
        if (slot.isMatrix == 0)
            continue;
        if (slot.rows == 3 && slot.columns == 3)
        {
            // The stream holds a 4x4 matrix, while glUniformMatrix3fv reads nine floats without
            // gaps. Elements 3, 7 and 11 to 15 are therefore dropped.
            const float upperLeft[9] = {matrix[0], matrix[1], matrix[2], matrix[4], matrix[5], matrix[6], matrix[8],
                matrix[9], matrix[10]};
            api.glUniformMatrix3fv(slot.location, 1, GL_FALSE, upperLeft);
        }
        else
        {
            api.glUniformMatrix4fv(slot.location, 1, GL_FALSE, matrix);
        }
    }

    // Block values are the device's: each section is passed over.
    for (const dynamic_array<GlslValueSlotGLES>& section : layout.constantBuffers)
    {
        // The sections must be walked even though nothing is uploaded, because only the slots tell
        // where the texture list begins.
        for (std::memcpy(&index, values, sizeof(index)), values += sizeof(index); index != kListEnd;
             std::memcpy(&index, values, sizeof(index)), values += sizeof(index))
            values += TakesLargeValue(section[size_t(index)]) ? kLargeValueSize : kSmallValueSize;
    }

    // Returns the position behind the texture list, where the storage buffers start.
    values = ApplyPreparedTextures(values, device, kTextureStage);

    for (std::memcpy(&index, values, sizeof(index)), values += sizeof(index); index != kListEnd;
         std::memcpy(&index, values, sizeof(index)), values += sizeof(index))
    {
        uint32_t handle;
        std::memcpy(&handle, values, sizeof(handle));
        values += sizeof(handle);
        // The handle has already been consumed, so an entry can be ignored for any of these
        // reasons without losing the place in the stream.
        if (handle == 0 || bindStorageBuffer == nullptr || size_t(index) >= layout.buffers.size())
            continue;
        const GlslBufferSlotGLES& buffer = layout.buffers[size_t(index)];
        bindStorageBuffer(device, handle, buffer.binding, buffer.counterBinding, buffer.counterOffset);
    }
}

// Returns null when the name has no replacement. The match is exact and includes any index, so
// "_glesLightSource[4].diffuse" finds nothing.
const char* LookupBuiltinUniformName(const char* glslName)
{
    for (const BuiltinUniformRow& row : BuiltinUniformTable())
    {
        if (row.glslName == glslName)
            return row.propertyName.c_str();
    }
    constexpr size_t kDepthComparePrefix = 11;
    if (std::strncmp(glslName, "hlslcc_zcmp", kDepthComparePrefix) == 0)
        return glslName + kDepthComparePrefix;
    return nullptr;
}

bool DoesGlslProgramUseStage(const GpuProgram* program, int stage)
{
    // The kind is compared before the cast because a static_cast checks nothing itself; the
    // constructor sets it for all programs of this class. A null program or one of another kind
    // uses no stage.
    if (program == nullptr || program->GetImplKind() != GlslGpuProgramGLES::kImplKind)
        return false;
    return static_cast<const GlslGpuProgramGLES*>(program)->UsesStage(stage);
}

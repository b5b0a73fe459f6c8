/*
 * Builds GLSL programs through live GL calls and checks what they report, how they fail and how
 * prepared values reach GL. Build passes m_Setup to a GlslGpuProgramGLES, which reports uniforms,
 * blocks and textures to a RecordingSink and block sizes to Announce, while console text lands in
 * s_Console. The tests compare those records with GL's own answers. The apply test goes further:
 * it packs a byte buffer using slot indices from the sink and sends it through
 * ApplyGlslGpuProgram. The file-level records and counters outlive a single test, so they are
 * reset before use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/gles/GlslGpuProgramGLES.h"
#include "Tests/Runtime/GfxDevice/GLESTestDevice.h"
#include "Tests/Runtime/GfxDevice/GLMesaFixture.h"

namespace
{
// Records what the program reports, in order; the layout keeps that order.
class RecordingSink : public GlslParameterSinkGLES
{
public:
    // Plain uniforms and block members share this record. constantBuffer tells them apart: -1 for
    // a plain uniform, otherwise the index that AddConstantBuffer returned.
    struct Value
    {
        std::string name;
        // The GL location of a plain uniform, but the byte offset of a block member: the second
        // vec4 of a block has 16 here.
        int location;
        int dataType;
        int rows;
        // 0 marks the entry for a whole array; its elements have entries of their own with the
        // real width.
        int columns;
        int constantBuffer;
        bool matrix;
    };
    struct Block
    {
        std::string name;
        int size;
        int binding;
    };

    int AddConstantBuffer(const char* name, int size, int binding, int& nameID) override
    {
        blocks.push_back({name, size, binding});
        // The size is read after the push, so the first block gets ID 1001 while the index
        // returned below is 0. A check that mixed up ID and index would therefore fail.
        nameID = 1000 + int(blocks.size());
        return int(blocks.size()) - 1;
    }
    void AddVector(int location, int dataType, int columns, const char* name, int constantBuffer) override
    {
        values.push_back({name, location, dataType, 1, columns, constantBuffer, false});
    }
    void AddMatrix(int location, int dataType, const char* name, int rows, int columns, int constantBuffer) override
    {
        values.push_back({name, location, dataType, rows, columns, constantBuffer, true});
    }
    void SetLastArraySize(int, int) override {}
    void AddTexture(int unit, const char* name, int dimension) override
    {
        // Packs three facts into one string, such as Foo@0:2 for unit 0 and dimension 2. Tests
        // split it again at '@' and ':'.
        textures.push_back(name + std::string("@") + std::to_string(unit) + ":" + std::to_string(dimension));
    }
    void AddImage(const char* name, int) override { images.push_back(name); }
    void AddAtomicCounterBinding(int) override {}
    void AddBuffer(int, const char* name, int, int) override { buffers.push_back(name); }
    // The position of a slot in layout.values is the index that a prepared buffer uses to address
    // the value, so the order of the reports must be kept.
    void Finish(GlslValueLayoutGLES& layout) override
    {
        for (const Value& value : values)
        {
            // Block members get no slot and so use up no index. IndexOf skips them with the same
            // test; the two must change together.
            if (value.constantBuffer != -1)
                continue;
            layout.values.push_back(GlslValueSlotGLES{value.location, 1, value.dataType, uint8_t(value.rows),
                uint8_t(value.columns), uint8_t(value.matrix)});
        }
        // Adds one default entry per recorded block; sizes and members are not filled in.
        layout.constantBuffers.resize(blocks.size());
    }

    // The pointer goes into the vector, so a later report may leave it dangling. Look names up
    // after the build; the first match wins.
    const Value* Find(const std::string& name) const
    {
        for (const Value& value : values)
            if (value.name == name)
                return &value;
        return nullptr;
    }
    // Gives the slot index that Finish produced for a name. With A plain, B in a block and C
    // plain, C has index 1 and B gives -1, as does a name that was not recorded.
    int IndexOf(const std::string& name) const
    {
        int index = 0;
        for (const Value& value : values)
        {
            if (value.constantBuffer != -1)
                continue;
            if (value.name == name)
                return index;
            ++index;
        }
        return -1;
    }

    std::vector<Value> values;
    std::vector<Block> blocks;
    std::vector<std::string> textures;
    std::vector<std::string> images;
    std::vector<std::string> buffers;
};

std::vector<std::pair<int, int>> s_Announced;
// Installed as a plain function pointer, so it cannot reach the fixture and stores into a
// file-level vector. The ID it receives is the one the sink handed out.
void Announce(void*, int nameID, int size)
{
    s_Announced.push_back({nameID, size});
}

int s_Uniform4Calls = 0;
// Must hold the real entry point before CountingUniform4fv is installed, because the wrapper calls
// it without a null check.
PFNGLUNIFORM4FVPROC s_RealUniform4fv = nullptr;
// Counts and then forwards, so the value still arrives in GL and can be read back.
void GL_APIENTRY CountingUniform4fv(GLint location, GLsizei count, const GLfloat* value)
{
    ++s_Uniform4Calls;
    s_RealUniform4fv(location, count, value);
}

// Goes to both stages. Program puts it ahead of the stage blocks because GLSL wants #version
// before anything except comments and white space.
const char* const kVertexCommon = "#version 300 es\n";

// The newline before each #endif matters: a stage text may end in a line comment, as one in the
// tangent test does, and the directive would otherwise become part of that comment.
std::string Program(const std::string& common, const std::string& vertex, const std::string& fragment)
{
    return common + "#ifdef VERTEX\n" + vertex + "\n#endif\n#ifdef FRAGMENT\n" + fragment + "\n#endif\n";
}

// Both inputs feed an output, since the linker may drop an unused attribute and its location would
// then read as -1.
const std::string kPlainVertex = "in vec4 in_POSITION0;\nin vec4 in_COLOR0;\nout vec4 vColor;\n"
                                 "void main() { gl_Position = in_POSITION0; vColor = in_COLOR0; }";

class GlslProgramMesaTest : public GLMesaFixture
{
protected:
    void SetUp() override
    {
        StartLayer(kGLES30, 3);
        m_Layer.ResetState(nullptr);
        s_Announced.clear();
        // The setup holds raw pointers to fixture members, so a test can assign a fresh value to
        // m_Channels between builds without setting the pointer again.
        m_Setup.sink = &m_Sink;
        m_Setup.channels = &m_Channels;
        m_Setup.shaderName = "Test/Program";
        m_Setup.layer = &m_Layer;
        m_Setup.registerConstantBuffer = &Announce;
    }

    // Clears the console text first, so checks see the output of this build only. The sink is not
    // cleared: a second build in the same test adds to the earlier records.
    std::unique_ptr<GlslGpuProgramGLES> Build(const std::string& source, bool capture = true)
    {
        s_Console.clear();
        if (capture)
            SetConsolePrintHook(Capture);
        auto program = std::make_unique<GlslGpuProgramGLES>(4, source.c_str(), m_Setup);
        // The hook is removed once the constructor is done, so later output does not mix with the
        // build's messages.
        SetConsolePrintHook(nullptr);
        return program;
    }

    RecordingSink m_Sink;
    ChannelAssigns m_Channels;
    GlslProgramSetupGLES m_Setup;
};

TEST_F(GlslProgramMesaTest, BuildsAndRecordsPlainUniformsAndSamplers)
{
    // Each uniform contributes to the colour, because GL does not list uniforms that the linker
    // found inactive.
    const std::string fragment = "uniform vec4 _Color;\nuniform float _Scale;\nuniform mat4 _Matrix;\n"
                                 "uniform mat3 _Rotation;\nuniform int _Count;\nuniform sampler2D _MainTex;\n"
                                 "uniform samplerCube _Cube;\nin vec4 vColor;\nout vec4 color;\n"
                                 "void main() { color = _Color * _Scale * vColor + _Matrix[0] + vec4(_Rotation[1], "
                                 "float(_Count)) + texture(_MainTex, vec2(0.5)) + texture(_Cube, vec3(1.0)); }";
    auto program = Build(Program(kVertexCommon, kPlainVertex, fragment));
    ASSERT_TRUE(program->IsSupported()) << s_Console;
    EXPECT_EQ(program->GetImplKind(), 6);
    EXPECT_TRUE(::glIsProgram(program->GetGLProgram()));
    EXPECT_TRUE(program->UsesStage(1));
    EXPECT_TRUE(program->UsesStage(2));
    EXPECT_FALSE(program->UsesStage(3));
    EXPECT_TRUE(DoesGlslProgramUseStage(program.get(), 2));
    // A null program is accepted and counts as using no stage.
    EXPECT_FALSE(DoesGlslProgramUseStage(nullptr, 2));

    const RecordingSink::Value* color = m_Sink.Find("_Color");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->columns, 4);
    EXPECT_EQ(color->dataType, kGlslDataFloat);
    // The driver picks the locations, so the expected one is asked of GL instead of being written
    // as a number.
    EXPECT_EQ(color->location, ::glGetUniformLocation(program->GetGLProgram(), "_Color"));
    ASSERT_NE(m_Sink.Find("_Scale"), nullptr);
    EXPECT_EQ(m_Sink.Find("_Scale")->columns, 1);
    ASSERT_NE(m_Sink.Find("_Count"), nullptr);
    EXPECT_EQ(m_Sink.Find("_Count")->dataType, kGlslDataInt);
    ASSERT_NE(m_Sink.Find("_Matrix"), nullptr);
    EXPECT_TRUE(m_Sink.Find("_Matrix")->matrix);
    EXPECT_EQ(m_Sink.Find("_Rotation")->rows, 3);
    EXPECT_EQ(m_Sink.Find("gl_Position"), nullptr);
    ASSERT_EQ(m_Sink.textures.size(), 2u);
    EXPECT_EQ(program->GetTextureCount(), 2);
    // Units in the order found, each set on its sampler.
    for (const std::string& texture : m_Sink.textures)
    {
        const std::string name = texture.substr(0, texture.find('@'));
        // In an entry such as _Cube@1:4, stoi starts after the '@' and stops by itself at the ':',
        // giving 1.
        const int unit = std::stoi(texture.substr(texture.find('@') + 1));
        // Not a valid unit, so a query that fails and leaves the variable untouched cannot pass
        // the check below.
        GLint set = -1;
        ::glGetUniformiv(program->GetGLProgram(), ::glGetUniformLocation(program->GetGLProgram(), name.c_str()), &set);
        EXPECT_EQ(set, unit) << texture;
        EXPECT_EQ(texture.substr(texture.find(':') + 1), name == "_Cube" ? "4" : "2");
    }
    // The inputs are bound from the table before linking.
    EXPECT_EQ(::glGetAttribLocation(program->GetGLProgram(), "in_POSITION0"), 0);
    EXPECT_EQ(::glGetAttribLocation(program->GetGLProgram(), "in_COLOR0"), 1);
    EXPECT_EQ(m_Channels.GetSourceForTarget(0), kShaderChannelVertex);
    EXPECT_EQ(m_Channels.GetSourceForTarget(1), kShaderChannelColor);
    // Bits 0 and 1: the two targets checked above are mapped and no others.
    EXPECT_EQ(m_Channels.GetTargetMap(), 0x3u);
    // The cache covers every plain value's location, all bytes 0xFF.
    ASSERT_GT(program->GetUniformCacheCount(), size_t(color->location));
    // Each cached location takes 16 bytes, room for four words. A word of 0xFF bytes is a NaN as
    // float and -1 as int, so an ordinary first value differs from the cache and is sent.
    for (size_t i = 0; i < program->GetUniformCacheCount() * 16; ++i)
        ASSERT_EQ(program->GetUniformCache()[i], 0xFF);
}

TEST_F(GlslProgramMesaTest, ArraysRegisterTheWholeAndEachElement)
{
    // Indexing with a uniform keeps the arrays whole; with a constant index the compiler could
    // shrink them to the elements in use.
    const std::string fragment = "uniform vec4 colors[4];\nuniform vec4 big[120];\nuniform int pick;\nout vec4 color;\n"
                                 "void main() { color = colors[pick] + big[pick]; }";
    auto program = Build(Program(kVertexCommon, kPlainVertex, fragment));
    ASSERT_TRUE(program->IsSupported()) << s_Console;
    const RecordingSink::Value* whole = m_Sink.Find("colors");
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->columns, 0);
    const GLuint name = program->GetGLProgram();
    for (int i = 0; i < 4; ++i)
    {
        const RecordingSink::Value* element = m_Sink.Find("colors" + std::to_string(i));
        ASSERT_NE(element, nullptr) << i;
        EXPECT_EQ(element->columns, 4);
        // GL spells an element colors[2], while the sink gets it as colors2.
        EXPECT_EQ(element->location, ::glGetUniformLocation(name, ("colors[" + std::to_string(i) + "]").c_str()));
    }
    EXPECT_EQ(m_Sink.Find("colors4"), nullptr);
    EXPECT_NE(s_Console.find("GLSL: array sizes larger than 99 not supported"), std::string::npos);
    // Of the 120 elements 99 are kept, with indices 0 to 98, so big98 is the last one recorded.
    EXPECT_NE(m_Sink.Find("big98"), nullptr);
    EXPECT_EQ(m_Sink.Find("big99"), nullptr);
}

TEST_F(GlslProgramMesaTest, DepthCompareSamplersLoseTheirPrefix)
{
    EXPECT_STREQ(LookupBuiltinUniformName("hlslcc_zcmpFoo"), "Foo");
    EXPECT_STREQ(LookupBuiltinUniformName("gl_ModelViewProjectionMatrix"), "glstate_matrix_mvp");
    // The light index moves from the brackets to the end of the new name.
    EXPECT_STREQ(LookupBuiltinUniformName("_glesLightSource[2].spotDirection"), "kemra_SpotDirection2");
    EXPECT_STREQ(LookupBuiltinUniformName("_glesLightModel.ambient"), "glstate_lightmodel_ambient");
    // Null means that there is no replacement and the name stays as it is; the first test finds
    // _Color in the sink under its own name.
    EXPECT_EQ(LookupBuiltinUniformName("_Color"), nullptr);

    const std::string fragment = "uniform highp sampler2DShadow hlslcc_zcmpFoo;\nout vec4 color;\n"
                                 "void main() { color = vec4(texture(hlslcc_zcmpFoo, vec3(0.5))); }";
    auto program = Build(Program(kVertexCommon, kPlainVertex, fragment));
    ASSERT_TRUE(program->IsSupported()) << s_Console;
    ASSERT_EQ(m_Sink.textures.size(), 1u);
    // The shadow sampler is reported with dimension 2, the same as a plain sampler2D.
    EXPECT_EQ(m_Sink.textures[0], "Foo@0:2");
}

TEST_F(GlslProgramMesaTest, TangentIsBoundOnlyWhenNamedTwice)
{
    // The word TANGENT occurs once here, in a trailing comment, and must not lead to a binding.
    // The second source has it twice, in the declaration and in the use.
    const std::string once = "in vec4 in_POSITION0;\nin vec4 in_TEXCOORD0;\nin vec4 in_TEXCOORD1;\n"
                             "void main() { gl_Position = in_POSITION0 + in_TEXCOORD0 + in_TEXCOORD1; } // TANGENT";
    const std::string fragment = "out vec4 color;\nvoid main() { color = vec4(1.0); }";
    auto first = Build(Program(kVertexCommon, once, fragment));
    ASSERT_TRUE(first->IsSupported()) << s_Console;
    EXPECT_EQ(m_Channels.GetSourceMap() & (1u << kShaderChannelTangent), 0u);

    // Drops the bindings of the first build, which would otherwise still be in the table that the
    // second build fills.
    m_Channels = ChannelAssigns();
    const std::string twice = "in vec4 in_POSITION0;\nin vec4 in_TEXCOORD0;\nin vec4 in_TEXCOORD1;\n"
                              "in vec4 in_TANGENT0;\nvoid main() { gl_Position = in_POSITION0 + in_TEXCOORD0 + "
                              "in_TEXCOORD1 + in_TANGENT0; }";
    auto second = Build(Program(kVertexCommon, twice, fragment));
    ASSERT_TRUE(second->IsSupported()) << s_Console;
    // Components 4 and 5 hold the texture coordinates: 6 is the first free one.
    EXPECT_EQ(m_Channels.GetSourceForTarget(6), kShaderChannelTangent);
    // Location and component differ here: component 5 is location 4, and component 6 is location
    // 5.
    EXPECT_EQ(::glGetAttribLocation(second->GetGLProgram(), "in_TANGENT0"), 5);
    EXPECT_EQ(::glGetAttribLocation(second->GetGLProgram(), "in_TEXCOORD1"), 4);
}

TEST_F(GlslProgramMesaTest, VertexTexturesWithoutSupportFailTheLink)
{
    // Has to be set before Build, because the check runs while the program is constructed.
    GetGraphicsCaps().gles.hasVertexTextureFetch = false;
    // Uses the texture2D spelling because the vertex text check looks for it and does not react to
    // a plain texture call.
    const std::string vertex = "in vec4 in_POSITION0;\nuniform sampler2D _Height;\n"
                               "void main() { gl_Position = in_POSITION0 + texture2D(_Height, vec2(0.0)); }";
    const std::string fragment = "out vec4 color;\nvoid main() { color = vec4(1.0); }";
    auto program = Build(Program(kVertexCommon, vertex, fragment));
    EXPECT_FALSE(program->IsSupported());
    const size_t vprog = s_Console.find("GLES20: vprog textures are used, but not supported.");
    const size_t link = s_Console.find("-------- GLSL link");
    const size_t note = s_Console.find("Note: Creation of internal variant of shader 'Test/Program' failed.");
    ASSERT_NE(vprog, std::string::npos) << s_Console;
    ASSERT_NE(link, std::string::npos) << s_Console;
    ASSERT_NE(note, std::string::npos) << s_Console;
    // The three messages must also come in this order: the cause, the link report, then the note
    // naming the shader.
    EXPECT_LT(vprog, link);
    EXPECT_LT(link, note);
}

TEST_F(GlslProgramMesaTest, CompileFailureReportsTheSourceAndTheNote)
{
    // Without a name the note falls back to '<unknown>', which the last check expects.
    m_Setup.shaderName = nullptr;
    const std::string fragment = "out vec4 color;\nvoid main() { color = undefinedThing; }";
    auto program = Build(Program(kVertexCommon, kPlainVertex, fragment));
    EXPECT_FALSE(program->IsSupported());
    EXPECT_NE(s_Console.find("-------- Shader compilation failed"), std::string::npos) << s_Console;
    EXPECT_NE(s_Console.find("undefinedThing"), std::string::npos);
    EXPECT_NE(s_Console.find("fragment evaluation shader"), std::string::npos);
    EXPECT_NE(s_Console.find("Note: Creation of internal variant of shader '<unknown>' failed.\n"), std::string::npos);
}

TEST_F(GlslProgramMesaTest, TooManySamplersLeaveAWorkingProgramUnsupported)
{
    // One unit less than the two samplers below need.
    GetGraphicsCaps().maxTexUnits = 1;
    const std::string fragment = "uniform sampler2D _A;\nuniform sampler2D _B;\nout vec4 color;\n"
                                 "void main() { color = texture(_A, vec2(0.5)) + texture(_B, vec2(0.5)); }";
    auto program = Build(Program(kVertexCommon, kPlainVertex, fragment));
    EXPECT_FALSE(program->IsSupported());
    // Unsupported does not mean that there is no GL object: the program exists here and still has
    // to be released by its owner.
    EXPECT_TRUE(::glIsProgram(program->GetGLProgram()));
    EXPECT_NE(s_Console.find("Warning: Shader 'Test/Program' exceeds the number of texture image units, marking as "
                             "unsupported.\n"),
        std::string::npos)
        << s_Console;
}

TEST_F(GlslProgramMesaTest, UniformBlocksAreBoundInOrderAndAnnounced)
{
    // std140 fixes the layout, so the numbers below do not depend on the driver: two vec4 of 16
    // bytes make 32, and _Second starts at 16.
    const std::string fragment = "layout(std140) uniform Props { vec4 _BlockVec; vec4 _Second; };\nout vec4 color;\n"
                                 "void main() { color = _BlockVec + _Second; }";
    auto program = Build(Program(kVertexCommon, kPlainVertex, fragment));
    ASSERT_TRUE(program->IsSupported()) << s_Console;
    ASSERT_EQ(m_Sink.blocks.size(), 1u);
    EXPECT_EQ(m_Sink.blocks[0].name, "Props");
    EXPECT_EQ(m_Sink.blocks[0].size, 32);
    ASSERT_EQ(s_Announced.size(), 1u);
    // 1001 is the ID from the sink, which shows that the callback gets the sink's nameID and not
    // the block index 0.
    EXPECT_EQ(s_Announced[0], std::make_pair(1001, 32));
    GLint binding = -1;
    ::glGetActiveUniformBlockiv(program->GetGLProgram(), 0, GL_UNIFORM_BLOCK_BINDING, &binding);
    EXPECT_EQ(binding, 0);
    const RecordingSink::Value* second = m_Sink.Find("_Second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->constantBuffer, 0);
    EXPECT_EQ(second->location, 16);
}

// Empty text is not treated as a failure: nothing is logged, and the program name stays 0, which
// GL uses for no program.
TEST_F(GlslProgramMesaTest, EmptySourceGivesASupportedProgramWithoutGLObjects)
{
    auto program = Build("");
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(program->GetGLProgram(), 0u);
    EXPECT_TRUE(s_Console.empty());
}

// A prepared buffer: own values, the block sections, no textures, no buffers.
struct PreparedBuffer
{
    std::vector<uint8_t> bytes;
    // Appends the raw bytes with no padding, so T must be trivially copyable. The copy goes
    // through memcpy because the offset need not be aligned for T.
    template<class T>
    void Put(const T& value)
    {
        const size_t at = bytes.size();
        bytes.resize(at + sizeof(T));
        std::memcpy(bytes.data() + at, &value, sizeof(T));
    }
};

TEST_F(GlslProgramMesaTest, ApplyWritesValuesOnceThroughTheCache)
{
    const std::string fragment = "uniform vec4 _Color;\nuniform mat3 _Rotation;\nuniform int _Count;\n"
                                 "out vec4 color;\nvoid main() { color = _Color + vec4(_Rotation[2], float(_Count)); }";
    auto program = Build(Program(kVertexCommon, kPlainVertex, fragment));
    ASSERT_TRUE(program->IsSupported()) << s_Console;
    GLESTestDevice device(m_Layer);

    PreparedBuffer buffer;
    // Each value is an int32 slot index followed by its floats, 4 for a vector and 16 for a
    // matrix. IndexOf gives -1 for a missing name, the same number that follows the last value, so
    // a mistyped name would not address any slot.
    buffer.Put(int32_t(m_Sink.IndexOf("_Color")));
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    buffer.Put(color);
    buffer.Put(int32_t(m_Sink.IndexOf("_Rotation")));
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i);
    buffer.Put(matrix);
    buffer.Put(int32_t(m_Sink.IndexOf("_Count")));
    // Integers travel as floats too. The fraction is cut off and not rounded: 3.9 arrives as 3.
    const float count[4] = {3.9f, 0, 0, 0};
    buffer.Put(count);
    buffer.Put(int32_t(-1));
    buffer.Put(int32_t(0));
    buffer.Put(int32_t(-1));

    // The real pointer is saved before the wrapper goes in. The swap comes after the build, so
    // only the two apply calls are counted.
    s_RealUniform4fv = m_Layer.m_Api.glUniform4fv;
    m_Layer.m_Api.glUniform4fv = &CountingUniform4fv;
    s_Uniform4Calls = 0;
    ApplyGlslGpuProgram(*program, buffer.bytes.data(), device, m_Layer);
    // One call, for _Color; the matrix and the integer do not add to this count.
    EXPECT_EQ(s_Uniform4Calls, 1);
    ApplyGlslGpuProgram(*program, buffer.bytes.data(), device, m_Layer);
    // The same bytes are found in the cache the second time, so the count stays at 1.
    EXPECT_EQ(s_Uniform4Calls, 1);
    m_Layer.m_Api.glUniform4fv = s_RealUniform4fv;

    const GLuint name = program->GetGLProgram();
    GLint current = 0;
    ::glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLuint(current), name);
    // Sized for the mat3 read further down; the vec4 fills just the first four.
    float read[9] = {};
    ::glGetUniformfv(name, ::glGetUniformLocation(name, "_Color"), read);
    EXPECT_EQ(read[0], 0.25f);
    EXPECT_EQ(read[3], 1.0f);
    ::glGetUniformfv(name, ::glGetUniformLocation(name, "_Rotation"), read);
    // The upper-left 3 x 3 of the 4 x 4 value.
    const float expected[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    // Since matrix[i] is i, entries 3, 7 and 11 and the last four must be missing. Copying the
    // first nine floats in a row would give 0 to 8 and fail at index 3.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(read[i], expected[i]) << i;
    GLint integer = 0;
    ::glGetUniformiv(name, ::glGetUniformLocation(name, "_Count"), &integer);
    EXPECT_EQ(integer, 3);
}

TEST_F(GlslProgramMesaTest, UniformSettersCompareBitForBit)
{
    const std::string fragment = "uniform vec2 _Pair;\nout vec4 color;\nvoid main() { color = vec4(_Pair, 0.0, 1.0); }";
    auto program = Build(Program(kVertexCommon, kPlainVertex, fragment));
    ASSERT_TRUE(program->IsSupported()) << s_Console;
    // glUniform calls write to the current program, so it must be in use before the setters run,
    // and the cache passed in must belong to it.
    m_Layer.UseProgram(program->GetGLProgram(), false);
    const GLint location = ::glGetUniformLocation(program->GetGLProgram(), "_Pair");
    const float first[4] = {1.0f, 2.0f, 99.0f, 99.0f};
    SetUniform2(m_Layer, program->GetUniformCache(), kGlslDataFloat, location, first);
    // Only the first two words count; -0.0 differs from 0.0 bit for bit.
    const float same[4] = {1.0f, 2.0f, 7.0f, 7.0f};
    SetUniform2(m_Layer, program->GetUniformCache(), kGlslDataFloat, location, same);
    float read[2] = {};
    ::glGetUniformfv(program->GetGLProgram(), location, read);
    EXPECT_EQ(read[1], 2.0f);
    const float zero[4] = {0.0f, 0.0f, 0, 0};
    // As bits, 0.0 is 0x00000000 and -0.0 is 0x80000000. A comparison with == would call them
    // equal and skip the second write, leaving the sign clear in GL.
    const float negativeZero[4] = {-0.0f, 0.0f, 0, 0};
    SetUniform2(m_Layer, program->GetUniformCache(), kGlslDataFloat, location, zero);
    SetUniform2(m_Layer, program->GetUniformCache(), kGlslDataFloat, location, negativeZero);
    ::glGetUniformfv(program->GetGLProgram(), location, read);
    EXPECT_TRUE(std::signbit(read[0]));
}
}

namespace
{
TEST_F(GlslProgramMesaTest, AProgramOutlivingItsLayerLeavesGLAlone)
{
    const std::string fragment = "out vec4 color;\nvoid main() { color = vec4(1.0); }";
    auto program = Build(Program(kVertexCommon, kPlainVertex, fragment));
    ASSERT_TRUE(program->IsSupported()) << s_Console;
    // Kept apart, because the object that holds the name is destroyed below.
    const GLuint name = program->GetGLProgram();
    {
        // The device and its layer go first, as they do at shutdown.
        GLLayerGLES other;
        SetConsolePrintHook(Capture);
        // This layer takes over as the current one, and its destruction at the end of the scope
        // leaves no current layer, although m_Layer still exists.
        other.Init(kGLES30);
        SetConsolePrintHook(nullptr);
    }
    ASSERT_EQ(GetCurrentGLLayerGLES(), nullptr);
    program.reset();
    // With no current layer the destructor must make no GL delete, so the name still refers to a
    // program.
    EXPECT_TRUE(::glIsProgram(name));
    // Makes the fixture's layer current again; the GL object is now left to the test, which
    // deletes it by hand.
    m_Layer.MakeCurrent();
    ::glDeleteProgram(name);
}
}

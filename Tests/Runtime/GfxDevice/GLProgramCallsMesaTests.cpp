/*
 * Runs the layer's shader and program calls on a real OpenGL ES 3 context and checks results,
 * printed reports and cleanup. Sources go through CreateShader, and a failure shows up in
 * CheckShader or CheckProgram, which print a report, delete the object and set the caller's
 * variable to GLuint(-1). Calls written with a leading :: ask the driver directly, past the
 * layer's table and cache. Two tests put a fake status query into that table and take it out again
 * before judging the report.
 */
#include <gtest/gtest.h>

#include <string>

#include "Tests/Runtime/GfxDevice/GLMesaFixture.h"

namespace
{
// The driver's answers to the status queries, for the cases Mesa never gives.
GLint s_InfoLogLength = 0;
GLint s_SourceLength = 0;
// Has to be saved before the fake is installed, because the fake forwards other queries through
// it.
PFNGLGETSHADERIVPROC s_RealGetShaderiv = nullptr;
// Replaces the two length answers and forwards the rest, so the failed compile status still comes
// from the driver.
void GL_APIENTRY FakeGetShaderiv(GLuint shader, GLenum name, GLint* value)
{
    if (name == GL_INFO_LOG_LENGTH)
        *value = s_InfoLogLength;
    else if (name == GL_SHADER_SOURCE_LENGTH)
        *value = s_SourceLength;
    else
        s_RealGetShaderiv(shader, name, value);
}

class GLProgramCallsMesaTest : public GLMesaFixture
{
protected:
    void SetUp() override
    {
        StartLayer(kGLES30, 3);
        m_Layer.ResetState(nullptr);
    }

    // Returns 0 on failure, where CheckProgram itself would leave GLuint(-1) in the variable.
    GLuint LinkedProgram()
    {
        GLuint vertex = m_Layer.CreateShader(0, "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n");
        GLuint fragment = m_Layer.CreateShader(4, "#version 300 es\nprecision mediump float;\nout vec4 c;\n"
                                                  "void main() { c = vec4(1.0); }\n");
        // The zeros stand for stages that are left out.
        GLuint program = m_Layer.CreateGraphicsProgram(vertex, 0, 0, 0, fragment);
        m_Layer.LinkProgram(program);
        // The shaders can go after the link: a linked program keeps its executable without them.
        m_Layer.DeleteShader(vertex);
        m_Layer.DeleteShader(fragment);
        return m_Layer.CheckProgram(program) ? program : 0;
    }

    // Creation still returns a name; the compile error appears when the shader is checked. The
    // word "broken" also serves as the marker the tests look for in a report.
    GLuint CompileBroken() { return m_Layer.CreateShader(4, "#version 300 es\nvoid main() { broken }\n"); }

    std::string CheckCaptured(GLuint& shader, bool& result)
    {
        // The console text is static and keeps earlier output, so it is emptied first. The hook is
        // set just around the check, which keeps other messages out of the report.
        s_Console.clear();
        SetConsolePrintHook(Capture);
        result = m_Layer.CheckShader(shader);
        SetConsolePrintHook(nullptr);
        return s_Console;
    }
};

TEST_F(GLProgramCallsMesaTest, AGoodShaderPassesItsCheck)
{
    GLuint shader = m_Layer.CreateShader(0, "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n");
    bool result = false;
    EXPECT_TRUE(CheckCaptured(shader, result).empty());
    EXPECT_TRUE(result);
    EXPECT_TRUE(::glIsShader(shader));
    m_Layer.DeleteShader(shader);
    EXPECT_EQ(shader, GLuint(-1));
    // Deleting again does nothing.
    m_Layer.DeleteShader(shader);
}

TEST_F(GLProgramCallsMesaTest, AFailedCompileReportsSourceStageAndLog)
{
    GLuint shader = CompileBroken();
    // The check overwrites the variable, so the name is copied first to ask the driver about it
    // afterwards.
    const GLuint name = shader;
    // Starts with the opposite of the expected answer, so a false must come from the check.
    bool result = true;
    const std::string report = CheckCaptured(shader, result);
    EXPECT_FALSE(result);
    EXPECT_EQ(shader, GLuint(-1));
    EXPECT_FALSE(::glIsShader(name));
    const size_t header = report.find("-------- Shader compilation failed\n");
    const size_t source = report.find("void main() { broken }");
    const size_t failed = report.find("-------- failed compiling:\n");
    const size_t stage = report.find("fragment evaluation shader");
    ASSERT_NE(header, std::string::npos) << report;
    // The chain also catches a missing part, because npos is the largest value: a source that is
    // not found cannot be less than the next position. If the stage is missing, the search for
    // "error" starts at npos and fails too.
    EXPECT_LT(header, source);
    EXPECT_LT(source, failed);
    EXPECT_LT(failed, stage);
    EXPECT_NE(report.find("error", stage), std::string::npos) << report;
}

TEST_F(GLProgramCallsMesaTest, AnEmptyLogIsReportedWithoutTheSource)
{
    GLuint shader = CompileBroken();
    s_RealGetShaderiv = m_Layer.m_Api.glGetShaderiv;
    m_Layer.m_Api.glGetShaderiv = &FakeGetShaderiv;
    s_InfoLogLength = 0;
    bool result = true;
    const std::string report = CheckCaptured(shader, result);
    // Restored before the expectations, so the real query is back in the table whatever they find.
    m_Layer.m_Api.glGetShaderiv = s_RealGetShaderiv;
    EXPECT_FALSE(result);
    EXPECT_NE(report.find("GLSL compilation failed, no infolog provided"), std::string::npos) << report;
    EXPECT_EQ(report.find("broken"), std::string::npos);
    EXPECT_EQ(shader, GLuint(-1));
}

TEST_F(GLProgramCallsMesaTest, ALogWithoutSourcePrintsNothingAndStillDeletes)
{
    GLuint shader = CompileBroken();
    const GLuint name = shader;
    s_RealGetShaderiv = m_Layer.m_Api.glGetShaderiv;
    m_Layer.m_Api.glGetShaderiv = &FakeGetShaderiv;
    // A nonzero log length gets past the empty-log report, and the zero source length then leads
    // to the silent path. The shader must be deleted there as well.
    s_InfoLogLength = 20;
    s_SourceLength = 0;
    bool result = true;
    const std::string report = CheckCaptured(shader, result);
    m_Layer.m_Api.glGetShaderiv = s_RealGetShaderiv;
    EXPECT_FALSE(result);
    EXPECT_TRUE(report.empty()) << report;
    EXPECT_FALSE(::glIsShader(name));
}

TEST_F(GLProgramCallsMesaTest, ALinkFailureIsReportedAndTheProgramDeleted)
{
    // Both shaders compile alone; the output is a vec4 and the input of the same name a vec3, so
    // the mismatch shows up at the link.
    GLuint vertex = m_Layer.CreateShader(0, "#version 300 es\nout vec4 a;\nvoid main() { gl_Position = vec4(0.0); a = "
                                            "vec4(1.0); }\n");
    GLuint fragment = m_Layer.CreateShader(4, "#version 300 es\nprecision mediump float;\nin vec3 a;\nout vec4 c;\n"
                                              "void main() { c = vec4(a, 1.0); }\n");
    ASSERT_TRUE(m_Layer.CheckShader(vertex));
    ASSERT_TRUE(m_Layer.CheckShader(fragment));
    GLuint program = m_Layer.CreateGraphicsProgram(vertex, 0, 0, 0, fragment);
    GLint attached = 0;
    ::glGetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
    // Two, not five: stages passed as 0 attach nothing.
    EXPECT_EQ(attached, 2);
    m_Layer.LinkProgram(program);
    s_Console.clear();
    SetConsolePrintHook(Capture);
    const bool linked = m_Layer.CheckProgram(program);
    SetConsolePrintHook(nullptr);
    EXPECT_FALSE(linked);
    EXPECT_EQ(program, GLuint(-1));
    EXPECT_NE(s_Console.find("-------- GLSL link error: "), std::string::npos) << s_Console;
    m_Layer.DeleteShader(vertex);
    m_Layer.DeleteShader(fragment);
}

TEST_F(GLProgramCallsMesaTest, DeletingTheCurrentProgramResetsTheCache)
{
    GLuint program = LinkedProgram();
    ASSERT_NE(program, 0u);
    const GLuint name = program;
    m_Layer.UseProgram(program, true);
    // GL merely marks a program for deletion while it is current, so it has to be unbound for its
    // name to disappear.
    m_Layer.DeleteProgram(program);
    EXPECT_EQ(program, GLuint(-1));
    EXPECT_EQ(m_Layer.m_Program, 0u);
    EXPECT_FALSE(m_Layer.m_ProgramHasTessellation);
    // Starts at -1, so the 0 below is the driver's answer.
    GLint current = -1;
    ::glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    EXPECT_FALSE(::glIsProgram(name));
    // The cache holds no name any more: the next program is bound whatever name it gets.
    GLuint again = LinkedProgram();
    // The driver may hand out the deleted name again. If the cache still held it, this call could
    // be skipped as redundant and program 0 would stay bound.
    m_Layer.UseProgram(again, false);
    ::glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLuint(current), again);
    m_Layer.DeleteProgram(again);
}
}

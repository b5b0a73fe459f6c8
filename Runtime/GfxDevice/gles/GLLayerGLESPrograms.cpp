#include "Runtime/GfxDevice/gles/GLLayerGLES.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"

namespace
{
constexpr GLuint kDeletedName = static_cast<GLuint>(-1);

bool IsLiveName(GLuint name)
{
    return name != 0 && name != kDeletedName;
}

// A driver text of `length` bytes (terminator included), read by `read`.
template<class Read>
EngineString ReadDriverText(GLint length, Read read)
{
    EngineString text(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    read(length, &written, text.data());
    text.resize(static_cast<size_t>(written > 0 ? written : 0));
    return text;
}
}

GLuint GLLayerGLES::CreateShader(int stageIndex, const char* source)
{
    const GLuint shader = m_Api.glCreateShader(GLTranslationTablesGLES::ShaderStage(stageIndex));
    m_Api.glShaderSource(shader, 1, &source, nullptr);
    m_Api.glCompileShader(shader);
    return shader;
}

bool GLLayerGLES::CheckShader(GLuint& shader)
{
    GLint status = 0;
    m_Api.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;

    GLint logLength = 0;
    m_Api.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength == 0)
    {
        LogError("GLSL compilation failed, no infolog provided");
    }
    else
    {
        GLint sourceLength = 0;
        m_Api.glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &sourceLength);
        if (sourceLength >= 1)
        {
            const GLuint name = shader;
            const EngineString source = ReadDriverText(sourceLength, [&](GLint size, GLsizei* written, char* out) {
                m_Api.glGetShaderSource(name, size, written, out);
            });
            GLint stage = 0;
            m_Api.glGetShaderiv(shader, GL_SHADER_TYPE, &stage);
            const uint32_t stageIndex = GLTranslationTablesGLES::ShaderStageIndex(static_cast<GLenum>(stage));
            // The driver's log says why; without it a failure cannot be traced.
            const EngineString log = ReadDriverText(logLength, [&](GLint size, GLsizei* written, char* out) {
                m_Api.glGetShaderInfoLog(name, size, written, out);
            });
            ConsolePrintf("-------- Shader compilation failed\n");
            PrintMessageLines(source.c_str());
            ConsolePrintf("-------- failed compiling:\n");
            PrintMessageLines(stageIndex < 6 ? GLTranslationTablesGLES::ShaderStageName(static_cast<int>(stageIndex))
                                             : "unknown shader");
            PrintMessageLines(log.c_str());
        }
    }
    DeleteShader(shader);
    return false;
}

void GLLayerGLES::DeleteShader(GLuint& shader)
{
    if (!IsLiveName(shader))
        return;
    m_Api.glDeleteShader(shader);
    shader = kDeletedName;
}

GLuint GLLayerGLES::CreateProgram()
{
    return m_Api.glCreateProgram();
}

GLuint GLLayerGLES::CreateGraphicsProgram(GLuint vertex, GLuint control, GLuint evaluation, GLuint geometry,
    GLuint fragment)
{
    const GLuint program = m_Api.glCreateProgram();
    for (GLuint shader : {vertex, control, evaluation, geometry, fragment})
    {
        if (shader != 0)
            m_Api.glAttachShader(program, shader);
    }
    return program;
}

GLuint GLLayerGLES::CreateComputeProgram(GLuint compute)
{
    const GLuint program = m_Api.glCreateProgram();
    m_Api.glAttachShader(program, compute);
    m_Api.glLinkProgram(program);
    return program;
}

void GLLayerGLES::LinkProgram(GLuint program)
{
    m_Api.glLinkProgram(program);
}

bool GLLayerGLES::CheckProgram(GLuint& program)
{
    GLint status = 0;
    m_Api.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 1)
        return true;

    GLint logLength = 0;
    m_Api.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength != 0)
    {
        const GLuint name = program;
        const EngineString log = ReadDriverText(logLength, [&](GLint size, GLsizei* written, char* out) {
            m_Api.glGetProgramInfoLog(name, size, written, out);
        });
        LogError(FormatString("-------- GLSL link error: %s\n\n", log.c_str()));
    }
    else
    {
        LogError("-------- GLSL link failed, no info log provided.");
    }
    DeleteProgram(program);
    return false;
}

void GLLayerGLES::DeleteProgram(GLuint& program)
{
    if (!IsLiveName(program))
        return;
    if (m_Program == program)
    {
        m_Program = 0;
        m_ProgramHasTessellation = false;
        m_Api.glUseProgram(0);
    }
    m_Api.glDeleteProgram(program);
    program = kDeletedName;
}

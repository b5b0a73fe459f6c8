/*
 * Builds, checks and deletes GLSL shaders and programs through the GL function table m_Api, and
 * gives compute work its uniforms, images and dispatches. A shader goes from CreateShader to
 * CheckShader, is attached to a program and linked, and the program then goes through
 * CheckProgram. Both checks take the name by reference: on failure they delete the object and
 * overwrite the caller's name. Deleting the program in use also clears m_Program and
 * m_ProgramHasTessellation, which the binding and draw code shares.
 */
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/ComputeBindings.h"
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"

namespace
{
// Marks a name that was already deleted, so a second delete through the same variable does
// nothing. Zero is kept apart as GL's own "no object" name.
constexpr GLuint kDeletedName = static_cast<GLuint>(-1);

bool IsLiveName(GLuint name)
{
    return name != 0 && name != kDeletedName;
}

// A driver text of `length` bytes (terminator included), read by `read`.
template<class Read>
EngineString ReadDriverText(GLint length, Read read)
{
    // With a length of 120 the driver has room for 119 characters and the terminator, reports 119
    // written, and the resize drops the terminator. If the driver writes nothing, the text ends up
    // empty.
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
    // The null length array tells GL that the source is zero-terminated. The compile result is not
    // read here; CheckShader does that.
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
            // The stage is asked back from GL because the caller passes only the shader name. An
            // index of 6 or more prints as unknown instead of being looked up.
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
    // After this the caller's variable holds kDeletedName, so a failed shader must not be attached
    // to a program.
    DeleteShader(shader);
    return false;
}

void GLLayerGLES::DeleteShader(GLuint& shader)
{
    if (!IsLiveName(shader))
        return;
    // GL keeps a shader that is still attached to a program until it is detached, so deleting it
    // after the link does not harm the program.
    m_Api.glDeleteShader(shader);
    shader = kDeletedName;
}

GLuint GLLayerGLES::CreateProgram()
{
    return m_Api.glCreateProgram();
}

// Attaches the stages but does not link: LinkProgram and then CheckProgram must follow. A name of
// 0 stands for an absent stage and is skipped.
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

// Links at once, unlike the graphics path, so CheckProgram can follow directly.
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
    // GL may hand out a deleted name again. If m_Program kept it, UseProgram would take the new
    // program for the bound one and skip the bind. Unbinding first also lets GL free the program
    // now, since one in use is merely flagged for deletion.
    if (m_Program == program)
    {
        m_Program = 0;
        m_ProgramHasTessellation = false;
        m_Api.glUseProgram(0);
    }
    m_Api.glDeleteProgram(program);
    program = kDeletedName;
}

// Asks for the link status without the logging and deletion that CheckProgram does on failure.
bool GLLayerGLES::IsProgramLinked(GLuint program)
{
    GLint linked = 0;
    m_Api.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked != 0;
}

// Writes to the program in use, so UseProgram must come first. The matrix is read column by
// column, without transposing.
void GLLayerGLES::SetUniformMatrix4(GLint location, const float* matrix)
{
    m_Api.glUniformMatrix4fv(location, 1, GL_FALSE, matrix);
}

// Writes into the named program without making it current, so m_Program stays true. The array size
// counts elements, not numbers: 4 columns, 1 row and arraySize 5 read 20 values from data.
void GLLayerGLES::SetProgramUniformValues(GLuint program, const ComputeUniformParam& param, const void* data)
{
    const GLint at = param.location;
    const GLsizei n = param.arraySize;
    const float* floats = static_cast<const float*>(data);
    if (param.rows == 1 && param.kind == kComputeUniformInt)
    {
        decltype(m_Api.glProgramUniform1iv) setters[4] = {m_Api.glProgramUniform1iv, m_Api.glProgramUniform2iv,
            m_Api.glProgramUniform3iv, m_Api.glProgramUniform4iv};
        // Columns count from 1 and the table from 0, so 3 columns pick setters[2], the 3iv call.
        // Other counts write nothing.
        if (param.columns >= 1 && param.columns <= 4)
            setters[param.columns - 1](program, at, n, static_cast<const GLint*>(data));
        return;
    }
    if (param.rows == 1 && param.kind == kComputeUniformUInt)
    {
        decltype(m_Api.glProgramUniform1uiv) setters[4] = {m_Api.glProgramUniform1uiv, m_Api.glProgramUniform2uiv,
            m_Api.glProgramUniform3uiv, m_Api.glProgramUniform4uiv};
        if (param.columns >= 1 && param.columns <= 4)
            setters[param.columns - 1](program, at, n, static_cast<const GLuint*>(data));
        return;
    }
    if (param.rows == 1)
    {
        decltype(m_Api.glProgramUniform1fv) setters[4] = {m_Api.glProgramUniform1fv, m_Api.glProgramUniform2fv,
            m_Api.glProgramUniform3fv, m_Api.glProgramUniform4fv};
        if (param.columns >= 1 && param.columns <= 4)
            setters[param.columns - 1](program, at, n, floats);
        return;
    }
    // Matrices by columns x rows, as GL names them.
    decltype(m_Api.glProgramUniformMatrix2fv) matrices[3][3] = {
        {m_Api.glProgramUniformMatrix2fv, m_Api.glProgramUniformMatrix2x3fv, m_Api.glProgramUniformMatrix2x4fv},
        {m_Api.glProgramUniformMatrix3x2fv, m_Api.glProgramUniformMatrix3fv, m_Api.glProgramUniformMatrix3x4fv},
        {m_Api.glProgramUniformMatrix4x2fv, m_Api.glProgramUniformMatrix4x3fv, m_Api.glProgramUniformMatrix4fv}};
    // A matrix of 4 columns and 3 rows picks matrices[2][1], the 4x3 call. Sizes outside 2 to 4
    // write nothing.
    if (param.columns >= 2 && param.columns <= 4 && param.rows >= 2 && param.rows <= 4)
        matrices[param.columns - 2][param.rows - 2](program, at, n, GL_FALSE, floats);
}

void GLLayerGLES::MemoryBarrier(GLbitfield barriers)
{
    m_Api.glMemoryBarrier(barriers);
}

void GLLayerGLES::DispatchCompute(GLuint x, GLuint y, GLuint z)
{
    // The counts are work groups, not single invocations, and the program in use supplies the
    // group size.
    m_Api.glDispatchCompute(x, y, z);
}

void GLLayerGLES::BindWriteImageTexture(GLuint unit, GLuint texture, bool layered, GLenum format)
{
    // Binds mip level 0. When layered is false, just layer 0 is visible to the shader. Image
    // writes need a MemoryBarrier before later commands can rely on them.
    m_Api.glBindImageTexture(unit, texture, 0, layered ? GL_TRUE : GL_FALSE, 0, GL_WRITE_ONLY, format);
}

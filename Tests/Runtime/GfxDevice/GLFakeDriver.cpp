#include "Tests/Runtime/GfxDevice/GLFakeDriver.h"

#include <cstring>

namespace
{
GLFakeDriver* g_Driver = nullptr;

void Count(const char* name)
{
    ++g_Driver->calls[name];
}

const GLubyte* GL_APIENTRY FakeGetString(GLenum name)
{
    Count("glGetString");
    const std::string* text = nullptr;
    switch (name)
    {
        case GL_VENDOR: text = &g_Driver->vendor; break;
        case GL_RENDERER: text = &g_Driver->renderer; break;
        case GL_VERSION: text = &g_Driver->version; break;
        case GL_EXTENSIONS: text = &g_Driver->extensionText; break;
        default: return nullptr;
    }
    return reinterpret_cast<const GLubyte*>(text->c_str());
}

const GLubyte* GL_APIENTRY FakeGetStringi(GLenum, GLuint index)
{
    Count("glGetStringi");
    if (index >= g_Driver->extensionList.size())
        return nullptr;
    return reinterpret_cast<const GLubyte*>(g_Driver->extensionList[index].c_str());
}

void GL_APIENTRY FakeGetIntegerv(GLenum name, GLint* value)
{
    Count("glGetIntegerv");
    if (name == GL_NUM_EXTENSIONS)
    {
        *value = static_cast<GLint>(g_Driver->extensionList.size());
        return;
    }
    auto found = g_Driver->integers.find(name);
    if (found != g_Driver->integers.end())
        *value = found->second;
}

void GL_APIENTRY FakeFlush() { Count("glFlush"); }
void GL_APIENTRY FakeFinish() { Count("glFinish"); }
void GL_APIENTRY FakeEnable(GLenum) { Count("glEnable"); }
void GL_APIENTRY FakeDisable(GLenum) { Count("glDisable"); }
void GL_APIENTRY FakeRenderbufferStorageMultisample(GLenum, GLsizei, GLenum, GLsizei, GLsizei)
{
    Count("glRenderbufferStorageMultisample");
}
void GL_APIENTRY FakeRenderbufferStorageMultisampleEXT(GLenum, GLsizei, GLenum, GLsizei, GLsizei)
{
    Count("glRenderbufferStorageMultisampleEXT");
}
void GL_APIENTRY FakeLabelObjectEXT(GLenum, GLuint, GLsizei, const GLchar*) { Count("glLabelObjectEXT"); }
void GL_APIENTRY FakeGetShaderPrecisionFormat(GLenum, GLenum, GLint* range, GLint* precision)
{
    range[0] = 127;
    range[1] = 127;
    *precision = 23;
}
// Any gated or extension entry: one function that only counts.
void GL_APIENTRY FakeExtensionEntry() { Count("extension entry"); }

const std::map<std::string, void*>& FakeSymbols()
{
    static const std::map<std::string, void*> s_Symbols = {
        {"glGetString", reinterpret_cast<void*>(FakeGetString)},
        {"glGetStringi", reinterpret_cast<void*>(FakeGetStringi)},
        {"glGetIntegerv", reinterpret_cast<void*>(FakeGetIntegerv)},
        {"glFlush", reinterpret_cast<void*>(FakeFlush)},
        {"glFinish", reinterpret_cast<void*>(FakeFinish)},
        {"glEnable", reinterpret_cast<void*>(FakeEnable)},
        {"glDisable", reinterpret_cast<void*>(FakeDisable)},
        {"glRenderbufferStorageMultisample", reinterpret_cast<void*>(FakeRenderbufferStorageMultisample)},
        {"glGetShaderPrecisionFormat", reinterpret_cast<void*>(FakeGetShaderPrecisionFormat)},
    };
    return s_Symbols;
}

void* FindFakeSymbol(const char* name)
{
    auto extra = g_Driver->extraSymbols.find(name);
    if (extra != g_Driver->extraSymbols.end())
        return extra->second;
    auto found = FakeSymbols().find(name);
    return found != FakeSymbols().end() ? found->second : nullptr;
}

// Like the EGL lookup: an answer for every name.
void* FindFakeExtensionEntry(const char* name)
{
    g_Driver->extensionLookups.push_back(name);
    if (std::strcmp(name, "glLabelObjectEXT") == 0)
        return reinterpret_cast<void*>(FakeLabelObjectEXT);
    return reinterpret_cast<void*>(FakeExtensionEntry);
}

const GLEntryLookupGLES kFakeLookup = {FindFakeSymbol, FindFakeExtensionEntry};
} // namespace

GLFakeDriver::GLFakeDriver()
{
    g_Driver = this;
    SetGLEntryLookupGLES(&kFakeLookup);
}

GLFakeDriver::~GLFakeDriver()
{
    SetGLEntryLookupGLES(nullptr);
    g_Driver = nullptr;
}

GLFakeDriver* GLFakeDriver::Current()
{
    return g_Driver;
}

int GLFakeDriver::Count(const char* name) const
{
    auto found = calls.find(name);
    return found != calls.end() ? found->second : 0;
}

// The function-name symbols the fake also "exports" for the counting tests.
void* FakeRenderbufferStorageMultisampleEXTEntry()
{
    return reinterpret_cast<void*>(FakeRenderbufferStorageMultisampleEXT);
}

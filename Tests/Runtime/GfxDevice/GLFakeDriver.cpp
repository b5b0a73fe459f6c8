/*
 * Puts a fake GL driver behind the layer's entry lookup, so GL code can run without a context.
 * Constructing a GLFakeDriver makes it the current one and installs two lookups, and destroying it
 * removes them. Names resolve to functions that count their calls and, for some entries, record
 * arguments or answer from values the test has set. GL entries carry no user pointer, so the fakes
 * find their driver through one global, which allows one driver at a time.
 */
#include "Tests/Runtime/GfxDevice/GLFakeDriver.h"

#include <cstring>

namespace
{
// The fakes use this without a null check, so a GL entry may be called only while a driver exists.
GLFakeDriver* g_Driver = nullptr;

// Every entry of the table as a shim of its own type that only counts its calls.
enum FakeEntryIndex
{
// The enum and the name table below expand the same two lists in the same order, so kFake_glFlush
// is the index of the text glFlush. Changing the order in one of them would count calls under
// wrong names.
#define KEMRA_FAKE_INDEX(name, type) kFake_##name,
    KEMRA_GLES_PLAIN_ENTRIES(KEMRA_FAKE_INDEX) KEMRA_GLES_EXTRA_ENTRIES(KEMRA_FAKE_INDEX)
#undef KEMRA_FAKE_INDEX
        kFakeEntryCount
};

const char* const kFakeEntryNames[] = {
#define KEMRA_FAKE_NAME(name, type) #name,
    KEMRA_GLES_PLAIN_ENTRIES(KEMRA_FAKE_NAME) KEMRA_GLES_EXTRA_ENTRIES(KEMRA_FAKE_NAME)
#undef KEMRA_FAKE_NAME
};

// Declared but not defined, so an entry whose type is not a GL function pointer fails to compile.
template <typename T, int Index>
struct CountingShim;

// Takes the pointer type apart, so each shim has exactly the signature and calling convention its
// caller uses. The index gives entries of the same type separate functions and so separate counts.
template <typename R, typename... A, int Index>
struct CountingShim<R(GL_APIENTRY*)(A...), Index>
{
    static R GL_APIENTRY Call(A...)
    {
        ++g_Driver->calls[kFakeEntryNames[Index]];
        // Yields 0 or null for an entry that returns something, and is also valid for void.
        return R();
    }
};

void Count(const char* name)
{
    // A first call inserts the name with 0 and then raises it to 1.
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
    // Points into the driver's own string, so the result holds only until the test changes that
    // string.
    return reinterpret_cast<const GLubyte*>(text->c_str());
}

const GLubyte* GL_APIENTRY FakeGetStringi(GLenum, GLuint index)
{
    Count("glGetStringi");
    // Null past the end, as GL answers for an invalid index.
    if (index >= g_Driver->extensionList.size())
        return nullptr;
    return reinterpret_cast<const GLubyte*>(g_Driver->extensionList[index].c_str());
}

void GL_APIENTRY FakeGetIntegerv(GLenum name, GLint* value)
{
    Count("glGetIntegerv");
    // Taken from the list itself, so the count always agrees with what glGetStringi can return.
    if (name == GL_NUM_EXTENSIONS)
    {
        *value = static_cast<GLint>(g_Driver->extensionList.size());
        return;
    }
    // A parameter the test has not set leaves the output untouched, so the caller sees the value
    // it put there.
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
// Counted under its own name, so a test can tell which of the two multisample entries was called.
void GL_APIENTRY FakeRenderbufferStorageMultisampleEXT(GLenum, GLsizei, GLenum, GLsizei, GLsizei)
{
    Count("glRenderbufferStorageMultisampleEXT");
}
void GL_APIENTRY FakeLabelObjectEXT(GLenum, GLuint, GLsizei, const GLchar*) { Count("glLabelObjectEXT"); }
// Gives the same answer for each shader type and precision: ranges of 127 and 23 bits, the figures
// of a 32-bit float. The call is not counted.
void GL_APIENTRY FakeGetShaderPrecisionFormat(GLenum, GLenum, GLint* range, GLint* precision)
{
    range[0] = 127;
    range[1] = 127;
    *precision = 23;
}
// Any gated or extension entry: one function that only counts.
void GL_APIENTRY FakeExtensionEntry() { Count("extension entry"); }

void GL_APIENTRY FakeBindBuffer(GLenum target, GLuint name)
{
    Count("glBindBuffer");
    g_Driver->bufferBinds.push_back({target, name});
}

void GL_APIENTRY FakeStencilOp(GLenum fail, GLenum depthFail, GLenum pass)
{
    Count("glStencilOp");
    g_Driver->stencilOps.push_back({fail, depthFail, pass});
}

void GL_APIENTRY FakeDrawArrays(GLenum mode, GLint, GLsizei)
{
    Count("glDrawArrays");
    g_Driver->drawModes.push_back(mode);
}

void GL_APIENTRY FakeDrawElements(GLenum mode, GLsizei, GLenum type, const void*)
{
    Count("glDrawElements");
    // Shares one list with glDrawArrays in call order, so drawModes can be longer than indexTypes
    // and their positions need not match.
    g_Driver->drawModes.push_back(mode);
    g_Driver->indexTypes.push_back(type);
}

GLsync GL_APIENTRY FakeFenceSync(GLenum, GLbitfield)
{
    Count("glFenceSync");
    // The handle is a running number in pointer form. It is raised before use, so a counter at 0
    // gives 1 first and not the null sync.
    return reinterpret_cast<GLsync>(static_cast<uintptr_t>(++g_Driver->nextSync));
}

GLenum GL_APIENTRY FakeClientWaitSync(GLsync sync, GLbitfield, GLuint64)
{
    Count("glClientWaitSync");
    // Turns the handle back into its number. A test keeps a fence pending by listing that number
    // in unsignalledSyncs; the others count as signalled at once, and the timeout plays no part.
    const int id = static_cast<int>(reinterpret_cast<uintptr_t>(sync));
    return g_Driver->unsignalledSyncs.count(id) != 0 ? GL_TIMEOUT_EXPIRED : GL_ALREADY_SIGNALED;
}

void GL_APIENTRY FakeBindBufferBase(GLenum target, GLuint index, GLuint name)
{
    Count("glBindBufferBase");
    g_Driver->indexedBinds.push_back({target, index, name});
}

void GL_APIENTRY FakeGenBuffers(GLsizei count, GLuint* names)
{
    Count("glGenBuffers");
    // One counter serves all calls, so two calls do not hand out the same name.
    for (GLsizei i = 0; i < count; ++i)
        names[i] = ++g_Driver->nextName;
}

// Both answer from the integers the test set, by parameter name.
void GL_APIENTRY FakeGetInternalformativ(GLenum, GLenum, GLenum name, GLsizei, GLint* value)
{
    Count("glGetInternalformativ");
    // This also raises the glGetIntegerv count, so one query adds to two counters.
    FakeGetIntegerv(name, value);
}

void GL_APIENTRY FakeGetTexParameteriv(GLenum, GLenum name, GLint* value)
{
    Count("glGetTexParameteriv");
    FakeGetIntegerv(name, value);
}

std::map<std::string, void*> BuildFakeSymbols()
{
    // Only the plain entries get shims here. An extra entry is found in this map only if the
    // special table below names it.
    std::map<std::string, void*> symbols = {
#define KEMRA_FAKE_SHIM(name, type) {#name, reinterpret_cast<void*>(&CountingShim<type, kFake_##name>::Call)},
        KEMRA_GLES_PLAIN_ENTRIES(KEMRA_FAKE_SHIM)
#undef KEMRA_FAKE_SHIM
    };
    const std::map<std::string, void*> special = {
        {"glGetString", reinterpret_cast<void*>(FakeGetString)},
        {"glGetStringi", reinterpret_cast<void*>(FakeGetStringi)},
        {"glGetIntegerv", reinterpret_cast<void*>(FakeGetIntegerv)},
        {"glFlush", reinterpret_cast<void*>(FakeFlush)},
        {"glFinish", reinterpret_cast<void*>(FakeFinish)},
        {"glEnable", reinterpret_cast<void*>(FakeEnable)},
        {"glDisable", reinterpret_cast<void*>(FakeDisable)},
        {"glRenderbufferStorageMultisample", reinterpret_cast<void*>(FakeRenderbufferStorageMultisample)},
        {"glGetShaderPrecisionFormat", reinterpret_cast<void*>(FakeGetShaderPrecisionFormat)},
        {"glBindBuffer", reinterpret_cast<void*>(FakeBindBuffer)},
        {"glStencilOp", reinterpret_cast<void*>(FakeStencilOp)},
        {"glDrawArrays", reinterpret_cast<void*>(FakeDrawArrays)},
        {"glDrawElements", reinterpret_cast<void*>(FakeDrawElements)},
        {"glFenceSync", reinterpret_cast<void*>(FakeFenceSync)},
        {"glGenBuffers", reinterpret_cast<void*>(FakeGenBuffers)},
        {"glGetInternalformativ", reinterpret_cast<void*>(FakeGetInternalformativ)},
        {"glGetTexParameteriv", reinterpret_cast<void*>(FakeGetTexParameteriv)},
        {"glClientWaitSync", reinterpret_cast<void*>(FakeClientWaitSync)},
        {"glBindBufferBase", reinterpret_cast<void*>(FakeBindBufferBase)},
    };
    // Runs after the shims are in place, so a special fake replaces the plain counting shim of the
    // same name.
    for (const auto& [name, entry] : special)
        symbols[name] = entry;
    return symbols;
}

// Without `fullTable` only the special fakes exist, so absent names stay absent.
const std::map<std::string, void*>& FakeSymbols(bool fullTable)
{
    static const std::map<std::string, void*> s_Full = BuildFakeSymbols();
    // Copies from the full map, so it has to be initialised second. The at call throws if a listed
    // name is missing, where the index operator could not be used on a const map.
    static const std::map<std::string, void*> s_Special = [] {
        std::map<std::string, void*> special;
        for (const char* name : {"glGetString", "glGetStringi", "glGetIntegerv", "glFlush", "glFinish", "glEnable",
                 "glDisable", "glRenderbufferStorageMultisample", "glGetShaderPrecisionFormat"})
            special[name] = s_Full.at(name);
        return special;
    }();
    return fullTable ? s_Full : s_Special;
}

void* FindFakeSymbol(const char* name)
{
    // Symbols set by the test win over both tables. Mapping a name to null hides an entry that the
    // tables would supply.
    auto extra = g_Driver->extraSymbols.find(name);
    if (extra != g_Driver->extraSymbols.end())
        return extra->second;
    const std::map<std::string, void*>& symbols = FakeSymbols(g_Driver->fullTable);
    auto found = symbols.find(name);
    return found != symbols.end() ? found->second : nullptr;
}

// Like the EGL lookup: an answer for every name.
void* FindFakeExtensionEntry(const char* name)
{
    // A non-null answer says nothing about support, so the requested names are kept for tests to
    // see what was looked up.
    g_Driver->extensionLookups.push_back(name);
    if (std::strcmp(name, "glLabelObjectEXT") == 0)
        return reinterpret_cast<void*>(FakeLabelObjectEXT);
    return reinterpret_cast<void*>(FakeExtensionEntry);
}

const GLEntryLookupGLES kFakeLookup = {FindFakeSymbol, FindFakeExtensionEntry};
} // namespace

GLFakeDriver::GLFakeDriver()
{
    // Set before the lookup is installed, because both lookup functions read it. The destructor
    // undoes the two steps in reverse order.
    g_Driver = this;
    SetGLEntryLookupGLES(&kFakeLookup);
}

GLFakeDriver::~GLFakeDriver()
{
    SetGLEntryLookupGLES(nullptr);
    g_Driver = nullptr;
}

// Null when no driver exists.
GLFakeDriver* GLFakeDriver::Current()
{
    return g_Driver;
}

int GLFakeDriver::Count(const char* name) const
{
    // Uses find so that asking about an entry does not add it; one that was never called gives 0.
    auto found = calls.find(name);
    return found != calls.end() ? found->second : 0;
}

// The function-name symbols the fake also "exports" for the counting tests.
void* FakeRenderbufferStorageMultisampleEXTEntry()
{
    // The function itself is local to this source, so tests get its address here, for instance to
    // place it in extraSymbols.
    return reinterpret_cast<void*>(FakeRenderbufferStorageMultisampleEXT);
}

#pragma once

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/gles/GLLayerGLES.h"

// A driver made of plain functions: strings and integers the test sets, and
// counters of the calls that reach it. Installed as the entry lookup, so a
// layer loads its table from here instead of from the process.
struct GLFakeDriver
{
    GLFakeDriver();
    ~GLFakeDriver();

    std::string vendor = "Fake Vendor";
    std::string renderer = "Fake Renderer";
    std::string version = "OpenGL ES 3.0 Fake";
    // The level-1 extension text and the indexed list of later levels.
    std::string extensionText;
    std::vector<std::string> extensionList;
    std::map<GLenum, GLint> integers;
    // Names the process "exports" besides the fake functions themselves.
    std::map<std::string, void*> extraSymbols;
    // Names the extension lookup was asked for.
    std::vector<std::string> extensionLookups;
    std::map<std::string, int> calls;
    // Every entry of the table as a counting shim, not only the named fakes.
    bool fullTable = false;
    std::vector<std::pair<GLenum, GLuint>> bufferBinds;
    std::vector<std::vector<GLenum>> stencilOps;
    std::vector<GLenum> drawModes;
    std::vector<GLenum> indexTypes;
    std::vector<std::array<GLuint, 3>> indexedBinds;
    // Fence syncs are numbered from 1; these answer "not yet" to a wait.
    int nextSync = 0;
    GLuint nextName = 100;
    std::set<int> unsignalledSyncs;

    static GLFakeDriver* Current();
    int Count(const char* name) const;
};

// The fake's EXT multisample storage entry, for a driver that exports both.
void* FakeRenderbufferStorageMultisampleEXTEntry();

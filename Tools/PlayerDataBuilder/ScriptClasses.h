#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace covane
{
struct Class;
}

// The script classes compiled into this program that a project's scripts
// can be: script components and scriptable objects outside the engine's own
// assemblies, usable as such, ordered by assembly, namespace and name so that
// equal programs give equal files.
const std::vector<covane::Class*>& RegisteredScriptClasses();
// The index of a script class among the registered ones by its full name
// ("Namespace.Name"), -1 when no registered script class has it.
int FindScriptClass(const std::string& fullName);
// The assemblies the build's script manager opens: `first` to `last`, then
// those of script classes compiled in from further assemblies (a test
// build's), which are found only in assemblies the manager opens.
std::vector<std::string> BuildAssemblyNames(const char* const* first, const char* const* last);
// The instance ID of the script asset of the registered script class `index`.
int32_t ScriptInstanceID(size_t index);
// The assemblies the builder's scripting opens: the engine's and those of
// script classes compiled in from further assemblies.
std::vector<std::string> BuilderScriptAssemblies();

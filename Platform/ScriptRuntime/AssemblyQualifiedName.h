#pragma once

#include <string>

namespace covane
{
struct Class;

// "Ns.Name, Assembly, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null":
// the full name and the assembly (its file name without ".dll"); empty for null.
std::string ClassGetAssemblyQualifiedName(const Class* klass);
}

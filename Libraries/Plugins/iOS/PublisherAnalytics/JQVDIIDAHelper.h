#pragma once

#include <optional>
#include <string>

// The advertising identifier, through the platform's manager class looked up
// by name at run time: the library never links the advertising framework.
// Thread safety: main thread.
namespace JQVDIIDAHelper
{
// The manager class's name, put together from pieces.
std::string GetClassName();
// The identifier's UUID text; none without the class or when its shared
// manager does not answer the identifier query.
std::optional<std::string> GetDIIDAFromHelper();
// 2 without the class, 0 when the manager does not answer the tracking
// query, else 1 when tracking is off and 0 when it is on.
int IsLimitedUser();
}

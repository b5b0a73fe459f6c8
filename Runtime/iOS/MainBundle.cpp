/*
 * Keeps the bundle's information dictionary in process-wide state and picks the preferences file
 * from it. LoadMainBundleInfo has to run first, because the string lookup, the launch storyboard
 * name and the preferences path are all answered from what its last call stored.
 */
#include "Runtime/iOS/MainBundle.h"

#include <string>

#include "Classes/Kemra/KemraPaths.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "Platform/Foundation/PropertyList.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Files/CheckedPathName.h"
#include "Runtime/Files/DirectoryUtilities.h"

namespace
{
PropertyListValue s_Info;
std::string s_LaunchStoryboardName;
// Tells an entry holding empty text, which is answered as an empty string, from a missing entry,
// which is answered as null.
bool s_HasLaunchStoryboardName = false;
}

void LoadMainBundleInfo(const char* bundlePath)
{
    s_Info = PropertyListValue();
    s_Info.kind = PropertyListValue::kDictionary;
    const EngineString path = AppendPathName(bundlePath != nullptr ? bundlePath : "", "Info.plist");
    // Read into a separate value, so that a failed read or a root that is not a dictionary leaves
    // the empty dictionary set above.
    PropertyListValue read;
    if (ReadPropertyListFile(path.c_str(), read) && read.kind == PropertyListValue::kDictionary)
        s_Info = std::move(read);
    const PropertyListValue* storyboard = s_Info.Find("UILaunchStoryboardName");
    s_HasLaunchStoryboardName = storyboard != nullptr && storyboard->kind == PropertyListValue::kString;
    s_LaunchStoryboardName = s_HasLaunchStoryboardName ? storyboard->text : std::string();
}

EngineString GetMainBundleString(const char* key)
{
    const PropertyListValue* value = s_Info.Find(key);
    return value != nullptr && value->kind == PropertyListValue::kString ? EngineString(value->text.c_str())
                                                                        : EngineString();
}

const char* GetLaunchStoryboardName()
{
    // The pointer leads into s_LaunchStoryboardName, so the next LoadMainBundleInfo may invalidate
    // it.
    return s_HasLaunchStoryboardName ? s_LaunchStoryboardName.c_str() : nullptr;
}

void OpenPreferencesForMainBundle()
{
    const EngineString identifier = GetMainBundleString("CFBundleIdentifier");
    const char* library = KemraGetLibraryDirectory();
    EngineString path;
    // The identifier comes from the bundle's data: it must stay a file name.
    if (identifier.empty() || library == nullptr ||
        !AppendCheckedPathName(AppendPathName(library, "Preferences"), identifier + ".plist", path))
    {
        PlayerPrefsOpenFile(std::string());
        return;
    }
    // Made only once the identifier has passed the check, and before the open, so that the file
    // has a directory to go in.
    CreateDirectoryRecursive(AppendPathName(library, "Preferences").c_str());
    if (PlayerPrefsOpenFile(path.c_str()) == kPlayerPrefsFileCorrupt)
        LogError(FormatString("The preferences file \"%s\" could not be read; it was moved aside as \"%s.corrupt\"",
            path.c_str(), path.c_str()));
}

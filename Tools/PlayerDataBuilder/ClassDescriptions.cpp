/*
 * Writes a Markdown reference of the classes a scene can hold, one section with a field table per
 * class. The classes come from the registry, so they must be registered before the call. For each
 * one a temporary object is made and reset, its fields are read as JSON, and the object is
 * destroyed again.
 */
#include "Tools/PlayerDataBuilder/ClassDescriptions.h"

#include <algorithm>
#include <vector>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Tools/PlayerDataBuilder/JsonFieldReader.h"

namespace
{
// Longer start values (tables of dozens of entries) are cut in the table.
constexpr size_t kShownValueLength = 60;

bool IsSceneClass(const ClassRTTI& rtti)
{
    return !rtti.isAbstract &&
           (IsDerivedFrom(rtti.classID, Component::kClassID) || IsDerivedFrom(rtti.classID, LevelGameManager::kClassID));
}

std::vector<const ClassRTTI*> SceneClassesByName()
{
    std::vector<const ClassRTTI*> classes;
    for (int classID = 0; classID < kMaxClassCount; ++classID)
    {
        const ClassRTTI* rtti = ClassIDToRTTI(classID);
        if (rtti != nullptr && IsSceneClass(*rtti))
            classes.push_back(rtti);
    }
    // Compares as strings, since comparing the two name pointers would order by address.
    std::sort(classes.begin(), classes.end(),
        [](const ClassRTTI* a, const ClassRTTI* b) { return std::string(a->className) < b->className; });
    return classes;
}

// A Markdown table cell: a '|' would end it.
std::string Cell(std::string text)
{
    // Resumes two characters on, past the added backslash and the bar itself; a smaller step would
    // find the same bar again and never end.
    for (size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at + 2))
        text.replace(at, 1, "\\|");
    return text;
}

std::string ShownValue(const nlohmann::ordered_json& value)
{
    std::string text = value.dump();
    // Cut before Cell escapes the text, so the cut cannot split a backslash from its bar. A
    // 70-character value shows its first 60 and three dots.
    if (text.size() > kShownValueLength)
        text = text.substr(0, kShownValueLength) + "...";
    return "`" + Cell(text) + "`";
}

std::string DescribeClass(const ClassRTTI& rtti)
{
    std::string text = "### " + std::string(rtti.className) + "\n\n";
    Object* object = CreateObjectFromClassID(rtti.classID, 0, kMemBaseObject, kCreateObjectDefault);
    std::vector<JsonFieldDescription> fields;
    if (object == nullptr)
        return text + "(cannot be made here)\n\n";
    // The "starts as" column shows the values the object has after this reset.
    object->Reset();
    const bool described = DescribeObjectFields(*object, fields);
    // Destroyed before the result is tested, so the early returns below leave no object behind;
    // the table is built from the descriptions in fields alone.
    DestroyObjectImmediate(object, true);
    if (!described)
        return text + "(its stored form cannot be described)\n\n";
    if (fields.empty())
        return text + "(no stored fields)\n\n";
    text += "| field | kind | starts as |\n|---|---|---|\n";
    for (const JsonFieldDescription& field : fields)
        text += "| `" + Cell(field.name) + "` | " + Cell(field.type) + " | " + ShownValue(field.value) + " |\n";
    return text + "\n";
}
}

std::string DescribeSceneClassesMarkdown()
{
    std::string text;
    for (const ClassRTTI* rtti : SceneClassesByName())
        text += DescribeClass(*rtti);
    return text;
}

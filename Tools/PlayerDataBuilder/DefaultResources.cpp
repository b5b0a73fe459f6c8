#include "Tools/PlayerDataBuilder/DefaultResources.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

const char* const kDefaultResourcesFile = "kemra default resources";

namespace
{
struct BuiltinShaderSource
{
    const char* file;
    int64_t pathID;
};
// The local IDs the built-in resource table names them by.
const BuiltinShaderSource kBuiltinShaders[] = {
    {"Internal-ErrorShader.shader", 17},
    {"Internal-Clear.shader", 68},
};

bool ReadSource(const char* file, std::string& text)
{
    const std::string path = std::string(KEMRA_SHADER_SOURCE_DIR) + "/" + file;
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        LogError(FormatString("player-data-builder: cannot read \"%s\"", path.c_str()));
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}
}

bool WriteDefaultResources(const EngineString& dataFolder)
{
    std::vector<SerializedFileWriterObject> objects;
    bool ok = true;
    for (const BuiltinShaderSource& source : kBuiltinShaders)
    {
        std::string text;
        if (!ReadSource(source.file, text))
        {
            ok = false;
            break;
        }
        Object* object = CreateObjectForFile(kDefaultResourcesFile, Shader::kClassID, source.pathID);
        if (object == nullptr)
        {
            ok = false;
            break;
        }
        Shader& shader = static_cast<Shader&>(*object);
        shader.Reset();
        shader.SetName(source.file);
        // The text is stored as written; the compiled sub-programs are not packed.
        shader.SetScriptText(EngineString(text.c_str(), text.size()));
        objects.push_back(SerializedFileWriterObject{object, source.pathID, 0, -1});
    }
    if (ok)
    {
        const EngineString diskPath = AppendPathName(dataFolder, kDefaultResourcesFile);
        ok = WriteSerializedFile(kDefaultResourcesFile, objects, SerializedFileWriterOptions(), diskPath.c_str());
    }
    for (SerializedFileWriterObject& item : objects)
        DeleteObject(item.object);
    return ok;
}

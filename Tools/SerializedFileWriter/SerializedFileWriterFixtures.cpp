#include "Tools/SerializedFileWriter/SerializedFileWriterFixtures.h"

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/Object.h"
#include "Tools/SerializedFileWriter/SerializeTestClasses.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

bool WriteSerializedFileFixtures(const char* dir)
{
    CreateDirectory(dir);
    const uint32_t versions[] = {5, 8, 9, 10, 11, 13, 14, 15};
    bool ok = true;
    for (uint32_t version : versions)
    {
        for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
        {
            for (int trees = 0; trees < 2; ++trees)
            {
                // Without trees a file needs the engine version text, which
                // versions below 7 do not store.
                if (version < 7 && trees == 0)
                    continue;
                const EngineString name = FormatString("fixture_v%u_%s_%s.assets", version, bigEndian ? "big" : "little",
                    trees ? "trees" : "plain");
                std::vector<SerializedFileWriterObject> objects;
                const int64_t pathIDs[] = {1, 2, 5};
                for (int64_t pathID : pathIDs)
                {
                    SerializedFileTestObject* object =
                        static_cast<SerializedFileTestObject*>(CreateObjectForFile(name.c_str(), SerializedFileTestObject::kClassID, pathID));
                    if (object == nullptr)
                        return false;
                    object->m_Value = (int32_t)(pathID * 100);
                    object->m_Scale = 0.5f * (float)pathID;
                    object->m_Text = FormatString("object %lld", (long long)pathID);
                    for (int i = 0; i < (int)pathID; ++i)
                        object->m_Numbers.push_back(i * 7);
                    objects.push_back(SerializedFileWriterObject{object, pathID, 0, -1});
                }
                static_cast<SerializedFileTestObject*>(objects[0].object)->m_Reference = PPtr<Object>(objects[2].object);
                SerializedFileWriterOptions options;
                options.version = version;
                options.bigEndian = bigEndian != 0;
                options.typeTrees = trees != 0;
                options.externals.push_back(FileIdentifier{EngineString("other.assets"), 0, {{0, 0, 0, 0}}});
                const EngineString path = EngineString(dir) + "/" + name;
                ok = WriteSerializedFile(name.c_str(), objects, options, path.c_str()) && ok;
                for (SerializedFileWriterObject& item : objects)
                    DeleteObject(item.object);
            }
        }
    }
    return ok;
}

/*
 * Shared base for the graphics tests that need shaders, materials or raw serialized bytes. It
 * installs a recording device for the length of a test and keeps a list of the objects made, which
 * it destroys at the end. The static helpers run a value or an object through the streamed writer
 * and reader in memory, so a test can inspect the bytes or load them into something else.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/SubProgramBlob.h"
#include "Runtime/Shaders/Tesslar.h"
#include "Tests/Runtime/Graphics/TestShaderSource.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/RecordingGfxDevice.h"

inline int PropertyID(const char* name)
{
    return FastPropertyName::IDFromName(name);
}

// A recording device for each test; shaders and materials made by a test
// are destroyed after it. The object model runs once for the whole program
// (MaterialsMain.cpp): shader property names interned by the parser keep
// their numbers only within one start-up.
class MaterialFixture : public testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&m_Device); }
    // Objects go in reverse order of creation, so a material is destroyed before the shader it was
    // made from, and all of them while the device is still set. The LOD limit is global and is put
    // back because a test may have lowered it.
    void TearDown() override
    {
        // The index is tested before it is decremented: two objects are visited as 1, then 0, and
        // an empty list ends at once without the unsigned value wrapping.
        for (size_t i = m_Objects.size(); i-- > 0;)
            DeleteObject(m_Objects[i]);
        m_Objects.clear();
        Shader::SetGlobalMaximumLOD(INT_MAX);
        SetGfxDevice(nullptr);
    }

    // The fixture owns the result, so a test must not delete it.
    Shader& MakeShader(const char* text = kTestShaderText)
    {
        Shader* shader = NewTestShader(text);
        m_Objects.push_back(shader);
        return *shader;
    }
    Material& MakeMaterial(Shader* shader)
    {
        Material* material = Material::CreateMaterial(shader, 0);
        m_Objects.push_back(material);
        return *material;
    }
    // Hands over an object the test created by other means. Pass each one once, since a second
    // entry would have it deleted twice.
    Material& Keep(Material* material)
    {
        m_Objects.push_back(material);
        return *material;
    }

    // The value is taken by non-const reference because the same Transfer function serves both
    // reading and writing.
    template<class T>
    static std::vector<uint8_t> Write(T& value)
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        MemoryCacheWriter sink(buffer);
        StreamedWriter writer(0);
        writer.GetCachedWriter().InitWrite(sink);
        SerializeTraits<T>::Transfer(value, writer);
        // Writing must be completed before the buffer is copied, as the cached writer may still
        // hold the last bytes.
        writer.GetCachedWriter().CompleteWriting();
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }
    template<class T>
    static void Read(const std::vector<uint8_t>& bytes, T& value)
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        buffer.assign(bytes.data(), bytes.data() + bytes.size());
        MemoryCacheReader source(buffer);
        StreamedReader reader(0, kMemBaseObject);
        reader.GetCachedReader().InitRead(source, 0, bytes.size());
        SerializeTraits<T>::Transfer(value, reader);
        reader.GetCachedReader().End();
    }
    static std::vector<uint8_t> WriteObject(Object& object)
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        MemoryCacheWriter sink(buffer);
        StreamedWriter writer(0);
        writer.GetCachedWriter().InitWrite(sink);
        object.VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().CompleteWriting();
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }
    // Only fills the fields. A caller that needs a working material must call AwakeFromLoad
    // afterwards.
    static void ReadObject(const std::vector<uint8_t>& bytes, Object& object)
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        buffer.assign(bytes.data(), bytes.data() + bytes.size());
        MemoryCacheReader source(buffer);
        StreamedReader reader(0, kMemBaseObject);
        reader.GetCachedReader().InitRead(source, 0, bytes.size());
        object.VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
    }
    static bool Contains(const std::vector<uint8_t>& bytes, const std::string& text)
    {
        return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
    }
    // Returns the size of the bytes when the text is absent, so a missing name compares as later
    // than one that is present.
    static size_t Find(const std::vector<uint8_t>& bytes, const std::string& text)
    {
        return size_t(std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) - bytes.begin());
    }

    RecordingGfxDevice m_Device{kGfxRendererNull};
    std::vector<Object*> m_Objects;
};

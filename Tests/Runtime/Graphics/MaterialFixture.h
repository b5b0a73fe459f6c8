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
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/RecordingGfxDevice.h"

// The programs of a test pass: a vertex and a fragment program, entries 0
// and 1 of the shader's sub-program blob.
#define KEMRA_TEST_PROGRAMS \
    "Program \"vp\" { SubProgram \"gles \" { GpuProgramIndex 0 } } " \
    "Program \"fp\" { SubProgram \"gles \" { GpuProgramIndex 1 } }"

// A shader with "_Color", "_MainTex" and "_Gloss", one pass.
inline const char* const kTestShaderText =
    "Shader \"Test/Plain\" { Properties { _Color (\"Colour\", Color) = (1, 0.5, 0.25, 1) "
    "_MainTex (\"Base\", 2D) = \"white\" {} _Gloss (\"Gloss\", Float) = 0.5 } "
    "SubShader { Pass { ZWrite Off " KEMRA_TEST_PROGRAMS " } } }";

// A sub-program blob of two entries, "vertex color" and "fragment".
inline dynamic_array<uint8_t> TestProgramBlob()
{
    const std::string codes[2] = {"vertex color", "fragment"};
    std::vector<Tesslar::ParserByteArray> entries;
    for (const std::string& code : codes)
    {
        Tesslar::ParserByteArray entry;
        Tesslar::WriteSubProgramBlob(5, Tesslar::ParserStringList(), reinterpret_cast<const uint8_t*>(code.data()),
            code.size(), entry);
        entries.push_back(entry);
    }
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    auto append = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            blob.push_back(uint8_t(value >> (8 * i)));
    };
    append(uint32_t(entries.size()));
    uint32_t offset = 4 + 8 * uint32_t(entries.size());
    for (const auto& entry : entries)
    {
        append(offset);
        append(uint32_t(entry.size()));
        offset += uint32_t(entry.size());
    }
    for (const auto& entry : entries)
        for (uint8_t byte : entry)
            blob.push_back(byte);
    return blob;
}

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
    void TearDown() override
    {
        for (size_t i = m_Objects.size(); i-- > 0;)
            DeleteObject(m_Objects[i]);
        m_Objects.clear();
        Shader::SetGlobalMaximumLOD(INT_MAX);
        SetGfxDevice(nullptr);
    }

    Shader& MakeShader(const char* text = kTestShaderText)
    {
        Shader* shader = static_cast<Shader*>(CreateObjectFromClassID(Shader::kClassID, 0, kMemBaseObject,
            kCreateObjectDefault));
        m_Objects.push_back(shader);
        shader->Reset();
        shader->SetSubProgramBlob(TestProgramBlob());
        shader->SetScript(EngineString(text));
        shader->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return *shader;
    }
    Material& MakeMaterial(Shader* shader)
    {
        Material* material = Material::CreateMaterial(shader, 0);
        m_Objects.push_back(material);
        return *material;
    }
    Material& Keep(Material* material)
    {
        m_Objects.push_back(material);
        return *material;
    }

    template<class T>
    static std::vector<uint8_t> Write(T& value)
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        MemoryCacheWriter sink(buffer);
        StreamedWriter writer(0);
        writer.GetCachedWriter().InitWrite(sink);
        SerializeTraits<T>::Transfer(value, writer);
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
    static size_t Find(const std::vector<uint8_t>& bytes, const std::string& text)
    {
        return size_t(std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) - bytes.begin());
    }

    RecordingGfxDevice m_Device{kGfxRendererNull};
    std::vector<Object*> m_Objects;
};

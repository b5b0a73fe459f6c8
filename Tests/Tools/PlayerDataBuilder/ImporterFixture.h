#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Object.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"

// An importer test's source: what the importer creates is kept in m_Made, in
// creation order, and deleted after the test.
class ImporterFixture : public testing::Test
{
protected:
    void TearDown() override { DeleteMade(); }

    void DeleteMade()
    {
        for (Object* object : m_Made)
            DeleteObject(object);
        m_Made.clear();
    }

    AssetImportSource Source(const std::string& path, const std::string& bytes)
    {
        AssetImportSource source;
        source.path = path;
        source.bytes = bytes;
        source.create = [this](int classID) {
            Object* object = CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault);
            m_Made.push_back(object);
            return object;
        };
        return source;
    }

    std::vector<Object*> m_Made;
};

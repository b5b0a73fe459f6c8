#pragma once

#include <gtest/gtest.h>

#include "Tests/Support/ObjectModelStartup.h"

// Brings the object model up in the engine's start-up order: the runtime
// initialise table, class registration, message IDs, manager names, the
// class initialise callbacks (where `registerHandlers` stands in for the
// classes' own message registrations), then the graphics half. Tears it down
// in the engine's clean-up order.
class ObjectsStartup : public testing::Environment
{
public:
    explicit ObjectsStartup(void (*registerHandlers)() = nullptr) : m_RegisterHandlers(registerHandlers) {}

    void SetUp() override
    {
        StartObjectModel(&NoObjectModelStartupStep, [this] {
            if (m_RegisterHandlers != nullptr)
                m_RegisterHandlers();
        });
    }

    void TearDown() override { StopObjectModel(); }

private:
    void (*m_RegisterHandlers)();
};

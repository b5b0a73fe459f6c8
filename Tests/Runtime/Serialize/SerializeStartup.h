#pragma once

#include <gtest/gtest.h>

#include "Runtime/Serialize/LockOrderCheck.h"
#include "Tests/Runtime/Objects/ObjectsStartup.h"

// The object model in start-up order, with the lock-order check on: every
// breach fails the running test.
class SerializeStartup : public ObjectsStartup
{
public:
    void SetUp() override
    {
        ObjectsStartup::SetUp();
        SetLockOrderCheckEnabled(true);
        SetLockOrderViolationHook(&FailTest);
    }
    void TearDown() override
    {
        SetLockOrderViolationHook(nullptr);
        ObjectsStartup::TearDown();
    }

private:
    static void FailTest(const char* message) { ADD_FAILURE() << message; }
};

/*
 * Registers a GoogleTest global environment that starts the object model before the first test and
 * stops it after the last.
 */
#include <gtest/gtest.h>

#include "Tests/Support/ObjectModelStartup.h"

namespace
{
// The object model once for the program.
class ObjectModelEnvironment : public testing::Environment
{
public:
    void SetUp() override { StartObjectModel(); }
    void TearDown() override { StopObjectModel(); }
};

const testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);
}

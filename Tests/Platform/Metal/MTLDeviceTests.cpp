/*
 * Checks that the Metal entry point can be looked up by name only between loading and unloading
 * its framework, and follows device and queue lifetimes through live counts. Installing the
 * framework is not enough; the bundle must be loaded too.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/Foundation/NSBundle.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLDevice.h"

TEST(MTLDeviceTests, TheDefaultDeviceIsFoundByNameOnceTheFrameworkIsLoaded)
{
    unsetenv("KEMRA_METAL");
    EXPECT_EQ(nullptr, NSLookupProcessSymbol("MTLCreateSystemDefaultDevice"));
    MTLInstallSystemFramework();
    EXPECT_EQ(nullptr, NSLookupProcessSymbol("MTLCreateSystemDefaultDevice"));
    ASSERT_TRUE(NSBundle::Load(kMetalFrameworkPath));
    auto create = reinterpret_cast<void* (*)(void)>(NSLookupProcessSymbol("MTLCreateSystemDefaultDevice"));
    ASSERT_NE(nullptr, create);
    MTLDevice* device = static_cast<MTLDevice*>(create());
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(1, MTLDevice::GetLiveCount());
    // The queue comes with a reference of its own, released before the device's.
    MTLCommandQueue* queue = device->NewCommandQueue();
    ASSERT_NE(nullptr, queue);
    EXPECT_EQ(1, device->GetCommandQueueCount());
    EXPECT_EQ(1, MTLCommandQueue::GetLiveCount());
    queue->Release();
    EXPECT_EQ(0, MTLCommandQueue::GetLiveCount());
    device->Release();
    EXPECT_EQ(0, MTLDevice::GetLiveCount());
    // The setting is read when the function is called, so the pointer found earlier now returns
    // null.
    setenv("KEMRA_METAL", "0", 1);
    EXPECT_EQ(nullptr, create());
    unsetenv("KEMRA_METAL");
    NSBundle::Unload(kMetalFrameworkPath);
    EXPECT_FALSE(NSBundle::IsLoaded(kMetalFrameworkPath));
    EXPECT_EQ(nullptr, NSLookupProcessSymbol("MTLCreateSystemDefaultDevice"));
}

/*
 * Exercises the pool of drawables a metal layer hands out: NextDrawable takes one, Release gives
 * it back, and with three held the pool is empty. The testing switches force the two failures a
 * caller must cope with, no drawable and a drawable without a texture.
 */
#include <gtest/gtest.h>

#include "Platform/Metal/MTLTexture.h"
#include "Platform/QuartzCore/CAMetalLayer.h"

TEST(CAMetalLayerTests, ARingOfThreeDrawablesOfTheDrawableSize)
{
    {
        // The inner scope destroys the layer before the live texture count is read at the end; a
        // texture still owned by the layer would be counted.
        CAMetalLayer layer;
        EXPECT_EQ(nullptr, layer.NextDrawable());
        layer.SetPixelFormat(81);
        layer.SetDrawableSize(40, 30);
        CAMetalDrawable* held[3] = {};
        for (CAMetalDrawable*& drawable : held)
        {
            drawable = layer.NextDrawable();
            ASSERT_NE(nullptr, drawable);
            ASSERT_NE(nullptr, drawable->GetTexture());
            EXPECT_EQ(40, drawable->GetTexture()->GetWidth());
            EXPECT_EQ(81, drawable->GetTexture()->GetPixelFormat());
        }
        EXPECT_NE(held[0], held[1]);
        // All three held: none free.
        EXPECT_EQ(nullptr, layer.NextDrawable());
        // Only this drawable goes back while the other two stay held, so the next request has to
        // return the same pointer.
        held[1]->Present();
        EXPECT_EQ(1, layer.GetPresentCount());
        EXPECT_EQ(held[1], layer.GetLastPresented());
        held[1]->Release();
        CAMetalDrawable* again = layer.NextDrawable();
        EXPECT_EQ(held[1], again);
        again->Release();
        held[0]->Release();
        held[2]->Release();
        layer.SetAnswersNoDrawableForTesting(true);
        EXPECT_EQ(nullptr, layer.NextDrawable());
        layer.SetAnswersNoDrawableForTesting(false);
        layer.SetDrawablesWithoutTextureForTesting(true);
        CAMetalDrawable* bare = layer.NextDrawable();
        ASSERT_NE(nullptr, bare);
        EXPECT_EQ(nullptr, bare->GetTexture());
        bare->Release();
    }
    EXPECT_EQ(0, MTLTexture::GetLiveCount());
}

TEST(CAMetalLayerTests, ADrawableOutlivesTheLayersResize)
{
    CAMetalLayer layer;
    layer.SetDrawableSize(8, 8);
    CAMetalDrawable* old = layer.NextDrawable();
    layer.SetDrawableSize(16, 8);
    CAMetalDrawable* fresh = layer.NextDrawable();
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(16, fresh->GetTexture()->GetWidth());
    EXPECT_EQ(8, old->GetTexture()->GetWidth());
    // Presenting a drawable made before the resize is accepted, yet the layer does not count it.
    old->Present();
    EXPECT_EQ(0, layer.GetPresentCount());
    old->Release();
    fresh->Release();
}

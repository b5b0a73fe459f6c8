/*
 * Follows a font's texture rebuild from the native Font to script handlers, and checks how the
 * script classes behind it are looked up. The native call reaches scripts only while the text seam
 * is installed; it then runs the static event's handlers and after them the font's own callbacks.
 * The recorded order, the static event and the looked-up classes outlive a single test, so they
 * have to be reset.
 */
#include <gtest/gtest.h>

#include <string>

#include "../../Support/LogCapture.h"
#include "MonoTestSupport.h"
#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/TextScriptingSeam.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextScriptingHooks.h"
#include "ScriptAPI/rendering/Font.h"

using namespace monotests;

namespace
{
// Script-side handlers of both notifications, recording the order they ran
// in and the font the static one was given.
struct FontHandlerProbe : covane::Object
{
    // Static because the handlers have no instance to write to; a test must clear both before it
    // relies on them.
    static inline std::string order;
    static inline covane::Object* lastFont = nullptr;
    static void OnRebuilt(KemraEngine::Font* font)
    {
        // Each call appends one closed entry, so a single string comparison covers the order and
        // the number of calls.
        order += "rebuilt;";
        lastFont = font;
    }
    static void OnCallback() { order += "callback;"; }
};
constexpr covane::MethodDef kProbeMethods[] = {
    COVANE_METHOD(FontHandlerProbe, OnRebuilt, covane::kMethodPublic),
    COVANE_METHOD(FontHandlerProbe, OnCallback, covane::kMethodPublic),
};
// The probe has no instance fields, so the size of a plain object is enough.
constexpr covane::ClassDef kProbe = covane::WithMethods(covane::DeclareClass("KemraTests.dll", "Tests",
    "FontHandlerProbe", "System.Object", covane::kTypePublic, sizeof(covane::Object)), kProbeMethods);
COVANE_REGISTER_CLASS(FontHandlerProbe, kProbe)

covane::Delegate* ProbeDelegate(const char* delegateClass, const char* method, int parameters)
{
    // The parameter count is part of the lookup, and only static methods qualify, which is why the
    // delegate below is made with a null target.
    const covane::Method* found = covane::ClassGetMethod(covane::ClassFromFullName("Tests.FontHandlerProbe"), method,
        parameters, covane::kLookupStaticOnly);
    return covane::DelegateNew(covane::ClassFromFullName(delegateClass), nullptr, found);
}

class FontScriptingTests : public ScriptingFixture
{
protected:
    void TearDown() override
    {
        // The seam goes first, so that no rebuild can reach scripts while the classes are being
        // released. The static event is cleared because its delegates would otherwise carry over
        // into the next test.
        RemoveTextScriptingSeam();
        ReleaseTextScriptClasses();
        KemraEngine::Font::textureRebuilt = nullptr;
        ScriptingFixture::TearDown();
    }
};

TEST_F(FontScriptingTests, ARebuiltTextureRunsTheStaticHandlersWithTheFontThenItsOwnCallbacks)
{
    FontHandlerProbe::order.clear();
    FontHandlerProbe::lastFont = nullptr;
    ::Object* native = NewNative(Font::kClassID);
    ASSERT_NE(nullptr, native);
    Font& font = static_cast<Font&>(*native);
    auto* script = static_cast<KemraEngine::Font*>(ScriptingObjectFromNative(native));
    ASSERT_NE(nullptr, script);

    // A slash separates a nested class from its outer one. This handler takes the font as its one
    // argument; the callback below takes none.
    covane::Delegate* rebuilt = ProbeDelegate("KemraEngine.Font/TextureRebuiltHandler", "OnRebuilt", 1);
    covane::Delegate* callback = ProbeDelegate("KemraEngine.Font/FontTextureRebuildCallback", "OnCallback", 0);
    ASSERT_NE(nullptr, rebuilt);
    ASSERT_NE(nullptr, callback);
    KemraEngine::Font::add_textureRebuilt(rebuilt);
    script->add_textureRebuildCallback(callback);

    // Before scripting's seam is installed, no script is told.
    FillCommonScriptingClasses();
    // Both handlers are already attached and the common classes filled, so the silence is down to
    // the seam alone.
    font.InvokeTextureRebuilt();
    EXPECT_EQ("", FontHandlerProbe::order);

    InstallTextScriptingSeam();
    font.InvokeTextureRebuilt();
    EXPECT_EQ("rebuilt;callback;", FontHandlerProbe::order);
    // The handler must receive the same script object that was fetched above, not a second wrapper
    // for the same native.
    EXPECT_EQ(script, FontHandlerProbe::lastFont);

    // Removed handlers stay silent; the other one still runs.
    FontHandlerProbe::order.clear();
    // Handlers are removed one at a time, which shows that the static event and the font's own
    // callbacks are independent.
    KemraEngine::Font::remove_textureRebuilt(rebuilt);
    font.InvokeTextureRebuilt();
    EXPECT_EQ("callback;", FontHandlerProbe::order);
    script->remove_textureRebuildCallback(callback);
    FontHandlerProbe::order.clear();
    font.InvokeTextureRebuilt();
    EXPECT_EQ("", FontHandlerProbe::order);
    DestroyNative(native);
}

TEST_F(FontScriptingTests, TheLookupFindsItsClassesQuietlyAndLogsOnlyAMissingNotification)
{
    {
        // The inner scope ends this capture before the second lookup, so each one counts only its
        // own messages.
        LogCapture log;
        const TextScriptClasses& classes = GetTextScriptClasses();
        EXPECT_NE(nullptr, classes.font);
        EXPECT_FALSE(classes.invokeTextureRebuilt.IsNull());
        // The generator and its vertex, line and character records have no
        // script classes yet: their absence is not logged.
        EXPECT_EQ(nullptr, classes.textGenerator);
        EXPECT_EQ(nullptr, classes.uiVertex);
        EXPECT_EQ(0u, log.CountContaining("Unable to find"));
    }
    // Drops the classes found above; the next call then has to look them up again, with Font
    // hidden.
    ReleaseTextScriptClasses();
    m_Manager->hidden = {"Font"};
    LogCapture log;
    const TextScriptClasses& classes = GetTextScriptClasses();
    EXPECT_EQ(nullptr, classes.font);
    EXPECT_TRUE(classes.invokeTextureRebuilt.IsNull());
    EXPECT_EQ(1u, log.CountContaining("Unable to find method InvokeTextureRebuilt_Internal in [KemraEngine.dll]KemraEngine.Font"));
    // Together with the line above, this shows that the missing method is the only message: the
    // absent Font class gets no line of its own.
    EXPECT_EQ(1u, log.CountContaining("Unable to find"));
}
}

// A build's scripting ends with every script object it made finalised: the
// collector scans the machine stack conservatively, and a stale word there
// that still points at a dead object must not keep the engine record that
// object's finaliser frees.
#include <gtest/gtest.h>

#include "Platform/ScriptRuntime/ScriptObject.h"
#include "ScriptAPI/gui/GUIStyle.h"
#include "Tools/PlayerDataBuilder/BuilderEngine.h"
#include "Tools/PlayerDataBuilder/SceneScriptFields.h"
#include "Tools/PlayerDataBuilder/ScriptClasses.h"

namespace
{
// The program's data is scanned as the stack is: a word here stands for a
// stale one there, out of reach of the build's own clean-up.
covane::Object* volatile s_StaleWord = nullptr;
}

TEST(BuilderScriptingTests, TheScopesEndFreesTheRecordsOfObjectsAStaleWordStillReaches)
{
    StartPlayerDataBuilderEngine();
    KemraEngine::GUIStyle* style = nullptr;
    {
        SceneScriptingScope scripting(BuilderScriptAssemblies());
        style = KemraEngine::GUIStyle::New();
        ASSERT_NE(nullptr, style);
        ASSERT_NE(nullptr, style->m_Ptr);
        s_StaleWord = style;
    }
    // The object's memory stays while the word reaches it; its record is gone.
    EXPECT_EQ(nullptr, style->m_Ptr);
    s_StaleWord = nullptr;
    StopPlayerDataBuilderEngine();
}

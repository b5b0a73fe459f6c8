/*
 * Connects the text system to scripting: a hook table lets text report a rebuilt font texture, and
 * the hook passes that on to the script method. The script classes behind it are held in
 * s_Classes, which is filled by the first GetTextScriptClasses call and emptied by
 * ReleaseTextScriptClasses, after which references handed out earlier are dangling.
 */
#include "Runtime/Mono/TextScriptingSeam.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextScriptingHooks.h"

namespace
{
const char* const kAssembly = "KemraEngine.dll";
const char* const kNamespace = "KemraEngine";
TextScriptClasses* s_Classes = nullptr;

// The classes fill themselves on first use; the lookup pass has nothing to do.
void LookupTextScriptClasses() {}

// Font.InvokeTextureRebuilt_Internal(font) with the font's script object;
// nothing before the script classes are looked up.
void InvokeTextureRebuilt(Font& font)
{
    // This test has to come first, because GetTextScriptClasses would otherwise create and look up
    // the classes on the spot.
    if (GetCommonScriptingClassesIfFilled() == nullptr)
        return;
    const ScriptingMethod& method = GetTextScriptClasses().invokeTextureRebuilt;
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(ScriptingObjectFromNative(&font));
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception, false);
}

// Static storage keeps the table valid for as long as the hook pointer set from it is in use.
const TextScriptingHooks kTextScriptingHooks = {&InvokeTextureRebuilt};
}

void InstallTextScriptingSeam()
{
    SetTextScriptingHooks(&kTextScriptingHooks);
}

void RemoveTextScriptingSeam()
{
    SetTextScriptingHooks(nullptr);
}

void ReleaseTextScriptClasses()
{
    KEMRA_DELETE(s_Classes, kMemScriptManager);
    // Null makes the next GetTextScriptClasses call build a new set instead of returning freed
    // memory.
    s_Classes = nullptr;
}

TextScriptClasses& GetTextScriptClasses()
{
    if (s_Classes != nullptr)
        return *s_Classes;
    // A use after a release comes through here again, so the check keeps the pair of callbacks
    // from being registered twice.
    if (!HasScriptingClassLookupCallback(LookupTextScriptClasses))
        RegisterScriptingClassLookupCallbacks(LookupTextScriptClasses, ReleaseTextScriptClasses);
    s_Classes = KEMRA_NEW(TextScriptClasses, kMemScriptManager)();
    s_Classes->font = FindScriptingClass(kAssembly, kNamespace, "Font");
    s_Classes->textGenerator = FindScriptingClass(kAssembly, kNamespace, "TextGenerator");
    s_Classes->uiCharInfo = FindScriptingClass(kAssembly, kNamespace, "UICharInfo");
    s_Classes->uiLineInfo = FindScriptingClass(kAssembly, kNamespace, "UILineInfo");
    s_Classes->uiVertex = FindScriptingClass(kAssembly, kNamespace, "UIVertex");
    FindScriptingMethodLogged(s_Classes->invokeTextureRebuilt, kAssembly, kNamespace, "Font",
        "InvokeTextureRebuilt_Internal");
    return *s_Classes;
}

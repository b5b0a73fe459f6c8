#pragma once

class Font;

// What text asks of scripting, which lives above the modules: telling a
// font's script object that its glyph texture was rebuilt. Scripting
// installs it at its start-up; without it (null member) no script is told.
//
// Thread safety: installed on the main thread; called on the main thread.
struct TextScriptingHooks
{
    // Font.InvokeTextureRebuilt_Internal(font) on the font's script object.
    void (*invokeTextureRebuilt)(Font& font);
};

void SetTextScriptingHooks(const TextScriptingHooks* hooks);
const TextScriptingHooks& GetTextScriptingHooks();

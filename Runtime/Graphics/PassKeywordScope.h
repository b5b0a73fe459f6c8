#pragma once

#include "Runtime/Shaders/ShaderKeywords.h"

// Ors a material's keywords into a pass context for one pass set-up and puts
// the context's own set back when it ends, however the set-up went.
class PassKeywordScope
{
public:
    PassKeywordScope() = default;
    PassKeywordScope(const PassKeywordScope&) = delete;
    PassKeywordScope& operator=(const PassKeywordScope&) = delete;
    ~PassKeywordScope()
    {
        if (m_Context != nullptr)
            m_Context->keywords = m_Saved;
    }

    void Begin(const uint32_t words[4], ShaderPassContext& context)
    {
        m_Context = &context;
        m_Saved = context.keywords;
        for (int i = 0; i < 4; ++i)
            context.keywords.words[i] |= words[i];
    }

private:
    ShaderPassContext* m_Context = nullptr;
    ShaderKeywordSet m_Saved;
};

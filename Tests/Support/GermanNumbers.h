#pragma once

#include <clocale>
#include <cstdlib>
#include <string>
#include <unistd.h>

// LC_NUMERIC switched to German (a decimal comma) for its scope. A host
// without the compiled locale gets one made from its locale sources into a
// folder of its own (LOCPATH), removed again after; `active` tells whether
// the switch took.
class GermanNumbers
{
public:
    GermanNumbers()
    {
        const char* previous = std::setlocale(LC_NUMERIC, nullptr);
        m_Saved = previous != nullptr ? previous : "C";
        active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr || MakeLocale();
    }
    ~GermanNumbers() { Restore(); }
    GermanNumbers(const GermanNumbers&) = delete;
    GermanNumbers& operator=(const GermanNumbers&) = delete;

    void Restore()
    {
        std::setlocale(LC_NUMERIC, m_Saved.c_str());
        if (m_Folder.empty())
            return;
        ::unsetenv("LOCPATH");
        std::system(("rm -rf " + m_Folder).c_str());
        m_Folder.clear();
    }

    bool active = false;

private:
    bool MakeLocale()
    {
        m_Folder = "/tmp/kemra-locales-" + std::to_string(::getpid());
        const std::string make =
            "mkdir -p " + m_Folder + " && localedef -i de_DE -f UTF-8 " + m_Folder + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0)
            return false;
        ::setenv("LOCPATH", m_Folder.c_str(), 1);
        return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }

    std::string m_Saved;
    std::string m_Folder;
};

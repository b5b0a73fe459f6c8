/*
 * Applies one line of scripted device input, given as a kind and its arguments, to the platform
 * object it concerns. The arguments are split into words once, and the kind picks a handler for
 * motion sensors, game controllers, ads, script messages or, for everything else, the keyboard.
 * Each handler checks its words and answers whether the line was applied. A line that was not is
 * logged and otherwise ignored, so bad input does not stop the caller.
 */
#include "Classes/Host/KemraDeviceInput.h"

#include <sstream>
#include <string>
#include <vector>

#include "Classes/Kemra/KemraSensors.h"
#include "Platform/CoreMotion/CMMotionManager.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/GameController/GCController.h"
#include "Platform/UIKit/UITextInput.h"
#include "Platform/iAd/ADBannerView.h"
#include "Platform/iAd/ADInterstitialAd.h"
#include "Runtime/iOS/KemraSendMessage.h"
#include "Runtime/iOS/KemraShellEntries.h"

namespace
{
// Splits at any run of white space, so leading and repeated spaces yield no empty words, and an
// empty text yields an empty list.
std::vector<std::string> Words(const std::string& text)
{
    std::istringstream split(text);
    std::vector<std::string> words;
    for (std::string word; split >> word;)
        words.push_back(word);
    return words;
}

// Reads `count` numbers starting at word `first`. On false, `out` may already hold some of them,
// so callers use it only after true.
bool ReadNumbers(const std::vector<std::string>& words, size_t first, size_t count, double* out)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (first + i >= words.size())
            return false;
        size_t used = 0;
        try
        {
            out[i] = std::stod(words[first + i], &used);
        }
        catch (...)
        {
            return false;
        }
        // The whole word has to be a number: for "12x" the conversion stops after 2 of 3
        // characters, and the word is refused.
        if (used != words[first + i].size())
            return false;
    }
    return true;
}

bool HandleSensor(const std::string& kind, const std::vector<std::string>& words)
{
    CMMotionManager* manager = KemraGetMotionManager();
    // Room for the longest line: motion takes three groups of three numbers and one of four, 13 in
    // all, in the order in which CMDeviceMotion is filled below.
    double values[13];
    if (kind == "gyro" && ReadNumbers(words, 0, 3, values))
    {
        // A well-formed line counts as applied even when there is no motion manager to receive it.
        if (manager != nullptr)
            manager->SetGyroRotationRate(values[0], values[1], values[2]);
        return true;
    }
    if (kind == "motion" && ReadNumbers(words, 0, 13, values))
    {
        if (manager != nullptr)
            manager->SetDeviceMotion(CMDeviceMotion{{values[0], values[1], values[2]}, {values[3], values[4], values[5]},
                {values[6], values[7], values[8]}, {values[9], values[10], values[11], values[12]}, true});
        return true;
    }
    return false;
}

bool HandleController(const std::string& kind, const std::vector<std::string>& words)
{
    double number = 0.0;
    if (!ReadNumbers(words, 0, 1, &number))
        return false;
    const int id = (int)number;
    if (kind == "controller-connect")
    {
        if (words[1] != "extended" && words[1] != "gamepad")
            return false;
        GCController::Connect(id, words[1] == "extended" ? GCController::kExtendedGamepad : GCController::kGamepad);
        return true;
    }
    // Answered before the lookup below, since Disconnect finds the controller by its id itself.
    if (kind == "controller-disconnect")
        return GCController::Disconnect(id);
    GCController* controller = GCController::Find(id);
    if (controller == nullptr)
        return false;
    if (kind == "controller-pause")
    {
        controller->PressPause();
        return true;
    }
    double value = 0.0;
    // Button and axis lines read as id, name, value. A value at index 2 also proves that the name
    // at index 1 is there.
    if (!ReadNumbers(words, 2, 1, &value))
        return false;
    if (kind == "controller-button")
        return controller->SetButton(words[1], (float)value);
    if (kind == "controller-axis")
        return controller->SetAxis(words[1], (float)value);
    return false;
}

// Takes both forms of the arguments: typed text is passed on whole, so its spaces survive, while
// keys and frames are read from the words. The done and cancel kinds return the result of the tap
// itself; an unknown kind returns false.
bool HandleKeyboard(const std::string& kind, const std::string& arguments, const std::vector<std::string>& words)
{
    double rect[4];
    if (kind == "key")
    {
        double code = 0.0;
        // The count is tested first, so words[1] exists when it is compared. The arguments "27
        // down" set key 27 to 1, and "27 up" sets it to 0.
        if (words.size() != 2 || !ReadNumbers(words, 0, 1, &code) || (words[1] != "down" && words[1] != "up"))
            return false;
        KemraSetKeyState(static_cast<int>(code), words[1] == "down" ? 1 : 0);
    }
    else if (kind == "key-text")
        UIKeyboardType(arguments);
    else if (kind == "key-return")
        UIKeyboardPressReturn();
    else if (kind == "key-done")
        return UIKeyboardTapBarItem(UIBarButtonItem::kDone);
    else if (kind == "key-cancel")
        return UIKeyboardTapBarItem(UIBarButtonItem::kCancel);
    else if (kind == "keyboard-frame" && ReadNumbers(words, 0, 4, rect))
        UIKeyboardMoveTo(CGRect{{rect[0], rect[1]}, {rect[2], rect[3]}});
    else if (kind == "keyboard-hide")
        UIKeyboardSystemHide();
    else if (kind == "text-field-end")
        UIKeyboardEndEditingOfAnotherField();
    else
        return false;
    return true;
}
}

namespace
{
// As a native plug-in answers a script: the object, the method, and the rest
// of the line as the message (empty when there is none), delivered in a
// later frame's plug-in message step.
bool SendScriptedMessage(const std::string& text, const std::vector<std::string>& words)
{
    if (words.size() < 2)
        return false;
    // The search starts behind the object's name, which may contain the method's. In "Player Play
    // hello world" a search from 0 would find "Play" inside "Player"; starting at 6 it finds the
    // method at 7, and the message begins at 12. Cutting it from the text, not from the words,
    // keeps its inner spaces.
    const size_t method = text.find(words[1], text.find(words[0]) + words[0].size());
    const size_t rest = text.find_first_not_of(' ', method + words[1].size());
    const std::string message = rest == std::string::npos ? std::string() : text.substr(rest);
    KemraSendMessage(words[0].c_str(), words[1].c_str(), message.c_str());
    return true;
}
}

void KemraHandleDeviceInputLine(const char* kind, const char* arguments)
{
    const std::string name = kind != nullptr ? kind : "";
    const std::string text = arguments != nullptr ? arguments : "";
    const std::vector<std::string> words = Words(text);
    bool handled = false;
    if (name == "gyro" || name == "motion")
        handled = HandleSensor(name, words);
    else if (name.rfind("controller-", 0) == 0)
        handled = HandleController(name, words);
    else if (name == "ad-banner")
        handled = words.size() == 1 && ADBannerView::PostScriptedEvent(words[0]);
    else if (name == "ad-interstitial")
        handled = words.size() == 1 && ADInterstitialAd::PostScriptedEvent(words[0]);
    else if (name == "send-message")
        handled = SendScriptedMessage(text, words);
    else
        handled = HandleKeyboard(name, text, words);
    if (!handled)
        NSLog("%s: the line '%s' was not applied\n", name.c_str(), text.c_str());
}

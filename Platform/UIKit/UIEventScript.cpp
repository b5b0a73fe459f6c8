/*
 * Turns the text of an event script into three lists sorted by frame, then plays them back through
 * callbacks as the caller steps the frame number. Each row is split into words and checked by the
 * parser for its kind, which returns an empty string for good or the reason for refusal. The lists
 * replace the old ones only when the whole text is good. Each list has a cursor that only moves
 * forward during playback, so frames must be asked for in rising order after a parse. Touches live
 * in a table indexed by their number, from their first delivery until they end, are cancelled or
 * are dropped.
 */
#include "Platform/UIKit/UIEventScript.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace
{
// The index of a word here becomes the line's phase, which DeliverFrame compares with UITouch's
// own constants, so the order must stay that of UITouch's phases. PhaseOf's loop bound has to
// follow the length.
const char* const kPhaseNames[] = {"began", "moved", "stationary", "ended", "cancelled"};
// The engine's highest key code (its input manager keeps 570).
constexpr int kLastKeyCode = 569;

// Takes the word only if all of it is a decimal number within low to high, both included; "12x" is
// refused because parsing stops at the x. On failure out keeps its old value.
bool ReadInt(const std::string& word, long low, long high, int& out)
{
    char* end = nullptr;
    // strtol reports overflow through errno but never clears it, so a value left by an earlier
    // call would refuse a good word.
    errno = 0;
    const long value = std::strtol(word.c_str(), &end, 10);
    // The empty check is needed: for an empty word strtol returns 0 with end already at the
    // terminator, which would pass as a valid 0.
    if (word.empty() || errno != 0 || *end != '\0' || value < low || value > high)
        return false;
    out = (int)value;
    return true;
}

// Unlike ReadInt, this writes out even when it returns false, so callers must drop the value on
// failure.
bool ReadNumber(const std::string& word, double& out)
{
    char* end = nullptr;
    errno = 0;
    out = std::strtod(word.c_str(), &end);
    // strtod accepts "inf" and "nan" without setting errno; isfinite is what keeps them out of
    // positions and samples.
    return !word.empty() && errno == 0 && *end == '\0' && std::isfinite(out);
}

// Gives 0 to 4 for a phase name, -1 for "drop" and -2 for an unknown word. ParseTouch refuses -2,
// so a stored line holds -1 to 4.
int PhaseOf(const std::string& word)
{
    if (word == "drop")
        return -1;
    for (int i = 0; i < 5; ++i)
    {
        if (word == kPhaseNames[i])
            return i;
    }
    return -2;
}

// "" when the touch line's words are good, else the reason.
std::string ParseTouch(const std::vector<std::string>& words, UIEventScript::TouchLine& line)
{
    // The count includes the frame and the kind: "5 touch 0 began 10 20" is six words, and a tap
    // count makes seven.
    if (words.size() < 6 || words.size() > 7)
        return "touch needs <n> <phase|drop> <x> <y> [taps]";
    // The number indexes m_Touches directly when delivered, so this upper limit must stay below
    // kMaxTouchNumber.
    if (!ReadInt(words[2], 0, 1023, line.number))
        return "touch number '" + words[2] + "' is not 0-1023";
    line.phase = PhaseOf(words[3]);
    if (line.phase == -2)
        return "unknown touch phase '" + words[3] + "'";
    // A drop line needs a position too, though delivery ignores it.
    if (!ReadNumber(words[4], line.x) || !ReadNumber(words[5], line.y))
        return "touch position '" + words[4] + " " + words[5] + "' is not two numbers";
    line.taps = 1;
    if (words.size() == 7 && !ReadInt(words[6], 0, 1000, line.taps))
        return "tap count '" + words[6] + "' is not 0-1000";
    return "";
}

std::string ParseAcceleration(const std::vector<std::string>& words, UIEventScript::AccelerationLine& line)
{
    // Five words are the frame, the kind and the three values.
    if (words.size() != 5)
        return "accel needs <x> <y> <z>";
    if (!ReadNumber(words[2], line.x) || !ReadNumber(words[3], line.y) || !ReadNumber(words[4], line.z))
        return "acceleration '" + words[2] + " " + words[3] + " " + words[4] + "' is not three numbers";
    return "";
}

// The application's event kinds: one row each, with the words they take.
struct ApplicationKind
{
    // Matched exactly against the second word of a row, and copied into the line's kind.
    const char* name;
    int event;
    // Both limits count only the words after the kind, without the frame and the kind itself.
    size_t minimumWords;
    size_t maximumWords;  // after the kind; SIZE_MAX: the rest of the line
    // Returned as the error when the word count is out of limits. An empty string means success to
    // the caller, so only a row that accepts every count may leave it empty.
    const char* usage;
};

// Rows that share kDeviceInput are told apart later by the line's kind, not its event. A new row
// of that sort needs its own check in CheckDeviceInput if its words must be validated before
// playback.
const ApplicationKind kApplicationKinds[] = {
    {"resign", UIEventScript::kResign, 0, 0, "resign takes no arguments"},
    {"activate", UIEventScript::kActivate, 0, 0, "activate takes no arguments"},
    {"background", UIEventScript::kBackground, 0, 0, "background takes no arguments"},
    {"foreground", UIEventScript::kForeground, 0, 0, "foreground takes no arguments"},
    {"memory-warning", UIEventScript::kMemoryWarning, 0, 0, "memory-warning takes no arguments"},
    {"terminate", UIEventScript::kTerminate, 0, 0, "terminate takes no arguments"},
    {"open-url", UIEventScript::kOpenURL, 1, 2, "open-url needs <url> [source application]"},
    {"local-notification", UIEventScript::kLocalNotification, 0, SIZE_MAX, ""},
    {"remote-notification", UIEventScript::kRemoteNotification, 0, SIZE_MAX, ""},
    {"device-token", UIEventScript::kDeviceToken, 1, 1, "device-token needs <hex bytes>"},
    {"register-failed", UIEventScript::kRegisterFailed, 0, SIZE_MAX, ""},
    {"alert-button", UIEventScript::kAlertButton, 1, SIZE_MAX, "alert-button needs <button title>"},
    {"background-expire", UIEventScript::kBackgroundExpire, 0, 0, "background-expire takes no arguments"},
    {"screen-connect", UIEventScript::kScreenConnect, 3, 3, "screen-connect needs <width> <height> <scale>"},
    {"screen-disconnect", UIEventScript::kScreenDisconnect, 1, 1, "screen-disconnect needs <external screen number>"},
    {"rotate", UIEventScript::kRotate, 1, 1, "rotate needs <orientation 1-4>"},
    {"web-link", UIEventScript::kWebLink, 1, 1, "web-link needs <url>"},
    {"reachability", UIEventScript::kReachability, 1, 1, "reachability needs <0|1|2>"},
    {"audio-route", UIEventScript::kAudioRoute, 1, 1, "audio-route needs <reason>"},
    {"screenshot", UIEventScript::kScreenshot, 1, 1, "screenshot needs <file>"},
    {"window-snapshot", UIEventScript::kWindowSnapshot, 1, 1, "window-snapshot needs <file>"},
    {"gyro", UIEventScript::kDeviceInput, 3, 3, "gyro needs <x> <y> <z>"},
    {"motion", UIEventScript::kDeviceInput, 13, 13,
        "motion needs <rotation x y z> <gravity x y z> <user acceleration x y z> <attitude x y z w>"},
    {"controller-connect", UIEventScript::kDeviceInput, 2, 2, "controller-connect needs <n> <extended|gamepad>"},
    {"controller-button", UIEventScript::kDeviceInput, 3, 3, "controller-button needs <n> <name> <value>"},
    {"controller-axis", UIEventScript::kDeviceInput, 3, 3, "controller-axis needs <n> <name> <value>"},
    {"controller-pause", UIEventScript::kDeviceInput, 1, 1, "controller-pause needs <n>"},
    {"controller-disconnect", UIEventScript::kDeviceInput, 1, 1, "controller-disconnect needs <n>"},
    {"key", UIEventScript::kDeviceInput, 2, 2, "key needs <key code> <down|up>"},
    {"key-text", UIEventScript::kDeviceInput, 1, SIZE_MAX, "key-text needs <text>"},
    {"key-return", UIEventScript::kDeviceInput, 0, 0, "key-return takes no arguments"},
    {"key-done", UIEventScript::kDeviceInput, 0, 0, "key-done takes no arguments"},
    {"key-cancel", UIEventScript::kDeviceInput, 0, 0, "key-cancel takes no arguments"},
    {"keyboard-frame", UIEventScript::kDeviceInput, 4, 4, "keyboard-frame needs <x> <y> <width> <height>"},
    {"keyboard-hide", UIEventScript::kDeviceInput, 0, 0, "keyboard-hide takes no arguments"},
    {"text-field-end", UIEventScript::kDeviceInput, 0, 0, "text-field-end takes no arguments"},
    {"ad-banner", UIEventScript::kDeviceInput, 1, 1, "ad-banner needs <loaded|failed|action-begin|action-finish>"},
    {"ad-interstitial", UIEventScript::kDeviceInput, 1, 1,
        "ad-interstitial needs <loaded|failed|unloaded|action-begin|action-finish>"},
    {"send-message", UIEventScript::kDeviceInput, 2, SIZE_MAX, "send-message needs <object> <method> [text]"},
};

// The numbers of the screen and rotation kinds, "" when they are good.
std::string ParseNumbers(const std::vector<std::string>& words, UIEventScript::ApplicationLine& line)
{
    // Whole numbers are read as int first, so that "1.5" is refused, and then stored as double in
    // line.numbers.
    int whole[2] = {};
    switch (line.event)
    {
        case UIEventScript::kScreenConnect:
            if (!ReadInt(words[2], 1, 1 << 16, whole[0]) || !ReadInt(words[3], 1, 1 << 16, whole[1]))
                return "screen size '" + words[2] + " " + words[3] + "' is not two whole numbers of points from 1 up";
            // The scale may be a fraction such as 1.5, so it goes straight into its slot; zero and
            // negatives are refused.
            if (!ReadNumber(words[4], line.numbers[2]) || line.numbers[2] <= 0.0)
                return "screen scale '" + words[4] + "' is not a number above 0";
            line.numbers[0] = whole[0];
            line.numbers[1] = whole[1];
            return "";
        case UIEventScript::kScreenDisconnect:
            if (!ReadInt(words[2], 1, 1 << 16, whole[0]))
                return "external screen number '" + words[2] + "' is not a whole number from 1 up";
            line.numbers[0] = whole[0];
            return "";
        case UIEventScript::kRotate:
            if (!ReadInt(words[2], 1, 4, whole[0]))
                return "orientation '" + words[2] + "' is not 1-4";
            line.numbers[0] = whole[0];
            return "";
        case UIEventScript::kReachability:
            if (!ReadInt(words[2], 0, 2, whole[0]))
                return "reachability '" + words[2] + "' is not 0, 1 or 2";
            line.numbers[0] = whole[0];
            return "";
        case UIEventScript::kAudioRoute:
            if (!ReadInt(words[2], 0, 1 << 16, whole[0]))
                return "route change reason '" + words[2] + "' is not a whole number from 0 up";
            line.numbers[0] = whole[0];
            return "";
        default: return "";
    }
}

// The device lines' numbers and words, checked here so that a bad one
// refuses the file before launch; "" when they are good.
std::string CheckDeviceInput(const std::string& kind, const std::vector<std::string>& words)
{
    // Checks the words from first to last, both included, as indexes into the whole row: the
    // arguments begin at 2. The parsed values are discarded, since the receiver gets the words as
    // text.
    auto numbers = [&words](size_t first, size_t last) -> std::string {
        double value = 0.0;
        for (size_t i = first; i <= last && i < words.size(); ++i)
        {
            if (!ReadNumber(words[i], value))
                return "'" + words[i] + "' is not a number";
        }
        return "";
    };
    if (kind == "gyro")
        return numbers(2, 4);
    // Thirteen values starting at index 2 end at index 14.
    if (kind == "motion")
        return numbers(2, 14);
    if (kind == "keyboard-frame")
        return numbers(2, 5);
    if (kind == "key")
    {
        int code = 0;
        if (!ReadInt(words[2], 1, kLastKeyCode, code))
            return "key code '" + words[2] + "' is not a whole number from 1 to " + std::to_string(kLastKeyCode);
        return words[3] == "down" || words[3] == "up" ? "" : "key state '" + words[3] + "' is not down or up";
    }
    // rfind with position 0 matches only at the start, so this is a prefix test. Kinds without the
    // prefix that reach here, such as key-text or ad-banner, have only their word count checked.
    if (kind.rfind("controller-", 0) != 0)
        return "";
    int number = 0;
    if (!ReadInt(words[2], 0, 1 << 30, number))
        return "controller number '" + words[2] + "' is not a whole number from 0 up";
    if (kind == "controller-connect" && words[3] != "extended" && words[3] != "gamepad")
        return "controller profile '" + words[3] + "' is not extended or gamepad";
    // The value is the fifth word of the row, index 4. The button or axis name before it is
    // accepted as it stands.
    if (kind == "controller-button" || kind == "controller-axis")
        return numbers(4, 4);
    return "";
}

// The result points into the constant table, so it stays valid; null means the word names no
// application kind.
const ApplicationKind* FindApplicationKind(const std::string& word)
{
    for (const ApplicationKind& kind : kApplicationKinds)
    {
        if (word == kind.name)
            return &kind;
    }
    return nullptr;
}

// Two digits make one byte: "0aff" gives the bytes 0x0a and 0xff. An empty string or an odd number
// of digits is refused, and bytes may be partly filled when a later pair fails.
bool DecodeHex(const std::string& hex, std::string& bytes)
{
    if (hex.empty() || hex.size() % 2 != 0)
        return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2)
    {
        // Both digits are tested first because stoi would take "4g" as 4 and would throw on "zz".
        // The cast is needed since isxdigit is undefined for negative char values.
        if (!std::isxdigit((unsigned char)hex[i]) || !std::isxdigit((unsigned char)hex[i + 1]))
            return false;
        bytes.push_back((char)std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return true;
}

// Checks the word count against the kind's row, then fills the line by event; the frame is left
// for Parse to set.
std::string ParseApplication(
    const ApplicationKind& kind, const std::vector<std::string>& words, UIEventScript::ApplicationLine& line)
{
    // Needs at least two words, which Parse has made sure of; with fewer, the unsigned subtraction
    // would wrap to a huge count.
    const size_t count = words.size() - 2;
    if (count < kind.minimumWords || count > kind.maximumWords)
        return kind.usage;
    line.event = kind.event;
    line.kind = kind.name;
    if (kind.event == UIEventScript::kScreenConnect || kind.event == UIEventScript::kScreenDisconnect ||
        kind.event == UIEventScript::kRotate || kind.event == UIEventScript::kReachability ||
        kind.event == UIEventScript::kAudioRoute)
        return ParseNumbers(words, line);
    if (kind.event == UIEventScript::kDeviceToken)
        return DecodeHex(words[2], line.argument) ? "" : "device token '" + words[2] + "' is not hex bytes";
    if (kind.event == UIEventScript::kOpenURL)
    {
        line.argument = words[2];
        line.secondArgument = count == 2 ? words[3] : "";
        return "";
    }
    // Joining with one space loses the original spacing: a title typed with two spaces between its
    // words arrives with one.
    for (size_t i = 2; i < words.size(); ++i)
        line.argument += (i > 2 ? " " : "") + words[i];
    return kind.event == UIEventScript::kDeviceInput ? CheckDeviceInput(line.kind, words) : "";
}
}

// Releases the touches that never reached an end, a cancel or a drop; Forget skips the empty
// slots.
UIEventScript::~UIEventScript()
{
    for (int i = 0; i < kMaxTouchNumber; ++i)
        Forget(i);
    m_Event.allTouches.Clear();
}

// Works on local lists and moves them in at the end, so a refused text leaves the previous script
// and its cursors untouched. Touches already live are kept across a successful parse.
bool UIEventScript::Parse(const std::string& text, std::string& error)
{
    std::vector<TouchLine> lines;
    std::vector<AccelerationLine> accelerations;
    std::vector<ApplicationLine> application;
    std::istringstream input(text);
    std::string row;
    // Blank and comment rows are counted too, so the number in an error is the row's place in the
    // text.
    for (int number = 1; std::getline(input, row); ++number)
    {
        // Splitting on whitespace also removes the carriage return of a Windows line ending.
        std::istringstream split(row);
        std::vector<std::string> words{std::istream_iterator<std::string>(split), std::istream_iterator<std::string>()};
        if (words.empty() || words[0][0] == '#')
            continue;
        TouchLine line = {};
        AccelerationLine acceleration = {};
        ApplicationLine applicationLine = {};
        const ApplicationKind* kind = nullptr;
        std::string reason;
        // Only the window's snapshot may be taken at launch (tick 0).
        const int firstFrame = words.size() > 1 && words[1] == "window-snapshot" ? 0 : 1;
        // The frame of every kind is read into the touch line first, then copied to the line that
        // is really kept.
        if (!ReadInt(words[0], firstFrame, 1L << 30, line.frame))
            reason = "frame '" + words[0] + "' is not a whole number from " + std::to_string(firstFrame) + " up";
        else if (words.size() < 2)
            reason = "no event kind";
        else if (words[1] == "touch")
            reason = ParseTouch(words, line);
        else if (words[1] == "accel")
            reason = ParseAcceleration(words, acceleration);
        else if ((kind = FindApplicationKind(words[1])) != nullptr)
            reason = ParseApplication(*kind, words, applicationLine);
        else
            reason = "unknown event kind '" + words[1] + "'";
        if (!reason.empty())
        {
            error = "line " + std::to_string(number) + ": " + reason;
            return false;
        }
        // kind is set only when the table was searched and matched, so touch and accel rows fall
        // through to the tests below.
        if (kind != nullptr)
        {
            applicationLine.frame = line.frame;
            application.push_back(applicationLine);
        }
        else if (words[1] == "accel")
        {
            acceleration.frame = line.frame;
            accelerations.push_back(acceleration);
        }
        else
            lines.push_back(line);
    }
    // Delivered by frame; lines of one frame keep their order.
    std::stable_sort(lines.begin(), lines.end(), [](const TouchLine& a, const TouchLine& b) { return a.frame < b.frame; });
    std::stable_sort(accelerations.begin(), accelerations.end(),
        [](const AccelerationLine& a, const AccelerationLine& b) { return a.frame < b.frame; });
    m_Lines = std::move(lines);
    m_Next = 0;
    m_Accelerations = std::move(accelerations);
    m_NextAcceleration = 0;
    std::stable_sort(application.begin(), application.end(),
        [](const ApplicationLine& a, const ApplicationLine& b) { return a.frame < b.frame; });
    m_Application = std::move(application);
    m_NextApplication = 0;
    return true;
}

// A file that can't be opened gives an error without a line number, and the current script stays
// as it was.
bool UIEventScript::ParseFile(const std::string& path, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = "cannot read the file";
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return Parse(text, error);
}

// Returns the live touch of that number or starts one. The view counts only at creation: later
// lines of the same touch keep the first view, whatever is passed.
UITouch* UIEventScript::TouchFor(const TouchLine& line, UIView* view)
{
    // A reference to the slot, so the new touch is stored in the table, which holds it until
    // Forget releases it.
    UITouch*& touch = m_Touches[line.number];
    if (touch == nullptr)
    {
        touch = UITouch::Create(view);
        touch->location = touch->previousLocation = CGPoint{line.x, line.y};
        m_Event.allTouches.Add(touch);
    }
    return touch;
}

// Does nothing for a number with no live touch, so a drop line for one is harmless.
void UIEventScript::Forget(int number)
{
    UITouch*& touch = m_Touches[number];
    if (touch == nullptr)
        return;
    // Taken out of the set before the release, while the pointer is sure to be valid; clearing the
    // slot lets the number start a new touch.
    m_Event.allTouches.Remove(touch);
    touch->Release();
    touch = nullptr;
}

// Either callback may be null; its lines are then still consumed, and touches are still updated.
void UIEventScript::DeliverFrame(int frame, UIView* view, TouchDelivery deliver, AccelerationDelivery accelerate)
{
    // Lines of skipped frames are lost, not caught up: calling with 3 and then 5 passes over those
    // of frame 4. For touches, an end skipped this way leaves the touch live.
    while (m_NextAcceleration < m_Accelerations.size() && m_Accelerations[m_NextAcceleration].frame < frame)
        ++m_NextAcceleration;
    for (; m_NextAcceleration < m_Accelerations.size() && m_Accelerations[m_NextAcceleration].frame == frame;
         ++m_NextAcceleration)
    {
        const AccelerationLine& line = m_Accelerations[m_NextAcceleration];
        if (accelerate != nullptr)
            accelerate(line.x, line.y, line.z);
    }
    while (m_Next < m_Lines.size() && m_Lines[m_Next].frame < frame)
        ++m_Next;
    for (; m_Next < m_Lines.size() && m_Lines[m_Next].frame == frame; ++m_Next)
    {
        // This refers into m_Lines and is read again after the callback, so the callback must not
        // parse a new script.
        const TouchLine& line = m_Lines[m_Next];
        if (line.phase == -1)
        {
            Forget(line.number);
            continue;
        }
        UITouch* touch = TouchFor(line, view);
        touch->MoveTo(CGPoint{line.x, line.y});
        touch->phase = line.phase;
        touch->tapCount = line.taps;
        // Seconds at 60 frames each: frame 30 gives 0.5.
        touch->timestamp = frame / 60.0;
        // Each line is delivered alone, so two fingers moving in one frame make two calls with one
        // changed touch each, while m_Event carries all the live ones.
        UITouchSet changed;
        changed.Add(touch);
        if (deliver != nullptr)
            deliver(changed, m_Event);
        // Done after the callback, so the receiver still finds the ending touch in the all-touches
        // set.
        if (line.phase == UITouch::kEnded || line.phase == UITouch::kCancelled)
            Forget(line.number);
    }
}

// Uses its own cursor, independent of DeliverFrame's, with the same rule: lines of earlier frames
// are skipped for good. context is handed to the callback unchanged.
void UIEventScript::DeliverApplicationEvents(int frame, ApplicationDelivery deliver, void* context)
{
    while (m_NextApplication < m_Application.size() && m_Application[m_NextApplication].frame < frame)
        ++m_NextApplication;
    for (; m_NextApplication < m_Application.size() && m_Application[m_NextApplication].frame == frame;
         ++m_NextApplication)
    {
        if (deliver != nullptr)
            deliver(m_Application[m_NextApplication], context);
    }
}

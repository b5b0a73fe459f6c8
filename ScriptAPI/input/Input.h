/*
 * Declares the script-facing input interface: the key numbering, the touch record and a class of
 * static queries that hold no state of their own. Key queries go from the typed KeyCode form to an
 * integer form and from there straight to the engine, while the other queries are defined in
 * Input.cpp. Vectors come in pairs, a by-value form for callers and an INTERNAL form that passes a
 * pointer to the native. Enum values and the layout of Touch cross into the engine unconverted, so
 * neither can be changed on this side alone.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.Input: keys and mouse buttons by key code, named axes, the
// pointer, the accelerometer, the frame's touches and the text and
// composition state, all read from the engine's input state of the current
// frame (updated once per frame before scripts run, so repeated reads within
// a frame agree). Main thread only.
namespace KemraEngine
{
// The engine's key numbering (its key-name table): 1 to 569, 0 for no key;
// mouse button n is Mouse0 + n.
enum class KeyCode : int32_t
{
    // From Backspace to Delete the values are ASCII codes. Some codes in that span have no name
    // here, so a character cannot be cast to a KeyCode and be expected to match a named key.
    None = 0, Backspace = 8, Tab = 9, Clear = 12, Return = 13, Pause = 19, Escape = 27, Space = 32, Exclaim = 33,
    DoubleQuote = 34, Hash = 35, Dollar = 36, Ampersand = 38, Quote = 39, LeftParen = 40, RightParen = 41,
    Asterisk = 42, Plus = 43, Comma = 44, Minus = 45, Period = 46, Slash = 47, Alpha0 = 48, Alpha1 = 49,
    Alpha2 = 50, Alpha3 = 51, Alpha4 = 52, Alpha5 = 53, Alpha6 = 54, Alpha7 = 55, Alpha8 = 56, Alpha9 = 57,
    // Letters use the lowercase codes, A = 97 to Z = 122, which is why the values jump from At =
    // 64 to LeftBracket = 91. Casting an uppercase 'A' (65) gives no named key.
    Colon = 58, Semicolon = 59, Less = 60, Equals = 61, Greater = 62, Question = 63, At = 64, LeftBracket = 91,
    Backslash = 92, RightBracket = 93, Caret = 94, Underscore = 95, BackQuote = 96, A = 97, B = 98, C = 99, D = 100,
    E = 101, F = 102, G = 103, H = 104, I = 105, J = 106, K = 107, L = 108, M = 109, N = 110, O = 111, P = 112,
    Q = 113, R = 114, S = 115, T = 116, U = 117, V = 118, W = 119, X = 120, Y = 121, Z = 122, Delete = 127,
    // World n is 160 + n, so World40 is 200. The block ends at World95 = 255, the last value that
    // fits in one byte.
    World0 = 160, World1 = 161, World2 = 162, World3 = 163, World4 = 164, World5 = 165, World6 = 166, World7 = 167,
    World8 = 168, World9 = 169, World10 = 170, World11 = 171, World12 = 172, World13 = 173, World14 = 174,
    World15 = 175, World16 = 176, World17 = 177, World18 = 178, World19 = 179, World20 = 180, World21 = 181,
    World22 = 182, World23 = 183, World24 = 184, World25 = 185, World26 = 186, World27 = 187, World28 = 188,
    World29 = 189, World30 = 190, World31 = 191, World32 = 192, World33 = 193, World34 = 194, World35 = 195,
    World36 = 196, World37 = 197, World38 = 198, World39 = 199, World40 = 200, World41 = 201, World42 = 202,
    World43 = 203, World44 = 204, World45 = 205, World46 = 206, World47 = 207, World48 = 208, World49 = 209,
    World50 = 210, World51 = 211, World52 = 212, World53 = 213, World54 = 214, World55 = 215, World56 = 216,
    World57 = 217, World58 = 218, World59 = 219, World60 = 220, World61 = 221, World62 = 222, World63 = 223,
    World64 = 224, World65 = 225, World66 = 226, World67 = 227, World68 = 228, World69 = 229, World70 = 230,
    World71 = 231, World72 = 232, World73 = 233, World74 = 234, World75 = 235, World76 = 236, World77 = 237,
    World78 = 238, World79 = 239, World80 = 240, World81 = 241, World82 = 242, World83 = 243, World84 = 244,
    World85 = 245, World86 = 246, World87 = 247, World88 = 248, World89 = 249, World90 = 250, World91 = 251,
    // Keypad digit d is 256 + d and is a different key from Alpha d, which is 48 + d: a check for
    // the digit 5 on either needs both 261 and 53.
    World92 = 252, World93 = 253, World94 = 254, World95 = 255, Keypad0 = 256, Keypad1 = 257, Keypad2 = 258,
    Keypad3 = 259, Keypad4 = 260, Keypad5 = 261, Keypad6 = 262, Keypad7 = 263, Keypad8 = 264, Keypad9 = 265,
    KeypadPeriod = 266, KeypadDivide = 267, KeypadMultiply = 268, KeypadMinus = 269, KeypadPlus = 270,
    // The arrows run up, down, right, left, so stepping through the values does not go round the
    // compass.
    KeypadEnter = 271, KeypadEquals = 272, UpArrow = 273, DownArrow = 274, RightArrow = 275, LeftArrow = 276,
    // Function key n is 281 + n, so F5 is 286; the run ends at F15 = 296. The values 297 to 299
    // have no name, though they lie inside the accepted range of 0 to 569.
    Insert = 277, Home = 278, End = 279, PageUp = 280, PageDown = 281, F1 = 282, F2 = 283, F3 = 284, F4 = 285,
    F5 = 286, F6 = 287, F7 = 288, F8 = 289, F9 = 290, F10 = 291, F11 = 292, F12 = 293, F13 = 294, F14 = 295,
    // Shift, Control, Alt and Command list the right key first, but Windows lists the left key
    // first. Code that works out the side from odd and even offsets goes wrong at LeftWindows.
    F15 = 296, Numlock = 300, CapsLock = 301, ScrollLock = 302, RightShift = 303, LeftShift = 304,
    RightControl = 305, LeftControl = 306, RightAlt = 307, LeftAlt = 308, RightCommand = 309, LeftCommand = 310,
    LeftWindows = 311, RightWindows = 312, AltGr = 313, Compose = 314, Help = 315, Print = 316, SysReq = 317,
    // Seven mouse buttons, 323 to 329, match the indexes 0 to 6 that GetMouseButton accepts.
    Break = 318, Menu = 319, Power = 320, Euro = 321, Undo = 322, Mouse0 = 323, Mouse1 = 324, Mouse2 = 325,
    // JoystickButton0 to 19 (330 to 349) carry no joystick number. They are followed by one block
    // of twenty for each numbered joystick.
    Mouse3 = 326, Mouse4 = 327, Mouse5 = 328, Mouse6 = 329, JoystickButton0 = 330, JoystickButton1 = 331,
    JoystickButton2 = 332, JoystickButton3 = 333, JoystickButton4 = 334, JoystickButton5 = 335,
    JoystickButton6 = 336, JoystickButton7 = 337, JoystickButton8 = 338, JoystickButton9 = 339,
    JoystickButton10 = 340, JoystickButton11 = 341, JoystickButton12 = 342, JoystickButton13 = 343,
    JoystickButton14 = 344, JoystickButton15 = 345, JoystickButton16 = 346, JoystickButton17 = 347,
    // Button b of joystick j, with j from 1 to 11 and b from 0 to 19, is 330 + 20 * j + b.
    // Joystick 3 button 5 is 330 + 60 + 5 = 395. A button number of 20 or more would run into the
    // next joystick's block.
    JoystickButton18 = 348, JoystickButton19 = 349, Joystick1Button0 = 350, Joystick1Button1 = 351,
    Joystick1Button2 = 352, Joystick1Button3 = 353, Joystick1Button4 = 354, Joystick1Button5 = 355,
    Joystick1Button6 = 356, Joystick1Button7 = 357, Joystick1Button8 = 358, Joystick1Button9 = 359,
    Joystick1Button10 = 360, Joystick1Button11 = 361, Joystick1Button12 = 362, Joystick1Button13 = 363,
    Joystick1Button14 = 364, Joystick1Button15 = 365, Joystick1Button16 = 366, Joystick1Button17 = 367,
    Joystick1Button18 = 368, Joystick1Button19 = 369, Joystick2Button0 = 370, Joystick2Button1 = 371,
    Joystick2Button2 = 372, Joystick2Button3 = 373, Joystick2Button4 = 374, Joystick2Button5 = 375,
    Joystick2Button6 = 376, Joystick2Button7 = 377, Joystick2Button8 = 378, Joystick2Button9 = 379,
    Joystick2Button10 = 380, Joystick2Button11 = 381, Joystick2Button12 = 382, Joystick2Button13 = 383,
    Joystick2Button14 = 384, Joystick2Button15 = 385, Joystick2Button16 = 386, Joystick2Button17 = 387,
    Joystick2Button18 = 388, Joystick2Button19 = 389, Joystick3Button0 = 390, Joystick3Button1 = 391,
    Joystick3Button2 = 392, Joystick3Button3 = 393, Joystick3Button4 = 394, Joystick3Button5 = 395,
    Joystick3Button6 = 396, Joystick3Button7 = 397, Joystick3Button8 = 398, Joystick3Button9 = 399,
    Joystick3Button10 = 400, Joystick3Button11 = 401, Joystick3Button12 = 402, Joystick3Button13 = 403,
    Joystick3Button14 = 404, Joystick3Button15 = 405, Joystick3Button16 = 406, Joystick3Button17 = 407,
    Joystick3Button18 = 408, Joystick3Button19 = 409, Joystick4Button0 = 410, Joystick4Button1 = 411,
    Joystick4Button2 = 412, Joystick4Button3 = 413, Joystick4Button4 = 414, Joystick4Button5 = 415,
    Joystick4Button6 = 416, Joystick4Button7 = 417, Joystick4Button8 = 418, Joystick4Button9 = 419,
    Joystick4Button10 = 420, Joystick4Button11 = 421, Joystick4Button12 = 422, Joystick4Button13 = 423,
    Joystick4Button14 = 424, Joystick4Button15 = 425, Joystick4Button16 = 426, Joystick4Button17 = 427,
    Joystick4Button18 = 428, Joystick4Button19 = 429, Joystick5Button0 = 430, Joystick5Button1 = 431,
    Joystick5Button2 = 432, Joystick5Button3 = 433, Joystick5Button4 = 434, Joystick5Button5 = 435,
    Joystick5Button6 = 436, Joystick5Button7 = 437, Joystick5Button8 = 438, Joystick5Button9 = 439,
    Joystick5Button10 = 440, Joystick5Button11 = 441, Joystick5Button12 = 442, Joystick5Button13 = 443,
    Joystick5Button14 = 444, Joystick5Button15 = 445, Joystick5Button16 = 446, Joystick5Button17 = 447,
    Joystick5Button18 = 448, Joystick5Button19 = 449, Joystick6Button0 = 450, Joystick6Button1 = 451,
    Joystick6Button2 = 452, Joystick6Button3 = 453, Joystick6Button4 = 454, Joystick6Button5 = 455,
    Joystick6Button6 = 456, Joystick6Button7 = 457, Joystick6Button8 = 458, Joystick6Button9 = 459,
    Joystick6Button10 = 460, Joystick6Button11 = 461, Joystick6Button12 = 462, Joystick6Button13 = 463,
    Joystick6Button14 = 464, Joystick6Button15 = 465, Joystick6Button16 = 466, Joystick6Button17 = 467,
    Joystick6Button18 = 468, Joystick6Button19 = 469, Joystick7Button0 = 470, Joystick7Button1 = 471,
    Joystick7Button2 = 472, Joystick7Button3 = 473, Joystick7Button4 = 474, Joystick7Button5 = 475,
    Joystick7Button6 = 476, Joystick7Button7 = 477, Joystick7Button8 = 478, Joystick7Button9 = 479,
    Joystick7Button10 = 480, Joystick7Button11 = 481, Joystick7Button12 = 482, Joystick7Button13 = 483,
    Joystick7Button14 = 484, Joystick7Button15 = 485, Joystick7Button16 = 486, Joystick7Button17 = 487,
    Joystick7Button18 = 488, Joystick7Button19 = 489, Joystick8Button0 = 490, Joystick8Button1 = 491,
    Joystick8Button2 = 492, Joystick8Button3 = 493, Joystick8Button4 = 494, Joystick8Button5 = 495,
    Joystick8Button6 = 496, Joystick8Button7 = 497, Joystick8Button8 = 498, Joystick8Button9 = 499,
    Joystick8Button10 = 500, Joystick8Button11 = 501, Joystick8Button12 = 502, Joystick8Button13 = 503,
    Joystick8Button14 = 504, Joystick8Button15 = 505, Joystick8Button16 = 506, Joystick8Button17 = 507,
    Joystick8Button18 = 508, Joystick8Button19 = 509, Joystick9Button0 = 510, Joystick9Button1 = 511,
    Joystick9Button2 = 512, Joystick9Button3 = 513, Joystick9Button4 = 514, Joystick9Button5 = 515,
    Joystick9Button6 = 516, Joystick9Button7 = 517, Joystick9Button8 = 518, Joystick9Button9 = 519,
    Joystick9Button10 = 520, Joystick9Button11 = 521, Joystick9Button12 = 522, Joystick9Button13 = 523,
    Joystick9Button14 = 524, Joystick9Button15 = 525, Joystick9Button16 = 526, Joystick9Button17 = 527,
    Joystick9Button18 = 528, Joystick9Button19 = 529, Joystick10Button0 = 530, Joystick10Button1 = 531,
    Joystick10Button2 = 532, Joystick10Button3 = 533, Joystick10Button4 = 534, Joystick10Button5 = 535,
    Joystick10Button6 = 536, Joystick10Button7 = 537, Joystick10Button8 = 538, Joystick10Button9 = 539,
    Joystick10Button10 = 540, Joystick10Button11 = 541, Joystick10Button12 = 542, Joystick10Button13 = 543,
    Joystick10Button14 = 544, Joystick10Button15 = 545, Joystick10Button16 = 546, Joystick10Button17 = 547,
    Joystick10Button18 = 548, Joystick10Button19 = 549, Joystick11Button0 = 550, Joystick11Button1 = 551,
    Joystick11Button2 = 552, Joystick11Button3 = 553, Joystick11Button4 = 554, Joystick11Button5 = 555,
    Joystick11Button6 = 556, Joystick11Button7 = 557, Joystick11Button8 = 558, Joystick11Button9 = 559,
    Joystick11Button10 = 560, Joystick11Button11 = 561, Joystick11Button12 = 562, Joystick11Button13 = 563,
    Joystick11Button14 = 564, Joystick11Button15 = 565, Joystick11Button16 = 566, Joystick11Button17 = 567,
    // The highest code: 330 + 20 * 11 + 19 = 569. A key added after it would fall outside the
    // range that the key queries accept.
    Joystick11Button18 = 568, Joystick11Button19 = 569,
};

// The platform's touch phases, passed through unchanged.
enum class TouchPhase : int32_t
{
    Began = 0,
    Moved = 1,
    Stationary = 2,
    Ended = 3,
    // A touch can finish here instead of in Ended, for instance when the system takes it over.
    // Code that releases something at the end of a touch has to handle both phases.
    Canceled = 4,
};

// Stored in the engine as it is given.
enum class IMECompositionMode : int32_t
{
    // The number itself is sent to the engine as an int32 by set_imeCompositionMode, so these
    // values must not be reordered.
    Auto = 0,
    On = 1,
    Off = 2,
};

// One touch of the frame: 68 bytes, copied whole from the engine.
struct Touch
{
    // get_touches looks the class up by this string, so it must match the namespace and name
    // registered in Input.cpp.
    static constexpr const char* kScriptTypeName = "KemraEngine.Touch";

    // Use this to follow one finger from frame to frame; the index given to GetTouch is only a
    // position among the current frame's touches.
    int32_t fingerId;  // the engine's touch slot, 0 to 127, for the touch's life
    Vector2 position;  // screen pixels, origin bottom left
    // Its y axis runs opposite to that of position and its unit differs, so the two cannot be
    // compared or subtracted directly.
    Vector2 rawPosition;  // view points, origin top left
    Vector2 deltaPosition;  // screen pixels moved during this frame
    // Dividing deltaPosition by this gives a speed: 30 pixels over 0.02 seconds is 1500 pixels per
    // second. Rule out zero before dividing.
    float deltaTime;  // seconds this frame's events cover
    int32_t tapCount;
    // Stored as the enum's int32, which keeps the field at four bytes as the layout check below
    // requires.
    TouchPhase phase;
    int32_t type;  // 0 direct, 1 indirect, 2 stylus
    float pressure;
    float maximumPossiblePressure;
    float radius;
    float radiusVariance;
    float altitudeAngle;
    float azimuthAngle;
};
// The sum is 4 bytes for fingerId, 3 * 8 for the vectors and 10 * 4 for the rest: 4 + 24 + 40 =
// 68. The offsets are checked as well as the size, because swapping two fields of equal width
// would keep 68 bytes yet make the native write values into the wrong fields.
static_assert(sizeof(Touch) == 68 && offsetof(Touch, position) == 4 && offsetof(Touch, rawPosition) == 12 &&
        offsetof(Touch, deltaPosition) == 20 && offsetof(Touch, deltaTime) == 28 && offsetof(Touch, tapCount) == 32 &&
        offsetof(Touch, phase) == 36 && offsetof(Touch, type) == 40 && offsetof(Touch, pressure) == 44 &&
        offsetof(Touch, maximumPossiblePressure) == 48 && offsetof(Touch, radius) == 52 &&
        offsetof(Touch, radiusVariance) == 56 && offsetof(Touch, altitudeAngle) == 60 &&
        offsetof(Touch, azimuthAngle) == 64,
    "the touch record's layout is fixed");

// Every member is static; the base class is there so that the type can be registered like other
// script classes.
struct Input : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Input";

    // Key 0 is false; codes outside 0 to 569 raise ArgumentException
    // "Invalid KeyCode enum.". Held: held now or went down this frame.
    // Inline: a script asks for keys every frame, and the call is its
    // slot's function and nothing more.
    static bool GetKeyInt(int32_t key)
    {
        // The string is the lookup key, parameter type included, and the second argument is the
        // C++ shape of the call. Both must agree with the native, since the compiler cannot check
        // one against the other.
        return KEMRA_INTERNAL_CALL("KemraEngine.Input::GetKeyInt(System.Int32)", bool(int32_t))(key);
    }
    // Asks about the key going down rather than being held. The key number is handed on unchecked,
    // so the range rule above is applied by the engine.
    static bool GetKeyDownInt(int32_t key)
    {
        return KEMRA_INTERNAL_CALL("KemraEngine.Input::GetKeyDownInt(System.Int32)", bool(int32_t))(key);
    }
    static bool GetKeyUpInt(int32_t key)
    {
        return KEMRA_INTERNAL_CALL("KemraEngine.Input::GetKeyUpInt(System.Int32)", bool(int32_t))(key);
    }
    // The cast does no checking: an integer forced into KeyCode, such as 600, passes through here
    // and is refused by the engine with the exception described above.
    static bool GetKey(KeyCode key) { return GetKeyInt(static_cast<int32_t>(key)); }
    static bool GetKeyDown(KeyCode key) { return GetKeyDownInt(static_cast<int32_t>(key)); }
    static bool GetKeyUp(KeyCode key) { return GetKeyUpInt(static_cast<int32_t>(key)); }
    // The configured axis of largest magnitude under the name; 0 for none.
    static float GetAxis(covane::String* axisName);
    // Buttons 0 to 6; any other raises ArgumentException "Invalid mouse button index.".
    static bool GetMouseButton(int32_t button);
    // Takes the same 0 to 6 indexes as GetMouseButton, not KeyCode values: the second button is 1
    // here but Mouse1 = 324 for GetKeyDown.
    static bool GetMouseButtonDown(int32_t button);
    static bool GetMouseButtonUp(int32_t button);

    static Vector3 get_mousePosition();
    // Writes through the pointer, so the caller owns the storage and must pass a valid address;
    // get_mousePosition passes a zeroed local.
    static void INTERNAL_get_mousePosition(Vector3* value);
    static Vector3 get_acceleration();
    static void INTERNAL_get_acceleration(Vector3* value);

    // Valid indexes for GetTouch run from 0 to this count minus 1. A loop over the two creates no
    // array, whereas get_touches allocates a new one on each call, which matters in code that runs
    // every frame.
    static int32_t get_touchCount();
    // ArgumentException "Index out of bounds." outside the frame's touches.
    static Touch GetTouch(int32_t index);
    // A new array of the frame's touches, the count read once.
    static covane::Array* get_touches();

    static covane::String* get_inputString();
    static void set_imeCompositionMode(IMECompositionMode value);
    static covane::String* get_compositionString();
    // The address is that of this function's own parameter, so it is valid only until the native
    // call returns.
    static void set_compositionCursorPos(Vector2 value) { INTERNAL_set_compositionCursorPos(&value); }
    static void INTERNAL_set_compositionCursorPos(Vector2* value);
};
}

// An enum cannot hold a kScriptTypeName member as Touch and Input do, so its script name is
// attached from outside, at global scope. Method signatures that use these enums depend on the
// names matching those registered in Input.cpp.
COVANE_SCRIPT_TYPE_NAME(KemraEngine::KeyCode, "KemraEngine.KeyCode")
COVANE_SCRIPT_TYPE_NAME(KemraEngine::TouchPhase, "KemraEngine.TouchPhase")
COVANE_SCRIPT_TYPE_NAME(KemraEngine::IMECompositionMode, "KemraEngine.IMECompositionMode")

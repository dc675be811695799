// The input rules of the message queue: X key symbols to virtual-key codes, double clicks, and
// which pointer positions reach a window that does not capture the mouse.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/platform_internal.h"

namespace {

struct KeyCase {
    unsigned long keysym;
    UINT vk;
};

// Every key the viewer and the dialogs react to, keypad twins included; letters map to their
// upper-case ASCII code whatever the shift state; keys without a code give 0 (no message).
TEST(PlatformKeyMapping, MapsKeysymsToVirtualKeys) {
    const KeyCase cases[] = {
        {XK_Escape, VK_ESCAPE},  {XK_space, VK_SPACE},     {XK_Prior, VK_PRIOR},
        {XK_Next, VK_NEXT},      {XK_End, VK_END},         {XK_Home, VK_HOME},
        {XK_Left, VK_LEFT},      {XK_Up, VK_UP},           {XK_Right, VK_RIGHT},
        {XK_Down, VK_DOWN},      {XK_KP_Prior, VK_PRIOR},  {XK_KP_Next, VK_NEXT},
        {XK_KP_Left, VK_LEFT},   {XK_KP_Up, VK_UP},        {XK_KP_Right, VK_RIGHT},
        {XK_KP_Down, VK_DOWN},   {XK_KP_Home, VK_HOME},    {XK_KP_End, VK_END},
        {XK_Tab, VK_TAB},        {XK_ISO_Left_Tab, VK_TAB}, {XK_Return, VK_RETURN},
        {XK_KP_Enter, VK_RETURN}, {XK_BackSpace, VK_BACK}, {XK_Shift_L, VK_SHIFT},
        {XK_a, 'A'},             {XK_z, 'Z'},              {XK_A, 'A'},
        {XK_q, 'Q'},             {XK_0, '0'},              {XK_9, '9'},
        {XK_F1, 0},              {XK_Caps_Lock, 0},        {XK_exclam, 0},
        {XK_adiaeresis, 0},      {NoSymbol, 0},            {XK_period, VK_OEM_PERIOD},
        {XK_comma, 0},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(PlatformKeysymToVirtualKey(c.keysym), c.vk) << "keysym 0x" << std::hex << c.keysym;
    }
}

struct ClickCase {
    const char* what;
    uint32_t t1;
    int x1, y1;
    uint32_t t2;
    int x2, y2;
    bool dbl;
};

// The double-click time (500 ms) and box (4 pixels centred on the first press), at and just past
// their edges, and across the wrap of the server's 32-bit millisecond clock.
TEST(PlatformDoubleClick, TimeAndDistanceRule) {
    const ClickCase cases[] = {
        {"same place at once", 1000, 50, 50, 1000, 50, 50, true},
        {"at the time limit", 1000, 50, 50, 1500, 50, 50, true},
        {"past the time limit", 1000, 50, 50, 1501, 50, 50, false},
        {"inside the box corner", 1000, 50, 50, 1100, 52, 48, true},
        {"right of the box", 1000, 50, 50, 1100, 53, 50, false},
        {"above the box", 1000, 50, 50, 1100, 50, 47, false},
        {"second press earlier than first", 1000, 50, 50, 999, 50, 50, false},
        {"across the clock wrap", 0xFFFFFF00u, 10, 10, 0x00000010u, 10, 10, true},
        {"far across the wrap", 0xFFFFFF00u, 10, 10, 0x00001000u, 10, 10, false},
    };
    for (const ClickCase& c : cases) {
        EXPECT_EQ(PlatformIsDoubleClick(c.t1, c.x1, c.y1, c.t2, c.x2, c.y2), c.dbl) << c.what;
    }
}

struct PointerCase {
    int x, y, width, height;
    bool reaches;
};

// Only positions on the client area reach the window: the first and last pixel of each axis do,
// one pixel past either edge does not (X's implicit grab reports those, with negative positions
// or positions beyond the size); a window without a client area gets nothing.
TEST(PlatformPointer, OnlyPositionsInsideTheClientAreaReachTheWindow) {
    const PointerCase cases[] = {
        {0, 0, 1024, 768, true},        {1023, 767, 1024, 768, true},  {512, 384, 1024, 768, true},
        {-1, 10, 1024, 768, false},     {10, -1, 1024, 768, false},    {1024, 10, 1024, 768, false},
        {10, 768, 1024, 768, false},    {1100, 400, 1024, 768, false}, {-128, -128, 1024, 768, false},
        {-32768, 0, 1024, 768, false},  {0, 0, 0, 0, false},           {0, 0, 1, 1, true},
    };
    for (const PointerCase& c : cases) {
        EXPECT_EQ(PlatformPointerReachesClient(c.x, c.y, c.width, c.height), c.reaches)
            << "(" << c.x << ", " << c.y << ") in " << c.width << "x" << c.height;
    }
}

}  // namespace

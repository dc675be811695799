// Framework logic without a display: message-map lookup along the class chain (command ids
// included), Default() for the message being handled, run-time classes, CString::Format, clocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/afxwin.h"
#include "platform/clock.h"

namespace {

std::vector<std::string> g_calls;

// A base window with a few entries; its handlers note their calls.
class BaseTestWnd : public CWnd {
public:
    void OnPaint() { g_calls.push_back("base paint"); }
    void OnClose() { g_calls.push_back("base close"); }
    void OnBaseButton() { g_calls.push_back("base button 7"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseTestWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_CLOSE()
    ON_BN_CLICKED(7, OnBaseButton)
END_MESSAGE_MAP()

// A derived window: overrides close, adds commands, and asks for default processing.
class DerivedTestWnd : public BaseTestWnd {
public:
    void OnClose() {
        g_calls.push_back("derived close");
        Default();
    }
    void OnButton5() { g_calls.push_back("button 5"); }
    void OnButton6() { g_calls.push_back("button 6"); }
    void OnKeyDown(UINT nChar, UINT, UINT) {
        g_calls.push_back("key " + std::to_string(nChar));
        // A message sent from inside a handler has its own default processing; afterwards
        // Default() is again about the outer message.
        if (nChar == 'N') WindowProc(WM_KEYDOWN, 'M', 0);
        Default();
    }
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM) override {
        g_calls.push_back("default " + std::to_string(message) + "/" + std::to_string(wParam));
        return 42;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedTestWnd, BaseTestWnd)
    ON_WM_CLOSE()
    ON_BN_CLICKED(5, OnButton5)
    ON_BN_CLICKED(6, OnButton6)
    ON_WM_KEYDOWN()
END_MESSAGE_MAP()

// Dispatches through WindowProc and returns the calls it made.
std::vector<std::string> Dispatch(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam = 0) {
    g_calls.clear();
    wnd.WindowProc(message, wParam, lParam);
    return g_calls;
}

using Calls = std::vector<std::string>;

TEST(PlatformMessageMap, DerivedEntriesWinBaseEntriesAreInheritedUnknownGoToDefault) {
    DerivedTestWnd wnd;
    EXPECT_EQ(Dispatch(wnd, WM_CLOSE, 0), (Calls{"derived close", "default 16/0"}));
    EXPECT_EQ(Dispatch(wnd, WM_PAINT, 0), (Calls{"base paint"}));
    EXPECT_EQ(Dispatch(wnd, WM_SIZE, 3), (Calls{"default 5/3"}));
}

TEST(PlatformMessageMap, CommandEntriesMatchIdAndNotificationCode) {
    DerivedTestWnd wnd;
    EXPECT_EQ(Dispatch(wnd, WM_COMMAND, MAKEWPARAM(5, BN_CLICKED)), (Calls{"button 5"}));
    EXPECT_EQ(Dispatch(wnd, WM_COMMAND, MAKEWPARAM(6, BN_CLICKED)), (Calls{"button 6"}));
    EXPECT_EQ(Dispatch(wnd, WM_COMMAND, MAKEWPARAM(7, BN_CLICKED)), (Calls{"base button 7"}));
    // Another notification code of a mapped id, and an unmapped id, find no entry.
    EXPECT_EQ(Dispatch(wnd, WM_COMMAND, MAKEWPARAM(5, 1)), (Calls{"default 273/65541"}));
    EXPECT_EQ(Dispatch(wnd, WM_COMMAND, MAKEWPARAM(8, BN_CLICKED)), (Calls{"default 273/8"}));

    const AFX_MSGMAP_ENTRY* entry = wnd.FindMessageEntry(WM_COMMAND, MAKEWPARAM(6, BN_CLICKED));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->nID, 6u);
    EXPECT_EQ(wnd.FindMessageEntry(WM_MOUSEMOVE, 0), nullptr);
}

TEST(PlatformMessageMap, DefaultProcessesTheMessageBeingHandled) {
    DerivedTestWnd wnd;
    EXPECT_EQ(Dispatch(wnd, WM_KEYDOWN, 'N'),
              (Calls{"key 78", "key 77", "default 256/77", "default 256/78"}));
}

TEST(PlatformMessageMap, PlainWindowHasNoEntries) {
    CWnd wnd;
    EXPECT_EQ(wnd.FindMessageEntry(WM_PAINT, 0), nullptr);
    EXPECT_EQ(wnd.FindMessageEntry(WM_CREATE, 0), nullptr);
    // Without a window, default processing does nothing.
    EXPECT_EQ(wnd.WindowProc(WM_CLOSE, 0, 0), 0);
}

class DynamicTestFrame : public CFrameWnd {
    DECLARE_DYNAMIC(DynamicTestFrame)
};
IMPLEMENT_DYNAMIC(DynamicTestFrame, CFrameWnd)

TEST(PlatformRuntimeClass, KindOfFollowsTheBaseChain) {
    DynamicTestFrame frame;
    EXPECT_STREQ(frame.GetRuntimeClass()->m_lpszClassName, "DynamicTestFrame");
    EXPECT_TRUE(frame.IsKindOf(RUNTIME_CLASS(CFrameWnd)));
    EXPECT_TRUE(frame.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_TRUE(frame.IsKindOf(RUNTIME_CLASS(CObject)));
    CWnd wnd;
    EXPECT_FALSE(wnd.IsKindOf(RUNTIME_CLASS(CFrameWnd)));
    EXPECT_FALSE(wnd.IsKindOf(RUNTIME_CLASS(DynamicTestFrame)));
}

TEST(PlatformCString, FormatReplacesContentAndHandlesLongText) {
    CString s("old");
    s.Format("x=%.2f y=%d %s", 1.5, -3, "ok");
    EXPECT_STREQ(s, "x=1.50 y=-3 ok");
    // Longer than any small internal buffer, and formatting from a copy of itself.
    std::string big(1000, 'a');
    s.Format("[%s]", big.c_str());
    EXPECT_EQ(s.GetLength(), 1002);
    EXPECT_EQ(s.str(), "[" + big + "]");
    CString copy = s;
    s.Format("%s|%s", copy.GetString(), "end");
    EXPECT_EQ(s.str(), "[" + big + "]|end");
    s.Format("%s", "");
    EXPECT_TRUE(s.IsEmpty());
}

TEST(PlatformClock, CounterInNanosecondsAndMillisecondTimerAgree) {
    LARGE_INTEGER frequency{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1000000000LL);
    LARGE_INTEGER before{}, after{};
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    DWORD ms = timeGetTime();
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    EXPECT_LE(before.QuadPart, after.QuadPart);
    // The timer is the same clock in milliseconds, truncated to 32 bits.
    DWORD low = static_cast<DWORD>(static_cast<uint64_t>(before.QuadPart / 1000000));
    DWORD high = static_cast<DWORD>(static_cast<uint64_t>(after.QuadPart / 1000000));
    EXPECT_LE(static_cast<DWORD>(ms - low), static_cast<DWORD>(high - low));
}

}  // namespace

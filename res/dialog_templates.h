// Dialog templates held as data: the dialog's style, size and font and the controls it lists,
// positions and sizes in dialog units, texts as code page 936 bytes.
#pragma once

#include "platform/wintypes.h"

// Template and control ids of the sample-count dialog.
#define IDD_SAMPLE_DIALOG 103
#define IDC_SAMPLE_PROMPT 1002
#define IDC_SAMPLE_1X 1003
#define IDC_SAMPLE_2X 1004
#define IDC_SAMPLE_4X 1005
#define IDC_SAMPLE_8X 1006
#define IDC_SAMPLE_16X 1007
#define IDC_SAMPLE_OK 1008

// One control of a dialog template.
struct DialogItemTemplate {
    const char* className;  // "STATIC" or "BUTTON"
    int id;
    const char* text;       // code page 936
    short x, y, cx, cy;     // dialog units
    DWORD style;
    DWORD exStyle;
};

// A dialog template: the dialog itself and its controls in tab order.
struct DialogTemplate {
    UINT id;
    DWORD style;
    DWORD exStyle;
    const char* title;      // code page 936
    short x, y, cx, cy;     // dialog units
    const char* fontName;
    WORD pointSize;
    const DialogItemTemplate* items;
    int itemCount;
};

// The template with this id; null when there is none.
const DialogTemplate* FindDialogTemplate(UINT id);

// Dialog templates held as data, the layer's own form of a dialog resource: the dialog's style,
// size and font and the controls it lists, positions and sizes in dialog units, texts as code
// page 936 bytes. The program registers its templates; CDialog builds its dialog from the one
// registered under its template id.
#pragma once

#include "wintypes.h"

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

// Makes a template known to CDialog under its id, replacing one registered before with the same
// id. The template is not copied: it must outlive every dialog made from it (static data does).
void RegisterDialogTemplate(const DialogTemplate* tmpl);

// Template 103, the sample-count dialog, the lookup of templates by id and their registration.
#include "res/dialog_templates.h"

namespace {

// The controls of template 103 in template (tab) order.
const DialogItemTemplate kSampleDialogItems[] = {
    // "选择采样参数"
    {"STATIC", IDC_SAMPLE_PROMPT, "\xd1\xa1\xd4\xf1\xb2\xc9\xd1\xf9\xb2\xce\xca\xfd", 26, 12, 48, 11,
     0x50020000, 0},
    {"BUTTON", IDC_SAMPLE_1X, "1X", 39, 29, 36, 17, 0x50030009, 0},
    {"BUTTON", IDC_SAMPLE_2X, "2X", 39, 49, 35, 17, 0x50010009, 0},
    {"BUTTON", IDC_SAMPLE_4X, "4X", 39, 68, 36, 17, 0x50010009, 0},
    {"BUTTON", IDC_SAMPLE_8X, "8X", 39, 90, 31, 17, 0x50010009, 0},
    {"BUTTON", IDC_SAMPLE_16X, "16X", 39, 111, 38, 17, 0x50010009, 0},
    {"BUTTON", IDC_SAMPLE_OK, "OK", 30, 135, 40, 14, 0x50010000, 0},
};

// Template 103: WS_POPUP | WS_VISIBLE | DS_SETFONT, no caption, empty title, 98 x 168 at (0, 0).
const DialogTemplate kSampleDialog = {
    IDD_SAMPLE_DIALOG, 0x90000040, 0, "", 0, 0, 98, 168, "MS Sans Serif", 8,
    kSampleDialogItems, static_cast<int>(sizeof(kSampleDialogItems) / sizeof(kSampleDialogItems[0])),
};

const DialogTemplate* const kTemplates[] = {&kSampleDialog};

}  // namespace

// Looks a template up by its id.
const DialogTemplate* FindDialogTemplate(UINT id) {
    for (const DialogTemplate* t : kTemplates) {
        if (t->id == id) return t;
    }
    return nullptr;
}

// Hands every template to the layer.
void RegisterResourceTemplates() {
    for (const DialogTemplate* t : kTemplates) RegisterDialogTemplate(t);
}

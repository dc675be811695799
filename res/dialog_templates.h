// The program's dialog templates (the layer's DialogTemplate records) and their ids.
#pragma once

#include "platform/dialog_template.h"

// Template and control ids of the sample-count dialog.
#define IDD_SAMPLE_DIALOG 103
#define IDC_SAMPLE_PROMPT 1002
#define IDC_SAMPLE_1X 1003
#define IDC_SAMPLE_2X 1004
#define IDC_SAMPLE_4X 1005
#define IDC_SAMPLE_8X 1006
#define IDC_SAMPLE_16X 1007
#define IDC_SAMPLE_OK 1008

// The template with this id; null when there is none.
const DialogTemplate* FindDialogTemplate(UINT id);
// Registers every template of the program with the layer (repeated calls change nothing).
void RegisterResourceTemplates();

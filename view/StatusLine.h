// The title status line and the frame-rate counter of the rendering window.
#pragma once

#include "platform/afxwin.h"
#include "view/Camera.h"

// Title format, code page 936:
// "Talvex - 3D图形学 Eye:x:%.3f, y:%.3f, z:%.3f, Lookat:%.3f, %.3f, %.3f  光源目标绑定:%s   FPS:%d"
#define STATUS_TITLE_FORMAT                                                                   \
    "Talvex - 3D\xcd\xbc\xd0\xce\xd1\xa7 Eye:x:%.3f, y:%.3f, z:%.3f, Lookat:%.3f, %.3f, %.3f  " \
    "\xb9\xe2\xd4\xb4\xc4\xbf\xb1\xea\xb0\xf3\xb6\xa8:%s   FPS:%d"

// The mode text of a light-target mode (code page 936): "原点" for 0 and 1, "相机焦点" for 2.
const char* LightTargetModeText(unsigned int nMode);
// The status line for this camera (eye, last look-at point), mode and frame rate; with bFit,
// followed by "  fit" (the model is framed).
CString FormatStatusTitle(const CCamera& camera, unsigned int nMode, int nFps, bool bFit = false);

// The millisecond clock that UpdateFps reads; timeGetTime by default. Tests replace it.
extern DWORD (*g_pfnFpsClock)();

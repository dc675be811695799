// Window-pixel coordinates for flat 2D drawing over the window.
#include "compare/WindowPixels.h"

#include <GL/gl.h>

void BeginWindowPixels(int nWidth, int nHeight) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The viewport set below has the same size, so units stay pixels: at width 800, x = 200 maps
    // to -0.5 and back to 200.
    glOrtho(0.0, nWidth, 0.0, nHeight, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, nWidth, nHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_MULTISAMPLE);
}

void EndWindowPixels() {
    // A pop acts on the selected mode's stack, so the mode is set again whatever the drawing left.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

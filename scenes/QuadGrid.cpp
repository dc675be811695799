// The quad-grid test scene: 20 x 20 quads with red, green, blue and white corners, all turned
// about their cell's point by the common angle of the scene's motion.
#include <GL/gl.h>

#include "frame/MainFrame.h"

// 400 cells in immediate mode, each translated to (2a, 2d, -5) and turned about z.
void CMainFrame::DrawQuadGrid() {
    float a = -10.0f;
    do {
        float d = -10.0f;
        do {
            glPushMatrix();
            glTranslatef(a * 2.0f, d * 2.0f, -5.0f);
            glRotatef(m_motion.fGridAngle, 0.0f, 0.0f, 1.0f);
            glBegin(GL_QUADS);
            glColor3f(1.0f, 0.0f, 0.0f);
            glVertex3f(a, d, 0.0f);
            glColor3f(0.0f, 1.0f, 0.0f);
            glVertex3f(a + 2.0f, d, 0.0f);
            glColor3f(0.0f, 0.0f, 1.0f);
            glVertex3f(a + 2.0f, d + 2.0f, 0.0f);
            glColor3f(1.0f, 1.0f, 1.0f);
            glVertex3f(a, d + 2.0f, 0.0f);
            glEnd();
            glPopMatrix();
            d += 1.0f;
        } while (d < 10.0f);
        a += 1.0f;
    } while (a < 10.0f);
}

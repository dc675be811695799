// The model test scene: light and its marker, the room, the placed model and two orbiting spheres.
#include "scenes/ModelScene.h"

#include <GL/gl.h>

#include <cmath>

#include "frame/MainFrame.h"
#include "scenes/Shapes.h"

// Sets the directional light in world space, draws its marker (and in modes 1 and 2 the line to
// the target of the previous frame) unlit.
void CMainFrame::DrawLightAndTarget() {
    const float afDiffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    glPushMatrix();
    glLightfv(GL_LIGHT0, GL_DIFFUSE, afDiffuse);
    glLightfv(GL_LIGHT0, GL_POSITION, m_fLightPos);
    glPopMatrix();

    glDisable(GL_LIGHTING);
    // The model's drawing leaves its last texture enabled: the marker and its line are untextured.
    glDisable(GL_TEXTURE_2D);

    glPushMatrix();
    glTranslatef(m_fLightPos[0], m_fLightPos[1], m_fLightPos[2]);
    glColor3f(0.0f, 1.0f, 0.0f);
    DrawCachedSphere(static_cast<double>(0.02f));
    glPopMatrix();

    if (m_nLightTargetMode != 0) {
        glPushMatrix();
        glColor4f(0.0f, 1.0f, 0.0f, 0.0f);
        glBegin(GL_LINES);
        glVertex3f(m_fLightPos[0], m_fLightPos[1], m_fLightPos[2]);
        glVertex3f(m_motion.fLightTarget[0], m_motion.fLightTarget[1], m_motion.fLightTarget[2]);
        glEnd();
        glPopMatrix();
    }

    glEnable(GL_LIGHTING);
}

// Back wall, floor, ceiling, left and right wall of the room at (0, 5, -5), normals inward;
// then the small sphere at (0.8, -11.8, 0) in the world; all untextured.
void DrawRoom() {
    // The walls send texture coordinates: with the model's texture still enabled they would wear it.
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    glTranslatef(0.0f, 5.0f, -5.0f);
    glColor3f(1.0f, 0.0f, 1.0f);
    DrawAxisQuad(1, 40.0f, 40.0f, -20.0f, 1.0f, 1.0f, true);
    glColor3f(0.9f, 0.0f, 0.0f);
    DrawAxisQuad(3, 40.0f, -20.0f, 40.0f, 1.0f, 1.0f, true);
    glColor3f(0.0f, 0.0f, 0.9f);
    DrawAxisQuad(3, 40.0f, 20.0f, 40.0f, 1.0f, 1.0f, true);
    glColor3f(1.0f, 0.0f, 0.0f);
    DrawAxisQuad(2, -20.0f, 40.0f, 40.0f, 1.0f, 1.0f, true);
    glColor3f(0.0f, 0.0f, 1.0f);
    DrawAxisQuad(2, 20.0f, 40.0f, 40.0f, 1.0f, 1.0f, true);
    glPopMatrix();

    glPushMatrix();
    glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
    glTranslatef(0.8f, -11.8f, 0.0f);
    DrawCachedSphere(0.2);
    glPopMatrix();
}

// Room, placed model and the two spheres on their paths at the motion's phases.
void CMainFrame::DrawModelScene() {
    glPushMatrix();
    DrawRoom();
    if (m_pModel) m_pModel->DrawPlaced();
    // The spheres are plain colours, whatever texture the model left enabled.
    glDisable(GL_TEXTURE_2D);

    double dA = static_cast<double>(m_motion.fOrbitPhaseA);
    double dB = static_cast<double>(m_motion.fOrbitPhaseB);

    glPushMatrix();
    glColor4f(0.1f, 0.84f, 0.53f, 1.0f);
    glTranslatef(-3.0f, static_cast<float>(4.0 * std::sin(dA)),
                 static_cast<float>(2.0 * std::cos(dB) + 15.0));
    DrawCachedSphere(0.6);
    glPopMatrix();

    glPushMatrix();
    glColor4f(0.56f, 0.84f, 0.13f, 1.0f);
    glTranslatef(static_cast<float>(1.8 * std::sin(dA) + 4.0),
                 static_cast<float>(4.0 * std::cos(dB) - 2.0),
                 static_cast<float>(2.0 * std::sin(dA) + 10.0));
    DrawCachedSphere(0.8);
    glPopMatrix();

    glPopMatrix();
}

// The look-at camera: set-up from eye and target, mouse rotation by yaw and pitch, dolly, and
// the per-frame gluLookAt.
#include "view/Camera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdint>

// Defaults: the eye at (0, 1.6, 1) looking along -z at (0, 1.6, 0), up +y.
CCamera::CCamera()
    : m_eye{0.0, static_cast<double>(1.6f), 1.0},
      m_dir{0.0, 0.0, -1.0},
      m_dDistance(1.0),
      m_dYaw(0.0),
      m_dPitch(0.0),
      m_dRotateSpeed(0.0),
      m_dMoveSpeed(0.0),
      m_lookAt{0.0, static_cast<double>(1.6f), 0.0},
      m_up{0.0, 1.0, 0.0} {}

// Nothing to release.
CCamera::~CCamera() {}

// Sets eye, direction, distance and up; the angles come from the direction's x and y alone.
void CCamera::SetView(float ex, float ey, float ez, float tx, float ty, float tz, float ux,
                      float uy, float uz) {
    m_eye = {ex, ey, ez};
    // The x and y differences are single precision, the z difference double.
    float dx = tx - ex;
    float dy = ty - ey;
    double dz = static_cast<double>(tz) - static_cast<double>(ez);
    double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy + dz * dz);
    m_dDistance = d;
    m_dir = {dx / d, dy / d, dz / d};
    m_up = {ux, uy, uz};
    m_dYaw = std::asin(m_dir.x);
    m_dPitch = std::asin(m_dir.y);
}

// Look-at point = eye + direction * distance.
CameraVector CCamera::LookAtPoint() const {
    return {m_dir.x * m_dDistance + m_eye.x, m_dir.y * m_dDistance + m_eye.y, m_dir.z * m_dDistance + m_eye.z};
}

// gluLookAt with eye, the present look-at point and up.
void CCamera::ApplyView() const {
    CameraVector at = LookAtPoint();
    gluLookAt(m_eye.x, m_eye.y, m_eye.z, at.x, at.y, at.z, m_up.x, m_up.y, m_up.z);
}

// Keeps the look-at point, then gluLookAt with eye, that point and up.
void CCamera::Apply() {
    UpdateLookAt();
    ApplyView();
}

// Yaw follows x, pitch follows -y; direction and up are rebuilt from the two angles.
void CCamera::RotateByMouse(int x, int y, int lastX, int lastY) {
    // The pixel differences wrap as 32-bit integers instead of overflowing.
    int32_t nDeltaX = static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(lastX));
    int32_t nDeltaY = static_cast<int32_t>(static_cast<uint32_t>(y) - static_cast<uint32_t>(lastY));
    m_dYaw = m_dYaw + static_cast<double>(nDeltaX) * m_dRotateSpeed * kCameraRotateFactor;
    m_dPitch = m_dPitch - static_cast<double>(nDeltaY) * m_dRotateSpeed * kCameraRotateFactor;
    double dSinYaw = std::sin(m_dYaw);
    double dCosYaw = std::cos(m_dYaw);
    double dSinPitch = std::sin(m_dPitch);
    double dCosPitch = std::cos(m_dPitch);
    m_dir = {dCosPitch * dSinYaw, dSinPitch, -dCosPitch * dCosYaw};
    m_up = {-dSinYaw * dSinPitch, dCosPitch, dCosYaw * dSinPitch};
}

// Moves the eye along the direction; the distance stays, so the look-at point moves with it.
void CCamera::Dolly(int step) {
    double dStep = static_cast<double>(step);
    m_eye.x = m_dir.x * dStep * m_dMoveSpeed + m_eye.x;
    m_eye.y = m_dir.y * dStep * m_dMoveSpeed + m_eye.y;
    m_eye.z = m_dir.z * dStep * m_dMoveSpeed + m_eye.z;
}

// Rotate speed, widened to double.
void CCamera::SetRotateSpeed(float fSpeed) { m_dRotateSpeed = fSpeed; }

// Move speed, widened to double.
void CCamera::SetMoveSpeed(float fSpeed) { m_dMoveSpeed = fSpeed; }

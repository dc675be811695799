// The look-at camera of the rendering window: a view direction from yaw and pitch, an eye point,
// and the up vector handed to gluLookAt. All state is double precision.
#pragma once

// Three double components of a camera point or direction.
struct CameraVector {
    double x, y, z;
};

class CCamera {
public:
    CCamera();
    virtual ~CCamera();

    // Places the eye, aims it at the target and takes the up vector as given.
    void SetView(float ex, float ey, float ez, float tx, float ty, float tz, float ux, float uy,
                 float uz);
    // Computes the look-at point and multiplies the current matrix with gluLookAt.
    void Apply();
    // The look-at point of the present eye, direction and distance (m_lookAt is the one last kept).
    CameraVector LookAtPoint() const;
    // Keeps the present look-at point in m_lookAt (once per frame: the title shows it).
    void UpdateLookAt() { m_lookAt = LookAtPoint(); }
    // Multiplies the current matrix with gluLookAt from the eye to the present look-at point,
    // changing nothing: every pane of a frame applies the same view.
    void ApplyView() const;
    // Turns the view by the mouse movement from (lastX, lastY) to (x, y), in client pixels.
    void RotateByMouse(int x, int y, int lastX, int lastY);
    // Moves the eye by step times the move speed along the view direction.
    void Dolly(int step);
    // Sets the sensitivity factor of RotateByMouse.
    void SetRotateSpeed(float fSpeed);
    // Sets the step length of Dolly in world units.
    void SetMoveSpeed(float fSpeed);

    CameraVector m_eye;
    CameraVector m_dir;
    double m_dDistance;
    double m_dYaw;
    double m_dPitch;
    double m_dRotateSpeed;
    double m_dMoveSpeed;
    CameraVector m_lookAt;
    CameraVector m_up;
};

// Radians per pixel and unit of rotate speed: 3.1415926 / 360.
constexpr double kCameraRotateFactor = 3.1415926 / 360.0;

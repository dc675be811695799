// Camera numbers: set-up from eye and target, mouse rotation, dolly, and the pitch passing the
// vertical without the view degenerating.
#include <gtest/gtest.h>

#include <cmath>

#include "view/Camera.h"

namespace {

double Dot(const CameraVector& a, const CameraVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(const CameraVector& a) { return std::sqrt(Dot(a, a)); }

// The view of the model scene: eye (0, 5, 25) at the origin, up +y.
CCamera ModelSceneCamera() {
    CCamera camera;
    camera.SetView(0.0f, 5.0f, 25.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    return camera;
}

TEST(CameraNumbers, DefaultsLookAlongMinusZAtEyeHeight) {
    CCamera camera;
    EXPECT_EQ(camera.m_eye.y, 1.60000002384185791015625);
    EXPECT_EQ(camera.m_eye.z, 1.0);
    EXPECT_EQ(camera.m_lookAt.y, 1.60000002384185791015625);
    EXPECT_EQ(camera.m_dRotateSpeed, 0.0);
    EXPECT_EQ(camera.m_dMoveSpeed, 0.0);
    // The unset direction and up agree with the other defaults: Apply keeps the look-at point.
    camera.Apply();
    EXPECT_EQ(camera.m_lookAt.x, 0.0);
    EXPECT_EQ(camera.m_lookAt.y, 1.60000002384185791015625);
    EXPECT_EQ(camera.m_lookAt.z, 0.0);
    EXPECT_EQ(camera.m_up.y, 1.0);
}

TEST(CameraNumbers, SetViewGivesDistanceDirectionAndAngles) {
    CCamera camera = ModelSceneCamera();
    EXPECT_NEAR(camera.m_dDistance, std::sqrt(650.0), 1e-12);
    EXPECT_NEAR(camera.m_dDistance, 25.495, 1e-3);
    EXPECT_EQ(camera.m_dir.x, 0.0);
    EXPECT_NEAR(camera.m_dir.y, -0.19612, 1e-5);
    EXPECT_NEAR(camera.m_dir.z, -0.98058, 1e-5);
    EXPECT_NEAR(Length(camera.m_dir), 1.0, 1e-15);
    EXPECT_EQ(camera.m_dYaw, 0.0);
    EXPECT_NEAR(camera.m_dPitch, -0.19740, 1e-5);
    // The up vector is stored as given, not made perpendicular.
    EXPECT_EQ(camera.m_up.x, 0.0);
    EXPECT_EQ(camera.m_up.y, 1.0);
    EXPECT_EQ(camera.m_up.z, 0.0);
    // SetView leaves the look-at point alone; Apply brings it to the target.
    EXPECT_EQ(camera.m_lookAt.y, 1.60000002384185791015625);
    camera.Apply();
    EXPECT_NEAR(camera.m_lookAt.x, 0.0, 1e-12);
    EXPECT_NEAR(camera.m_lookAt.y, 0.0, 1e-12);
    EXPECT_NEAR(camera.m_lookAt.z, 0.0, 1e-12);
}

TEST(CameraNumbers, ZeroMouseMoveKeepsDirectionAndMakesUpPerpendicular) {
    CCamera camera = ModelSceneCamera();
    CameraVector dir = camera.m_dir;
    camera.SetRotateSpeed(0.16f);
    camera.RotateByMouse(300, 200, 300, 200);
    EXPECT_NEAR(camera.m_dir.x, dir.x, 1e-15);
    EXPECT_NEAR(camera.m_dir.y, dir.y, 1e-15);
    EXPECT_NEAR(camera.m_dir.z, dir.z, 1e-15);
    EXPECT_NEAR(camera.m_up.x, 0.0, 1e-15);
    EXPECT_NEAR(camera.m_up.y, std::cos(camera.m_dPitch), 1e-15);
    EXPECT_NEAR(camera.m_up.z, std::sin(camera.m_dPitch), 1e-15);
    EXPECT_NEAR(Dot(camera.m_dir, camera.m_up), 0.0, 1e-15);
}

TEST(CameraNumbers, MouseMovesTurnByPixelsTimesSpeedTimesK) {
    const double K = 0.008726646111111111;
    EXPECT_NEAR(kCameraRotateFactor, K, 1e-18);
    EXPECT_LT(kCameraRotateFactor, 3.141592653589793 / 360.0);

    CCamera camera = ModelSceneCamera();
    double dPitch0 = camera.m_dPitch;
    camera.SetRotateSpeed(0.16f);
    EXPECT_EQ(camera.m_dRotateSpeed, 0.1599999964237213);
    // One pixel right raises the yaw; the view turns toward +x.
    camera.RotateByMouse(11, 7, 10, 7);
    EXPECT_DOUBLE_EQ(camera.m_dYaw, 0.1599999964237213 * K);
    EXPECT_NEAR(camera.m_dYaw, 0.0013963, 1e-7);
    EXPECT_DOUBLE_EQ(camera.m_dPitch, dPitch0);
    EXPECT_GT(camera.m_dir.x, 0.0);
    // A hundred pixels down lowers the pitch by a hundred steps; the view turns downward.
    double dirY = camera.m_dir.y;
    camera.RotateByMouse(11, 107, 11, 7);
    EXPECT_NEAR(camera.m_dPitch, dPitch0 - 100 * 0.1599999964237213 * K, 1e-15);
    EXPECT_LT(camera.m_dir.y, dirY);
    // Negative coordinates (cursor left of or above the client area) work the same way.
    double dYaw = camera.m_dYaw;
    camera.RotateByMouse(-20, 107, 30, 107);
    EXPECT_NEAR(camera.m_dYaw, dYaw - 50 * 0.1599999964237213 * K, 1e-15);
    // Without a speed the angles stay.
    CCamera still = ModelSceneCamera();
    still.RotateByMouse(500, 500, 0, 0);
    EXPECT_EQ(still.m_dYaw, 0.0);
    EXPECT_DOUBLE_EQ(still.m_dPitch, dPitch0);
}

TEST(CameraNumbers, DollyMovesAlongDirectionByMoveSpeed) {
    CCamera camera = ModelSceneCamera();
    camera.SetMoveSpeed(0.3f);
    EXPECT_EQ(camera.m_dMoveSpeed, 0.30000001192092896);
    CameraVector eye0 = camera.m_eye;
    CameraVector dir = camera.m_dir;
    camera.Dolly(1);
    EXPECT_DOUBLE_EQ(camera.m_eye.y, eye0.y + dir.y * 0.30000001192092896);
    EXPECT_DOUBLE_EQ(camera.m_eye.z, eye0.z + dir.z * 0.30000001192092896);
    EXPECT_EQ(camera.m_eye.x, 0.0);
    CameraVector moved = {camera.m_eye.x - eye0.x, camera.m_eye.y - eye0.y, camera.m_eye.z - eye0.z};
    EXPECT_NEAR(Length(moved), 0.30000001192092896, 1e-14);
    // The distance stays, so the look-at point moves with the eye.
    camera.Apply();
    EXPECT_NEAR(camera.m_lookAt.z, dir.z * 0.30000001192092896, 1e-12);
    camera.Dolly(-1);
    EXPECT_NEAR(camera.m_eye.y, eye0.y, 1e-14);
    EXPECT_NEAR(camera.m_eye.z, eye0.z, 1e-14);
    // Without a move speed the eye stays.
    CCamera still = ModelSceneCamera();
    still.Dolly(1);
    EXPECT_EQ(still.m_eye.z, 25.0);
}

TEST(CameraNumbers, PitchPassesTheVerticalWithoutDegenerating) {
    CCamera camera;
    camera.SetView(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f);
    camera.SetRotateSpeed(0.16f);
    const double kHalfPi = 1.5707963267948966;
    bool bCrossed = false;
    // Dragging upward pixel by pixel raises the pitch past pi/2 and on.
    for (int y = 0; y > -1300; --y) {
        camera.RotateByMouse(0, y - 1, 0, y);
        ASSERT_NEAR(Length(camera.m_dir), 1.0, 1e-12);
        ASSERT_NEAR(Length(camera.m_up), 1.0, 1e-12);
        ASSERT_NEAR(Dot(camera.m_dir, camera.m_up), 0.0, 1e-12);
        if (camera.m_dPitch > kHalfPi) bCrossed = true;
    }
    EXPECT_TRUE(bCrossed);
    // Over the top: the image is upside down.
    EXPECT_LT(camera.m_up.y, 0.0);
    EXPECT_GT(camera.m_dir.z, 0.0);

    // Exactly at pi/2 the direction is straight up and the up vector stays defined.
    CCamera top;
    top.m_dPitch = kHalfPi;
    top.RotateByMouse(0, 0, 0, 0);
    EXPECT_NEAR(top.m_dir.y, 1.0, 1e-15);
    EXPECT_NEAR(top.m_up.z, 1.0, 1e-15);
    EXPECT_NEAR(Dot(top.m_dir, top.m_up), 0.0, 1e-15);
}

TEST(CameraNumbers, FirstRotationReplacesAViewThatTheAnglesCannotGive) {
    // A direction toward +z: the angles say yaw 0, pitch 0, which is -z.
    CCamera camera;
    camera.SetView(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 5.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(camera.m_dir.z, 1.0);
    camera.RotateByMouse(0, 0, 0, 0);
    EXPECT_EQ(camera.m_dir.z, -1.0);
}

}  // namespace

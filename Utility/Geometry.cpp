/*
 * Both functions work on coordinate differences; the angle is acos of the y share of the length,
 * mirrored for negative x.
 */
#include "Geometry.h"

#include <cmath>

namespace {
constexpr float kTwoPi = 6.2831855f;
}

float DirectionAngle(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float length = std::sqrt(dy * dy + dx * dx);
    if (length == 0.0f) return 0.0f;  // same point: no direction
    float angle = std::acos(dy / length);
    if (std::isnan(angle)) return 0.0f;
    // Example: towards (-1, 0), acos gives pi/2, which is negated to -pi/2 and then becomes
    // 3*pi/2.
    if (dx < 0.0f) angle = -angle;
    if (angle < 0.0f) angle += kTwoPi;
    return angle;
}

float Distance2D(float x1, float y1, float x2, float y2) {
    const float dx = x1 - x2;
    const float dy = y1 - y2;
    return std::sqrt(dx * dx + dy * dy);
}

// Direction and distance between two points of a plane, in 32-bit floats.
#pragma once

// Angle in radians in [0, 2*pi) from point 1 towards point 2: 0 towards +y,
// pi/2 towards +x, pi towards -y, 3*pi/2 towards -x; 0 for the same point.
float DirectionAngle(float x1, float y1, float x2, float y2);
float Distance2D(float x1, float y1, float x2, float y2);

#pragma once
// Squared distances between points, lines, segments and rectangles, each with the parameters
// of the closest points. Every routine answers every input: a zero direction, a zero-length
// segment or a zero rectangle edge is treated as a point along that parameter (parameter 0).
// The parameter outputs may be null.

#include "engine/core/Vector3.hpp"

// origin + t direction for every real t; the direction need not be unit.
class Line {
 public:
  Vector3 origin;
  Vector3 direction;
};

// origin + t direction, t in [0, 1]: the direction is the full segment vector.
class Segment {
 public:
  Vector3 origin;
  Vector3 direction;
};

// origin + s edge0 + t edge1, s and t in [0, 1]; the edges are orthogonal (either may be zero).
class Rectangle {
 public:
  Vector3 origin;
  Vector3 edge0;
  Vector3 edge1;
};

float SqrDistancePointLine(const Line& line, float* t, const Vector3& point);
float SqrDistancePointSegment(const Vector3& point, float* t, const Segment& segment);
float SqrDistancePointRectangle(const Rectangle& rectangle, const Vector3& point, float* s, float* t);
// s on segment0, t on segment1.
float SqrDistanceSegmentSegment(const Segment& segment0, const Segment& segment1, float* s, float* t);
// r on the segment, (s, t) on the rectangle.
float SqrDistanceSegmentRectangle(const Segment& segment, const Rectangle& rectangle, float* r, float* s,
                                  float* t);
// (s0, t0) on rectangle0, (s1, t1) on rectangle1.
float SqrDistanceRectangleRectangle(const Rectangle& rectangle0, const Rectangle& rectangle1, float* s0,
                                    float* t0, float* s1, float* t1);

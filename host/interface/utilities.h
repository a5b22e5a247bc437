#pragma once

#include <algorithm>
#include <string>

#define HOST_API __attribute__((visibility("default")))

using fpreal = double;

class HOST_API UT_String {
public:
    UT_String() = default;
    UT_String(const char* text) { harden(text); }

    /// Becomes a copy of `text`; null counts as empty.
    void harden(const char* text) { text_ = text ? text : ""; }
    /// Whether it has any characters.
    bool isstring() const { return !text_.empty(); }
    operator const char*() const { return text_.c_str(); }

private:
    std::string text_;
};

struct UT_Vector3 {
    float x, y, z;

    friend bool operator==(const UT_Vector3&, const UT_Vector3&) = default;
};

struct UT_BoundingBox {
    UT_Vector3 min{}, max{};

    void initBounds(const UT_Vector3& point) { min = max = point; }

    void enlargeBounds(const UT_Vector3& point)
    {
        min = {std::min(min.x, point.x), std::min(min.y, point.y), std::min(min.z, point.z)};
        max = {std::max(max.x, point.x), std::max(max.y, point.y), std::max(max.z, point.z)};
    }

    /// Moves every side out by `margin`.
    void expandBounds(float margin)
    {
        min = {min.x - margin, min.y - margin, min.z - margin};
        max = {max.x + margin, max.y + margin, max.z + margin};
    }
};

/// A transform of row vectors: the last row holds the translation. It starts as the identity.
struct HOST_API UT_Matrix4 {
    double rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    /// A singular matrix stays as it is, and answers non-zero.
    int invert();

    /// Each appends a step to the transform. Rotations are in radians, about x, then y, then z.
    void scale(float factor);
    void rotate(const UT_Vector3& angles);
    void translate(const UT_Vector3& offset);

    /// The angles for `rotate` that remain when scale, shear and translation are split off.
    UT_Vector3 explodeRotation() const;

    /// The first three components of the row vector (`v`, `w`) times the matrix.
    UT_Vector3 transform(const UT_Vector3& v, float w = 1) const;
};

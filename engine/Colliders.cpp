#include "engine/BoxCollider.hpp"
#include "engine/GameObject.hpp"
#include "engine/SphereCollider.hpp"

#include <glm/common.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Bit for bit: -0 and +0 differ here, as they may in what follows from them.
bool same(glm::vec3 a, glm::vec3 b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// glm::min and glm::max, written out (glm calls them through a pointer).
float low(float bound, float v) {
    return v < bound ? v : bound;
}
float high(float bound, float v) {
    return bound < v ? v : bound;
}

} // namespace

const ColliderBounds& Collider::worldBounds() const {
    const std::uint64_t version = transform().worldVersion();
    const glm::vec3 shape = extent();
    if (version != boundsVersion_ || !same(center, boundsCenter_) || !same(shape, boundsExtent_)) {
        computeBounds(bounds_);
        boundsVersion_ = version;
        boundsCenter_ = center;
        boundsExtent_ = shape;
    }
    return bounds_;
}

namespace {

float length(glm::vec3 v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float largestMagnitude(glm::vec3 v) {
    const float x = std::abs(v.x);
    const float y = std::abs(v.y);
    const float z = std::abs(v.z);
    const float xy = x < y ? y : x;
    return xy < z ? z : xy;
}

// How much one level of a transform can lengthen a vector: its largest scale
// times the stretch of its rotation's matrix. A quaternion q of squared
// length n gives n R + (1 - n) I, with R a rotation, so no more than
// max(1, 2n - 1). A NaN anywhere comes out as NaN.
float stretch(const Transform& t) {
    const glm::vec3 s = t.localScale();
    const glm::quat q = t.localRotation();
    const float n = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
    const float turn = 2.0f * n - 1.0f;
    return (largestMagnitude(s) + (s.x + s.y + s.z) * 0.0f) * (turn > 1.0f ? turn : n * 0.0f + 1.0f);
}

// Room for the rounding of the matrices and products the exact bounds go
// through, per level of the tree: far more than the few dozen roundings of
// the worst case, little next to the distances that decide anything.
constexpr float kRoundingRoom = 1.0f / 16384.0f;

} // namespace

Collider::Loose Collider::looseBounds() const {
    LooseKept& kept = loose_;
    const glm::vec3 shape = extent();
    if (kept.inner < 0.0f || !same(center, kept.center) || !same(shape, kept.extent)) {
        kept.inner = length(center) + localReach();
        kept.center = center;
        kept.extent = shape;
        kept.levels[0].transform = nullptr; // nothing below holds
    } else {
        // Nothing on the way up has changed since (a resting tile's gate):
        // the ball found then.
        const Transform* t = &transform();
        int level = 0;
        for (; t != nullptr && level < kKeptLevels; t = t->parent(), ++level) {
            const LooseLevel& l = kept.levels[level];
            if (l.transform != t || l.localChanges != t->localChanges()) {
                break;
            }
        }
        if (t == nullptr) {
            return kept.loose;
        }
    }
    // world = P0 + R0 S0 (p1 + R1 S1 (p2 + ... + Rn Sn (center + corner))),
    // rotations and scales lengthening a vector by their stretch at most.
    // What each level adds is kept until its transform changes.
    float reach = kept.inner;
    int level = 0;
    bool keptWhole = true;
    const Transform* t = &transform();
    for (;;) {
        float levelStretch = 0.0f;
        float offset = 0.0f;
        const Transform* p = t->parent();
        if (level < kKeptLevels) {
            LooseLevel& l = kept.levels[level];
            if (l.transform != t || l.linearChanges != t->linearChanges()) {
                l.transform = t;
                l.linearChanges = t->linearChanges();
                l.stretch = stretch(*t);
                l.localChanges = t->localChanges() - 1; // the offset too
            }
            if (p != nullptr && l.localChanges != t->localChanges()) {
                l.offset = length(t->localPosition());
            }
            l.localChanges = t->localChanges();
            levelStretch = l.stretch;
            offset = l.offset;
        } else {
            keptWhole = false;
            levelStretch = stretch(*t);
            offset = p != nullptr ? length(t->localPosition()) : 0.0f;
        }
        reach *= levelStretch;
        if (p == nullptr) {
            break;
        }
        reach += offset;
        t = p;
        ++level;
    }
    Loose loose;
    loose.centre = t->localPosition();
    loose.radius =
        reach + (largestMagnitude(loose.centre) + reach) * kRoundingRoom * static_cast<float>(level + 2);
    if (!std::isfinite(loose.radius + loose.centre.x + loose.centre.y + loose.centre.z)) {
        loose.radius = INFINITY; // never apart
    }
    if (keptWhole && level + 1 < kKeptLevels) {
        kept.levels[level + 1].transform = nullptr; // the chain ends here
    }
    kept.loose = loose;
    return loose;
}

float BoxCollider::localReach() const {
    return length(size) * 0.5f;
}

float SphereCollider::localReach() const {
    return std::abs(radius);
}

void BoxCollider::computeBounds(ColliderBounds& b) const {
    const glm::mat4& m = transform().localToWorldMatrix();
    Terms& t = terms_;
    if (!t.kept || std::memcmp(&m[0][0], t.columns, sizeof(t.columns)) != 0 || !same(center, t.center) ||
        !same(size, t.size)) {
        const glm::vec3 half = size * 0.5f;
        // A corner c goes to ((m0 c.x + m1 c.y) + (m2 c.z + m3 * 1)), the matrix
        // product's own order; each column's two products serve four corners.
        const glm::vec4 x[2] = {m[0] * (center.x + -half.x), m[0] * (center.x + half.x)};
        const glm::vec4 y[2] = {m[1] * (center.y + -half.y), m[1] * (center.y + half.y)};
        const glm::vec4 z[2] = {m[2] * (center.z + -half.z), m[2] * (center.z + half.z)};
        for (int k = 0; k < 3; ++k) {
            const float x0 = x[0][k], x1 = x[1][k], y0 = y[0][k], y1 = y[1][k];
            t.low[k] = low(x0, x1) + low(y0, y1);
            t.high[k] = high(x0, x1) + high(y0, y1);
            t.sum[k] = x0 + x1 + y0 + y1;
            t.z0[k] = z[0][k];
            t.z1[k] = z[1][k];
        }
        std::memcpy(t.columns, &m[0][0], sizeof(t.columns));
        t.center = center;
        t.size = size;
        t.kept = true;
    }
    bool finite = true;
    for (int k = 0; k < 3; ++k) {
        const float z0 = t.z0[k] + m[3][k];
        const float z1 = t.z1[k] + m[3][k];
        // A rounded sum never falls as an addend grows, so the least of the
        // eight corners (x + y) + z is the sum of the least terms, the same
        // number the corner-by-corner walk finds. Only infinities and NaN
        // (which the walk passes over) need the walk.
        finite = finite && (t.sum[k] + z0 + z1) * 0.0f == 0.0f;
        b.min[k] = t.low[k] + low(z0, z1);
        b.max[k] = t.high[k] + high(z0, z1);
    }
    if (!finite) {
        cornerWalk(m, b);
        return;
    }
    b.sphere = false;
    b.radius = 0.0f;
    b.centre = (b.min + b.max) * 0.5f;
}

void BoxCollider::cornerWalk(const glm::mat4& m, ColliderBounds& b) const {
    const glm::vec3 half = size * 0.5f;
    const glm::vec4 x[2] = {m[0] * (center.x + -half.x), m[0] * (center.x + half.x)};
    const glm::vec4 y[2] = {m[1] * (center.y + -half.y), m[1] * (center.y + half.y)};
    const glm::vec4 z[2] = {m[2] * (center.z + -half.z) + m[3], m[2] * (center.z + half.z) + m[3]};
    b = ColliderBounds{};
    b.min = glm::vec3(INFINITY);
    b.max = glm::vec3(-INFINITY);
    for (int i = 0; i < 8; ++i) {
        const glm::vec4 w = (x[i & 1] + y[(i >> 1) & 1]) + z[(i >> 2) & 1];
        b.min = {low(b.min.x, w.x), low(b.min.y, w.y), low(b.min.z, w.z)};
        b.max = {high(b.max.x, w.x), high(b.max.y, w.y), high(b.max.z, w.z)};
    }
    b.centre = (b.min + b.max) * 0.5f;
}

void SphereCollider::computeBounds(ColliderBounds& b) const {
    const glm::mat4& m = transform().localToWorldMatrix();
    const glm::vec3 s = glm::abs(transform().lossyScale());
    b = ColliderBounds{};
    b.sphere = true;
    b.centre = glm::vec3(m * glm::vec4(center, 1.0f));
    b.radius = radius * std::max({s.x, s.y, s.z});
    b.min = b.centre - glm::vec3(b.radius);
    b.max = b.centre + glm::vec3(b.radius);
}

} // namespace engine

#include "engine/BoxCollider.hpp"
#include "engine/GameObject.hpp"
#include "engine/SphereCollider.hpp"

#include <glm/common.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace engine {

namespace {

// Bit for bit: -0 and +0 differ here, as they may in what follows from them.
bool sameBits(const float* a, const float* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) {
            return false;
        }
    }
    return true;
}

bool same(glm::vec3 a, glm::vec3 b) {
    const auto bits = [](float f) {
        return std::bit_cast<std::uint32_t>(f);
    };
    return bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && bits(a.z) == bits(b.z);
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

glm::vec3 magnitudes(glm::vec3 v) {
    return {std::abs(v.x), std::abs(v.y), std::abs(v.z)};
}

float largestMagnitude(glm::vec3 v) {
    const float x = std::abs(v.x);
    const float y = std::abs(v.y);
    const float z = std::abs(v.z);
    const float xy = x < y ? y : x;
    return xy < z ? z : xy;
}

// The columns of |R S| for one level: what a vector of magnitudes v becomes,
// at most, through the level's rotation and scale is the sum of the columns
// times v's parts. R is the matrix the world matrices take from the
// quaternion (a unit one or not).
void levelReach(const Transform& t, glm::vec3 (&columns)[3], float& largestScale) {
    const glm::mat3 r = glm::mat3_cast(t.localRotation());
    const glm::vec3 s = t.localScale();
    for (int c = 0; c < 3; ++c) {
        columns[c] = magnitudes(r[c] * s[c]);
    }
    // A NaN comes out as NaN (a comparison would pass it over).
    largestScale = largestMagnitude(s) + (s.x + s.y + s.z) * 0.0f;
}

glm::vec3 through(const glm::vec3 (&columns)[3], glm::vec3 v) {
    const glm::vec3& a = columns[0];
    const glm::vec3& b = columns[1];
    const glm::vec3& c = columns[2];
    return {a.x * v.x + b.x * v.y + c.x * v.z, a.y * v.x + b.y * v.y + c.y * v.z,
            a.z * v.x + b.z * v.y + c.z * v.z};
}

// Room for the rounding of the matrices and products the exact bounds go
// through, per level of the tree: far more than the few dozen roundings of
// the worst case, little next to the distances that decide anything.
constexpr float kRoundingRoom = 1.0f / 16384.0f;

} // namespace

const Collider::Loose& Collider::looseBounds() const {
    LooseKept& kept = loose_;
    const glm::vec3 shape = extent();
    if (!kept.shapeKept || !same(center, kept.center) || !same(shape, kept.extent)) {
        kept.inner = magnitudes(center) + localReach();
        kept.unturned = unturnedReach();
        kept.center = center;
        kept.extent = shape;
        kept.shapeKept = true;
        kept.levels[0].transform = nullptr; // nothing found from the shape holds
    } else if (transform().derivedHolds(kept.stamp)) {
        // Nothing on the way up has changed since (a resting tile's gate):
        // the box found then.
        return kept.loose;
    } else if (const Transform& own = transform(); own.parent() == nullptr) {
        // A root that only moved (the avatar, every step): the level's reach
        // stands, the position is new. The general way's numbers, less work.
        const LooseLevel& l = kept.levels[0];
        if (l.transform == &own && l.linearChanges == own.linearChanges() && l.outKept &&
            same(kept.inner, l.in)) {
            return finishLoose(own, l.out + glm::vec3(kept.unturned * l.largestScale), 0);
        }
    }
    // world = P0 + A0 (p1 + A1 (p2 + ... + An (center + corner))) with A the
    // rotation times the scale of each level: in magnitudes, no more than
    // |A0| (|p1| + |A1| (|p2| + ... + |An| (|center| + reach))). Each level
    // keeps what it made of what came from below, so an object that only
    // moved (the avatar) adds nothing but the rounding room.
    glm::vec3 reach = kept.inner;
    float unturned = kept.unturned;
    int level = 0;
    const Transform* t = &transform();
    for (;;) {
        const Transform* p = t->parent();
        if (level < kKeptLevels) {
            LooseLevel& l = kept.levels[level];
            if (l.transform != t || l.linearChanges != t->linearChanges()) {
                l.transform = t;
                l.linearChanges = t->linearChanges();
                levelReach(*t, l.reach, l.largestScale);
                l.localChanges = t->localChanges() - 1; // the offset too
                l.outKept = false;
            }
            if (!l.outKept || !same(reach, l.in)) {
                l.in = reach;
                l.out = through(l.reach, reach);
                l.outKept = true;
            }
            reach = l.out;
            unturned *= l.largestScale;
            if (p != nullptr) {
                if (l.localChanges != t->localChanges()) {
                    l.offset = magnitudes(t->localPosition());
                }
                reach += l.offset;
            }
            l.localChanges = t->localChanges();
        } else {
            glm::vec3 columns[3];
            float largestScale = 0.0f;
            levelReach(*t, columns, largestScale);
            reach = through(columns, reach);
            unturned *= largestScale;
            if (p != nullptr) {
                reach += magnitudes(t->localPosition());
            }
        }
        if (p == nullptr) {
            break;
        }
        t = p;
        ++level;
    }
    return finishLoose(*t, reach + glm::vec3(unturned), level);
}

const Collider::Loose& Collider::finishLoose(const Transform& root, glm::vec3 reach, int level) const {
    LooseKept& kept = loose_;
    Loose& loose = kept.loose;
    loose.centre = root.localPosition();
    const float room = (largestMagnitude(loose.centre) + largestMagnitude(reach)) * kRoundingRoom *
                       static_cast<float>(level + 2);
    loose.half = reach + glm::vec3(room);
    if (!std::isfinite(loose.half.x + loose.half.y + loose.half.z + loose.centre.x + loose.centre.y +
                       loose.centre.z)) {
        loose.half = glm::vec3(INFINITY); // never apart
    }
    kept.stamp = transform().keepDerived();
    return loose;
}

glm::vec3 BoxCollider::localReach() const {
    return magnitudes(size) * 0.5f;
}

float SphereCollider::unturnedReach() const {
    return std::abs(radius);
}

void BoxCollider::computeBounds(ColliderBounds& b) const {
    const glm::mat4& m = transform().localToWorldMatrix();
    Terms& t = terms_;
    if (!t.kept || !sameBits(&m[0][0], t.columns, std::size(t.columns)) || !same(center, t.center) ||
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

#include "platform/sdl/MeshBuilder.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {

namespace {

// Adds one flat convex face given its corners in any order: they are sorted
// around the face and wound so the face looks out of the (convex) mesh, which
// contains the origin.
void addFace(std::vector<MeshVertex>& out, std::vector<glm::vec3> points) {
    glm::vec3 centre(0.0f);
    for (const auto& p : points) {
        centre += p;
    }
    centre /= static_cast<float>(points.size());
    const glm::vec3 n0 = glm::normalize(centre);
    const glm::vec3 helper = std::abs(n0.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    const glm::vec3 u = glm::normalize(glm::cross(helper, n0));
    const glm::vec3 v = glm::cross(n0, u);
    std::sort(points.begin(), points.end(), [&](const glm::vec3& a, const glm::vec3& b) {
        return std::atan2(glm::dot(a - centre, v), glm::dot(a - centre, u)) <
               std::atan2(glm::dot(b - centre, v), glm::dot(b - centre, u));
    });
    // Newell's normal of the sorted polygon; flip the order when it looks in.
    glm::vec3 n(0.0f);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const glm::vec3& a = points[i];
        const glm::vec3& b = points[(i + 1) % points.size()];
        n += glm::cross(a, b);
    }
    if (glm::dot(n, centre) < 0.0f) {
        std::reverse(points.begin(), points.end());
        n = -n;
    }
    n = glm::normalize(n);
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        out.push_back({points[0], n});
        out.push_back({points[i], n});
        out.push_back({points[i + 1], n});
    }
}

std::vector<MeshVertex> chamferedCube(float b) {
    std::vector<MeshVertex> out;
    const float h = 0.5f;
    const float i = 0.5f - b;
    const std::array<float, 2> signs{-1.0f, 1.0f};
    // A point with coordinate `axis` at s*h and the others at the given values.
    auto at = [](int axis, float value, float other1, float other2) {
        glm::vec3 p;
        p[axis] = value;
        p[(axis + 1) % 3] = other1;
        p[(axis + 2) % 3] = other2;
        return p;
    };
    for (int axis = 0; axis < 3; ++axis) {
        for (float s : signs) {
            addFace(out, {at(axis, s * h, -i, -i), at(axis, s * h, i, -i), at(axis, s * h, i, i),
                          at(axis, s * h, -i, i)});
        }
    }
    // Edge strips between the faces of two axes.
    for (int a = 0; a < 3; ++a) {
        const int c = (a + 1) % 3;
        const int third = (a + 2) % 3;
        for (float sa : signs) {
            for (float sc : signs) {
                std::vector<glm::vec3> pts;
                for (float st : signs) {
                    glm::vec3 p;
                    p[a] = sa * h;
                    p[c] = sc * i;
                    p[third] = st * i;
                    pts.push_back(p);
                    p[a] = sa * i;
                    p[c] = sc * h;
                    pts.push_back(p);
                }
                addFace(out, pts);
            }
        }
    }
    // Corner triangles.
    for (float sx : signs) {
        for (float sy : signs) {
            for (float sz : signs) {
                addFace(out, {{sx * h, sy * i, sz * i}, {sx * i, sy * h, sz * i}, {sx * i, sy * i, sz * h}});
            }
        }
    }
    return out;
}

std::vector<MeshVertex> sphere(int segments, int rings) {
    std::vector<MeshVertex> out;
    const float r = 0.5f;
    auto point = [&](int ring, int seg) {
        const float theta = glm::pi<float>() * static_cast<float>(ring) / static_cast<float>(rings);
        // The last segment reuses the first's exact position, so the seam closes.
        const float phi = seg == segments
                              ? 0.0f
                              : glm::two_pi<float>() * static_cast<float>(seg) / static_cast<float>(segments);
        const glm::vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
        if (ring == 0 || ring == rings) {
            return MeshVertex{glm::vec3(0.0f, n.y * r, 0.0f), glm::vec3(0.0f, n.y, 0.0f)};
        }
        return MeshVertex{n * r, n};
    };
    // Outward winding: cross(b - a, c - a) must point away from the centre.
    auto tri = [&](const MeshVertex& a, const MeshVertex& b, const MeshVertex& c) {
        if (glm::dot(glm::cross(b.position - a.position, c.position - a.position),
                     a.position + b.position + c.position) < 0.0f) {
            out.push_back(a);
            out.push_back(c);
            out.push_back(b);
        } else {
            out.push_back(a);
            out.push_back(b);
            out.push_back(c);
        }
    };
    for (int ring = 0; ring < rings; ++ring) {
        for (int seg = 0; seg < segments; ++seg) {
            const MeshVertex a = point(ring, seg);
            const MeshVertex b = point(ring, seg + 1);
            const MeshVertex c = point(ring + 1, seg);
            const MeshVertex d = point(ring + 1, seg + 1);
            if (ring != 0) {
                tri(a, b, d);
            }
            if (ring != rings - 1) {
                tri(a, d, c);
            }
        }
    }
    return out;
}

std::vector<MeshVertex> tetrahedron() {
    // Base triangle at y = -0.5 inscribed in a circle of radius 0.5 around the
    // Y axis; apex at y = 0.5, so the shape stands as tall as the cube.
    std::vector<MeshVertex> out;
    const float r = 0.5f;
    const float s = std::sqrt(3.0f) * 0.5f;
    const glm::vec3 a(0.0f, -0.5f, r);
    const glm::vec3 b(-r * s, -0.5f, -r * 0.5f);
    const glm::vec3 c(r * s, -0.5f, -r * 0.5f);
    const glm::vec3 apex(0.0f, 0.5f, 0.0f);
    addFace(out, {a, b, c});
    addFace(out, {a, b, apex});
    addFace(out, {b, c, apex});
    addFace(out, {c, a, apex});
    return out;
}

// The straight slab: path along X, chamfered along its two long top edges;
// the ends, which meet the neighbours, stay square.
std::vector<MeshVertex> tile(float b) {
    std::vector<MeshVertex> out;
    const float h = 0.5f;
    const float i = 0.5f - b;
    for (float x : {-h, h}) {
        addFace(out, {{x, -h, -h}, {x, -h, h}, {x, i, h}, {x, h, i}, {x, h, -i}, {x, i, -h}});
    }
    addFace(out, {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}});
    addFace(out, {{-h, h, -i}, {h, h, -i}, {h, h, i}, {-h, h, i}});
    for (float z : {-1.0f, 1.0f}) {
        addFace(out, {{-h, i, z * h}, {h, i, z * h}, {h, -h, z * h}, {-h, -h, z * h}});
        addFace(out, {{-h, h, z * i}, {h, h, z * i}, {h, i, z * h}, {-h, i, z * h}});
    }
    return out;
}

// The corner slab: the path comes in at -X and leaves at +Z, so those sides
// stay square and the two outer top edges (+X, -Z) are chamfered.
std::vector<MeshVertex> cornerTile(float b) {
    std::vector<MeshVertex> out;
    const float h = 0.5f;
    const float i = 0.5f - b;
    addFace(out, {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}});
    addFace(out, {{-h, h, -i}, {i, h, -i}, {i, h, h}, {-h, h, h}});
    // Chamfers: +X edge, -Z edge.
    addFace(out, {{i, h, -i}, {i, h, h}, {h, i, h}, {h, i, -h}});
    addFace(out, {{-h, h, -i}, {i, h, -i}, {h, i, -h}, {-h, i, -h}});
    // Outer sides, below the chamfers.
    addFace(out, {{h, -h, -h}, {h, -h, h}, {h, i, h}, {h, i, -h}});
    addFace(out, {{-h, -h, -h}, {h, -h, -h}, {h, i, -h}, {-h, i, -h}});
    // Joining sides: full height, one corner cut by the chamfer they meet.
    addFace(out, {{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -i}, {-h, i, -h}});
    addFace(out, {{-h, -h, h}, {h, -h, h}, {h, i, h}, {i, h, h}, {-h, h, h}});
    return out;
}

} // namespace

std::vector<MeshVertex> MeshBuilder::build(MeshKind kind) {
    switch (kind) {
    case MeshKind::Cube:
        return chamferedCube(kCubeBevel);
    case MeshKind::Sphere:
        return sphere(kSphereSegments, kSphereRings);
    case MeshKind::Tetrahedron:
        return tetrahedron();
    case MeshKind::Tile:
        return tile(kTileBevel);
    case MeshKind::CornerTile:
        return cornerTile(kTileBevel);
    }
    return {};
}

} // namespace engine

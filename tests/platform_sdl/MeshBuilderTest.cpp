/*
 * Checks the geometry that MeshBuilder::build returns for each mesh kind, a plain list of vertices
 * in which every three make a triangle. The first tests run over all the kinds in kAll and look at
 * shared edges, winding, normals and bounds; the later ones check the shape of single kinds. A new
 * kind is covered by the general tests only once it is added to kAll.
 */
#include "platform/sdl/MeshBuilder.hpp"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace engine {
namespace {

const MeshKind kAll[] = {MeshKind::Cube, MeshKind::Sphere, MeshKind::Tetrahedron, MeshKind::Tile,
                         MeshKind::CornerTile};

using Point = std::tuple<long, long, long>;

// Triangles repeat their corners instead of sharing them, so equal corners may differ by rounding.
// Rounding to steps of 0.0001 makes them equal map keys: 0.5 and 0.4999999 both become 5000.
Point quantize(glm::vec3 p) {
    return {std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f)};
}

bool hasVertex(const std::vector<MeshVertex>& mesh, glm::vec3 p) {
    return std::any_of(mesh.begin(), mesh.end(),
                       [&](const MeshVertex& v) { return glm::length(v.position - p) < 1e-4f; });
}

TEST(MeshBuilder, EveryMeshIsClosedAndConsistentlyWound) {
    for (MeshKind kind : kAll) {
        const auto mesh = MeshBuilder::build(kind);
        ASSERT_FALSE(mesh.empty());
        ASSERT_EQ(mesh.size() % 3, 0u);
        // Each edge a->b of a triangle is met by exactly as many b->a of its neighbours.
        std::map<std::pair<Point, Point>, int> edges;
        // Edges keep their direction, and the last one wraps from corner 2 back to corner 0.
        // Neighbours with the same winding run along their common edge in opposite directions.
        for (std::size_t t = 0; t < mesh.size(); t += 3) {
            for (int e = 0; e < 3; ++e) {
                const Point a = quantize(mesh[t + e].position);
                const Point b = quantize(mesh[t + (e + 1) % 3].position);
                ++edges[{a, b}];
            }
        }
        int open = 0;
        for (const auto& [edge, count] : edges) {
            // A hole leaves an edge with no way back. A flipped triangle does too, since it runs
            // along the edge in the same direction as its neighbour and raises that count to 2.
            const auto back = edges.find({edge.second, edge.first});
            if (back == edges.end() || back->second != count) {
                ++open;
            }
        }
        EXPECT_EQ(open, 0) << "mesh kind " << static_cast<int>(kind);
    }
}

TEST(MeshBuilder, NormalsAreUnitOutwardAndMatchTheWinding) {
    for (MeshKind kind : kAll) {
        const auto mesh = MeshBuilder::build(kind);
        int bad = 0;
        for (std::size_t t = 0; t < mesh.size(); t += 3) {
            const glm::vec3 a = mesh[t].position;
            const glm::vec3 b = mesh[t + 1].position;
            const glm::vec3 c = mesh[t + 2].position;
            // Left unnormalized, because only its sign against other vectors and a length near
            // zero matter. Its length is twice the triangle's area.
            const glm::vec3 face = glm::cross(b - a, c - a);
            if (glm::length(face) < 1e-9f) {
                ++bad; // degenerate
                continue;
            }
            const glm::vec3 centre = (a + b + c) / 3.0f;
            // Every mesh is convex around its origin: outward means away from it.
            if (glm::dot(face, centre) <= 0.0f) {
                ++bad;
            }
            for (int k = 0; k < 3; ++k) {
                const glm::vec3 n = mesh[t + k].normal;
                // The normal only has to lean to the same side as the face, not equal it, because
                // the sphere's normals follow its curve and differ from the flat triangles.
                if (std::abs(glm::length(n) - 1.0f) > 1e-4f || glm::dot(n, face) <= 0.0f) {
                    ++bad;
                }
            }
        }
        EXPECT_EQ(bad, 0) << "mesh kind " << static_cast<int>(kind);
    }
}

TEST(MeshBuilder, EveryMeshFillsTheUnitBox) {
    for (MeshKind kind : kAll) {
        const auto mesh = MeshBuilder::build(kind);
        // Starts inside out, so the first vertex replaces both bounds.
        glm::vec3 lo(1e9f);
        glm::vec3 hi(-1e9f);
        for (const auto& v : mesh) {
            lo = glm::min(lo, v.position);
            hi = glm::max(hi, v.position);
        }
        for (int axis = 0; axis < 3; ++axis) {
            // On x and z the box is only a limit that a mesh may fall short of; the height has to
            // match at both ends.
            EXPECT_GE(lo[axis], -0.5f - 1e-5f) << "kind " << static_cast<int>(kind) << " axis " << axis;
            EXPECT_LE(hi[axis], 0.5f + 1e-5f) << "kind " << static_cast<int>(kind) << " axis " << axis;
            // Every mesh stands on y = -0.5 and reaches y = 0.5.
            if (axis == 1) {
                EXPECT_NEAR(lo.y, -0.5f, 1e-5f);
                EXPECT_NEAR(hi.y, 0.5f, 1e-5f);
            }
        }
    }
}

TEST(MeshBuilder, SphereHasRadiusHalf) {
    for (const auto& v : MeshBuilder::build(MeshKind::Sphere)) {
        EXPECT_NEAR(glm::length(v.position), 0.5f, 1e-5f);
        // Both vectors have length 1, so a dot product of 1 means that they point the same way,
        // straight out from the centre.
        EXPECT_NEAR(glm::dot(v.normal, glm::normalize(v.position)), 1.0f, 1e-4f);
    }
}

TEST(MeshBuilder, TetrahedronStandsOnAFaceWithTheApexUp) {
    const auto mesh = MeshBuilder::build(MeshKind::Tetrahedron);
    // Four faces of three vertices each, none shared.
    EXPECT_EQ(mesh.size(), 12u);
    int down = 0;
    for (std::size_t t = 0; t < mesh.size(); t += 3) {
        // The first vertex's normal stands for the whole face. Exactly one face may point down,
        // and all its corners must lie on the ground plane.
        if (mesh[t].normal.y < -0.999f) {
            ++down;
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(mesh[t + k].position.y, -0.5f, 1e-6f);
            }
        }
    }
    EXPECT_EQ(down, 1);
    EXPECT_TRUE(hasVertex(mesh, {0.0f, 0.5f, 0.0f}));
}

TEST(MeshBuilder, StraightTileJoinsAlongXWithBevelledSides) {
    const auto mesh = MeshBuilder::build(MeshKind::Tile);
    // Distance from the centre line to where the flat top ends and the bevel begins.
    const float i = 0.5f - MeshBuilder::kTileBevel;
    // The top reaches both ends at full height, so neighbours meet flush.
    for (float x : {-0.5f, 0.5f}) {
        EXPECT_TRUE(hasVertex(mesh, {x, 0.5f, i}));
        EXPECT_TRUE(hasVertex(mesh, {x, 0.5f, -i}));
    }
    // The long top edges are chamfered: nothing at full height on the sides.
    for (const auto& v : mesh) {
        // Either condition alone is fine: the sides reach full width lower down, and the top has
        // full height further in.
        EXPECT_FALSE(std::abs(v.position.z) > 0.5f - 1e-4f && v.position.y > 0.5f - 1e-4f);
    }
}

TEST(MeshBuilder, CornerTileJoinsAtMinusXAndPlusZ) {
    const auto mesh = MeshBuilder::build(MeshKind::CornerTile);
    const float i = 0.5f - MeshBuilder::kTileBevel;
    // The joining sides keep full height: the -X side across, the +Z side across.
    EXPECT_TRUE(hasVertex(mesh, {-0.5f, 0.5f, 0.5f}));
    // The two joining sides share the corner at (-0.5, 0.5, 0.5). Each runs at full height from
    // there to the inset of the chamfer on the far side.
    EXPECT_TRUE(hasVertex(mesh, {-0.5f, 0.5f, -i}));
    EXPECT_TRUE(hasVertex(mesh, {i, 0.5f, 0.5f}));
    // The outer sides (+X, -Z) are chamfered.
    for (const auto& v : mesh) {
        const bool top = v.position.y > 0.5f - 1e-4f;
        EXPECT_FALSE(top && v.position.x > 0.5f - 1e-4f);
        EXPECT_FALSE(top && v.position.z < -0.5f + 1e-4f);
    }
}

} // namespace
} // namespace engine

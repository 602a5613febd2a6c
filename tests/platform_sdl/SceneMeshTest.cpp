#include "platform/sdl/SceneRenderer.hpp"

#include "platform/sdl/MeshBuilder.hpp"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace engine {
namespace {

using Point = std::tuple<long, long, long>;

Point quantize(glm::vec3 p) {
    return {std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f)};
}

// Edges a->b that no neighbour's b->a meets.
int openEdges(const std::vector<MeshVertex>& mesh) {
    std::map<std::pair<Point, Point>, int> edges;
    for (std::size_t t = 0; t + 2 < mesh.size(); t += 3) {
        for (int e = 0; e < 3; ++e) {
            ++edges[{quantize(mesh[t + e].position), quantize(mesh[t + (e + 1) % 3].position)}];
        }
    }
    int open = 0;
    for (const auto& [edge, count] : edges) {
        const auto back = edges.find({edge.second, edge.first});
        open += back == edges.end() || back->second != count ? 1 : 0;
    }
    return open;
}

// Area, and area facing along its normal (a reversed triangle counts against).
double area(const std::vector<MeshVertex>& mesh, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t t = from; t + 2 < to; t += 3) {
        const glm::vec3 n =
            glm::cross(mesh[t + 1].position - mesh[t].position, mesh[t + 2].position - mesh[t].position);
        sum += 0.5 * static_cast<double>(glm::dot(n, mesh[t].normal));
    }
    return sum;
}

// A straight tile's top face comes first, then the rest of what reaches its
// top (where the groove meets the ends), then the rest: the same surface.
TEST(SceneMesh, AStraightTilesTopFaceIsGrooved) {
    std::vector<MeshVertex> tile = MeshBuilder::build(MeshKind::Tile);
    const std::size_t size = tile.size();
    const double before = area(tile, 0, size);
    const auto [face, grooved] = SceneRenderer::groovedFirst(tile, MeshKind::Tile);
    const auto topFace = static_cast<std::size_t>(face);
    ASSERT_EQ(tile.size(), size);
    EXPECT_EQ(openEdges(tile), 0);
    EXPECT_NEAR(area(tile, 0, size), before, 1e-5);
    // The top face is the tile's length by its width inside the chamfers.
    EXPECT_NEAR(area(tile, 0, topFace), 1.0 - 2.0 * MeshBuilder::kTileBevel, 1e-5);
    for (std::size_t t = 0; t < size; t += 3) {
        const int up = (tile[t].position.y > 0.499f) + (tile[t + 1].position.y > 0.499f) +
                       (tile[t + 2].position.y > 0.499f);
        EXPECT_EQ(up == 3, t < topFace) << "triangle " << t / 3;
        EXPECT_EQ(up > 0, t < static_cast<std::size_t>(grooved)) << "triangle " << t / 3;
    }
}

// On a corner tile every triangle that reaches its top carries the groove.
TEST(SceneMesh, EveryTriangleReachingACornerTilesTopIsGrooved) {
    std::vector<MeshVertex> corner = MeshBuilder::build(MeshKind::CornerTile);
    const std::size_t size = corner.size();
    const auto [topFace, reach] = SceneRenderer::groovedFirst(corner, MeshKind::CornerTile);
    const auto grooved = static_cast<std::size_t>(reach);
    EXPECT_EQ(topFace, 0);
    ASSERT_EQ(corner.size(), size);
    EXPECT_EQ(openEdges(corner), 0);
    for (std::size_t t = 0; t < size; t += 3) {
        const bool top = corner[t].position.y > 0.499f || corner[t + 1].position.y > 0.499f ||
                         corner[t + 2].position.y > 0.499f;
        EXPECT_EQ(top, t < grooved) << "triangle " << t / 3;
    }
}

} // namespace
} // namespace engine

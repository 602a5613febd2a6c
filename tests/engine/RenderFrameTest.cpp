#include "engine/Camera.hpp"
#include "engine/Canvas.hpp"
#include "engine/Image.hpp"
#include "engine/MeshRenderer.hpp"
#include "engine/RectTransform.hpp"
#include "engine/TextMesh.hpp"
#include "engine/World.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::GameObject;
using engine::MeshKind;

namespace {

class RenderFrameTest : public engine::TestWorld {
protected:
    RenderFrameTest() { platform().setRenderFrames(true); }

    engine::MeshRenderer& mesh(GameObject& o, MeshKind kind) {
        auto& m = o.addComponent<engine::MeshRenderer>();
        m.mesh = kind;
        return m;
    }
    // The meshes of the last frame, by kind.
    std::vector<MeshKind> drawn() const {
        std::vector<MeshKind> kinds;
        for (const auto& m : world_->lastRenderFrame().meshes) {
            kinds.push_back(m.mesh);
        }
        return kinds;
    }
};

} // namespace

// The meshes of a frame are those shown, in the order of the tree, with their
// world matrices; trees that hold none (a canvas's) add nothing, and a
// renderer added deep in a tree later, or taken away, counts at once.
TEST_F(RenderFrameTest, ShownMeshesInTreeOrderWithWorldMatrices) {
    auto& a = world().createObject("a");
    a.transform().setPosition({1, 0, 0});
    auto& b = world().createObject("b"); // no renderer of its own, one below
    auto& bChild = world().createObject("bChild", &b);
    bChild.transform().setLocalPosition({0, 2, 0});
    mesh(bChild, MeshKind::Sphere);
    mesh(a, MeshKind::Cube);
    auto& aChild = world().createObject("aChild", &a);
    mesh(aChild, MeshKind::Tile);
    auto& hidden = world().createObject("hidden");
    mesh(hidden, MeshKind::CornerTile);
    hidden.setActive(false);
    mesh(world().createObject("disabled"), MeshKind::Tetrahedron).setEnabled(false);
    auto& ui = world().createObject("ui");
    ui.addComponent<engine::Canvas>();
    auto& image = world().createObject("image", &ui);
    image.addComponent<engine::RectTransform>();
    image.addComponent<engine::Image>();
    auto& label = world().createObject("label", &b);
    label.addComponent<engine::TextMesh>().text = "R";
    step();
    EXPECT_EQ(drawn(), (std::vector<MeshKind>{MeshKind::Cube, MeshKind::Tile, MeshKind::Sphere}));
    const auto& meshes = world().lastRenderFrame().meshes;
    ASSERT_EQ(meshes.size(), 3u);
    EXPECT_EQ(glm::vec3(meshes[2].model[3]), glm::vec3(0, 2, 0));
    EXPECT_EQ(glm::vec3(meshes[1].model[3]), glm::vec3(1, 0, 0));
    ASSERT_EQ(world().lastRenderFrame().texts.size(), 1u);
    EXPECT_EQ(*world().lastRenderFrame().texts[0].text, "R");

    hidden.setActive(true);
    auto& deep = world().createObject("deep", &image); // inside the canvas's tree
    mesh(deep, MeshKind::Tetrahedron);
    world().destroy(*bChild.getComponent<engine::MeshRenderer>());
    step();
    EXPECT_EQ(drawn(), (std::vector<MeshKind>{MeshKind::Cube, MeshKind::Tile, MeshKind::CornerTile,
                                              MeshKind::Tetrahedron}));
    world().destroy(deep);
    world().destroy(label);
    step();
    EXPECT_EQ(drawn(), (std::vector<MeshKind>{MeshKind::Cube, MeshKind::Tile, MeshKind::CornerTile}));
    EXPECT_TRUE(world().lastRenderFrame().texts.empty());
}

// The first active camera marked main, in creation order; another takes
// over when it is switched off or destroyed.
TEST_F(RenderFrameTest, TheMainCameraIsTheFirstActiveOneMarkedMain) {
    auto& side = world().createObject("side").addComponent<engine::Camera>();
    side.isMain = false;
    auto& first = world().createObject("first").addComponent<engine::Camera>();
    first.fieldOfView = 40.0f;
    auto& second = world().createObject("second").addComponent<engine::Camera>();
    second.fieldOfView = 70.0f;
    step();
    EXPECT_EQ(world().mainCamera(), &first);
    EXPECT_EQ(world().lastRenderFrame().camera.fieldOfView, 40.0f);
    first.setEnabled(false);
    EXPECT_EQ(world().mainCamera(), &second);
    first.setEnabled(true);
    world().destroy(first);
    step();
    EXPECT_EQ(world().mainCamera(), &second);
    EXPECT_EQ(world().lastRenderFrame().camera.fieldOfView, 70.0f);
    world().destroy(second);
    step();
    EXPECT_EQ(world().mainCamera(), nullptr);
    EXPECT_FALSE(world().lastRenderFrame().camera.valid);
}

#include "engine/Button.hpp"
#include "engine/Canvas.hpp"
#include "engine/CanvasGroup.hpp"
#include "engine/Image.hpp"
#include "engine/InputField.hpp"
#include "engine/RectTransform.hpp"
#include "engine/Text.hpp"
#include "engine/UiLayout.hpp"
#include "engine/World.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>

using engine::GameObject;

namespace {

class Clicks : public engine::Component {
public:
    int clicks = 0, presses = 0, releases = 0;
    void click() { ++clicks; }
    void press() { ++presses; }
    void release() { ++releases; }
};

// A 1080x1920 canvas on a 540x960 screen: half a pixel per canvas unit.
class UiTest : public engine::TestWorld {
protected:
    GameObject* canvas = nullptr;

    void SetUp() override {
        platform().setScreenSize({540, 960});
        canvas = &world().createObject("canvas");
        canvas->addComponent<engine::Canvas>();
    }

    GameObject& element(const std::string& name, GameObject& parent, glm::vec2 pos, glm::vec2 size) {
        auto& o = world().createObject(name, &parent);
        auto& rt = o.addComponent<engine::RectTransform>();
        rt.anchoredPosition = pos;
        rt.sizeDelta = size;
        return o;
    }
    GameObject& button(const std::string& name, GameObject& parent, glm::vec2 pos, Clicks& sink) {
        auto& o = element(name, parent, pos, {200, 100});
        o.addComponent<engine::Image>();
        auto& b = o.addComponent<engine::Button>();
        b.onClick.subscribe(sink, &Clicks::click);
        b.onPress.subscribe(sink, &Clicks::press);
        b.onRelease.subscribe(sink, &Clicks::release);
        return o;
    }
    // Canvas point (origin at its centre) to screen pixels.
    static glm::vec2 px(glm::vec2 canvasPoint) { return glm::vec2(270, 480) + canvasPoint * 0.5f; }
};

} // namespace

TEST_F(UiTest, AnchorsPivotSizeAndScalePlaceTheRectangle) {
    auto& panel = element("panel", *canvas, {0, 0}, {400, 400});
    auto& corner = element("corner", panel, {10, -10}, {100, 50});
    auto& rt = *corner.getComponent<engine::RectTransform>();
    rt.setAnchor({0, 1}); // top left of the panel
    rt.pivot = {0, 1};
    auto r = engine::UiLayout::screenRect(corner, {540, 960});
    EXPECT_EQ(r.min, px({-190, 140}));
    EXPECT_EQ(r.max, px({-90, 190}));
    panel.transform().setLocalScale({0.5f, 0.5f, 0.0f}); // about the panel's pivot, children too
    r = engine::UiLayout::screenRect(corner, {540, 960});
    EXPECT_EQ(r.min, px({-95, 70}));
    EXPECT_EQ(r.max, px({-45, 95}));
    auto& stretch = element("stretch", panel, {0, 0}, {0, 0});
    stretch.getComponent<engine::RectTransform>()->stretch();
    r = engine::UiLayout::screenRect(stretch, {540, 960});
    EXPECT_EQ(r.min, px({-100, -100}));
}

TEST_F(UiTest, AClickIsAPressAndAReleaseOverTheSameButton) {
    auto& sink = world().createObject("sink").addComponent<Clicks>();
    button("left", *canvas, {-300, 0}, sink);
    button("right", *canvas, {300, 0}, sink);
    platform().tap(px({-300, 0}));
    step();
    EXPECT_EQ(sink.clicks, 1);
    EXPECT_EQ(sink.presses, 1);
    EXPECT_EQ(sink.releases, 1);
    platform().pressPointer(px({-300, 0}));
    step();
    EXPECT_TRUE(world().input().isPointerOverUI());
    platform().releasePointer(px({300, 0})); // released over the other button
    step();
    EXPECT_EQ(sink.clicks, 1);
    EXPECT_EQ(sink.releases, 2);
    platform().tap(px({0, 500})); // nothing there
    step();
    EXPECT_FALSE(world().input().isPointerOverUI());
    EXPECT_EQ(sink.presses, 2);
}

TEST_F(UiTest, TheTopmostElementTakesThePointer) {
    auto& sink = world().createObject("sink").addComponent<Clicks>();
    auto& under = button("under", *canvas, {0, 0}, sink);
    auto& cover = element("cover", *canvas, {0, 0}, {1000, 1000});
    cover.addComponent<engine::Image>();
    platform().tap(px({0, 0}));
    step();
    EXPECT_EQ(sink.clicks, 0);
    cover.getComponent<engine::Image>()->raycastTarget = false;
    platform().tap(px({0, 0}));
    step();
    EXPECT_EQ(sink.clicks, 1);
    // A label on the button passes the press on to it.
    auto& label = element("label", under, {0, 0}, {150, 50});
    label.addComponent<engine::Text>().raycastTarget = true;
    platform().tap(px({0, 0}));
    step();
    EXPECT_EQ(sink.clicks, 2);
}

TEST_F(UiTest, DisabledButtonsAndGroupsSwallowClicks) {
    auto& sink = world().createObject("sink").addComponent<Clicks>();
    auto& b = button("b", *canvas, {0, 0}, sink);
    b.getComponent<engine::Button>()->interactable = false;
    platform().tap(px({0, 0}));
    step();
    EXPECT_EQ(sink.clicks, 0);
    EXPECT_TRUE(world().input().isPointerOverUI());
    b.getComponent<engine::Button>()->interactable = true;
    auto& group = canvas->addComponent<engine::CanvasGroup>();
    (void)group;
    auto& inner = element("group", *canvas, {0, 0}, {10, 10});
    inner.addComponent<engine::CanvasGroup>().interactable = false;
    auto& b2 = button("b2", inner, {0, 300}, sink);
    (void)b2;
    platform().tap(px({0, 300}));
    step();
    EXPECT_EQ(sink.clicks, 0);
    platform().tap(px({0, 0}));
    step();
    EXPECT_EQ(sink.clicks, 1);
}

TEST_F(UiTest, GroupAlphaMultipliesDownTheTree) {
    auto& outer = element("outer", *canvas, {0, 0}, {500, 500});
    outer.addComponent<engine::CanvasGroup>().alpha = 0.5f;
    auto& inner = element("inner", outer, {0, 0}, {100, 100});
    inner.addComponent<engine::CanvasGroup>().alpha = 0.5f;
    auto& img = inner.addComponent<engine::Image>();
    img.color = engine::Color(1, 0, 0, 0.8f);
    engine::UiDrawList list;
    engine::UiLayout::build(world(), {540, 960}, list);
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_FLOAT_EQ(list.items[0].color.a, 0.2f);
    outer.setActive(false);
    engine::UiLayout::build(world(), {540, 960}, list);
    EXPECT_TRUE(list.items.empty());
}

TEST_F(UiTest, InputFieldCutsToItsLimitInCharacters) {
    auto& field = element("field", *canvas, {0, 0}, {300, 60});
    auto& label = element("label", field, {0, 0}, {300, 60}).addComponent<engine::Text>();
    auto& input = field.addComponent<engine::InputField>();
    input.textComponent = &label;
    input.characterLimit = 3;
    input.setText("h\xC3\xA9llo");
    EXPECT_EQ(input.text(), "h\xC3\xA9l");
    EXPECT_EQ(label.text, "h\xC3\xA9l");
}

/*
 * Drives an engine world's UI and checks where elements land on the screen, what is drawn and
 * which button the pointer reaches. The tests build elements under a canvas, feed taps and presses
 * to the platform, and call step() so that the world acts on them before the counters are read.
 * Rectangles are checked by computing them directly for a given screen size, which needs no step.
 * A second fixture compares the layout the world keeps between steps with one built afresh, both
 * turned into text.
 */
#include "engine/Button.hpp"
#include "engine/Canvas.hpp"
#include "engine/CanvasGroup.hpp"
#include "engine/Image.hpp"
#include "engine/InputField.hpp"
#include "engine/Outline.hpp"
#include "engine/RectTransform.hpp"
#include "engine/Text.hpp"
#include "engine/UiLayout.hpp"
#include "engine/World.hpp"
#include "tests/TestWorld.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using engine::GameObject;

namespace {

// Counts what buttons report. Tests with several buttons give them one shared sink, so the numbers
// are sums over the buttons and don't tell which one sent an event.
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

    // Position and size are in canvas units and relative to the parent, so half as many screen
    // pixels on the fixture's default screen. The element has no graphic: it draws nothing and
    // takes no pointer until a test adds an Image or a Text.
    GameObject& element(const std::string& name, GameObject& parent, glm::vec2 pos, glm::vec2 size) {
        auto& o = world().createObject(name, &parent);
        auto& rt = o.addComponent<engine::RectTransform>();
        rt.anchoredPosition = pos;
        rt.sizeDelta = size;
        return o;
    }
    // The Image gives the button a surface for the pointer to hit. At 200x100 units a button at
    // (-300, 0) spans x -400 to -200 and y -50 to 50, so buttons placed at -300 and 300 don't
    // overlap.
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
    // The panel spans -200 to 200 on both axes, so its top left is (-200, 200). The offset (10,
    // -10) puts the corner's own top left, its pivot, at (-190, 190), and the 100x50 size reaches
    // right and down to (-90, 140).
    auto r = engine::UiLayout::screenRect(corner, {540, 960});
    EXPECT_EQ(r.min, px({-190, 140}));
    EXPECT_EQ(r.max, px({-90, 190}));
    // The panel's pivot lies at the canvas centre, so halving the scale halves each canvas
    // coordinate: -190 becomes -95 and 140 becomes 70. The zero z scale must have no effect on the
    // flat rectangle.
    panel.transform().setLocalScale({0.5f, 0.5f, 0.0f}); // about the panel's pivot, children too
    r = engine::UiLayout::screenRect(corner, {540, 960});
    EXPECT_EQ(r.min, px({-95, 70}));
    EXPECT_EQ(r.max, px({-45, 95}));
    auto& stretch = element("stretch", panel, {0, 0}, {0, 0});
    // Stretched with no size of its own, the element takes the panel's rectangle: 400 units at
    // half scale, so -100 to 100.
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
    // The press and the release are sent in separate steps here, so that the state in between,
    // with the pointer held on the button, can be checked.
    platform().pressPointer(px({-300, 0}));
    step();
    EXPECT_TRUE(world().input().isPointerOverUI());
    platform().releasePointer(px({300, 0})); // released over the other button
    step();
    // The second press began on the left button and ended on the right one, so it adds a release
    // but no click.
    EXPECT_EQ(sink.clicks, 1);
    EXPECT_EQ(sink.releases, 2);
    platform().tap(px({0, 500})); // nothing there
    step();
    EXPECT_FALSE(world().input().isPointerOverUI());
    // Two presses in all, from the tap and the held press. The tap on the bare canvas adds none.
    EXPECT_EQ(sink.presses, 2);
}

TEST_F(UiTest, TheTopmostElementTakesThePointer) {
    auto& sink = world().createObject("sink").addComponent<Clicks>();
    auto& under = button("under", *canvas, {0, 0}, sink);
    // Created after the button under the same parent, so it lies on top. It has an Image but no
    // Button, which is enough to keep the tap from what is below.
    auto& cover = element("cover", *canvas, {0, 0}, {1000, 1000});
    cover.addComponent<engine::Image>();
    platform().tap(px({0, 0}));
    step();
    EXPECT_EQ(sink.clicks, 0);
    // The cover is still there and still drawn; it only stops taking the pointer, so the same tap
    // now reaches the button.
    cover.getComponent<engine::Image>()->raycastTarget = false;
    platform().tap(px({0, 0}));
    step();
    EXPECT_EQ(sink.clicks, 1);
    // A label on the button passes the press on to it.
    auto& label = element("label", under, {0, 0}, {150, 50});
    // The label has no Button itself. With its text as a raycast target it is the topmost hit, and
    // the click has to find its way to the Button on its parent.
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
    // A disabled button still takes the pointer. Otherwise a tap on it would fall through to
    // whatever lies behind.
    EXPECT_TRUE(world().input().isPointerOverUI());
    b.getComponent<engine::Button>()->interactable = true;
    // A group left at its defaults on the canvas itself: it sits above both buttons and must not
    // keep the first one from being clicked.
    auto& group = canvas->addComponent<engine::CanvasGroup>();
    (void)group;
    auto& inner = element("group", *canvas, {0, 0}, {10, 10});
    // Only this group is switched off. Its 10x10 rectangle also lies over the first button's
    // centre, but without a graphic it doesn't get in the way of the last tap.
    inner.addComponent<engine::CanvasGroup>().interactable = false;
    // Placed 300 units up, well outside its parent's small rectangle. The group acts on it through
    // the object tree, not through the area the group covers.
    auto& b2 = button("b2", inner, {0, 300}, sink);
    (void)b2;
    platform().tap(px({0, 300}));
    step();
    EXPECT_EQ(sink.clicks, 0);
    platform().tap(px({0, 0}));
    step();
    // The first button is outside the disabled group, so its click arrives; a group affects its
    // own subtree and not its siblings.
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
    // Both groups and the image's own alpha multiply: 0.5 * 0.5 * 0.8 = 0.2.
    EXPECT_FLOAT_EQ(list.items[0].color.a, 0.2f);
    outer.setActive(false);
    // The list still holds the item of the first build. It has to come out empty, so a build
    // replaces the contents of the list rather than adding to them.
    engine::UiLayout::build(world(), {540, 960}, list);
    EXPECT_TRUE(list.items.empty());
}

TEST_F(UiTest, InputFieldCutsToItsLimitInCharacters) {
    auto& field = element("field", *canvas, {0, 0}, {300, 60});
    auto& label = element("label", field, {0, 0}, {300, 60}).addComponent<engine::Text>();
    auto& input = field.addComponent<engine::InputField>();
    input.textComponent = &label;
    input.characterLimit = 3;
    // The accented letter takes two bytes in UTF-8. Three characters are therefore four bytes
    // here; a cut after three bytes would lose the last l. The label must show the shortened text,
    // not the one passed in.
    input.setText("h\xC3\xA9llo");
    EXPECT_EQ(input.text(), "h\xC3\xA9l");
    EXPECT_EQ(label.text, "h\xC3\xA9l");
}

namespace {

// Everything of a draw list, as text: equal lists read the same, and a
// difference shows where it is.
std::string describe(const engine::UiDrawList& list) {
    // Floats are written with fmt's default format, the shortest text that reads back as the same
    // value, so even the smallest difference between two lists shows.
    std::string s = fmt::format("scale {}\n", list.scale);
    for (const engine::UiDrawItem& i : list.items) {
        // Source and sprite are written as addresses, so items match only when they come from the
        // very same component. This text can be compared within one run but not between runs.
        s += fmt::format("item {} [{} {}]-[{} {}] rgba {} {} {} {} group {} from {} sprite {} r {} aspect {} "
                         "text {} size {}/{} "
                         "align {} bold {} wrap {} fit {} outline {} rgba {} {} {} {} by {} {}\n",
                         static_cast<int>(i.kind), i.min.x, i.min.y, i.max.x, i.max.y, i.color.r, i.color.g,
                         i.color.b, i.color.a, i.groupAlpha, static_cast<const void*>(i.source),
                         static_cast<const void*>(i.sprite), i.cornerRadius, i.preserveAspect,
                         i.text != nullptr ? *i.text : std::string("-"), i.fontSize, i.minFontSize,
                         static_cast<int>(i.alignment), i.bold, i.wrap, i.bestFit, i.outline,
                         i.outlineColor.r, i.outlineColor.g, i.outlineColor.b, i.outlineColor.a,
                         i.outlineDistance.x, i.outlineDistance.y);
    }
    // Hit targets are written in list order, like the items, so a change of order alone makes two
    // lists differ.
    for (const engine::UiHitTarget& t : list.hitTargets) {
        s += fmt::format("hit [{} {}]-[{} {}] {} {}\n", t.min.x, t.min.y, t.max.x, t.max.y,
                         t.object != nullptr ? t.object->name() : std::string("-"), t.interactable);
    }
    // The result is a copy that also holds the letters of each text. It stays as it was when the
    // scene changes later, which the comparison of before and after relies on.
    return s;
}

// A panel (group, image) holding a button (image, button) with a label
// (text, outline), and a second canvas above the first.
class KeptLayoutTest : public UiTest {
protected:
    GameObject* panel = nullptr;
    GameObject* buttonObject = nullptr;
    GameObject* label = nullptr;
    engine::Canvas* topCanvas = nullptr;

    void SetUp() override {
        UiTest::SetUp();
        // Comes before the first step, so that the layout built there already holds draw items and
        // not just the places that take the pointer.
        platform().setRenderFrames(true); // draw items too
        panel = &element("panel", *canvas, {0, 0}, {800, 800});
        panel->addComponent<engine::CanvasGroup>();
        panel->addComponent<engine::Image>().color = engine::Color(0.2f, 0.2f, 0.3f, 1.0f);
        buttonObject = &element("button", *panel, {0, -100}, {400, 160});
        buttonObject->addComponent<engine::Image>();
        buttonObject->addComponent<engine::Button>();
        label = &element("label", *buttonObject, {0, 0}, {360, 120});
        auto& text = label->addComponent<engine::Text>();
        text.text = "Play";
        text.raycastTarget = true;
        label->addComponent<engine::Outline>();
        auto& top = world().createObject("top");
        topCanvas = &top.addComponent<engine::Canvas>();
        topCanvas->sortOrder = 1;
        element("badge", top, {300, 600}, {100, 100}).addComponent<engine::Image>();
        // Lets the world take in the whole scene once, so that each test starts from a settled
        // layout.
        step();
    }

    template <class T>
    T& part(GameObject* o) {
        // The component must be there: the pointer from getComponent is dereferenced unchecked.
        return *o->getComponent<T>();
    }
    engine::RectTransform& rect(GameObject* o) { return part<engine::RectTransform>(o); }
    // Each change shows in a layout built afresh, and the kept one is that.
    void expectKeptLayoutFollows(const std::vector<std::pair<std::string, std::function<void()>>>& changes) {
        // Changes add up, as none is undone between cases, so the order of the list matters: each
        // one must still show on top of those before it.
        for (const auto& [name, change] : changes) {
            SCOPED_TRACE(name);
            // Taken as text before the change, since the world's own list may be different
            // afterwards.
            const std::string before = describe(world().uiLayout());
            change();
            engine::UiDrawList fresh;
            engine::UiLayout::build(world(), world().screenSize(), fresh);
            // Guards the test itself: a change that leaves the layout as it was would pass the
            // next check without proving anything. A failure here leaves the helper, so the
            // remaining changes don't run.
            ASSERT_NE(describe(fresh), before) << "the change shows nothing: not a case";
            // Most changes come without a step, so the kept layout has to be up to date when it is
            // asked for, not just after the next step.
            EXPECT_EQ(describe(world().uiLayout()), describe(fresh));
        }
    }
    // Removals happen at the end of a step.
    template <class T>
    void removeNow(T& what) {
        world().destroy(what);
        step();
    }
};

} // namespace

// Whatever changes what the layout shows or where it takes the pointer, the
// kept layout shows too, as a layout built afresh would.
TEST_F(KeptLayoutTest, FollowsEveryChangeThatMovesRepaintsShowsOrHidesAnElement) {
    std::vector<std::pair<std::string, std::function<void()>>> changes;
    // Only stores the change. The bodies run later, in the order they are added here, and read the
    // fixture's pointers at that time.
    auto change = [&](std::string name, std::function<void()> apply) {
        changes.emplace_back(std::move(name), std::move(apply));
    };
    change("anchored position", [&] { rect(buttonObject).anchoredPosition.x += 10.0f; });
    change("size", [&] { rect(buttonObject).sizeDelta.y += 10.0f; });
    change("anchor min", [&] { rect(label).anchorMin = {0.0f, 0.0f}; });
    change("anchor max", [&] { rect(label).anchorMax = {1.0f, 1.0f}; });
    change("pivot", [&] { rect(buttonObject).pivot = {0.0f, 0.0f}; });
    change("local scale", [&] { buttonObject->transform().setLocalScale({0.5f, 0.5f, 1.0f}); });
    change("reference resolution", [&] {
        part<engine::Canvas>(canvas).referenceResolution = {720.0f, 1280.0f};
    });
    // Moves the second canvas from above the first one to below it. No rectangle changes, only the
    // order of the list.
    change("sort order", [&] { topCanvas->sortOrder = -1; });
    change("group alpha", [&] { part<engine::CanvasGroup>(panel).alpha = 0.5f; });
    change("group interactable", [&] { part<engine::CanvasGroup>(panel).interactable = false; });
    change("group blocks raycasts", [&] { part<engine::CanvasGroup>(panel).blocksRaycasts = false; });
    // Puts the panel's elements back within reach of the pointer, so that later changes to what
    // can be hit have something to show.
    change("group blocks again", [&] { part<engine::CanvasGroup>(panel).blocksRaycasts = true; });
    change("button interactable", [&] { part<engine::Button>(buttonObject).interactable = false; });
    change("button disabled alpha", [&] { part<engine::Button>(buttonObject).disabledAlpha = 0.2f; });
    change("image colour", [&] { part<engine::Image>(buttonObject).color = engine::Color(1, 0, 0, 1); });
    change("image corners", [&] { part<engine::Image>(buttonObject).cornerRadius = 12.0f; });
    // The draw item carries this flag, so the change shows even if the rectangle stays the same.
    change("image aspect", [&] { part<engine::Image>(buttonObject).preserveAspect = true; });
    change("image raycast", [&] { part<engine::Image>(panel).raycastTarget = false; });
    change("text emptied", [&] { part<engine::Text>(label).text.clear(); });
    change("text again", [&] { part<engine::Text>(label).text = "Go"; });
    change("text colour", [&] { part<engine::Text>(label).color = engine::Color(0, 1, 0, 1); });
    change("font size", [&] { part<engine::Text>(label).fontSize = 60.0f; });
    change("min font size", [&] { part<engine::Text>(label).minFontSize = 20.0f; });
    change("alignment", [&] { part<engine::Text>(label).alignment = engine::TextAnchor::UpperLeft; });
    change("bold", [&] { part<engine::Text>(label).bold = true; });
    change("wrap", [&] { part<engine::Text>(label).wrap = false; });
    change("best fit", [&] { part<engine::Text>(label).bestFit = true; });
    change("text raycast", [&] { part<engine::Text>(label).raycastTarget = false; });
    change("outline colour", [&] { part<engine::Outline>(label).effectColor = engine::Color(1, 1, 1, 1); });
    change("outline distance", [&] { part<engine::Outline>(label).effectDistance = {4.0f, -4.0f}; });
    change("outline disabled", [&] { part<engine::Outline>(label).setEnabled(false); });
    change("image disabled", [&] { part<engine::Image>(buttonObject).setEnabled(false); });
    change("image enabled", [&] { part<engine::Image>(buttonObject).setEnabled(true); });
    change("element hidden", [&] { buttonObject->setActive(false); });
    change("element shown", [&] { buttonObject->setActive(true); });
    change("parent hidden", [&] { panel->setActive(false); });
    change("parent shown", [&] { panel->setActive(true); });
    change("canvas disabled", [&] { part<engine::Canvas>(canvas).setEnabled(false); });
    change("canvas enabled", [&] { part<engine::Canvas>(canvas).setEnabled(true); });
    change("component added", [&] { label->addComponent<engine::Image>(); });
    // Takes off the Image added just before, which leaves the label with its Text. This case
    // includes a step.
    change("component removed", [&] { removeNow(part<engine::Image>(label)); });
    change("element added", [&] {
        element("new", *panel, {0, 300}, {50, 50}).addComponent<engine::Image>();
    });
    change("element copied", [&] { world().instantiate(*buttonObject, panel); });
    // Has to come after every change that uses the button or its label: the label is its child,
    // and both pointers must not be used once the object is destroyed.
    change("element destroyed", [&] { removeNow(*buttonObject); });
    change("screen size", [&] { platform().setScreenSize({1080, 1920}); });
    expectKeptLayoutFollows(changes);
}

// The screen's safe area, the panels kept inside it and the canvas's scale
// mode are what the kept layout is built from too.
TEST_F(KeptLayoutTest, FollowsTheSafeAreaAndTheScaleMode) {
    auto& r = rect(panel);
    r.stretch();
    step();
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"kept in the safe area",
         [&] {
             // Starts from zero insets and sets the real ones after the panel is marked, so the
             // layout must notice insets that change while a panel is already kept inside them.
             platform().setSafeAreaInsets({0.0f, 0.0f, 0.0f, 0.0f});
             r.keepInSafeArea = true;
             platform().setSafeAreaInsets({30.0f, 0.0f, 40.0f, 60.0f});
         }},
        {"insets",
         [&] {
             platform().setSafeAreaInsets({0.0f, 20.0f, 10.0f, 90.0f});
         }},
        {"no longer kept",
         [&] {
             r.keepInSafeArea = false;
         }},
        {"scale mode",
         [&] {
             // On the 9:16 screen both scale modes give the same result. At 1000x600 they part:
             // covering gives a scale of 1000 / 1920, about 0.52, fitting the upright reference
             // gives 600 / 1920, about 0.31.
             platform().setScreenSize({1000, 600});
             step();
             part<engine::Canvas>(canvas).scaleMode = engine::Canvas::ScaleMode::FitReference;
         }},
    };
    expectKeptLayoutFollows(changes);
}

// Nothing changed, nothing built: one layout serves every step and the render
// frame; a text that changes only its letters is read where it lies.
TEST_F(KeptLayoutTest, AStillSceneIsLaidOutOnceForTheStepsAndTheRenderFrame) {
    const std::uint64_t builds = world().uiLayoutBuilds();
    step(10);
    // The count of builds tells a kept layout from one rebuilt to the same result, which comparing
    // the contents could not.
    EXPECT_EQ(world().uiLayoutBuilds(), builds);
    EXPECT_EQ(describe(world().lastRenderFrame().ui), describe(world().uiLayout()));
    auto& text = part<engine::Text>(label);
    text.text = "Stop";
    // Assigning an equal value must not count as a change, so code may write a position at each
    // step without causing a build.
    rect(panel).anchoredPosition = rect(panel).anchoredPosition; // the same value
    step();
    EXPECT_EQ(world().uiLayoutBuilds(), builds);
    const auto& items = world().lastRenderFrame().ui.items;
    // Found by its source component, since the list also holds the images of the panel, the button
    // and the badge.
    const auto drawn =
        std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.source == &text; });
    ASSERT_NE(drawn, items.end());
    // The new letters arrive although no build took place: the item points to the text instead of
    // holding a copy.
    EXPECT_EQ(*drawn->text, "Stop");
    rect(panel).anchoredPosition.y += 1.0f;
    step();
    EXPECT_EQ(world().uiLayoutBuilds(), builds + 1) << "once for the four steps and the render frame";
}

// The event system reads the kept layout: a button moved between two steps
// is pressed where it now is.
TEST_F(UiTest, AButtonMovedIsHitWhereItNowIs) {
    stepPerTick();
    auto& sink = world().createObject("sink").addComponent<Clicks>();
    auto& b = button("b", *canvas, {-300, 0}, sink);
    // Has the layout built with the button at its first place, so that the tap after the move
    // would miss if that layout were still used.
    step();
    b.getComponent<engine::RectTransform>()->anchoredPosition = {300, 0};
    platform().tap(px({300, 0}));
    step();
    EXPECT_EQ(sink.clicks, 1);
    platform().tap(px({-300, 0}));
    step();
    // The old place must be empty as well, so the count stays at one.
    EXPECT_EQ(sink.clicks, 1);
    b.setActive(false);
    platform().tap(px({300, 0}));
    step();
    EXPECT_EQ(sink.clicks, 1);
    EXPECT_FALSE(world().input().isPointerOverUI());
}

// The canvas covers every screen shape: its short side matches the
// reference's short side unless the long side would then fall short of the
// reference's long side.
TEST_F(UiTest, TheCanvasScalerCoversTheScreenAndAlwaysFitsTheReference) {
    auto& full = element("full", *canvas, {0, 0}, {0, 0});
    full.getComponent<engine::RectTransform>()->stretch();
    auto& corner = element("corner", *canvas, {0, 0}, {100, 100});
    auto& crt = *corner.getComponent<engine::RectTransform>();
    // Anchor and pivot are both the top right, so the element stays in that corner of the screen
    // at any size, and its width in pixels shows the scale.
    crt.setAnchor({1, 1});
    crt.pivot = {1, 1};
    const struct {
        glm::ivec2 screen;
        glm::vec2 canvasUnits; // the whole screen in canvas units
    } cases[] = {
        {{540, 960}, {1080, 1920}},    // 9:16: the reference itself
        {{390, 844}, {1080, 2337.2f}}, // 9:19.5: width matched, taller canvas
        {{768, 1024}, {1440, 1920}},   // 3:4: the height would fall short, so it is matched
        {{1920, 1080}, {1920, 1080}},  // 16:9: the reference turned
        {{2560, 1080}, {2560, 1080}},  // 21:9
        {{1920, 600}, {3456, 1080}},   // a wide strip
        {{844, 390}, {2337.2f, 1080}}, // a phone on its side
        {{400, 1000}, {1080, 2700}},
        {{1000, 1000}, {1920, 1920}}, // square: portrait rules, the long side kept
    };
    // The scale is the smaller of short side / 1080 and long side / 1920. For 768x1024 that is
    // min(0.711, 0.533), so the canvas is 768 / 0.533 = 1440 units wide. For 390x844 it is
    // min(0.361, 0.440), which leaves 844 / 0.361 = 2337 units of height.
    for (const auto& c : cases) {
        const engine::UiRect r = engine::UiLayout::screenRect(full, c.screen);
        EXPECT_NEAR(r.min.x, 0.0f, 1e-2f) << c.screen.x << "x" << c.screen.y;
        EXPECT_NEAR(r.min.y, 0.0f, 1e-2f) << c.screen.x << "x" << c.screen.y;
        EXPECT_NEAR(r.max.x, static_cast<float>(c.screen.x), 1e-2f) << c.screen.x << "x" << c.screen.y;
        EXPECT_NEAR(r.max.y, static_cast<float>(c.screen.y), 1e-2f) << c.screen.x << "x" << c.screen.y;
        // A 100-unit element in the top right corner, at the canvas's scale.
        const float scale = static_cast<float>(c.screen.x) / c.canvasUnits.x;
        // Checks the table's own row: width and height must give one scale, or the expected canvas
        // size is wrong.
        EXPECT_NEAR(static_cast<float>(c.screen.y) / c.canvasUnits.y, scale, 1e-3f);
        const engine::UiRect k = engine::UiLayout::screenRect(corner, c.screen);
        EXPECT_NEAR(k.max.x, static_cast<float>(c.screen.x), 1e-2f);
        EXPECT_NEAR(k.size().x, 100.0f * scale, 1e-2f) << c.screen.x << "x" << c.screen.y;
    }
    // The old behaviour on request: the reference alone, centred.
    canvas->getComponent<engine::Canvas>()->scaleMode = engine::Canvas::ScaleMode::FitReference;
    // The upright reference is fitted by height: 1080 / 1920 = 0.5625, so it is 1080 * 0.5625 =
    // 607.5 pixels wide and leaves (1920 - 607.5) / 2 = 656.25 on each side.
    const engine::UiRect r = engine::UiLayout::screenRect(full, {1920, 1080});
    EXPECT_NEAR(r.min.x, 656.25f, 1e-2f);
    EXPECT_NEAR(r.size().x, 607.5f, 1e-2f);
}

TEST_F(UiTest, PanelsKeptInTheSafeAreaClearTheNotchWhileShadesCoverIt) {
    platform().setScreenSize({390, 844});
    platform().setSafeAreaInsets({10.0f, 20.0f, 34.0f, 47.0f}); // left, right, bottom, top
    auto& shade = element("shade", *canvas, {0, 0}, {0, 0});
    shade.getComponent<engine::RectTransform>()->stretch();
    auto& panel = element("panel", *canvas, {0, 0}, {0, 0});
    auto& prt = *panel.getComponent<engine::RectTransform>();
    prt.stretch();
    prt.keepInSafeArea = true;
    // A button in the panel's top left corner, as a pause button sits.
    auto& corner = element("corner", panel, {0, 0}, {150, 150});
    auto& crt = *corner.getComponent<engine::RectTransform>();
    crt.setAnchor({0, 1});
    crt.pivot = {0, 1};
    step();
    // The shade isn't marked to stay in the safe area, so it fills the whole screen, notch
    // included.
    const engine::UiRect s = engine::UiLayout::screenRect(shade, world().screenSize());
    EXPECT_NEAR(s.min.y, 0.0f, 1e-3f);
    EXPECT_NEAR(s.max.y, 844.0f, 1e-3f);
    EXPECT_NEAR(s.min.x, 0.0f, 1e-3f);
    EXPECT_NEAR(s.max.x, 390.0f, 1e-3f);
    // Insets are in screen pixels, not canvas units, with y counted from the bottom: x runs from
    // 10 to 390 - 20 = 370, y from 34 to 844 - 47 = 797.
    const engine::UiRect p = engine::UiLayout::screenRect(panel, world().screenSize());
    EXPECT_NEAR(p.min.x, 10.0f, 1e-3f);
    EXPECT_NEAR(p.min.y, 34.0f, 1e-3f);
    EXPECT_NEAR(p.max.x, 370.0f, 1e-3f);
    EXPECT_NEAR(p.max.y, 797.0f, 1e-3f);
    // The corner isn't marked itself. It clears the notch because it hangs on the top left of a
    // panel that does.
    const engine::UiRect k = engine::UiLayout::screenRect(corner, world().screenSize());
    EXPECT_NEAR(k.min.x, 10.0f, 1e-3f);
    EXPECT_NEAR(k.max.y, 797.0f, 1e-3f);
    // The same rectangles reach the pointer: a tap in the notch misses the
    // corner, one just inside hits it.
    corner.addComponent<engine::Image>();
    auto& sink = world().createObject("sink").addComponent<Clicks>();
    corner.addComponent<engine::Button>().onClick.subscribe(sink, &Clicks::click);
    // The corner is 150 units at 390 / 1080, about 54 pixels, so it covers x 10 to 64 and y 743 to
    // 797. A tap at y 830 lies above it, one at y 790 inside.
    platform().tap({20.0f, 830.0f});
    step();
    EXPECT_EQ(sink.clicks, 0);
    platform().tap({20.0f, 790.0f});
    step();
    EXPECT_EQ(sink.clicks, 1);
}

// A world without a canvas skips the event system, yet a press begun on a
// canvas that then went away is still released, and the pointer is over no UI.
TEST_F(UiTest, APressOnACanvasThatGoesIsReleasedAndNothingIsOverUIThen) {
    auto& sink = world().createObject("sink").addComponent<Clicks>();
    button("b", *canvas, {0, 0}, sink);
    platform().pressPointer(px({0, 0}));
    step();
    EXPECT_TRUE(world().input().isPointerOverUI());
    world().destroy(*canvas->getComponent<engine::Canvas>()); // the button stays, on no canvas
    step();
    // Makes sure that the world really has no canvas left, the case this test is about; the first
    // one is the only one the fixture makes.
    ASSERT_TRUE(world().canvases().empty());
    // Losing the canvas doesn't end the press by itself. The release is reported when the pointer
    // goes up, so each press stays paired with one release.
    EXPECT_EQ(sink.releases, 0);
    EXPECT_FALSE(world().input().isPointerOverUI());
    platform().releasePointer(px({0, 0}));
    step();
    EXPECT_EQ(sink.releases, 1) << "its canvas is gone, but its press ended";
    EXPECT_EQ(sink.clicks, 0);
    platform().tap(px({0, 0}));
    step();
    EXPECT_FALSE(world().input().isPointerOverUI());
    // The button object still exists, but without a canvas the last tap can't press it.
    EXPECT_EQ(sink.presses, 1);
}

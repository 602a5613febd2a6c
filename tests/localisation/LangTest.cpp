/*
 * Checks that localised labels fill a text component or a referenced mesh from the published text
 * table on their first active frame. The tests create objects in a test world, complete a table,
 * advance frames with step, and read the texts and the log. Labels find the table through the
 * shared instance, so it may be loaded before or after they are created, as long as that happens
 * before the first step. Failures are logged with the object's name and leave the text as it was.
 */
#include "localisation/Lang.hpp"
#include "engine/Text.hpp"
#include "engine/TextMesh.hpp"
#include "localisation/GTXTStorageLoc.hpp"
#include "localisation/LangTextMesh.hpp"
#include "localisation/TXTFactory.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using glintway::GTXT;
using glintway::GTXTStorageLoc;
using glintway::Lang;
using glintway::LangTextMesh;

namespace {

class LangTest : public engine::TestWorld {
protected:
    void load(std::vector<std::pair<std::string, std::string>> pairs) {
        std::vector<std::unique_ptr<GTXT>> list;
        for (auto& [id, val] : pairs) {
            auto row = std::make_unique<glintway::TXTFactory::TXTloc>();
            row->id = id;
            row->val = val;
            list.push_back(std::move(row));
        }
        storage = std::make_unique<GTXTStorageLoc>();
        storage->TxtComplete(std::move(list));
    }

    // The initial text lets a test see whether the label wrote anything at all.
    engine::Text& label(const std::string& name, const std::string& id, const std::string& initial = "?") {
        engine::GameObject& obj = world().createObject(name);
        auto& text = obj.addComponent<engine::Text>();
        text.text = initial;
        obj.addComponent<Lang>(id);
        return text;
    }

    // A member and not a local in load, because a storage withdraws itself from
    // GTXTStorageLoc::Instance when it is destroyed and the labels look only in step.
    std::unique_ptr<GTXTStorageLoc> storage;
};

TEST_F(LangTest, FillsTheTextOnItsFirstFrame) {
    // Labels format with an empty argument list, so doubled braces collapse: {{x}} and }} shows as
    // {x} and }.
    load({{"play_color", "Play colours"}, {"braces", "{{x}} and }}"}, {"two", "Game\\nover"}});
    engine::Text& play = label("Play", "play_color");
    engine::Text& braces = label("Braces", "braces");
    engine::Text& two = label("Two", "two");
    EXPECT_EQ(play.text, "?") << "nothing before the first frame";

    step();
    EXPECT_EQ(play.text, "Play colours");
    EXPECT_EQ(braces.text, "{x} and }");
    EXPECT_EQ(two.text, "Game\nover");
}

// The table loads while the scene is created (by the menu controller); labels
// created before that still find it on their first frame.
TEST_F(LangTest, ALabelMadeBeforeTheLoadFindsTheTable) {
    engine::Text& early = label("Early", "best");
    load({{"best", "Best"}});
    step();
    EXPECT_EQ(early.text, "Best");
}

TEST_F(LangTest, MissingIdShowsTheId) {
    load({{"best", "Best"}});
    engine::Text& text = label("Missing", "no_such_id");
    step();
    EXPECT_EQ(text.text, "no_such_id");
    EXPECT_TRUE(world().log().contains("Not found loc string for id = no_such_id"));
}

TEST_F(LangTest, APlaceholderInALabelIsAnErrorAndTheTextIsKept) {
    // Both texts make Get throw: {0} has no argument and {off has no closing brace. Each failure
    // stays with its own label, since both objects appear in the log.
    load({{"needs_arg", "Best: {0}"}, {"lone", "50% {off"}});
    engine::Text& a = label("NeedsArg", "needs_arg", "kept");
    engine::Text& b = label("Lone", "lone", "kept too");
    step();
    EXPECT_EQ(a.text, "kept");
    EXPECT_EQ(b.text, "kept too");
    EXPECT_TRUE(world().log().containsError("NeedsArg"));
    EXPECT_TRUE(world().log().containsError("Lone"));
    step(); // the label is not retried every frame
    EXPECT_EQ(a.text, "kept");
}

TEST_F(LangTest, WithoutATableOrATextItLogsAndChangesNothing) {
    // No load here, so no table is published. The second object lacks a text component as well,
    // and both must log without stopping the frame.
    engine::Text& text = label("NoTable", "best", "as authored");
    engine::GameObject& bare = world().createObject("NoText");
    bare.addComponent<Lang>("best");
    step();
    EXPECT_EQ(text.text, "as authored");
    EXPECT_TRUE(world().log().containsError("NoTable"));
    EXPECT_TRUE(world().log().containsError("NoText"));
}

TEST_F(LangTest, InactiveLabelFillsWhenFirstActive) {
    load({{"paused", "Paused"}});
    engine::Text& text = label("Overlay", "paused");
    text.gameObject().setActive(false);
    // The frames spent inactive must not use up the one attempt to fill the text.
    step(2);
    EXPECT_EQ(text.text, "?");
    text.gameObject().setActive(true);
    step();
    EXPECT_EQ(text.text, "Paused");
}

TEST_F(LangTest, TextMeshIsFilledThroughItsReference) {
    load({{"title", "閃光之路"}, {"braces", "{{3D}}"}});
    engine::GameObject& sign = world().createObject("Sign");
    auto& mesh = sign.addComponent<engine::TextMesh>();
    // The component sits on another object than its mesh, so only the reference can connect the
    // two.
    engine::GameObject& holder = world().createObject("SignText");
    holder.addComponent<LangTextMesh>("title", engine::Ref<engine::TextMesh>(mesh));
    engine::GameObject& other = world().createObject("Other");
    auto& otherMesh = other.addComponent<engine::TextMesh>();
    // Both fields are set after the component is added, which is early enough because they are
    // read on the first frame.
    auto& late = other.addComponent<LangTextMesh>();
    late.locID = "braces";
    late.textMesh = &otherMesh;
    engine::GameObject& unset = world().createObject("Unset");
    unset.addComponent<LangTextMesh>("title");

    step();
    EXPECT_EQ(mesh.text, "閃光之路");
    EXPECT_EQ(otherMesh.text, "{3D}");
    EXPECT_TRUE(world().log().containsError("Unset"));
}

} // namespace

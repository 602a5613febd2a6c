/*
 * Builds a fixed scene in a world that the caller owns, first the background and camera, then the
 * 3D meshes and label, then a canvas tree. Three local helpers create or dress objects and return
 * references, so the build code can set the few fields they take no argument for. Interface
 * objects get their parent at creation, so a parent has to be made before its children, and each
 * child's offset counts from an anchor on that parent. Positions, sizes and colours are constants
 * that depend on one another, so moving one item often means moving its neighbours.
 */
#include "tools/rendercheck/RenderCheck.hpp"

#include "engine/Button.hpp"
#include "engine/Camera.hpp"
#include "engine/Canvas.hpp"
#include "engine/Image.hpp"
#include "engine/MeshRenderer.hpp"
#include "engine/Outline.hpp"
#include "engine/RectTransform.hpp"
#include "engine/Text.hpp"
#include "engine/TextMesh.hpp"
#include "engine/Transform.hpp"
#include "engine/World.hpp"

namespace glintway {

namespace {

using engine::Color;
using engine::MeshKind;

engine::GameObject& mesh(engine::World& world, const char* name, MeshKind kind, glm::vec3 position,
                         glm::vec3 scale, float yaw, Color color, float emission = 0.0f) {
    // Created without a parent, so position and scale can be read directly as scene values. Only
    // the sphere passes an emission; the other meshes keep 0.
    engine::GameObject& o = world.createObject(name);
    o.transform().setPosition(position);
    o.transform().setLocalScale(scale);
    o.transform().setEulerAngles({0.0f, yaw, 0.0f});
    auto& r = o.addComponent<engine::MeshRenderer>();
    r.mesh = kind;
    r.color = color;
    r.emission = emission;
    return o;
}

engine::RectTransform& rect(engine::GameObject& o, glm::vec2 anchor, glm::vec2 position, glm::vec2 size) {
    // The anchor is a fraction of the parent, with y = 1 at the top. Items at the top therefore
    // use negative y offsets and items at the bottom positive ones.
    auto& rt = o.addComponent<engine::RectTransform>();
    rt.setAnchor(anchor);
    rt.anchoredPosition = position;
    rt.sizeDelta = size;
    return rt;
}

engine::Text& text(engine::GameObject& o, const char* content, float size, Color color, bool bold = false) {
    // Alignment is not a parameter: the mixed label sets it through the returned reference, the
    // other labels keep the default.
    auto& t = o.addComponent<engine::Text>();
    t.text = content;
    t.fontSize = size;
    t.color = color;
    t.bold = bold;
    return t;
}

} // namespace

void RenderCheck::build(engine::World& world) {
    engine::SceneSettings& scene = world.sceneSettings();
    scene.backgroundTop = {0.30f, 0.47f, 0.72f, 1.0f};
    scene.backgroundBottom = {0.80f, 0.72f, 0.78f, 1.0f};

    engine::GameObject& camera = world.createObject("Main Camera");
    camera.transform().setPosition({-0.4f, 8.0f, -9.0f});
    // The position must be set first, since the direction is worked out from it. The view drops
    // 7.7 over 9.9 forwards, about 38 degrees down, and both points share x = -0.4, so it does not
    // turn sideways.
    camera.transform().lookAt({-0.4f, 0.3f, 0.9f});
    auto& cam = camera.addComponent<engine::Camera>();
    cam.fieldOfView = 40.0f;

    // A bit of track: three straight tiles towards +X, a corner, two tiles towards +Z.
    const Color tile{0.80f, 0.83f, 0.90f, 1.0f};
    const glm::vec3 slab{1.0f, 0.35f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        // Centres fall at x = -2, -1 and 0, one slab width apart, so the tiles meet without gaps
        // and the corner at x = 1 continues the row.
        mesh(world, "CheckTile", MeshKind::Tile, {-2.0f + static_cast<float>(i), 0.0f, 0.0f}, slab, 0.0f,
             tile);
    }
    mesh(world, "CheckCorner", MeshKind::CornerTile, {1.0f, 0.0f, 0.0f}, slab, 0.0f, tile);
    for (int i = 1; i <= 2; ++i) {
        mesh(world, "CheckTile", MeshKind::Tile, {1.0f, 0.0f, static_cast<float>(i)}, slab, 90.0f, tile);
    }

    // Half the slab height of 0.35, so it has to follow any change to slab. Adding 0.4, half of
    // the 0.8 scale, rests each shape on the tiles.
    const float top = 0.175f;
    mesh(world, kProbeCube, MeshKind::Cube, {-2.0f, top + 0.4f, 0.0f}, glm::vec3(0.8f), 20.0f,
         {0.93f, 0.30f, 0.32f, 1.0f});
    // x = -0.5 lies midway between two tile centres, so the sphere sits over a seam, as the
    // tetrahedron does at z = 1.5.
    mesh(world, "CheckSphere", MeshKind::Sphere, {-0.5f, top + 0.4f, 0.0f}, glm::vec3(0.8f), 0.0f,
         {0.30f, 0.82f, 0.45f, 1.0f}, 0.15f);
    mesh(world, "CheckTetra", MeshKind::Tetrahedron, {1.0f, top + 0.4f, 1.5f}, glm::vec3(0.8f), 200.0f,
         {0.32f, 0.55f, 1.0f, 1.0f});

    engine::GameObject& label = world.createObject("CheckLabel3D");
    label.transform().setPosition({-0.5f, top + 1.3f, 0.0f});
    auto& label3d = label.addComponent<engine::TextMesh>();
    label3d.text = "3D text";
    label3d.characterSize = 0.35f;
    label3d.color = {1.0f, 1.0f, 1.0f, 1.0f};

    // User interface on a 1080 x 1920 canvas.
    engine::GameObject& canvasObject = world.createObject("CheckCanvas");
    // No size is given here, yet the offsets below rely on 1080 x 1920. The 540 x 960 window in
    // main.cpp is exactly half of that each way.
    canvasObject.addComponent<engine::Canvas>();

    engine::GameObject& title = world.createObject(kTitleText, &canvasObject);
    rect(title, {0.5f, 1.0f}, {0.0f, -120.0f}, {960.0f, 110.0f});
    text(title, "Glintway render check", 72.0f, Color::white, true);
    auto& outline = title.addComponent<engine::Outline>();
    outline.effectColor = {0.08f, 0.12f, 0.25f, 0.8f};
    outline.effectDistance = {3.0f, -3.0f};

    engine::GameObject& panel = world.createObject("CheckPanel", &canvasObject);
    rect(panel, {0.5f, 1.0f}, {0.0f, -400.0f}, {940.0f, 360.0f});
    auto& panelImage = panel.addComponent<engine::Image>();
    panelImage.color = {0.05f, 0.07f, 0.15f, 0.6f};
    panelImage.cornerRadius = 40.0f;

    engine::GameObject& chinese = world.createObject(kChineseText, &panel);
    rect(chinese, {0.5f, 1.0f}, {0.0f, -80.0f}, {860.0f, 100.0f});
    // Fourteen full-width characters at size 60 need about 840 units of the 860 available, so a
    // longer text or larger size would no longer fit on one line.
    text(chinese, "中文字体：方块、球体、四面体", 60.0f, {1.0f, 0.82f, 0.25f, 1.0f});

    engine::GameObject& mixed = world.createObject("CheckMixed", &panel);
    rect(mixed, {0.5f, 0.0f}, {0.0f, 110.0f}, {860.0f, 170.0f});
    auto& mixedText = text(mixed, "Latin and 中文 in one label, wrapped to the panel: 自动换行，左对齐。",
                           40.0f, {0.92f, 0.94f, 1.0f, 1.0f});
    mixedText.alignment = engine::TextAnchor::UpperLeft;

    // A sprite button with an icon and a label.
    engine::GameObject& button = world.createObject(kButton, &canvasObject);
    rect(button, {0.5f, 0.0f}, {0.0f, 260.0f}, {480.0f, 144.0f});
    auto& face = button.addComponent<engine::Image>();
    face.sprite = "sprites/button.png";
    face.color = {0.40f, 0.78f, 1.0f, 1.0f};
    button.addComponent<engine::Button>();

    engine::GameObject& icon = world.createObject("CheckButtonIcon", &button);
    rect(icon, {0.0f, 0.5f}, {90.0f, 4.0f}, {84.0f, 84.0f});
    auto& iconImage = icon.addComponent<engine::Image>();
    iconImage.sprite = "sprites/play.png";
    iconImage.color = {0.08f, 0.20f, 0.38f, 1.0f};
    iconImage.raycastTarget = false;

    engine::GameObject& caption = world.createObject("CheckButtonText", &button);
    // Shifted 40 to the right to leave room for the icon: measured from the button's left edge the
    // caption covers about 130 to 430, the icon 48 to 132.
    rect(caption, {0.5f, 0.5f}, {40.0f, 4.0f}, {300.0f, 120.0f});
    text(caption, "PLAY", 64.0f, {0.08f, 0.20f, 0.38f, 1.0f}, true);

    // A small badge: a solid circle with a number, as the menus use.
    engine::GameObject& badge = world.createObject("CheckBadge", &button);
    // With its centre 14 inside the corner and a half width of 32, the badge sticks out 18 units
    // past the button's top and right edges.
    rect(badge, {1.0f, 1.0f}, {-14.0f, -14.0f}, {64.0f, 64.0f});
    auto& badgeImage = badge.addComponent<engine::Image>();
    badgeImage.color = {0.95f, 0.25f, 0.25f, 1.0f};
    // Half of the 64-unit side, which turns the square into a circle. Change both together.
    badgeImage.cornerRadius = 32.0f;
    engine::GameObject& badgeText = world.createObject("CheckBadgeText", &badge);
    rect(badgeText, {0.5f, 0.5f}, {0.0f, 0.0f}, {64.0f, 64.0f});
    text(badgeText, "3", 40.0f, Color::white, true);
}

} // namespace glintway

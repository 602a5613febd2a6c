/*
 * Flattens one render frame into a self-contained JSON string, with the colours already mixed and
 * the camera's matrices already multiplied, so a reader can draw it without engine code. Each mesh
 * entry carries its kind, model matrix and colour, while the vertices of each kind in use are
 * written once under "shapes" and found through the same number. Nothing is kept between calls.
 */
#include "web/WebFrame.hpp"

#include "platform/sdl/CameraMath.hpp"
#include "platform/sdl/MeshBuilder.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <nlohmann/json.hpp>

#include <set>

namespace glintway {

namespace {

using nlohmann::json;

json floats(const float* v, int n) {
    json a = json::array();
    for (int i = 0; i < n; ++i) {
        a.push_back(v[i]);
    }
    return a;
}

json rgb(engine::Color c) {
    return json::array({c.r, c.g, c.b});
}

// The gradient's end over the camera's clear colour, as the renderer mixes it.
json over(engine::Color clear, engine::Color c) {
    // Alpha moves each channel from the clear colour towards c: clear 0.2, c 0.6 and alpha 0.5
    // give 0.4. At alpha 0 the clear colour stays, and alpha itself is not written.
    return json::array(
        {clear.r + (c.r - clear.r) * c.a, clear.g + (c.g - clear.g) * c.a, clear.b + (c.b - clear.b) * c.a});
}

} // namespace

std::string WebFrame::toJson(const engine::RenderFrame& frame, glm::ivec2 view) {
    json out;
    out["view"] = json::array({view.x, view.y});
    const engine::Color clear = frame.camera.valid ? frame.camera.clearColor : engine::Color::black;
    out["top"] = over(clear, frame.scene.backgroundTop);
    out["bottom"] = over(clear, frame.scene.backgroundBottom);
    const engine::SceneSettings& s = frame.scene;
    // Normalising a vector of almost no length would divide by zero and yield NaN, so such a light
    // points straight down instead.
    const glm::vec3 light = glm::length(s.lightDirection) > 1e-6f ? glm::normalize(s.lightDirection)
                                                                  : glm::vec3(0.0f, -1.0f, 0.0f);
    out["light"] = json::array({light.x, light.y, light.z});
    out["lightColor"] = json::array({s.lightColor.r * s.lightIntensity, s.lightColor.g * s.lightIntensity,
                                     s.lightColor.b * s.lightIntensity});
    out["ambient"] = rgb(s.ambientColor);
    json meshes = json::array();
    std::set<int> kinds;
    // Without a valid camera "viewProjection" is left out and "meshes" and "shapes" stay empty,
    // but the user interface is still written.
    if (frame.camera.valid) {
        const glm::mat4 vp = engine::CameraMath::viewProjection(frame.camera, view);
        // glm stores matrices column by column, so the translation sits in elements 12 to 14 of a
        // model matrix written this way.
        out["viewProjection"] = floats(glm::value_ptr(vp), 16);
        for (const engine::MeshDraw& d : frame.meshes) {
            const int kind = static_cast<int>(d.mesh);
            kinds.insert(kind);
            meshes.push_back({{"kind", kind},
                              {"model", floats(glm::value_ptr(d.model), 16)},
                              {"color", json::array({d.color.r, d.color.g, d.color.b, d.color.a})}});
        }
    }
    out["meshes"] = std::move(meshes);
    json shapes = json::object();
    // The set holds each kind once, so ten draws of one kind cost a single vertex list. JSON keys
    // are strings: a mesh of kind 2 finds its vertices under "2".
    for (const int kind : kinds) {
        json v = json::array();
        for (const engine::MeshVertex& m : engine::MeshBuilder::build(static_cast<engine::MeshKind>(kind))) {
            for (const float f :
                 {m.position.x, m.position.y, m.position.z, m.normal.x, m.normal.y, m.normal.z}) {
                v.push_back(f);
            }
        }
        shapes[std::to_string(kind)] = std::move(v);
    }
    out["shapes"] = std::move(shapes);
    json ui = json::array();
    for (const engine::UiDrawItem& item : frame.ui.items) {
        const bool text = item.kind == engine::UiDrawItem::Kind::Text;
        // A text item with nothing to show is dropped here, which also keeps the dereference below
        // off a null pointer. Items that aren't text pass through with a null "text", which tells
        // them apart.
        if (text && (item.text == nullptr || item.text->empty())) {
            continue;
        }
        ui.push_back({{"text", text ? json(*item.text) : json(nullptr)},
                      {"min", json::array({item.min.x, item.min.y})},
                      {"max", json::array({item.max.x, item.max.y})},
                      {"color", json::array({item.color.r, item.color.g, item.color.b, item.color.a})},
                      {"fontSize", item.fontSize},
                      {"bold", item.bold}});
    }
    out["ui"] = std::move(ui);
    return out.dump();
}

} // namespace glintway

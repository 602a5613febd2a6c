#pragma once

#include "engine/MeshKind.hpp"
#include "engine/RenderFrame.hpp"
#include "platform/sdl/GlApi.hpp"
#include "platform/sdl/GlProgram.hpp"

#include <glm/vec2.hpp>

#include <array>
#include <utility>
#include <vector>

namespace engine {

// Draws the 3D part of a frame: every opaque mesh near to far, the background
// gradient behind them (on a software renderer: before them, see
// kPlainBackgroundVertex), then the see-through meshes far to near, lit by the
// scene's directional light and ambient. Meshes are instanced, one draw per
// mesh kind (and per winding, for mirrored objects) and run of see-through
// ones. Buffers are reused from frame to frame and grow
// only when a frame has more meshes than any before.
class SceneRenderer {
public:
    // `softwareRenderer`: the background is the cheap, undithered gradient
    // drawn first (see kPlainBackgroundVertex).
    explicit SceneRenderer(bool gles, ProgramCache* programs = nullptr, bool softwareRenderer = false);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    void draw(const RenderFrame& frame, glm::ivec2 viewSize);

    static constexpr int kKinds = 5;

private:
    struct Instance {
        float model[16];
        float color[4];
        float emission;
        float pad[3];
    };
    struct Batch {
        int kind = 0;
        bool mirrored = false;
        std::size_t first = 0;
        std::size_t count = 0;
    };
    struct Mesh {
        GLuint vao = 0;
        GLuint vbo = 0;
        GLsizei vertices = 0;
    };

    void drawBackground(const RenderFrame& frame);
    void collect(const RenderFrame& frame, const glm::mat4& viewProjection);
    void drawBatch(const Batch& batch);
    // The GL state back to what the UI pass expects.
    void finish();

    bool plainBackground_;
    GlProgram meshProgram_;
    GlProgram backgroundProgram_;
    GLuint emptyVao_ = 0;
    std::array<Mesh, kKinds> meshes_{};
    GLuint instanceVbo_ = 0;
    std::size_t instanceCapacity_ = 0;

    // Per-frame scratch, kept so an unchanged scene allocates nothing.
    // (view depth, mesh index) per kind and winding.
    std::array<std::vector<std::pair<float, std::size_t>>, kKinds * 2> opaque_;
    std::vector<std::pair<float, std::size_t>> transparentOrder_;
    std::vector<Instance> upload_;
    std::vector<Batch> batches_;
    std::size_t opaqueBatches_ = 0;

    GLint uViewProjection_ = -1;
    GLint uLightDirection_ = -1;
    GLint uLightColor_ = -1;
    GLint uAmbient_ = -1;
    GLint uPath_ = -1;
    GLint uTop_ = -1;
    GLint uBottom_ = -1;
    GLint uClear_ = -1;
};

} // namespace engine

#pragma once

#include "engine/MeshKind.hpp"
#include "engine/RenderFrame.hpp"
#include "platform/sdl/GlApi.hpp"
#include "platform/sdl/GlProgram.hpp"
#include "platform/sdl/MeshBuilder.hpp"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <utility>
#include <vector>

namespace engine {

// Draws the 3D part of a frame: every opaque mesh near to far, the background
// gradient behind them (on a software renderer: before them, see
// kPlainBackgroundVertex), then the see-through meshes far to near, lit by the
// scene's directional light and ambient. Meshes are instanced, one draw per
// mesh kind (and per winding, for mirrored objects) and run of see-through
// ones, and for the tiles one per part that shades differently (Shading).
// Flat faces are lit once per vertex, which gives them the same colour as
// lighting each pixel and spares a software renderer most of its work.
// Buffers are reused from frame to frame and grow only when a frame has more
// meshes than any before.
class SceneRenderer {
public:
    // `softwareRenderer`: the background is the cheap, undithered gradient
    // drawn first (see kPlainBackgroundVertex).
    explicit SceneRenderer(bool gles, ProgramCache* programs = nullptr, bool softwareRenderer = false);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // The frame's instances sorted and uploaded, and the programs it needs
    // made: before the frame's target is bound and cleared, so that no write
    // to a buffer falls among the frame's draws (a renderer that draws in
    // tiles may have to end its pass for one).
    void prepare(const RenderFrame& frame, glm::ivec2 viewSize);
    // What prepare() made ready, into the bound target.
    void draw(const RenderFrame& frame);

    static constexpr int kKinds = 5;
    // Linked programs it may make (the meshes', each when first drawn, and
    // the background's).
    static constexpr int kProgramCount = 5;
    // Puts a tile's triangles that may carry the groove first: a straight
    // tile's top face, then every other triangle that reaches the top (where
    // the groove meets its edge). Returns the vertex counts of the top face
    // and of both together.
    static std::pair<GLsizei, GLsizei> groovedFirst(std::vector<MeshVertex>& vertices, MeshKind kind);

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
        // The first ones carry a tile's groove: its top face (a straight
        // tile's), then the other triangles reaching the top.
        GLsizei topFace = 0;
        GLsizei grooved = 0;
    };

    // How a mesh is shaded: flat faces lit at their vertices; a straight
    // tile's top face so and with its groove; a tile's other triangles at
    // its top so, and with the groove where they touch the top; the sphere
    // lit per pixel.
    enum Shading { Flat, Straight, Edge, Smooth, kShadings };
    static_assert(kProgramCount == kShadings + 1);
    struct MeshProgram {
        GlProgram program;
        GLint viewProjection = -1;
        GLint lightDirection = -1;
        GLint lightColor = -1;
        GLint ambient = -1;
        GLint path = -1;
    };
    [[nodiscard]] static Shading shadingOf(int kind);

    void drawBackground(const RenderFrame& frame);
    void collect(const RenderFrame& frame, const glm::mat4& viewProjection);
    void make(Shading shading);
    void use(Shading shading);
    void drawBatch(const Batch& batch, bool opaque);
    // The GL state back to what the UI pass expects.
    void finish();

    bool gles_;
    ProgramCache* programs_;
    bool plainBackground_;
    std::array<MeshProgram, kShadings> meshPrograms_;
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

    // This frame's uniforms, and the program in use (kShadings: none yet).
    glm::mat4 viewProjection_{1.0f};
    glm::vec3 light_{0.0f, -1.0f, 0.0f};
    glm::vec3 lightColor_{1.0f};
    glm::vec3 ambient_{0.0f};
    Shading current_ = kShadings;
    GLint uTop_ = -1;
    GLint uBottom_ = -1;
    GLint uClear_ = -1;
};

} // namespace engine

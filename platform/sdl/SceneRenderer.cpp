/*
 * Draws a frame's lit meshes and its background gradient with instanced OpenGL calls. The
 * constructor builds the static vertex buffers. Each frame, prepare() sorts the meshes into
 * batches through collect(), makes the programs they need, uploads the instances and works out the
 * uniforms; draw() then issues the calls from that stored state, so prepare() has to run first
 * with the same frame. A batch is a mesh kind, a winding and a range of the uploaded instances,
 * with opaque batches stored before see-through ones. use() resends the uniforms when the program
 * changes, going by current_.
 */
#include "platform/sdl/SceneRenderer.hpp"

#include "platform/sdl/CameraMath.hpp"
#include "platform/sdl/MeshBuilder.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

namespace engine {

namespace {

// The meshes' vertex stage. Faces are flat but the sphere's, so the light
// of a flat face is the same at each of its vertices: it is worked out here
// once per vertex and only carried to the pixels (the sphere's, SMOOTH, per
// pixel). A software renderer pays for each value a pixel interpolates.
const char* const kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
layout(location = 6) in vec4 aColor;
layout(location = 7) in float aEmission;
uniform mat4 uViewProjection;
uniform vec3 uLightDirection; // unit, the way the light travels
uniform vec3 uLightColor;     // times the intensity
uniform vec3 uAmbient;
#ifdef SMOOTH
out vec3 vNormal;
out vec4 vColor;
out float vEmission;
#else
out vec4 vColor; // lit, premultiplied
#endif
#ifdef STRAIGHT
out float vAcross;
#endif
#ifdef EDGE
out vec3 vLocal;
#endif
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    mat3 m = mat3(model);
    // Normals by the cofactor matrix: the inverse transpose up to scale.
    mat3 cof = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    float det = dot(m[0], cof[0]);
    vec3 normal = cof * aNormal * (det < 0.0 ? -1.0 : 1.0);
#ifdef SMOOTH
    vNormal = normal;
    vColor = aColor;
    vEmission = aEmission;
#else
    vec3 n = normalize(normal);
    vec3 base = aColor.rgb;
    float diffuse = max(dot(n, -uLightDirection), 0.0);
    vec3 ambient = uAmbient * (0.9 + 0.1 * n.y);
    vec3 lit = base * (ambient + uLightColor * diffuse) + base * aEmission;
    vColor = vec4(lit * aColor.a, aColor.a);
#endif
#ifdef STRAIGHT
    vAcross = aPosition.z;
#endif
#ifdef EDGE
    vLocal = aPosition;
#endif
    gl_Position = uViewProjection * (model * vec4(aPosition, 1.0));
}
)";

// Flat faces: the colour as the vertices lit it.
const char* const kFlatFragment = R"(
in vec4 vColor;
layout(location = 0) out vec4 oColor;
void main() {
    oColor = vColor;
}
)";

// The groove down the middle of the path on a tile's top face: how much it
// shades, at distance d from the path's centre line (1 outside it, from
// 0.095 plus a pixel on).
const char* const kGroove = R"(
float groove(float d) {
    float aa = max(fwidth(d), 1e-4);
    // Three smoothsteps (0.07 - aa to 0.07 + aa, 0.07 - aa to 0.07, 0.07 to
    // 0.095 + aa), sharing a division.
    float u = (d - 0.07 + aa) / aa;
    float t1 = clamp(u * 0.5, 0.0, 1.0);
    float t2 = clamp(u, 0.0, 1.0);
    float t3 = clamp((d - 0.07) / (0.025 + aa), 0.0, 1.0);
    float groove = 1.0 - t1 * t1 * (3.0 - 2.0 * t1);
    float lip = t2 * t2 * (3.0 - 2.0 * t2) * (1.0 - t3 * t3 * (3.0 - 2.0 * t3));
    return 1.0 - 0.16 * groove + 0.06 * lip;
}
)";

// A straight tile's top face, drawn apart from the rest of the tile (flat).
const char* const kStraightFragment = R"(
in vec4 vColor;
in float vAcross; // z: across the path, which runs along X
layout(location = 0) out vec4 oColor;
void main() {
    oColor = vec4(vColor.rgb * groove(abs(vAcross)), vColor.a);
}
)";

// The other triangles of a tile that reach its top: a straight tile's ends
// and chamfers, every one of a corner tile, where the path bends from -X to
// +Z; the groove only where they touch the top.
const char* const kEdgeFragment = R"(
in vec4 vColor;
in vec3 vLocal;
uniform int uPath; // 1 straight along X, 2 the bend
layout(location = 0) out vec4 oColor;
void main() {
    vec4 c = vColor;
    if (vLocal.y > 0.499) {
        c.rgb *= groove(uPath == 1 ? abs(vLocal.z) : abs(length(vLocal.xz - vec2(-0.5, 0.5)) - 0.5));
    }
    oColor = c;
}
)";

// The sphere, lit per pixel.
const char* const kSmoothFragment = R"(
in vec3 vNormal;
in vec4 vColor;
in float vEmission;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
layout(location = 0) out vec4 oColor;
void main() {
    vec3 n = normalize(vNormal);
    vec3 base = vColor.rgb;
    float diffuse = max(dot(n, -uLightDirection), 0.0);
    vec3 ambient = uAmbient * (0.9 + 0.1 * n.y);
    vec3 lit = base * (ambient + uLightColor * diffuse) + base * vEmission;
    oColor = vec4(lit * vColor.a, vColor.a);
}
)";

// One triangle larger than the view, made from gl_VertexID alone: vertices 0, 1 and 2 land at (-1,
// -1), (3, -1) and (-1, 3). vT runs from 0 at the bottom edge of the view to 1 at the top edge,
// and reaches 2 at the corner outside it.
const char* const kBackgroundVertex = R"(
out float vT;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
    vT = p.y * 0.5 + 0.5;
    // On the far plane: drawn after the opaque meshes, it shades only what they left.
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The same gradient for a software renderer: a quad of the view drawn first,
// its colours per vertex. A rasteriser on the CPU fills such a rectangle of
// interpolated colour on a fast path that a shader with noise or a depth test
// leaves, at a quarter of the cost; it gives up the dithering noise.
const char* const kPlainBackgroundVertex = R"(
uniform vec4 uTop;
uniform vec4 uBottom;
uniform vec3 uClear;
out vec4 vColor;
void main() {
    vec2 p = vec2(float(gl_VertexID & 1) * 2.0 - 1.0, float(gl_VertexID & 2) - 1.0);
    vec4 g = p.y > 0.0 ? uTop : uBottom;
    vColor = vec4(mix(uClear, g.rgb, g.a), 1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// The vertices have already mixed the gradient over the clear colour, so nothing is left to work
// out per pixel.
const char* const kPlainBackgroundFragment = R"(
in vec4 vColor;
layout(location = 0) out vec4 oColor;
void main() {
    oColor = vColor;
}
)";

// The gradient's alpha says how much of it covers the clear colour: at 0.25 the pixel is a quarter
// gradient and three quarters uClear. The result is written opaque, so it needs no blending.
const char* const kBackgroundFragment = R"(
in float vT;
uniform vec4 uTop;
uniform vec4 uBottom;
uniform vec3 uClear;
layout(location = 0) out vec4 oColor;
void main() {
    vec4 g = mix(uBottom, uTop, clamp(vT, 0.0, 1.0));
    vec3 c = mix(uClear, g.rgb, g.a);
    // Half a level of noise keeps the soft gradient from banding.
    float n = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    oColor = vec4(c + (n - 0.5) / 255.0, 1.0);
}
)";

} // namespace

// Sorts whole triangles into three groups and joins them again, keeping their order within each
// group. With 2 triangles in the first group and 8 in the second it returns {6, 30}: drawBatch
// then draws vertices 0 to 5, 6 to 29 and the rest with different programs.
std::pair<GLsizei, GLsizei> SceneRenderer::groovedFirst(std::vector<MeshVertex>& vertices, MeshKind kind) {
    auto onTop = [](const MeshVertex& m) {
        return m.position.y > 0.499f;
    };
    // 0: a straight tile's top face; 1: another triangle reaching the top; 2: the rest.
    auto group = [kind, &onTop](const MeshVertex* t) {
        // A corner tile gets no group 0, so its top face falls into group 1 and is drawn by the
        // Edge program, which knows the bend; the Straight program shades by the distance from z =
        // 0 alone.
        if (kind == MeshKind::Tile && std::all_of(t, t + 3, onTop)) {
            return 0;
        }
        return std::any_of(t, t + 3, onTop) ? 1 : 2;
    };
    std::vector<MeshVertex> groups[3];
    // Steps by whole triangles. Vertices left over at the end are dropped: of 7, the first 6 are
    // kept.
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) {
        std::vector<MeshVertex>& to = groups[group(&vertices[i])];
        to.insert(to.end(), vertices.begin() + static_cast<std::ptrdiff_t>(i),
                  vertices.begin() + static_cast<std::ptrdiff_t>(i + 3));
    }
    // The counts have to be taken before groups[0] is moved from below.
    const auto topFace = static_cast<GLsizei>(groups[0].size());
    const auto grooved = static_cast<GLsizei>(groups[0].size() + groups[1].size());
    vertices = std::move(groups[0]);
    vertices.insert(vertices.end(), groups[1].begin(), groups[1].end());
    vertices.insert(vertices.end(), groups[2].begin(), groups[2].end());
    return {topFace, grooved};
}

namespace {

// The define goes on a line of its own in front of the source, where the #ifdef blocks of
// kMeshVertex can see it. A null name leaves the source as it is.
std::string withDefine(const char* name, const char* source) {
    return name == nullptr ? std::string(source) : std::string("#define ") + name + "\n" + source;
}

} // namespace

// For a tile this is the shading of what remains after its top face and edge triangles, which
// drawBatch draws with Straight and Edge.
SceneRenderer::Shading SceneRenderer::shadingOf(int kind) {
    return static_cast<MeshKind>(kind) == MeshKind::Sphere ? Smooth : Flat;
}

// Builds a program the first time it is asked for; a non-zero id marks it as made, so repeated
// calls cost nothing. prepare() calls this for whatever drawBatch will use, because use() binds a
// program without making it.
void SceneRenderer::make(Shading shading) {
    MeshProgram& p = meshPrograms_[static_cast<std::size_t>(shading)];
    if (p.program.id() != 0) {
        return;
    }
    // Both arrays are indexed by Shading, so their entries must stay in the order Flat, Straight,
    // Edge, Smooth.
    const char* defines[kShadings] = {nullptr, "STRAIGHT", "EDGE", "SMOOTH"};
    const std::string fragments[kShadings] = {kFlatFragment, std::string(kGroove) + kStraightFragment,
                                              std::string(kGroove) + kEdgeFragment, kSmoothFragment};
    p.program = GlProgram(withDefine(defines[shading], kMeshVertex).c_str(), fragments[shading].c_str(),
                          gles_, programs_);
    p.viewProjection = p.program.uniform("uViewProjection");
    p.lightDirection = p.program.uniform("uLightDirection");
    p.lightColor = p.program.uniform("uLightColor");
    p.ambient = p.program.uniform("uAmbient");
    p.path = p.program.uniform("uPath");
}

// A GL context must be current. plainBackground_ is declared before backgroundProgram_ in the
// class, and members are initialised in that order, so it already has its value when it picks the
// shaders here.
SceneRenderer::SceneRenderer(bool gles, ProgramCache* programs, bool softwareRenderer)
    : gles_(gles), programs_(programs), plainBackground_(softwareRenderer),
      backgroundProgram_(plainBackground_ ? kPlainBackgroundVertex : kBackgroundVertex,
                         plainBackground_ ? kPlainBackgroundFragment : kBackgroundFragment, gles, programs) {
    uTop_ = backgroundProgram_.uniform("uTop");
    uBottom_ = backgroundProgram_.uniform("uBottom");
    uClear_ = backgroundProgram_.uniform("uClear");

    // The background takes no vertex attributes, but a core profile still refuses to draw without
    // a vertex array bound.
    glGenVertexArrays(1, &emptyVao_);
    glGenBuffers(1, &instanceVbo_);
    for (int k = 0; k < kKinds; ++k) {
        std::vector<MeshVertex> vertices = MeshBuilder::build(static_cast<MeshKind>(k));
        Mesh& mesh = meshes_[static_cast<std::size_t>(k)];
        const auto kind = static_cast<MeshKind>(k);
        // Other kinds keep topFace and grooved at 0, which makes the last draw in drawBatch cover
        // the whole mesh from vertex 0.
        if (kind == MeshKind::Tile || kind == MeshKind::CornerTile) {
            const auto [topFace, grooved] = groovedFirst(vertices, kind);
            mesh.topFace = topFace;
            mesh.grooved = grooved;
        }
        mesh.vertices = static_cast<GLsizei>(vertices.size());
        glGenVertexArrays(1, &mesh.vao);
        glGenBuffers(1, &mesh.vbo);
        glBindVertexArray(mesh.vao);
        glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(MeshVertex)),
                     vertices.data(), GL_STATIC_DRAW);
        // glVertexAttribPointer records the buffer bound at the time of the call, so mesh.vbo must
        // still be bound for attributes 0 and 1.
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
        // The four model columns, the colour and the emission advance once per instance rather
        // than per vertex. Their pointers are left to drawBatch, since they depend on where a
        // batch starts in the instance buffer.
        for (GLuint a = 2; a <= 7; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// The GL context has to be current still, as these calls act on whichever context is.
SceneRenderer::~SceneRenderer() {
    for (Mesh& m : meshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
    }
    glDeleteBuffers(1, &instanceVbo_);
    glDeleteVertexArrays(1, &emptyVao_);
}

// Binds its own program and changes the depth, culling and blending state without telling use(),
// so draw() must reset current_ and set its state again before drawing meshes after this.
void SceneRenderer::drawBackground(const RenderFrame& frame) {
    const Color top = frame.scene.backgroundTop;
    const Color bottom = frame.scene.backgroundBottom;
    const Color clear = frame.camera.valid ? frame.camera.clearColor : Color::black;
    if (plainBackground_) {
        // First, under everything.
        glDisable(GL_DEPTH_TEST);
    } else {
        // Behind every opaque mesh (the depth buffer is cleared to the far plane).
        glEnable(GL_DEPTH_TEST);
        // The triangle lies at exactly the depth the buffer is cleared to, so an empty pixel
        // passes only because equal depths do; GL_LESS would reject the whole background.
        glDepthFunc(GL_LEQUAL);
    }
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUseProgram(backgroundProgram_.id());
    glUniform4f(uTop_, top.r, top.g, top.b, top.a);
    glUniform4f(uBottom_, bottom.r, bottom.g, bottom.b, bottom.a);
    glUniform3f(uClear_, clear.r, clear.g, clear.b);
    glBindVertexArray(emptyVao_);
    if (plainBackground_) {
        // Four corners as a strip for the plain shader, three vertices for the large triangle;
        // each count belongs to the way its shader reads gl_VertexID.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    } else {
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
}

// Fills upload_ in drawing order and batches_ with ranges of it. Clearing the lists keeps their
// memory for the next frame.
void SceneRenderer::collect(const RenderFrame& frame, const glm::mat4& viewProjection) {
    for (auto& list : opaque_) {
        list.clear();
    }
    transparentOrder_.clear();
    upload_.clear();
    batches_.clear();

    auto toInstance = [](const MeshDraw& d) {
        Instance in{};
        // glm stores matrices by column, so the 16 floats are the four columns that the vertex
        // shader reads as aModel0 to aModel3.
        std::memcpy(in.model, glm::value_ptr(d.model), sizeof in.model);
        in.color[0] = d.color.r;
        in.color[1] = d.color.g;
        in.color[2] = d.color.b;
        in.color[3] = std::clamp(d.color.a, 0.0f, 1.0f);
        in.emission = d.emission;
        return in;
    };
    // A negative determinant means the model matrix turns the winding of its triangles round: a
    // scale of (-1, 1, 1) gives -1. Such meshes need their own batches because the front face is
    // set per batch.
    auto mirrored = [](const MeshDraw& d) {
        return glm::determinant(glm::mat3(d.model)) < 0.0f;
    };

    for (std::size_t i = 0; i < frame.meshes.size(); ++i) {
        const MeshDraw& d = frame.meshes[i];
        const int kind = static_cast<int>(d.mesh);
        // Skips kinds that would index outside the mesh table, and meshes that are fully
        // transparent.
        if (kind < 0 || kind >= kKinds || d.color.a <= 0.0f) {
            continue;
        }
        // d.model[3] is the mesh's origin in the world; under a perspective projection its clip w
        // grows with the distance along the view. A mesh is thus sorted as a whole, by its origin.
        const float depth = (viewProjection * d.model[3]).w;
        if (d.color.a >= 0.999f) {
            // Two lists per kind, the odd one for mirrored meshes: kind 3 mirrored goes to list 7,
            // which the loop below turns back into 7 / 2 = 3 and 7 % 2 = 1.
            opaque_[static_cast<std::size_t>(kind) * 2 + (mirrored(d) ? 1 : 0)].emplace_back(depth, i);
        } else {
            transparentOrder_.emplace_back(depth, i);
        }
    }
    // Opaque meshes near to far, so the depth test spares the shading of
    // what lies behind them (the track's pillars hide one another).
    for (int k = 0; k < kKinds * 2; ++k) {
        auto& list = opaque_[static_cast<std::size_t>(k)];
        if (list.empty()) {
            continue;
        }
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // The batch is pushed before its instances, so upload_.size() is still the index of its
        // first one. Lists of 3 and 2 meshes give the ranges 0 to 2 and 3 to 4.
        batches_.push_back({k / 2, (k % 2) == 1, upload_.size(), list.size()});
        for (const auto& [depth, index] : list) {
            upload_.push_back(toInstance(frame.meshes[index]));
        }
    }
    opaqueBatches_ = batches_.size();
    // See-through meshes far to near, in runs of one kind and winding.
    std::sort(transparentOrder_.begin(), transparentOrder_.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [depth, index] : transparentOrder_) {
        const MeshDraw& d = frame.meshes[index];
        const int kind = static_cast<int>(d.mesh);
        const bool mir = mirrored(d);
        // The first test keeps a see-through mesh from joining the last opaque batch. Only
        // neighbours in depth order are merged: Tile, Tile, Sphere, Tile becomes three batches of
        // 2, 1 and 1, since joining the last Tile to the first two would break the order.
        if (batches_.size() > opaqueBatches_ && batches_.back().kind == kind &&
            batches_.back().mirrored == mir) {
            ++batches_.back().count;
        } else {
            batches_.push_back({kind, mir, upload_.size(), 1});
        }
        upload_.push_back(toInstance(d));
    }
}

// Uniform values belong to a program, so each switch sends this frame's again; staying on the same
// program sends nothing. current_ must be kShadings whenever another program may have been bound
// or the frame's values have changed.
void SceneRenderer::use(Shading shading) {
    if (shading == current_) {
        return;
    }
    current_ = shading;
    const MeshProgram& p = meshPrograms_[static_cast<std::size_t>(shading)];
    glUseProgram(p.program.id());
    glUniformMatrix4fv(p.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection_));
    glUniform3fv(p.lightDirection, 1, glm::value_ptr(light_));
    glUniform3fv(p.lightColor, 1, glm::value_ptr(lightColor_));
    glUniform3fv(p.ambient, 1, glm::value_ptr(ambient_));
}

// Draws up to three vertex ranges of the mesh for each step: the top face, the edge triangles and
// the rest, each with its own program.
void SceneRenderer::drawBatch(const Batch& batch, bool opaque) {
    const Mesh& mesh = meshes_[static_cast<std::size_t>(batch.kind)];
    glBindVertexArray(mesh.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // The meshes' front faces are wound clockwise, and a mirrored model turns them
    // counter-clockwise; without the switch, culling would remove the faces towards the camera.
    glFrontFace(batch.mirrored ? GL_CCW : GL_CW);
    // One instance at a time for see-through ones, so each is whole before
    // the next one blends over it; opaque ones all at once.
    const std::size_t step = opaque ? batch.count : 1;
    // An opaque batch with first 10 and count 4 takes one pass of 4 instances; a see-through one
    // takes four passes, starting at 10, 11, 12 and 13.
    for (std::size_t first = batch.first; first < batch.first + batch.count; first += step) {
        // The starting instance is chosen by moving the attribute pointers. An Instance is 24
        // floats, 96 bytes, so instance 10 begins at byte 960 and its third model column at 992.
        const std::size_t base = first * sizeof(Instance);
        for (GLuint c = 0; c < 4; ++c) {
            glVertexAttribPointer(
                2 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                reinterpret_cast<const void*>(base + offsetof(Instance, model) + c * 4 * sizeof(float)));
        }
        glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<const void*>(base + offsetof(Instance, color)));
        glVertexAttribPointer(7, 1, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<const void*>(base + offsetof(Instance, emission)));
        const auto count = static_cast<GLsizei>(step);
        if (mesh.topFace > 0) {
            use(Straight);
            glDrawArraysInstanced(GL_TRIANGLES, 0, mesh.topFace, count);
        }
        if (mesh.grooved > mesh.topFace) {
            use(Edge);
            // Has to follow use(Edge), because glUniform1i writes to the program in use.
            glUniform1i(meshPrograms_[Edge].path,
                        static_cast<MeshKind>(batch.kind) == MeshKind::Tile ? 1 : 2);
            glDrawArraysInstanced(GL_TRIANGLES, mesh.topFace, mesh.grooved - mesh.topFace, count);
        }
        use(shadingOf(batch.kind));
        glDrawArraysInstanced(GL_TRIANGLES, mesh.grooved, mesh.vertices - mesh.grooved, count);
    }
}

// Leaves upload_ empty when there is no valid camera or nothing visible to draw, which draw()
// takes as the sign to paint the background alone. The lists are cleared before the early returns
// so that the last frame's meshes are not drawn again.
void SceneRenderer::prepare(const RenderFrame& frame, glm::ivec2 viewSize) {
    upload_.clear();
    batches_.clear();
    opaqueBatches_ = 0;
    if (!frame.camera.valid || frame.meshes.empty()) {
        return;
    }
    viewProjection_ = CameraMath::viewProjection(frame.camera, viewSize);
    collect(frame, viewProjection_);
    if (upload_.empty()) {
        return;
    }
    // Each program when a frame first needs it (the sphere's may never be).
    for (const Batch& b : batches_) {
        const Mesh& mesh = meshes_[static_cast<std::size_t>(b.kind)];
        make(shadingOf(b.kind));
        if (mesh.topFace > 0) {
            make(Straight);
        }
        if (mesh.grooved > mesh.topFace) {
            make(Edge);
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // Grows by half more than needed, and to at least 64: 100 instances reserve 150, 10 reserve
    // 64. A later frame of 120 then fits in the 150 without new storage.
    if (upload_.size() > instanceCapacity_) {
        instanceCapacity_ = std::max<std::size_t>(upload_.size() * 3 / 2, 64);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_ * sizeof(Instance)), nullptr,
                     GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(upload_.size() * sizeof(Instance)),
                    upload_.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    const SceneSettings& s = frame.scene;
    glm::vec3 light(s.lightDirection);
    // The shaders expect a unit vector, and normalising one of no length would divide by zero;
    // such a light shines straight down instead.
    light_ = glm::length(light) > 1e-6f ? glm::normalize(light) : glm::vec3(0.0f, -1.0f, 0.0f);
    lightColor_ = glm::vec3(s.lightColor.r, s.lightColor.g, s.lightColor.b) * s.lightIntensity;
    ambient_ = glm::vec3(s.ambientColor.r, s.ambientColor.g, s.ambientColor.b);
}

// The order carries the result: a plain background is painted before the meshes, the other one
// after the opaque meshes but before the see-through ones, which must blend over it.
void SceneRenderer::draw(const RenderFrame& frame) {
    if (upload_.empty()) {
        drawBackground(frame);
        finish();
        return;
    }
    current_ = kShadings; // the uniforms go to each program as it is first used
    if (plainBackground_) {
        drawBackground(frame);
    }
    // Set in full here, as the plain background has just turned off the depth test, depth writes
    // and culling.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    for (std::size_t b = 0; b < opaqueBatches_; ++b) {
        drawBatch(batches_[b], true);
    }
    if (!plainBackground_) {
        drawBackground(frame);
    }
    if (batches_.size() > opaqueBatches_) {
        current_ = kShadings; // the background's program came in between
        // drawBackground turned culling off if it ran after the opaque meshes.
        glEnable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        // The shaders output colour already multiplied by alpha, hence GL_ONE: a channel of 1.0 at
        // alpha 0.25 arrives as 0.25 and is added to 0.75 of what is there.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // See-through meshes are still tested against the opaque ones, but leave no depth that
        // could hide the next mesh.
        glDepthMask(GL_FALSE);
        for (std::size_t b = opaqueBatches_; b < batches_.size(); ++b) {
            drawBatch(batches_[b], false);
        }
    }
    finish();
}

// Ends both paths through draw(). Depth writes have to come back on because glClear leaves the
// depth buffer untouched while they are masked.
void SceneRenderer::finish() {
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

} // namespace engine

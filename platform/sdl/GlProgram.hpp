#pragma once

#include "platform/sdl/GlApi.hpp"

#include <string>

namespace engine {

class ProgramCache;

// A linked shader program. Sources are written in the GLES 3.0 / WebGL2
// subset of GLSL; the version line is chosen for the context at run time.
class GlProgram {
public:
    GlProgram() = default;
    // Throws std::runtime_error with the compiler's log. With a cache, a
    // binary kept from an earlier run is linked instead when it fits.
    GlProgram(const char* vertexSource, const char* fragmentSource, bool gles, ProgramCache* cache = nullptr);
    ~GlProgram();
    GlProgram(GlProgram&& other) noexcept;
    GlProgram& operator=(GlProgram&& other) noexcept;
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    [[nodiscard]] GLuint id() const { return id_; }
    [[nodiscard]] GLint uniform(const char* name) const { return glGetUniformLocation(id_, name); }

    // "#version 300 es" with default precisions, or "#version 330 core".
    [[nodiscard]] static std::string header(bool gles);

private:
    GLuint id_ = 0;
};

} // namespace engine

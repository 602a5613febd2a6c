/*
 * Builds a linked GL program from two shader sources, or takes it from the ProgramCache when that
 * has one for the same text. A cache hit skips compiling altogether; a miss compiles, links and
 * then stores the result. The object owns the GL program, with id 0 meaning none, and moving hands
 * the id over. Building and destroying both call GL, so the context must be current.
 */
#include "platform/sdl/GlProgram.hpp"

#include "platform/sdl/ProgramCache.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace engine {

namespace {

GLuint compile(GLenum type, const std::string& source) {
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // At least one zeroed byte, so the log reads as an empty string when the driver gives
        // none.
        std::vector<char> log(static_cast<std::size_t>(std::max(length, 1)));
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        glDeleteShader(shader);
        throw std::runtime_error(std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                                 " shader does not compile: " + log.data());
    }
    return shader;
}

} // namespace

std::string GlProgram::header(bool gles) {
    return gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
}

GlProgram::GlProgram(const char* vertexSource, const char* fragmentSource, bool gles, ProgramCache* cache) {
    const std::string head = header(gles);
    std::string sources;
    if (cache != nullptr && cache->enabled()) {
        // The NUL marks where one stage ends, so text moved from one shader to the other makes a
        // different key. A non-empty string also tells the steps below that the cache is in use.
        sources = head + vertexSource + '\0' + head + fragmentSource;
        if ((id_ = cache->load(sources)) != 0) {
            return;
        }
    }
    const GLuint vs = compile(GL_VERTEX_SHADER, head + vertexSource);
    GLuint fs = 0;
    try {
        fs = compile(GL_FRAGMENT_SHADER, head + fragmentSource);
    } catch (...) {
        // The vertex shader is a bare id that nothing else would release when the fragment shader
        // throws.
        glDeleteShader(vs);
        throw;
    }
    id_ = glCreateProgram();
    glAttachShader(id_, vs);
    glAttachShader(id_, fs);
#ifndef __EMSCRIPTEN__
    if (!sources.empty()) {
        // The hint takes effect at the next link, so it has to be set before glLinkProgram.
        glProgramParameteri(id_, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    }
#endif
    glLinkProgram(id_);
    // Attached shaders are only marked for deletion here and go away with the program, so this is
    // done whether or not the link worked.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(id_, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(id_, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> log(static_cast<std::size_t>(std::max(length, 1)));
        glGetProgramInfoLog(id_, length, nullptr, log.data());
        // The destructor does not run for a constructor that throws, so the program is deleted by
        // hand.
        glDeleteProgram(id_);
        id_ = 0;
        throw std::runtime_error(std::string("shader program does not link: ") + log.data());
    }
    if (!sources.empty()) {
        cache->store(sources, id_);
    }
}

GlProgram::~GlProgram() {
    if (id_ != 0) {
        glDeleteProgram(id_);
    }
}

GlProgram::GlProgram(GlProgram&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

GlProgram& GlProgram::operator=(GlProgram&& other) noexcept {
    // Without this check, moving an object onto itself would delete the program it keeps.
    if (this != &other) {
        if (id_ != 0) {
            glDeleteProgram(id_);
        }
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

} // namespace engine

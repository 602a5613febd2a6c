#include "platform/sdl/RenderTarget.hpp"

#include <glm/common.hpp>

#include <stdexcept>

namespace engine {

RenderTarget::~RenderTarget() {
    release();
}

void RenderTarget::release() {
    const GLuint fbos[] = {msFbo_, fbo_};
    const GLuint rbs[] = {msColor_, msDepth_, color_, depth_};
    if (msFbo_ != 0 || fbo_ != 0) {
        glDeleteFramebuffers(2, fbos);
    }
    if (msColor_ != 0 || msDepth_ != 0 || color_ != 0 || depth_ != 0) {
        glDeleteRenderbuffers(4, rbs);
    }
    msFbo_ = msColor_ = msDepth_ = fbo_ = color_ = depth_ = 0;
    size_ = {0, 0};
}

int RenderTarget::resize(glm::ivec2 size, int samples) {
    size = glm::max(size, glm::ivec2(1));
    samples = samples <= 1 ? 0 : samples;
    if (size == size_ && samples == samples_ && fbo_ != 0) {
        return samples_;
    }
    release();
    size_ = size;
    samples_ = samples;

    auto storage = [&](GLuint rb, GLenum format, int s) {
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        if (s > 0) {
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, format, size.x, size.y);
        } else {
            glRenderbufferStorage(GL_RENDERBUFFER, format, size.x, size.y);
        }
    };

    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &color_);
    storage(color_, GL_RGBA8, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    if (samples_ == 0) {
        glGenRenderbuffers(1, &depth_);
        storage(depth_, GL_DEPTH_COMPONENT24, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        release();
        throw std::runtime_error("the offscreen frame buffer is incomplete");
    }
    if (samples_ > 0) {
        glGenFramebuffers(1, &msFbo_);
        glGenRenderbuffers(1, &msColor_);
        glGenRenderbuffers(1, &msDepth_);
        storage(msColor_, GL_RGBA8, samples_);
        storage(msDepth_, GL_DEPTH_COMPONENT24, samples_);
        glBindFramebuffer(GL_FRAMEBUFFER, msFbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msDepth_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            // Multisampling refused at this size: draw without it.
            const glm::ivec2 keep = size_;
            release();
            return resize(keep, 0);
        }
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return samples_;
}

void RenderTarget::bindForDrawing() {
    glBindFramebuffer(GL_FRAMEBUFFER, samples_ > 0 ? msFbo_ : fbo_);
    glViewport(0, 0, size_.x, size_.y);
    resolved_ = samples_ == 0;
}

void RenderTarget::resolve() {
    if (resolved_) {
        return;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    glBlitFramebuffer(0, 0, size_.x, size_.y, 0, 0, size_.x, size_.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    resolved_ = true;
}

void RenderTarget::present(glm::ivec2 origin, glm::ivec2 drawableSize, bool gles) {
    const bool fills = origin == glm::ivec2(0) && size_ == drawableSize;
    GLuint source = fbo_;
    if (samples_ > 0) {
        if (!gles) {
            source = msFbo_; // resolved by the copy itself
        } else {
            // GLES and WebGL2 resolve only between equal formats, and the
            // window's buffer may have no alpha: resolve here, then copy.
            resolve();
        }
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, drawableSize.x, drawableSize.y);
    glDisable(GL_SCISSOR_TEST);
    if (!fills) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBlitFramebuffer(0, 0, size_.x, size_.y, origin.x, origin.y, origin.x + size_.x, origin.y + size_.y,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void RenderTarget::readRgba(std::vector<std::uint8_t>& out) {
    resolve();
    out.resize(static_cast<std::size_t>(size_.x) * static_cast<std::size_t>(size_.y) * 4u);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size_.x, size_.y, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

} // namespace engine

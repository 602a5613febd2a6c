/*
 * Owns the frame buffers a frame is drawn into and gets the result to the window or to memory.
 * resize picks the mode and builds the buffers, beginFrame binds and clears the target, and after
 * drawing, readRgba and present consume it. Both use the size from resize and the origin stored by
 * beginFrame, so they must follow those calls. resolved_ tracks whether the plain buffer already
 * holds the current multisampled frame. A GL context must be current whenever buffers are made or
 * deleted.
 */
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
    // GL ignores zero names in these arrays, so a partly built set can be passed whole. The tests
    // mean an object that never went offscreen makes no GL calls here.
    if (msFbo_ != 0 || fbo_ != 0) {
        glDeleteFramebuffers(2, fbos);
    }
    if (msColor_ != 0 || msDepth_ != 0 || color_ != 0 || depth_ != 0) {
        glDeleteRenderbuffers(4, rbs);
    }
    msFbo_ = msColor_ = msDepth_ = fbo_ = color_ = depth_ = 0;
}

int RenderTarget::resize(glm::ivec2 size, int samples) {
    size = glm::max(size, glm::ivec2(1));
    samples = samples <= 1 ? 0 : samples;
    // Catches setWindowHasDepth(false) arriving after a resize: size and samples still match, but
    // no offscreen buffer exists yet.
    const bool made = offscreen() ? fbo_ != 0 : true;
    if (size == size_ && samples == samples_ && made) {
        return samples_;
    }
    release();
    size_ = size;
    samples_ = samples;
    // offscreen() reads samples_, so the new value has to be stored before this test.
    if (!offscreen()) {
        return 0; // the window's own buffers
    }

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
    // With multisampling this buffer only receives resolved colour, so depth goes on the
    // multisampled one instead.
    if (samples_ == 0) {
        glGenRenderbuffers(1, &depth_);
        storage(depth_, GL_DEPTH_COMPONENT24, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    }
    const bool plainComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (samples_ == 0) {
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!plainComplete) {
            release();
            throw std::runtime_error("the offscreen frame buffer is incomplete");
        }
        return 0;
    }
    glGenFramebuffers(1, &msFbo_);
    glGenRenderbuffers(1, &msColor_);
    glGenRenderbuffers(1, &msDepth_);
    storage(msColor_, GL_RGBA8, samples_);
    storage(msDepth_, GL_DEPTH_COMPONENT24, samples_);
    glBindFramebuffer(GL_FRAMEBUFFER, msFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msDepth_);
    const bool msComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!plainComplete || !msComplete) {
        // Multisampling refused at this size: draw without it.
        release();
        // Recurses once at most, since a call with 0 samples returns or throws before reaching
        // this point. samples_ still holds the refused count, so the early return isn't taken.
        return resize(size_, 0);
    }
    return samples_;
}

void RenderTarget::beginFrame(glm::ivec2 origin, glm::ivec2 drawableSize) {
    origin_ = origin;
    drawable_ = drawableSize;
    // Scissor and depth mask both limit glClear, so state left by earlier drawing would leave
    // parts of the old frame.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    if (offscreen()) {
        glBindFramebuffer(GL_FRAMEBUFFER, samples_ > 0 ? msFbo_ : fbo_);
        glViewport(0, 0, size_.x, size_.y);
        resolved_ = samples_ == 0;
    } else {
        // The whole window: its bars are black and nothing of an earlier frame shows.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The viewport doesn't restrict glClear, so the bars are cleared as well.
        glViewport(origin.x, origin.y, size_.x, size_.y);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Does its copy at most once per beginFrame, so a capture followed by present costs one resolve.
// It changes both framebuffer bindings; callers bind their own afterwards.
void RenderTarget::resolve() {
    if (resolved_ || samples_ == 0) {
        return;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    glBlitFramebuffer(0, 0, size_.x, size_.y, 0, 0, size_.x, size_.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    resolved_ = true;
}

void RenderTarget::present(bool gles) {
    if (!offscreen()) {
        return; // drawn in place
    }
    // When the view covers the whole drawable the copy overwrites every pixel and the clear is
    // skipped. A 1280x720 view in a 1280x800 drawable has origin (0, 40), so the rows outside 40
    // to 759 need clearing.
    const bool fills = origin_ == glm::ivec2(0) && size_ == drawable_;
    GLuint source = samples_ > 0 ? msFbo_ : fbo_; // a multisampled one is resolved by the copy itself
    if (gles && samples_ > 0) {
        // GLES and WebGL2 resolve only between equal formats, and the
        // window's buffer may have no alpha: resolve here, then copy.
        resolve();
        source = fbo_;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, drawable_.x, drawable_.y);
    // The scissor would clip the blit as well as the clear.
    glDisable(GL_SCISSOR_TEST);
    if (!fills) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBlitFramebuffer(0, 0, size_.x, size_.y, origin_.x, origin_.y, origin_.x + size_.x, origin_.y + size_.y,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void RenderTarget::readRgba(std::vector<std::uint8_t>& out) {
    out.resize(static_cast<std::size_t>(size_.x) * static_cast<std::size_t>(size_.y) * 4u);
    // Rows must be tightly packed to match the size computed above.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (offscreen()) {
        // glReadPixels can't read a multisampled framebuffer, so the plain copy has to be brought
        // up to date first.
        resolve();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glReadPixels(0, 0, size_.x, size_.y, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(origin_.x, origin_.y, size_.x, size_.y, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

} // namespace engine

// The browser's floor for the game's figures (web/measure.mjs): an SDL2
// window whose WebGL2 context is cleared at every animation frame, nothing
// else. Its download and its frame rate are what the page costs at least.

#include <GLES3/gl3.h>
#include <SDL.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>

namespace {

SDL_Window* gWindow = nullptr;
int gFrames = 0;

void frame() {
    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(gWindow, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(gWindow);
    if (gFrames++ == 0) {
        // When the first frame was drawn, as the game's page tells its own.
        EM_ASM({ Module.firstFrameAt = performance.now(); });
    }
}

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE int glintway_floor_frames() {
    return gFrames;
}

int main() {
    double w = 0.0;
    double h = 0.0;
    if (emscripten_get_element_css_size("#canvas", &w, &h) != EMSCRIPTEN_RESULT_SUCCESS || w < 1.0 ||
        h < 1.0) {
        w = 390.0;
        h = 844.0;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    gWindow = SDL_CreateWindow("floor", 0, 0, static_cast<int>(w), static_cast<int>(h),
                               SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI);
    if (gWindow == nullptr || SDL_GL_CreateContext(gWindow) == nullptr) {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        return 1;
    }
    emscripten_set_main_loop(frame, 0, false);
    return 0;
}

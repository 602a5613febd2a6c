#pragma once

// The GL entry points: libepoxy on the desktop (it picks GL 3.3 core or GLES
// 3.0 at run time); in the browser, WebGL2 through emscripten's GLES 3.0 header.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

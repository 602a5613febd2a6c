# The browser build: emscripten's toolchain, plus the libraries scripts/web
# builds into its cache (GLINTWAY_WEB_PREFIX, by default
# $XDG_CACHE_HOME/glintway-web/prefix or ~/.cache/glintway-web/prefix).

if(NOT EMSCRIPTEN_ROOT)
  if(DEFINED ENV{EMSCRIPTEN})
    set(EMSCRIPTEN_ROOT "$ENV{EMSCRIPTEN}")
  else()
    find_program(_glintway_emcc emcc REQUIRED)
    get_filename_component(_glintway_emcc "${_glintway_emcc}" REALPATH)
    get_filename_component(EMSCRIPTEN_ROOT "${_glintway_emcc}" DIRECTORY)
  endif()
endif()
include("${EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")

if(NOT GLINTWAY_WEB_PREFIX)
  if(DEFINED ENV{GLINTWAY_WEB_PREFIX})
    set(GLINTWAY_WEB_PREFIX "$ENV{GLINTWAY_WEB_PREFIX}")
  elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(GLINTWAY_WEB_PREFIX "$ENV{XDG_CACHE_HOME}/glintway-web/prefix")
  else()
    set(GLINTWAY_WEB_PREFIX "$ENV{HOME}/.cache/glintway-web/prefix")
  endif()
endif()
set(GLINTWAY_WEB_PREFIX "${GLINTWAY_WEB_PREFIX}" CACHE PATH "Libraries built for the browser by scripts/web")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GLINTWAY_WEB_PREFIX)
# Ahead of emscripten's sysroot, whose SDL2 package asks for a download.
list(PREPEND CMAKE_FIND_ROOT_PATH "${GLINTWAY_WEB_PREFIX}")
set(ENV{PKG_CONFIG_LIBDIR} "${GLINTWAY_WEB_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Every library throws and catches (the world catches what escapes a
# component). The libc++ of this emscripten has its coroutines under
# <experimental/coroutine>; web/compat gives them their C++20 names.
set(CMAKE_CXX_FLAGS_INIT
  "-fexceptions -isystem ${CMAKE_CURRENT_LIST_DIR}/../compat -Wno-deprecated-experimental-coroutine")
set(CMAKE_C_FLAGS_INIT "-fexceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions")

# Release for the browser is built for size, as its libraries are: the page
# downloads every byte, and a frame's time goes to drawing, not to this code.
# (Cache entries made before the compiler's own defaults, which would end in -O3.)
set(CMAKE_C_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "Flags of a Release build in the browser")
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "Flags of a Release build in the browser")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE "-Os" CACHE STRING "Link flags of a Release build in the browser")

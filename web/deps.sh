# The C libraries the browser build links, built once for WebAssembly from
# Debian's own source packages into a cache outside the repository.
# Sourced by scripts/web; expects $cache, $jobs and a working emcc.
#
# Each library is compiled straight from its file list with emcc and archived
# with emar (no configure step: a configure run under emcc links a test
# program for every check and costs minutes). A library is rebuilt only when
# its source version or its recipe below changes (stamps/<name>).

apt_dir=$cache/apt
downloads=$cache/downloads
sources=$cache/src
objects=$cache/obj
prefix=$cache/prefix
stamps=$cache/stamps

# Bump a recipe's number when its flags or file list change. Everything is
# compiled for size (-Os): the page downloads every byte of it, and a frame's
# time goes to drawing, not to these libraries.
declare -A recipe=(
  [zlib]=2 [libpng1.6]=2 [sqlite3]=3 [libmd]=2 [util-linux]=3 [fmtlib]=2
  [glm]=1 [nlohmann-json3]=1 [freetype]=3 [libsdl2]=2 [libogg]=1 [libvorbis]=1 [libsdl2-mixer]=4
  [libsdl2-ttf]=2 [uriparser]=2
)
# Built against these (their headers, which a rebuild of them replaces): a
# library is rebuilt when one of them is.
declare -A built_on=(
  [libpng1.6]="zlib" [libvorbis]="libogg" [libsdl2-mixer]="libsdl2 libogg libvorbis"
  [libsdl2-ttf]="libsdl2 freetype"
)
dep_order=(zlib libpng1.6 sqlite3 libmd util-linux fmtlib glm nlohmann-json3 freetype libsdl2
  libogg libvorbis libsdl2-mixer libsdl2-ttf uriparser)

# --- Sources -----------------------------------------------------------------

apt_private() { # apt-get|apt-cache ARGS...
  local tool=$1
  shift
  "$tool" -q -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/parts" \
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
    -o Debug::NoLocking=1 -o APT::Sandbox::User=root "$@"
}

# A sources list of our own: the deb-src twins of the machine's Debian
# entries (same mirrors, same keys), so nothing under /etc changes.
prepare_apt() {
  [ -s "$apt_dir/parts/deb-src.sources" ] && [ -d "$apt_dir/lists" ] &&
    find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -newermt '-7 days' | grep -q . && return 0
  mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$apt_dir/sources.list"
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  python3 - "$codename" "$apt_dir" <<'EOF'
import glob, re, sys
codename, out_dir = sys.argv[1], sys.argv[2]
stanzas, lines = [], []
for path in sorted(glob.glob('/etc/apt/sources.list.d/*.sources')):
    for st in open(path, encoding='utf-8').read().split('\n\n'):
        if re.search(r'^Types:.*\bdeb\b', st, re.M) and (not codename or codename in st):
            stanzas.append(re.sub(r'^Types:.*$', 'Types: deb-src', st.strip(), flags=re.M))
for path in ['/etc/apt/sources.list'] + sorted(glob.glob('/etc/apt/sources.list.d/*.list')):
    try:
        text = open(path, encoding='utf-8').read()
    except OSError:
        continue
    for line in text.splitlines():
        if re.match(r'\s*deb\s', line) and (not codename or codename in line):
            lines.append(re.sub(r'^\s*deb\s', 'deb-src ', line))
open(out_dir + '/parts/deb-src.sources', 'w').write('\n\n'.join(stanzas) + '\n')
open(out_dir + '/sources.list', 'w').write('\n'.join(lines) + '\n')
if not stanzas and not lines:
    sys.exit('web: no Debian entry in the apt sources of this machine')
EOF
  echo "web: reading the source package lists"
  apt_private apt-get update >"$apt_dir/update.log" 2>&1 || {
    tail -20 "$apt_dir/update.log" >&2
    echo "web: apt-get update of the private source lists failed" >&2
    return 1
  }
}

# fetch_source PACKAGE: the unpacked Debian source (with Debian's patches) in
# $sources/PACKAGE, its version in $sources/PACKAGE.version. A version whose
# files the mirror lacks is skipped for the next older one.
fetch_source() {
  local pkg=$1
  local dir=$sources/$pkg
  [ -d "$dir" ] && [ -s "$dir.version" ] && return 0
  mkdir -p "$downloads/$pkg" "$sources"
  local dsc
  dsc=$(ls "$downloads/$pkg"/*.dsc 2>/dev/null | head -1 || true)
  if [ -z "$dsc" ]; then
    prepare_apt
    local versions
    versions=$(apt_private apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -u |
      python3 -c '
import sys, subprocess, functools
vs = [l.strip() for l in sys.stdin if l.strip()]
def cmp(a, b):
    if a == b: return 0
    return -1 if subprocess.run(["dpkg", "--compare-versions", a, "lt", b]).returncode == 0 else 1
print("\n".join(sorted(vs, key=functools.cmp_to_key(cmp), reverse=True)))')
    [ -n "$versions" ] || { echo "web: no source package $pkg in the lists" >&2; return 1; }
    local v
    for v in $versions; do
      if (cd "$downloads/$pkg" && apt_private apt-get source --download-only "$pkg=$v" >"fetch.log" 2>&1); then
        break
      fi
      rm -f "$downloads/$pkg"/*.dsc
    done
    dsc=$(ls "$downloads/$pkg"/*.dsc 2>/dev/null | head -1 || true)
    [ -n "$dsc" ] || { cat "$downloads/$pkg/fetch.log" >&2; echo "web: cannot fetch the source of $pkg" >&2; return 1; }
  fi
  rm -rf "$dir" "$dir.tmp"
  dpkg-source -q -x --no-check "$dsc" "$dir.tmp" >/dev/null
  mv "$dir.tmp" "$dir"
  sed -n 's/^Version: //p' "$dsc" | head -1 >"$dir.version"
}

# --- Compiling -----------------------------------------------------------------

# compile_archive NAME SRCDIR "FLAGS" FILE...: compiles the files (relative to
# SRCDIR) into $prefix/lib/libNAME.a, in parallel through a small ninja file.
compile_archive() {
  local name=$1 src=$2 flags=$3
  shift 3
  local dir=$objects/$name
  mkdir -p "$dir" "$prefix/lib"
  local out=$prefix/lib/lib$name.a
  {
    echo "flags = $flags"
    echo "rule cc"
    echo "  command = emcc \$flags -MD -MF \$out.d -c \$in -o \$out"
    echo "  depfile = \$out.d"
    echo "  description = emcc \$in"
    echo "rule ar"
    echo "  command = rm -f \$out && emar rcs \$out \$in"
    local objs=() f o
    for f in "$@"; do
      o=$dir/${f//\//_}.o
      objs+=("$o")
      echo "build $o: cc $src/$f"
    done
    echo "build $out: ar ${objs[*]}"
  } >"$dir/build.ninja"
  ninja -C "$dir" -j"$jobs" --quiet 2>/dev/null || ninja -C "$dir" -j"$jobs" >/dev/null
}

# Files under DIR (relative to BASE) matching *.c, one directory level.
c_files() {
  local base=$1 d f
  shift
  for d in "$@"; do
    for f in "$base/$d"/*.c; do
      [ -e "$f" ] && echo "${f#"$base"/}"
    done
  done
}

copy_headers() { # DEST FILE...
  local dest=$1
  shift
  mkdir -p "$dest"
  cp "$@" "$dest/"
}

write_pc() { # NAME VERSION LIBS [CFLAGS]
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/$1.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $1
Description: $1 for the Glintway browser build
Version: $2
Libs: -L\${libdir} $3
Cflags: -I\${includedir} ${4:-}
EOF
}

# An imported target for find_package(NAME CONFIG): write_config NAME TARGET VERSION "INCLUDES" "LIBS"
write_config() {
  local name=$1 target=$2 version=$3 includes=$4 libs=$5
  local dir=$prefix/lib/cmake/$name
  mkdir -p "$dir"
  local kind=INTERFACE location=""
  if [ -n "$libs" ]; then
    kind=STATIC
    location="IMPORTED_LOCATION \"$libs\""
  fi
  cat >"$dir/${name}Config.cmake" <<EOF
# Made by scripts/web for the browser build.
if(NOT TARGET $target)
  add_library($target $kind IMPORTED)
  set_target_properties($target PROPERTIES $location
    INTERFACE_INCLUDE_DIRECTORIES "$includes")
endif()
set(${name}_FOUND TRUE)
EOF
  cat >"$dir/${name}ConfigVersion.cmake" <<EOF
set(PACKAGE_VERSION "$version")
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
  if(PACKAGE_FIND_VERSION STREQUAL PACKAGE_VERSION)
    set(PACKAGE_VERSION_EXACT TRUE)
  endif()
endif()
EOF
}

upstream_version() { # PACKAGE -> 1.2.13 from 1:1.2.13.dfsg-1
  sed -e 's/^[0-9]*://' -e 's/[-+~].*//' -e 's/\.dfsg.*//' "$sources/$1.version"
}

# --- Recipes -------------------------------------------------------------------

build_zlib() {
  local s=$sources/zlib
  compile_archive z "$s" "-Os -w -I$s" adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c \
    gzread.c gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
  copy_headers "$prefix/include" "$s/zlib.h" "$s/zconf.h"
}

build_libpng1.6() {
  local s=$sources/libpng1.6
  cp "$s/scripts/pnglibconf.h.prebuilt" "$s/pnglibconf.h"
  compile_archive png16 "$s" "-Os -w -I$s -I$prefix/include" png.c pngerror.c pngget.c pngmem.c \
    pngpread.c pngread.c pngrio.c pngrtran.c pngrutil.c pngset.c pngtrans.c pngwio.c pngwrite.c \
    pngwtran.c pngwutil.c
  ln -sf libpng16.a "$prefix/lib/libpng.a"
  copy_headers "$prefix/include" "$s/png.h" "$s/pngconf.h" "$s/pnglibconf.h"
}

# The amalgamation is made by the source tree's own native tools (tclsh),
# then compiled once. No WAL (the browser's file system has no shared
# memory; the store's "journal_mode=WAL" then keeps the rollback journal),
# no threads, no extension loading.
build_sqlite3() {
  local s=$sources/sqlite3 b=$objects/sqlite3-native
  if [ ! -s "$b/sqlite3.c" ]; then
    rm -rf "$b"
    mkdir -p "$b"
    (cd "$b" && "$s/configure" --disable-tcl >configure.log 2>&1 && make -j"$jobs" sqlite3.c >make.log 2>&1) || {
      tail -20 "$b"/*.log >&2
      return 1
    }
  fi
  # Left out what the preferences store never asks for (the page downloads
  # every byte): JSON, UTF-16, deprecated and tracing interfaces and the like.
  compile_archive sqlite3 "$b" "-Os -w -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_WAL -DSQLITE_OMIT_LOAD_EXTENSION \
    -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_OMIT_SHARED_CACHE -DSQLITE_DQS=0 -DSQLITE_OMIT_JSON \
    -DSQLITE_OMIT_DEPRECATED -DSQLITE_OMIT_PROGRESS_CALLBACK -DSQLITE_OMIT_DECLTYPE -DSQLITE_OMIT_UTF16 \
    -DSQLITE_OMIT_COMPLETE -DSQLITE_OMIT_GET_TABLE -DSQLITE_OMIT_TCL_VARIABLE -DSQLITE_OMIT_AUTHORIZATION \
    -DSQLITE_OMIT_INTROSPECTION_PRAGMAS -DSQLITE_OMIT_DESERIALIZE -DSQLITE_UNTESTABLE \
    -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_MAX_EXPR_DEPTH=0" sqlite3.c
  copy_headers "$prefix/include" "$b/sqlite3.h" "$s/src/sqlite3ext.h" 2>/dev/null ||
    copy_headers "$prefix/include" "$b/sqlite3.h"
}

build_libmd() {
  local s=$sources/libmd
  mkdir -p "$objects/md-config"
  cat >"$objects/md-config/config.h" <<'EOF'
#define HAVE_UNISTD_H 1
#define HAVE_STDINT_H 1
#define HAVE_STRING_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_SYS_STAT_H 1
EOF
  local f
  for f in md2 md4 md5 rmd160 sha1 sha256 sha384 sha512; do
    if [ ! -e "$s/src/${f}hl.c" ]; then
      # Made from the template the way the source tree's makefile does.
      local hn=${f^^}
      case $f in sha256) hn=SHA256 ;; sha384) hn=SHA384 ;; sha512) hn=SHA512 ;; rmd160) hn=RMD160 ;; esac
      sed -e "s/hashinc/${f}.h/g" -e "s/HASH/${hn}/g" "$s/src/helper.c" >"$s/src/${f}hl.c"
    fi
  done
  compile_archive md "$s" "-Os -w -I$objects/md-config -I$s/include" src/md2.c src/md4.c src/md5.c \
    src/rmd160.c src/sha1.c src/sha2.c src/md2hl.c src/md4hl.c src/md5hl.c src/rmd160hl.c src/sha1hl.c \
    src/sha256hl.c src/sha384hl.c src/sha512hl.c
  copy_headers "$prefix/include" "$s"/include/*.h
  write_pc libmd "$(upstream_version libmd)" "-lmd"
}

# libuuid alone out of util-linux, with a small config of our own.
build_util-linux() {
  local s=$sources/util-linux
  mkdir -p "$objects/uuid-config"
  cat >"$objects/uuid-config/config.h" <<'EOF'
#define PACKAGE "util-linux"
#define PACKAGE_STRING "util-linux"
#define HAVE_UNISTD_H 1
#define HAVE_STDLIB_H 1
#define HAVE_SYS_TIME_H 1
#define HAVE_SYS_FILE_H 1
#define HAVE_SYS_IOCTL_H 1
#define HAVE_SYS_SOCKET_H 1
#define HAVE_SYS_UN_H 1
#define HAVE_NETINET_IN_H 1
#define HAVE_NET_IF_H 1
#define HAVE_NANOSLEEP 1
#define HAVE_ERR_H 1
#define HAVE_ERRX 1
#define HAVE_WARNX 1
#define HAVE_LOFF_T 1
#define HAVE_STRNLEN 1
#define HAVE_STRNDUP 1
#define HAVE_JRAND48 1
EOF
  compile_archive uuid "$s" "-Os -w -include $objects/uuid-config/config.h -I$objects/uuid-config \
    -I$s/include -I$s/libuuid/src" libuuid/src/clear.c libuuid/src/compare.c libuuid/src/copy.c \
    libuuid/src/gen_uuid.c libuuid/src/isnull.c libuuid/src/pack.c libuuid/src/parse.c \
    libuuid/src/predefined.c libuuid/src/unpack.c libuuid/src/unparse.c libuuid/src/uuid_time.c \
    lib/randutils.c lib/md5.c lib/sha1.c
  copy_headers "$prefix/include/uuid" "$s/libuuid/src/uuid.h"
  write_pc uuid "$(upstream_version util-linux)" "-luuid" "-I\${includedir}/uuid"
}

build_fmtlib() {
  local s=$sources/fmtlib
  compile_archive fmt "$s" "-Os -w -std=c++20 -I$s/include" src/format.cc src/os.cc
  mkdir -p "$prefix/include"
  rm -rf "$prefix/include/fmt"
  cp -r "$s/include/fmt" "$prefix/include/fmt"
  write_config fmt fmt::fmt "$(upstream_version fmtlib)" "$prefix/include" "$prefix/lib/libfmt.a"
}

build_glm() {
  local s=$sources/glm
  rm -rf "$prefix/include/glm"
  mkdir -p "$prefix/include"
  cp -r "$s/glm" "$prefix/include/glm"
  find "$prefix/include/glm" -name '*.txt' -delete
  write_config glm glm::glm "$(upstream_version glm)" "$prefix/include" ""
}

build_nlohmann-json3() {
  local s=$sources/nlohmann-json3
  rm -rf "$prefix/include/nlohmann"
  mkdir -p "$prefix/include"
  cp -r "$s/single_include/nlohmann" "$prefix/include/nlohmann"
  write_config nlohmann_json nlohmann_json::nlohmann_json "$(upstream_version nlohmann-json3)" \
    "$prefix/include" ""
}

# The leaderboard address's reader: plain C, its config written here (the
# source tree makes it with CMake); narrow characters only, as the game uses it.
build_uriparser() {
  local s=$sources/uriparser
  local version
  version=$(upstream_version uriparser)
  mkdir -p "$objects/uriparser-config"
  cat >"$objects/uriparser-config/UriConfig.h" <<EOF
#if !defined(URI_CONFIG_H)
# define URI_CONFIG_H 1
#define PACKAGE_VERSION "$version"
#endif
EOF
  compile_archive uriparser "$s" "-Os -w -DURI_NO_UNICODE -DURI_STATIC_BUILD -I$objects/uriparser-config -I$s/include" \
    src/UriCommon.c src/UriCompare.c src/UriEscape.c src/UriFile.c src/UriIp4.c src/UriIp4Base.c \
    src/UriMemory.c src/UriNormalize.c src/UriNormalizeBase.c src/UriParse.c src/UriParseBase.c \
    src/UriQuery.c src/UriRecompose.c src/UriResolve.c src/UriShorten.c
  rm -rf "$prefix/include/uriparser"
  copy_headers "$prefix/include/uriparser" "$s"/include/uriparser/*.h
  write_config uriparser uriparser::uriparser "$version" "$prefix/include" "$prefix/lib/liburiparser.a"
}

# utfcpp is headers only, the same for every target: they come from the
# installed libutfcpp-dev (scripts/setup), so nothing is fetched for them.
install_utfcpp() {
  local version
  version=$(dpkg-query -W -f='${Version}' libutfcpp-dev 2>/dev/null) || {
    echo "web: libutfcpp-dev is not installed (scripts/setup installs it)" >&2
    return 1
  }
  [ "$(cat "$stamps/utfcpp" 2>/dev/null)" = "$version" ] && [ -f "$prefix/include/utf8cpp/utf8.h" ] && return 0
  rm -rf "$prefix/include/utf8cpp"
  mkdir -p "$prefix/include/utf8cpp"
  cp -rL /usr/include/utf8cpp/utf8.h /usr/include/utf8cpp/utf8 "$prefix/include/utf8cpp/"
  write_config utf8cpp utf8cpp "$(sed -e 's/^[0-9]*://' -e 's/[-+~].*//' <<<"$version")" \
    "$prefix/include/utf8cpp" ""
  echo "$version" >"$stamps/utfcpp"
  echo "web: utfcpp $version headers installed"
}

# CLI11 (the command line) is headers only too, from the installed
# libcli11-dev (scripts/setup).
install_cli11() {
  local version
  version=$(dpkg-query -W -f='${Version}' libcli11-dev 2>/dev/null) || {
    echo "web: libcli11-dev is not installed (scripts/setup installs it)" >&2
    return 1
  }
  [ "$(cat "$stamps/cli11" 2>/dev/null)" = "$version" ] && [ -f "$prefix/include/CLI/CLI.hpp" ] && return 0
  rm -rf "$prefix/include/CLI"
  cp -rL /usr/include/CLI "$prefix/include/CLI"
  write_config CLI11 CLI11::CLI11 "$(sed -e 's/^[0-9]*://' -e 's/[-+~].*//' <<<"$version")" "$prefix/include" ""
  echo "$version" >"$stamps/cli11"
  echo "web: CLI11 $version headers installed"
}

# TrueType outlines only: the game's fonts are TrueType, drawn antialiased.
build_freetype() {
  local s=$sources/freetype
  mkdir -p "$objects/ft-config"
  cat >"$objects/ft-config/glintway-ftmodule.h" <<'EOF'
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
FT_USE_MODULE( FT_Renderer_Class, ft_raster1_renderer_class )
EOF
  cp "$objects/ft-config/glintway-ftmodule.h" "$s/include/freetype/config/ftmodule.h"
  # No compressed (WOFF, gzip) fonts: the game's own are plain TrueType.
  sed -i 's|^#define FT_CONFIG_OPTION_USE_ZLIB|/* #undef FT_CONFIG_OPTION_USE_ZLIB */|' \
    "$s/include/freetype/config/ftoption.h"
  compile_archive freetype "$s" "-Os -w -DFT2_BUILD_LIBRARY -I$s/include" \
    src/base/ftsystem.c src/base/ftinit.c src/base/ftdebug.c src/base/ftbase.c src/base/ftbitmap.c \
    src/base/ftglyph.c src/base/ftstroke.c src/base/ftsynth.c src/base/ftbbox.c src/base/ftmm.c \
    src/autofit/autofit.c src/truetype/truetype.c src/sfnt/sfnt.c src/smooth/smooth.c \
    src/psnames/psnames.c src/raster/raster.c
  mkdir -p "$prefix/include/freetype2"
  rm -rf "$prefix/include/freetype2/freetype"
  cp -r "$s/include/freetype" "$s/include/ft2build.h" "$prefix/include/freetype2/"
  write_pc freetype2 "$(upstream_version freetype)" "-lfreetype" "-I\${includedir}/freetype2"
}

# SDL's own configuration header for the browser (SDL_config_emscripten.h):
# its core, the emscripten video, audio, joystick, power and file-system
# drivers, the dummy ones, no threads.
build_libsdl2() {
  local s=$sources/libsdl2
  local files
  files=$(c_files "$s/src" . atomic audio audio/emscripten audio/disk audio/dummy cpuinfo dynapi \
    events file filesystem/emscripten haptic haptic/dummy hidapi joystick joystick/emscripten libm \
    loadso/dlopen locale locale/emscripten misc misc/emscripten power power/emscripten render \
    render/software render/opengles2 sensor sensor/dummy stdlib thread thread/generic timer timer/unix \
    video video/dummy video/emscripten video/yuv2rgb | sed 's|^\./||')
  # shellcheck disable=SC2086
  compile_archive SDL2 "$s/src" "-Os -w -I$s/include -I$s/src" $files
  rm -rf "$prefix/include/SDL2"
  copy_headers "$prefix/include/SDL2" "$s"/include/*.h
  local v
  v=$(upstream_version libsdl2)
  write_pc sdl2 "$v" "-lSDL2" "-I\${includedir}/SDL2"
  mkdir -p "$prefix/lib/cmake/SDL2"
  cat >"$prefix/lib/cmake/SDL2/SDL2Config.cmake" <<EOF
# Made by scripts/web for the browser build.
if(NOT TARGET SDL2::SDL2)
  add_library(SDL2::SDL2 STATIC IMPORTED)
  set_target_properties(SDL2::SDL2 PROPERTIES IMPORTED_LOCATION "$prefix/lib/libSDL2.a"
    INTERFACE_INCLUDE_DIRECTORIES "$prefix/include/SDL2;$prefix/include")
endif()
set(SDL2_FOUND TRUE)
set(SDL2_INCLUDE_DIRS "$prefix/include/SDL2")
set(SDL2_LIBRARIES SDL2::SDL2)
EOF
  cat >"$prefix/lib/cmake/SDL2/SDL2ConfigVersion.cmake" <<EOF
set(PACKAGE_VERSION "$v")
set(PACKAGE_VERSION_COMPATIBLE TRUE)
EOF
}

# The Ogg container. Its one configured header, written here.
build_libogg() {
  local s=$sources/libogg
  mkdir -p "$prefix/include/ogg"
  cat >"$prefix/include/ogg/config_types.h" <<'EOF'
#ifndef __CONFIG_TYPES_H__
#define __CONFIG_TYPES_H__
#include <stdint.h>
typedef int16_t ogg_int16_t;
typedef uint16_t ogg_uint16_t;
typedef int32_t ogg_int32_t;
typedef uint32_t ogg_uint32_t;
typedef int64_t ogg_int64_t;
typedef uint64_t ogg_uint64_t;
#endif
EOF
  compile_archive ogg "$s" "-Os -w -I$s/include -I$prefix/include" src/bitwise.c src/framing.c
  copy_headers "$prefix/include/ogg" "$s/include/ogg/ogg.h" "$s/include/ogg/os_types.h"
  write_pc ogg "$(upstream_version libogg)" "-logg"
}

# Vorbis: the decoder and file reader the mixer plays the music with, and
# the encoder the sound synthesiser (run under node) writes it with.
build_libvorbis() {
  local s=$sources/libvorbis
  local flags="-Os -w -I$s/include -I$s/lib -I$prefix/include"
  compile_archive vorbis "$s" "$flags" lib/analysis.c lib/bitrate.c lib/block.c lib/codebook.c \
    lib/envelope.c lib/floor0.c lib/floor1.c lib/info.c lib/lookup.c lib/lpc.c lib/lsp.c lib/mapping0.c \
    lib/mdct.c lib/psy.c lib/registry.c lib/res0.c lib/sharedbook.c lib/smallft.c lib/synthesis.c \
    lib/window.c
  compile_archive vorbisenc "$s" "$flags" lib/vorbisenc.c
  compile_archive vorbisfile "$s" "$flags" lib/vorbisfile.c
  copy_headers "$prefix/include/vorbis" "$s"/include/vorbis/*.h
  local v
  v=$(upstream_version libvorbis)
  write_pc vorbis "$v" "-lvorbis -logg"
  write_pc vorbisenc "$v" "-lvorbisenc -lvorbis -logg"
  write_pc vorbisfile "$v" "-lvorbisfile -lvorbis -logg"
}

# WAV for the effects, Ogg Vorbis (through libvorbisfile) for the music.
build_libsdl2-mixer() {
  local s=$sources/libsdl2-mixer
  compile_archive SDL2_mixer "$s/src" "-Os -w -DMUSIC_WAV -DMUSIC_OGG -I$s/include -I$s/src -I$s/src/codecs \
    -I$prefix/include/SDL2 -I$prefix/include" effect_position.c effect_stereoreverse.c effects_internal.c \
    mixer.c music.c utils.c codecs/load_aiff.c codecs/load_voc.c codecs/mp3utils.c codecs/music_wav.c \
    codecs/music_ogg.c
  copy_headers "$prefix/include/SDL2" "$s/include/SDL_mixer.h"
  write_pc SDL2_mixer "$(upstream_version libsdl2-mixer)" "-lSDL2_mixer -lvorbisfile -lvorbis -logg" \
    "-I\${includedir}/SDL2"
}

build_libsdl2-ttf() {
  local s=$sources/libsdl2-ttf
  compile_archive SDL2_ttf "$s" "-Os -w -DTTF_USE_HARFBUZZ=0 -I$prefix/include/SDL2 \
    -I$prefix/include/freetype2" SDL_ttf.c
  copy_headers "$prefix/include/SDL2" "$s/SDL_ttf.h"
  write_pc SDL2_ttf "$(upstream_version libsdl2-ttf)" "-lSDL2_ttf -lfreetype" "-I\${includedir}/SDL2"
}

# --- Driver --------------------------------------------------------------------

emcc_version() { emcc --version 2>/dev/null | head -1; }

build_one() { # PACKAGE KEY
  local started=$SECONDS
  echo "web: building $1 $(cat "$sources/$1.version") for WebAssembly"
  "build_$1"
  echo "$2" >"$stamps/$1"
  echo "web: $1 built in $((SECONDS - started)) s"
}

# Builds whatever is missing or stale; prints what it did and how long it took.
build_deps() {
  mkdir -p "$stamps" "$prefix/include" "$prefix/lib"
  local ev pkg
  ev=$(emcc_version)
  declare -A key=()
  local stale=()
  local base
  for pkg in "${dep_order[@]}"; do
    fetch_source "$pkg"
    key[$pkg]="$(cat "$sources/$pkg.version") recipe ${recipe[$pkg]} $ev"
    for base in ${built_on[$pkg]:-}; do
      key[$pkg]+=" | $base ${key[$base]}"
    done
    [ "$(cat "$stamps/$pkg" 2>/dev/null)" = "${key[$pkg]}" ] || stale+=("$pkg")
  done
  # SQLite is one big file that compiles on one core: it goes alongside the rest.
  local sqlite_pid=""
  for pkg in "${stale[@]}"; do
    if [ "$pkg" = sqlite3 ]; then
      build_one sqlite3 "${key[sqlite3]}" &
      sqlite_pid=$!
    fi
  done
  for pkg in "${stale[@]}"; do
    [ "$pkg" = sqlite3 ] || build_one "$pkg" "${key[$pkg]}"
  done
  if [ -n "$sqlite_pid" ] && ! wait "$sqlite_pid"; then
    echo "web: building sqlite3 failed" >&2
    return 1
  fi
  install_utfcpp
  install_cli11
}

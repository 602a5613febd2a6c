// The page's side of the browser build: what the game's C++ calls out to.
// Linked with --js-library; the state these share lives on Module.glintway
// (set up in pre.js).

mergeInto(LibraryManager.library, {
  // A new tab, cut off from this page.
  glintway_web_open_url: function (url) {
    var address = UTF8ToString(url);
    Module.glintway.openedUrls.push(address);
    window.open(address, '_blank', 'noopener,noreferrer');
  },

  // What the notch and the home bar cover (pre.js reads it off the page), in
  // CSS pixels: left, right, bottom, top into four floats at `out`.
  glintway_web_safe_area: function (out) {
    var a = Module.glintway.safeArea ? Module.glintway.safeArea() : null;
    var i = out >> 2;
    HEAPF32[i] = a ? a.left : 0;
    HEAPF32[i + 1] = a ? a.right : 0;
    HEAPF32[i + 2] = a ? a.bottom : 0;
    HEAPF32[i + 3] = a ? a.top : 0;
  },

  // The renderer behind WebGL (SwiftShader, a GPU's name), which the
  // context's own RENDERER hides; "" when the browser does not tell.
  glintway_web_gl_renderer: function (out, size) {
    var name = '';
    try {
      var gl = typeof GLctx !== 'undefined' ? GLctx : null;
      var info = gl && gl.getExtension('WEBGL_debug_renderer_info');
      if (info) name = String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL) || '');
    } catch (e) {
      name = '';
    }
    stringToUTF8(name, out, size);
  },

  glintway_web_first_frame: function () {
    Module.glintway.firstFrameAt = performance.now();
    if (Module.glintway.onFirstFrame) Module.glintway.onFirstFrame();
  },

  // Writes /persistent back to IndexedDB. One write at a time; a request
  // that comes while one runs is done once that one ends.
  glintway_web_sync_saves__deps: ['$FS'],
  glintway_web_sync_saves: function () {
    var saves = Module.glintway.saves;
    if (!saves.mounted) return;
    if (saves.writing) {
      saves.again = true;
      return;
    }
    saves.writing = true;
    FS.syncfs(false, function (err) {
      saves.writing = false;
      if (err) {
        saves.failed++;
        if (saves.failed === 1) console.warn('Glintway: the saves could not be written to the browser storage', err);
      } else {
        saves.written++;
      }
      if (saves.again) {
        saves.again = false;
        _glintway_web_sync_saves();
      }
    });
  },

  // The file as a download named `name`.
  glintway_web_download__deps: ['$FS'],
  glintway_web_download: function (path, name) {
    var fileName = UTF8ToString(name);
    var bytes = FS.readFile(UTF8ToString(path));
    var url = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
    var link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    link.style.display = 'none';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
    Module.glintway.downloads.push(fileName);
  },

  // The game ended (quit, or a failure it cannot go on from).
  glintway_web_stopped: function (why) {
    Module.glintway.stopped = UTF8ToString(why);
    if (Module.glintway.onStopped) Module.glintway.onStopped(Module.glintway.stopped);
  },
});

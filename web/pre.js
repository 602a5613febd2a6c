// Runs before the game's runtime starts (linked with --pre-js): the saves
// folder, the arguments from the page's address, and the read-only state the
// page's tests use.

Module.glintway = Module.glintway || {};
(function (g) {
  g.saves = { mounted: false, loaded: false, writing: false, again: false, written: 0, failed: 0 };
  g.openedUrls = [];
  g.downloads = [];
  g.firstFrameAt = null;
  g.stopped = null;

  // ?lang=zh&seed=7&no-ads -> --lang zh --seed 7 --no-ads; only the flags a
  // player or a test may give the page. A leaderboard named here is checked
  // by the game as --leaderboard is (https, or http to this machine); its
  // player is of that server alone.
  var allowed = {
    lang: true, seed: true, 'no-ads': true, autoplay: true, runs: true, 'miss-after': true, msaa: true,
    leaderboard: true, verbose: true,
  };
  var args = [];
  new URLSearchParams(window.location.search).forEach(function (value, key) {
    if (!allowed[key]) return;
    args.push('--' + key);
    if (value !== '') args.push(value);
  });
  Module['arguments'] = args;

  // /persistent lives in IndexedDB; main() waits until it is read. Without
  // IndexedDB (some private windows) the game still runs, saving nothing.
  Module['preRun'] = Module['preRun'] || [];
  Module['preRun'].push(function () {
    FS.mkdir('/persistent');
    try {
      FS.mount(IDBFS, {}, '/persistent');
    } catch (e) {
      console.warn('Glintway: no browser storage; this session saves nothing', e);
      return;
    }
    g.saves.mounted = true;
    addRunDependency('glintway-saves');
    FS.syncfs(true, function (err) {
      if (err) console.warn('Glintway: the saves could not be read from the browser storage', err);
      g.saves.loaded = !err;
      removeRunDependency('glintway-saves');
    });
  });

  // What the notch, the rounded corners and the home bar cover, in CSS
  // pixels from each edge (the page's #safe-area takes the env() insets).
  g.safeArea = function () {
    var probe = document.getElementById('safe-area');
    if (!probe) return { left: 0, right: 0, top: 0, bottom: 0 };
    var s = window.getComputedStyle(probe);
    return {
      left: parseFloat(s.paddingLeft) || 0, right: parseFloat(s.paddingRight) || 0,
      top: parseFloat(s.paddingTop) || 0, bottom: parseFloat(s.paddingBottom) || 0,
    };
  };

  // What the last frame showed (see web/WebFrame.hpp), for the content floor
  // page of scripts/web measure; null before the first frame.
  g.frame = function () {
    if (typeof runtimeInitialized === 'undefined' || !runtimeInitialized) return null;
    return JSON.parse(UTF8ToString(Module['_glintway_web_frame']()));
  };

  // The game's state as an object (see web/WebState.hpp), or null before it starts.
  g.state = function () {
    if (typeof runtimeInitialized === 'undefined' || !runtimeInitialized) return null;
    var state = JSON.parse(UTF8ToString(Module['_glintway_web_state']()));
    if (state) {
      state.saves = { written: g.saves.written, failed: g.saves.failed, writing: g.saves.writing || g.saves.again };
      state.firstFrameAt = g.firstFrameAt;
      state.stopped = g.stopped;
    }
    return state;
  };
})(Module.glintway);

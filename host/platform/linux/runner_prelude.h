/*
 * Builds a small browser environment on the engine's global object and hands back the calls that
 * drive it. Page scripts register listeners, frames and timers in lists the script keeps; nothing
 * there runs until the host calls in. A tick runs the waiting frames, then the due timers, and its
 * result tells the host how long it may wait. Pixels go the other way: putImageData passes the
 * data, the changed rectangle and the canvas's style strings straight to host.put. Listeners,
 * frames and timers each run inside a try, so one that throws does not stop those after it.
 */
#pragma once
// What a browser gives the page's scripts, as far as they use it, for the
// show runner's script engine. Evaluated first; its value is a function
// that takes the host's few native calls and returns the calls the host
// makes into the page. The page's scripts then run unchanged.
namespace vl::linux_backend {

// The outer parentheses make the text an expression, so evaluating it yields the function. Times
// passed to tick must come from the same clock as host.now, which sets each timer's due time.
// Map.forEach also visits entries added during the walk; comparing ids with tickLast holds those
// back. An interval that is late does not catch up: with 100 ms, due at 1000 and visited at 1250,
// it is next due at max(1100, 1250) = 1250, so tick returns 0, and the run after that is due at
// 1350. Listeners.fire walks a copy, so a listener may remove itself.
inline constexpr const char* kRunnerPrelude = R"JS((function (host) {
  'use strict';
  var g = globalThis;
  g.window = g;
  g.self = g;

  // Errors out of a callback are reported as a browser's console does, the
  // first in full and later ones only counted, and the next callback runs.
  var reported = 0;
  function describe(v) {
    if (v && typeof v === 'object' && 'message' in v) {
      var where = v.sourceURL ? ' (' + v.sourceURL + ':' + v.line + ')' : '';
      return String(v.name || 'Error') + ': ' + String(v.message) + where;
    }
    try {
      return typeof v === 'object' ? JSON.stringify(v) : String(v);
    } catch (e) {
      return String(v);
    }
  }
  function report(e) {
    if (reported++ === 0) host.log(3, 'uncaught ' + describe(e));
  }
  function logger(level) {
    return function () {
      var parts = [];
      for (var i = 0; i < arguments.length; i++) parts.push(describe(arguments[i]));
      host.log(level, parts.join(' '));
    };
  }
  g.console = {
    log: logger(1), info: logger(1), debug: logger(0), warn: logger(2), error: logger(3),
  };

  function Listeners() {
    this.map = {};
  }
  Listeners.prototype.add = function (type, fn) {
    if (typeof fn !== 'function') return;
    (this.map[type] = this.map[type] || []).push(fn);
  };
  Listeners.prototype.remove = function (type, fn) {
    var l = this.map[type];
    var i = l ? l.indexOf(fn) : -1;
    if (i >= 0) l.splice(i, 1);
  };
  Listeners.prototype.fire = function (type, ev) {
    var l = this.map[type];
    if (!l) return;
    l = l.slice();
    for (var i = 0; i < l.length; i++) {
      try {
        l[i].call(null, ev);
      } catch (e) {
        report(e);
      }
    }
  };
  function target(listeners, obj) {
    obj.addEventListener = function (t, f) { listeners.add(String(t), f); };
    obj.removeEventListener = function (t, f) { listeners.remove(String(t), f); };
    return obj;
  }

  var windowEvents = new Listeners();
  target(windowEvents, g);
  g.innerWidth = host.width;
  g.innerHeight = host.height;
  g.devicePixelRatio = 1;
  g.location = { search: host.search, href: 'file:///index.html' + host.search };
  g.performance = { now: host.now };

  // URLSearchParams of a query string, as far as reading goes.
  if (typeof g.URLSearchParams !== 'function') {
    var decode = function (s) {
      try {
        return decodeURIComponent(s.replace(/\+/g, ' '));
      } catch (e) {
        return s;
      }
    };
    g.URLSearchParams = function (init) {
      var text = init === undefined || init === null ? '' : String(init);
      if (text.charAt(0) === '?') text = text.slice(1);
      this.list = [];
      var parts = text ? text.split('&') : [];
      for (var i = 0; i < parts.length; i++) {
        if (!parts[i]) continue;
        var eq = parts[i].indexOf('=');
        var k = eq < 0 ? parts[i] : parts[i].slice(0, eq);
        var v = eq < 0 ? '' : parts[i].slice(eq + 1);
        this.list.push([decode(k), decode(v)]);
      }
    };
    g.URLSearchParams.prototype.get = function (k) {
      for (var i = 0; i < this.list.length; i++) if (this.list[i][0] === String(k)) return this.list[i][1];
      return null;
    };
    g.URLSearchParams.prototype.getAll = function (k) {
      var out = [];
      for (var i = 0; i < this.list.length; i++) if (this.list[i][0] === String(k)) out.push(this.list[i][1]);
      return out;
    };
    g.URLSearchParams.prototype.has = function (k) {
      return this.get(k) !== null;
    };
  }

  // The canvas: what is put on it goes to the host, which paints it at the
  // place the page gave it in its style.
  var style = {};
  var ctx = {
    createImageData: function (w, h) {
      w = Math.max(1, w | 0);
      h = Math.max(1, h | 0);
      return { width: w, height: h, data: new Uint8ClampedArray(w * h * 4) };
    },
    putImageData: function (img, x, y, dx, dy, dw, dh) {
      if (dx === undefined) {
        dx = 0;
        dy = 0;
        dw = img.width;
        dh = img.height;
      }
      host.put(img.data, img.width | 0, img.height | 0, (x | 0) + (dx | 0), (y | 0) + (dy | 0),
        dw | 0, dh | 0, String(style.left || ''), String(style.top || ''), String(style.width || ''));
    },
  };
  var canvasEvents = new Listeners();
  var canvas = target(canvasEvents, {
    id: 'c', width: 300, height: 150, style: style,
    getContext: function (kind) { return kind === '2d' ? ctx : null; },
  });
  var documentEvents = new Listeners();
  var documentElement = { style: {} };
  g.document = target(documentEvents, {
    hidden: false,
    visibilityState: 'visible',
    readyState: 'loading',
    documentElement: documentElement,
    head: { appendChild: function () {} },
    body: { appendChild: function () {} },
    createElement: function () { return { style: {} }; },
    getElementById: function (id) { return id === 'c' ? canvas : null; },
  });

  // Animation frames come with the host's ticks; timers run in the ticks
  // too, once due. A tick allocates nothing the collector would have to
  // find again: the frames wait in two pairs of lists used in turn, and the
  // timers are visited in place.
  var frameFns = [];
  var frameIds = [];
  var dueFns = [];
  var dueIds = [];
  var frameId = 0;
  g.requestAnimationFrame = function (fn) {
    frameFns.push(fn);
    frameIds.push(++frameId);
    return frameId;
  };
  g.cancelAnimationFrame = function (id) {
    var i = frameIds.indexOf(id);
    if (i >= 0) {
      frameFns.splice(i, 1);
      frameIds.splice(i, 1);
    }
  };
  var timers = new Map();
  var timerId = 0;
  var noArgs = [];
  function addTimer(fn, ms, repeat, args) {
    var delay = Math.max(0, Number(ms) || 0);
    timers.set(++timerId, { fn: fn, at: host.now() + delay, every: repeat ? Math.max(delay, 4) : 0, args: args });
    return timerId;
  }
  g.setTimeout = function (fn, ms) {
    return addTimer(fn, ms, false, arguments.length > 2 ? Array.prototype.slice.call(arguments, 2) : noArgs);
  };
  g.setInterval = function (fn, ms) {
    return addTimer(fn, ms, true, arguments.length > 2 ? Array.prototype.slice.call(arguments, 2) : noArgs);
  };
  g.clearTimeout = g.clearInterval = function (id) {
    timers.delete(id);
  };
  function call(fn, self, args) {
    try {
      if (typeof fn === 'function') fn.apply(self, args);
    } catch (e) {
      report(e);
    }
  }
  function callFrame(fn, now) {
    try {
      if (typeof fn === 'function') fn.call(g, now);
    } catch (e) {
      report(e);
    }
  }
  // One visit of the timers: those due run (a timer set meanwhile waits for
  // the next tick, as in a browser); next is the soonest still waiting.
  var tickNow = 0;
  var tickLast = 0;
  var next = -1;
  function visitTimer(t, id) {
    if (id > tickLast) return;
    if (t.at <= tickNow) {
      if (t.every) t.at = Math.max(t.at + t.every, tickNow);
      else timers.delete(id);
      call(t.fn, g, t.args);
    }
    if (timers.get(id) === t && (next < 0 || t.at - tickNow < next)) next = Math.max(0, t.at - tickNow);
  }
  function soonest(t, id) {
    if (next < 0 || t.at - tickNow < next) next = Math.max(0, t.at - tickNow);
  }

  return {
    // One tick at now: the animation frames (when their time has come;
    // frameTime is the frame's, as a browser gives it), then the timers
    // due. Returns the milliseconds until the next timer, or -1.
    tick: function (now, frame, frameTime) {
      if (frameTime === undefined) frameTime = now;
      if (frame && frameFns.length) {
        // The frames asked for during these go to the other pair.
        var fns = frameFns;
        var ids = frameIds;
        frameFns = dueFns;
        frameIds = dueIds;
        dueFns = fns;
        dueIds = ids;
        for (var i = 0; i < fns.length; i++) callFrame(fns[i], frameTime);
        fns.length = 0;
        ids.length = 0;
      }
      tickNow = now;
      tickLast = timerId;
      next = -1;
      timers.forEach(visitTimer);
      // A timer that ran may have set one; it counts for the next wake.
      if (timerId > tickLast) timers.forEach(soonest);
      return next;
    },
    framesWaiting: function () {
      return frameFns.length;
    },
    resize: function (w, h) {
      if (g.innerWidth === w && g.innerHeight === h) return;
      g.innerWidth = w;
      g.innerHeight = h;
      windowEvents.fire('resize', { type: 'resize' });
    },
    visibility: function (hidden) {
      if (g.document.hidden === hidden) return;
      g.document.hidden = hidden;
      g.document.visibilityState = hidden ? 'hidden' : 'visible';
      documentEvents.fire('visibilitychange', { type: 'visibilitychange' });
    },
    key: function (key) {
      windowEvents.fire('keydown', { type: 'keydown', key: key });
    },
    loaded: function () {
      g.document.readyState = 'complete';
      documentEvents.fire('DOMContentLoaded', { type: 'DOMContentLoaded' });
      windowEvents.fire('load', { type: 'load' });
    },
    reported: function () {
      return reported;
    },
  };
}))JS";

}  // namespace vl::linux_backend

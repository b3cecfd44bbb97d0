'use strict';
// The window vl_xparent makes, standing in for a settings dialog's preview
// box or a screensaver daemon's window; driven over its stdin.
const { spawn } = require('node:child_process');

const XPARENT = process.env.VL_XPARENT;

// A window of vl_xparent on the session's display, driven over its stdin;
// kind 'inputonly' makes an InputOnly window.
async function parentWindow(t, s, w, h, kind) {
  const p = spawn(XPARENT, [String(w), String(h), ...(kind ? [kind] : [])], {
    env: s.env,
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  t.after(() => p.kill('SIGKILL'));
  let out = '';
  const waiters = [];
  p.stdout.on('data', (d) => {
    out += d;
    let nl;
    while ((nl = out.indexOf('\n')) >= 0) {
      const line = out.slice(0, nl);
      out = out.slice(nl + 1);
      const next = waiters.shift();
      if (next) next(line);
    }
  });
  const line = () => new Promise((r) => waiters.push(r));
  const id = await line();
  return {
    id,
    pid: p.pid,
    async ask(command) {
      const answer = line();
      p.stdin.write(command + '\n');
      return answer;
    },
  };
}

module.exports = { parentWindow };

'use strict';
// The saver's memory on a very large screen, by hand (not in make test: the
// X server alone holds a gigabyte at 16384 x 16384):
//
//   VL_BIN=build/host/verod-lunara node host/test/linux/bigscreen.js [side]
//
// Starts `/s 0 0 side side` (16384 unless given) on an Xvfb that size, once
// with the web view and once with the show runner, and samples every
// process of the saver's group every half second until BIG_SECONDS (30)
// after the show reached the middle of the screen: the peak of their summed
// PSS, the peak per process, the X server's, and how long the show took to
// show after the saver's window. BIG_PATHS=webview or runner takes one.
const fs = require('node:fs');
const { execFile } = require('node:child_process');
const { promisify } = require('node:util');
const { xsession, showing, sleep } = require('./xsession.js');

const run = promisify(execFile);
const SIDE = Number(process.argv[2] || 16384);
const SECONDS = Number(process.env.BIG_SECONDS || 30);
const FIRST_LIMIT_S = 120;

function pss(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return m ? +m[1] : 0;
  } catch {
    return 0;
  }
}

function group(pgid) {
  const out = [];
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      if (+stat.slice(stat.lastIndexOf(')') + 2).split(' ')[2] !== pgid) continue;
      out.push({ pid: +pid, name: fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim() });
    } catch {}
  }
  return out;
}

// Distinct colours in a 256 x 256 square at the screen's middle (XGetImage of
// that square alone: ImageMagick's import reads the whole root first, which
// its limits refuse at this size).
const MIDDLE = `
import ctypes, sys
x11 = ctypes.CDLL('libX11.so.6')
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
class Image(ctypes.Structure):
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),
                ('format', ctypes.c_int), ('data', ctypes.POINTER(ctypes.c_uint32))]
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetImage.restype = ctypes.POINTER(Image)
d = x11.XOpenDisplay(None)
at = int(sys.argv[1])
img = x11.XGetImage(d, x11.XDefaultRootWindow(d), at, at, 256, 256, 0xffffffff, 2)
print(len(set(img.contents.data[i] & 0xffffff for i in range(256 * 256))))
`;
async function middleColours(x) {
  const { stdout } = await run('python3', ['-c', MIDDLE, String(SIDE / 2 - 128)], {
    env: x.env,
    encoding: 'utf8',
  });
  return Number(stdout.trim());
}

async function measure(runner) {
  const cleanups = [];
  const t = { after: (fn) => cleanups.push(fn) };
  try {
    const x = await xsession(t, { width: SIDE, height: SIDE });
    x.env.VEROD_LUNARA_RUNNER = runner;
    const saver = x.saver(['/s', '0', '0', String(SIDE), String(SIDE)]);
    await showing(saver, 60000);
    const shown = Date.now();
    const peak = new Map();
    let peakSum = 0;
    let xPeak = 0;
    let firstMs = -1;
    let colours = 0;
    let end = Date.now() + FIRST_LIMIT_S * 1000;
    for (let k = 0; Date.now() < end && !saver.ended; k++) {
      let sum = 0;
      for (const p of group(saver.pid)) {
        const kb = pss(p.pid);
        sum += kb;
        peak.set(p.name, Math.max(peak.get(p.name) || 0, kb));
      }
      peakSum = Math.max(peakSum, sum);
      xPeak = Math.max(xPeak, pss(x.xvfbPid));
      // the page's picture in the middle: more than the background and a colour or two
      if (firstMs < 0 && k % 2 === 0 && (colours = await middleColours(x)) >= 3) {
        firstMs = Date.now() - shown;
        end = Date.now() + SECONDS * 1000;
      }
      await sleep(500);
    }
    const mb = (kb) => (kb / 1024).toFixed(0);
    console.log(
      `${runner.padEnd(8)} /s 0 0 ${SIDE} ${SIDE}: peak PSS of the saver's processes ${mb(peakSum)} MB ` +
        `(${[...peak].map(([n, kb]) => `${n} ${mb(kb)}`).join(', ')}); X server ${mb(xPeak)} MB; ` +
        (firstMs < 0
          ? `the show never came (${colours} colours in the middle)`
          : `the show seen in the middle ${firstMs} ms after the window`) +
        `${saver.ended ? `; ENDED ${JSON.stringify(saver.ended)}` : ''}`,
    );
    if (saver.ended) console.log(saver.output);
  } finally {
    for (const fn of cleanups) await fn();
  }
}

async function main() {
  for (const runner of (process.env.BIG_PATHS || 'webview,runner').split(',')) await measure(runner);
}

main().catch((e) => {
  console.error(`bigscreen: ${e.stack}`);
  process.exit(1);
});

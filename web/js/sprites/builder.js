'use strict';
// The character builder: turns a character record (head and torso maps, a few
// measurements, slot colours) into every pose frame the director needs, with
// limbs computed from joint angles so one pose table animates every build.
(function () {
  const FW = 16;
  const FH = 32;
  const CLEAR = 255;

  // Rounds to the nearest whole number, halves upwards (-0.5 -> 0, 2.5 -> 3).
  const nearest = LU.round;

  const STAND = { front: [0.06, 0], back: [-0.06, 0] };
  const BACK_ARM = [-0.05, 0.05];

  // Upright poses after the walk cycle, in frame order. Legs default to the
  // standing pose; `arm` is the front arm, `backArm` the back arm, each
  // [upper-arm angle, forearm angle]; legs are [thigh angle, knee bend].
  // prettier-ignore
  const POSES = {
    idle0:    { arm: [0.05, 0.1], backArm: BACK_ARM },
    idle1:    { arm: [0.1, 0.2],  backArm: BACK_ARM },
    blink:    { arm: [0.05, 0.1], backArm: BACK_ARM, eyes: 'closed' },
    react:    { arm: [0.6, 1.4],  backArm: BACK_ARM, eyes: 'wide' },
    sway0:    { arm: [0.15, 0.1], backArm: [-0.1, 0], eyes: 'spiral0' },
    sway1:    { arm: [0.15, 0.1], backArm: [-0.1, 0], eyes: 'spiral1' },
    castFwd:  { arm: [1.5, 1.6],  backArm: BACK_ARM },
    castHigh: { arm: [2.4, 2.7],  backArm: BACK_ARM },
    castLow:  { arm: [1.1, 1.2],  backArm: BACK_ARM },
    search0:  { arm: [0.9, 0.5],  backArm: [0.3, 0.2], front: [0.25, 0.5], back: [-0.1, 0.3], headTilt: 1, bob: 1 },
    search1:  { arm: [1.2, 0.8],  backArm: [0.3, 0.2], front: [0.25, 0.5], back: [-0.1, 0.3], headTilt: 1, bob: 1 },
    flourish: { arm: [0.9, 2.2],  backArm: BACK_ARM, eyes: 'closed' },
    limp:     { arm: [0.08, 0.05], backArm: [-0.03, 0], front: [0.03, 0], back: [-0.03, 0], eyes: 'closed', headDrop: 1 },
  };

  // Front hand held behind the back while walking, for characters who stroll.
  const HAND_BEHIND = [-0.55, 1.6];

  function walkPose(i, handBehind) {
    const a = 2 * Math.PI * (i / 6);
    const b = a + Math.PI;
    const c = Math.cos(a);
    return {
      front: [0.42 * c, 0.85 * Math.max(0, Math.sin(a))],
      back: [0.42 * Math.cos(b), 0.85 * Math.max(0, Math.sin(b))],
      arm: handBehind ? HAND_BEHIND : [-0.45 * c, -0.25 * c + 0.15],
      backArm: handBehind ? null : [0.45 * c, 0.45 * c + 0.2],
      // The body rises one pixel at the two passing frames.
      bob: i === 1 || i === 4 ? -1 : 0,
    };
  }

  // Every pixel whose centre lies within r of the segment takes colour c.
  function segment(g, x0, y0, x1, y1, r, c) {
    const dx = x1 - x0;
    const dy = y1 - y0;
    const len2 = dx * dx + dy * dy;
    const r2 = r * r;
    const xa = Math.max(0, Math.floor(Math.min(x0, x1) - r));
    const xb = Math.min(FW - 1, Math.ceil(Math.max(x0, x1) + r));
    const ya = Math.max(0, Math.floor(Math.min(y0, y1) - r));
    const yb = Math.min(FH - 1, Math.ceil(Math.max(y0, y1) + r));
    for (let y = ya; y <= yb; y++) {
      for (let x = xa; x <= xb; x++) {
        const px = x + 0.5 - x0;
        const py = y + 0.5 - y0;
        let t = len2 > 0 ? (px * dx + py * dy) / len2 : 0;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const ex = px - t * dx;
        const ey = py - t * dy;
        if (ex * ex + ey * ey <= r2) g[y * FW + x] = c;
      }
    }
  }

  function block(g, x, y, w, h, c) {
    for (let r = y; r < y + h; r++) {
      for (let q = x; q < x + w; q++) {
        if (q >= 0 && q < FW && r >= 0 && r < FH) g[r * FW + q] = c;
      }
    }
  }

  function paste(g, map, at, dx, dy, slots) {
    const x0 = at[0] + dx;
    const y0 = at[1] + dy;
    for (let r = 0; r < map.length; r++) {
      const row = map[r];
      for (let q = 0; q < row.length; q++) {
        const ch = row[q];
        if (ch === '.') continue;
        const x = x0 + q;
        const y = y0 + r;
        if (x < 0 || x >= FW || y < 0 || y >= FH) continue;
        const c = slots[ch];
        g[y * FW + x] = c === undefined ? 0 : c;
      }
    }
  }

  function leg(g, spec, hx, hy, angles, colour, shoe) {
    const th = angles[0];
    const sh = angles[0] - angles[1];
    const kx = hx + spec.thigh * Math.sin(th);
    const ky = hy + spec.thigh * Math.cos(th);
    const fx = kx + spec.shin * Math.sin(sh);
    const fy = ky + spec.shin * Math.cos(sh);
    segment(g, hx, hy, kx, ky, spec.legR, colour);
    segment(g, kx, ky, fx, fy, 0.9 * spec.legR, colour);
    // The clamp keeps a figure lowered by the bob standing on the bottom row.
    const left = nearest(fx - 1.5);
    const top = Math.min(30, nearest(fy - 1));
    // The missing top-right pixel turns the block into a shoe with its toe
    // forward. It is left out, not cleared afterwards: whatever was drawn there
    // (the leg above the toe) stays.
    block(g, left, top, 3, 1, shoe);
    block(g, left, top + 1, 4, 1, shoe);
  }

  // Draws an arm and returns the top-left of its 2 x 2 hand.
  function arm(g, spec, sx, sy, angles, sleeve, skin, cuff) {
    const ex = sx + spec.upperArm * Math.sin(angles[0]);
    const ey = sy + spec.upperArm * Math.cos(angles[0]);
    const hx = ex + spec.foreArm * Math.sin(angles[1]);
    const hy = ey + spec.foreArm * Math.cos(angles[1]);
    segment(g, sx, sy, ex, ey, 0.95, sleeve);
    segment(g, ex, ey, hx, hy, 0.9, sleeve);
    if (cuff !== undefined) segment(g, ex + 0.8 * (hx - ex), ey + 0.8 * (hy - ey), hx, hy, 0.9, cuff);
    const x = nearest(hx - 0.5);
    const y = nearest(hy - 0.5);
    block(g, x, y, 2, 2, skin);
    return [x, y];
  }

  // Where the front arm's hand lands, without drawing: the same sums as
  // arm() from the unbobbed shoulder, so the table agrees with the frames.
  function frontHand(spec, angles) {
    const [sx, sy] = spec.shoulder;
    const ex = sx + spec.upperArm * Math.sin(angles[0]);
    const ey = sy + spec.upperArm * Math.cos(angles[0]);
    const hx = ex + spec.foreArm * Math.sin(angles[1]);
    const hy = ey + spec.foreArm * Math.cos(angles[1]);
    return [nearest(hx - 0.5), nearest(hy - 0.5)];
  }

  function put(g, x, y, c) {
    if (x >= 0 && x < FW && y >= 0 && y < FH) g[y * FW + x] = c;
  }

  function eyes(g, kind, x, y, shade) {
    if (kind === 'closed') {
      put(g, x, y, shade);
      put(g, x - 1, y, shade);
    } else if (kind === 'wide') {
      put(g, x, y - 1, 5);
      put(g, x, y, 0);
    } else if (kind === 'spiral0') {
      put(g, x, y, 28);
      put(g, x, y - 1, 31);
      put(g, x - 1, y, 5);
    } else if (kind === 'spiral1') {
      put(g, x, y, 31);
      put(g, x, y - 1, 28);
      put(g, x - 1, y, 5);
    }
  }

  // A 1-pixel outline of colour 0 around the figure: only orthogonal
  // neighbours count, judged on the picture before any outline is added.
  function outline(g, w, h) {
    const src = g.slice();
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        const i = y * w + x;
        if (src[i] !== CLEAR) continue;
        if (
          (x > 0 && src[i - 1] !== CLEAR) ||
          (x < w - 1 && src[i + 1] !== CLEAR) ||
          (y > 0 && src[i - w] !== CLEAR) ||
          (y < h - 1 && src[i + w] !== CLEAR)
        ) {
          g[i] = 0;
        }
      }
    }
  }

  // One upright frame; returns { sprite, hand } (hand null without a front arm).
  function frame(spec, pose) {
    const s = spec.slots;
    const g = new Uint8Array(FW * FH).fill(CLEAR);
    const bob = pose.bob || 0;
    const tilt = pose.headTilt || 0;
    const drop = pose.headDrop || 0;
    const armsOn = !spec.foldArms;
    const cuff = spec.cuff !== undefined ? s[spec.cuff] : undefined;
    if (armsOn && pose.backArm) {
      arm(g, spec, spec.shoulder[0] - 1, spec.shoulder[1] + bob, pose.backArm, s.J, s.d, cuff);
    }
    leg(g, spec, spec.hip[0] - 0.5, spec.hip[1] + bob, pose.back || STAND.back, s.K, s.F);
    leg(g, spec, spec.hip[0] + 0.5, spec.hip[1] + bob, pose.front || STAND.front, s.L, s.f);
    if (spec.legCheck !== undefined) {
      for (let i = 0; i < g.length; i++) {
        const x = i % FW;
        const y = (i - x) / FW;
        if ((g[i] === s.L || g[i] === s.K) && (x + y) % 2 === 1) g[i] = spec.legCheck;
      }
    }
    if (spec.skirt) paste(g, spec.skirt, spec.skirtAt, 0, bob, s);
    paste(g, spec.torso, spec.torsoAt, 0, bob, s);
    paste(g, spec.head, spec.headAt, tilt, bob + drop, s);
    const ex = spec.headAt[0] + spec.eye[0] + tilt;
    const ey = spec.headAt[1] + spec.eye[1] + bob + drop;
    eyes(g, pose.eyes || 'open', ex, ey, s.d);
    let hand = null;
    if (armsOn && pose.arm) {
      // The front arm ignores the bob: tools held in the hand stay steady.
      hand = arm(g, spec, spec.shoulder[0], spec.shoulder[1], pose.arm, s.j, s.s, cuff);
      if (spec.prop) paste(g, spec.prop, spec.propAt, hand[0], hand[1], s);
    }
    outline(g, FW, FH);
    return { sprite: { w: FW, h: FH, data: g }, hand };
  }

  // The upright poses in frame order, each with its pose record.
  const UPRIGHT = [];
  for (let i = 0; i < 6; i++) UPRIGHT.push(['walk' + i, null]);
  for (const name in POSES) UPRIGHT.push([name, POSES[name]]);
  const poseOf = (name, spec) => POSES[name] || walkPose(Number(name.slice(4)), spec.handBehind);

  // A record of frames made the first time each is read: the show's first
  // frame shows a handful of the characters' 294 and the cat's 8, and making
  // them all at load was a quarter of the page's start in the runner's
  // engine. The first read replaces the member's accessor with what was
  // made, so every later read is a plain one and nothing is made twice; the
  // record has all its members, in order, from the start. Making a frame
  // uses no random draw, so when it is made changes nothing in the show.
  const makers = new WeakMap();
  const accessors = new Map(); // one getter and setter per member name, shared
  function settle(record, name, value) {
    Object.defineProperty(record, name, { value, writable: true, enumerable: true, configurable: true });
    return value;
  }
  function accessor(name) {
    if (!accessors.has(name)) {
      accessors.set(name, {
        get() {
          return settle(this, name, makers.get(this)(name));
        },
        set(v) {
          settle(this, name, v);
        },
        enumerable: true,
        configurable: true,
      });
    }
    return accessors.get(name);
  }
  LU.madeOnRead = function (names, make) {
    const record = {};
    makers.set(record, make);
    for (const name of names) Object.defineProperty(record, name, accessor(name));
    return record;
  };

  const FRAMES = [...UPRIGHT.map((p) => p[0]), 'lieR', 'lieL'];

  // Builds the 21 frames (each when first read) and the front-hand table of
  // a character.
  LU.buildChar = function (spec) {
    const out = LU.madeOnRead(FRAMES, (name) => {
      if (name === 'lieR') return LU.rot90(out.limp, 1);
      if (name === 'lieL') return LU.rot90(out.limp, -1);
      return frame(spec, poseOf(name, spec)).sprite;
    });
    const hand = {};
    if (!spec.foldArms) {
      for (const [name, pose] of UPRIGHT) {
        const p = pose || poseOf(name, spec);
        if (p.arm) hand[name] = frontHand(spec, p.arm);
      }
    }
    out.hand = hand;
    return out;
  };
})();

'use strict';
// The hypnotist's tools: the framed pop-up icons and the effects a tool plays
// at a guest. Everything is drawn on layer 2 so it stays bright at night.
(function () {
  const L = 2;
  const nearest = LU.round;

  function px(x, y, c) {
    LU.px(x, y, c, L);
  }
  function rect(x, y, w, h, c) {
    LU.rect(x, y, w, h, c, L);
  }

  // 16 × 16 pictures, drawn from the field's top-left pixel (ox, oy).
  const ICONS = {
    pendulum(ox, oy) {
      rect(ox + 8, oy + 2, 1, 8, 3);
      rect(ox + 6, oy + 10, 5, 4, 18);
      px(ox + 7, oy + 11, 19);
    },
    // The rings close in toward the centre at 6 pixels per second.
    disc(ox, oy) {
      const s = 6 * LU.time;
      for (let dy = -6; dy <= 6; dy++) {
        for (let dx = -6; dx <= 6; dx++) {
          const r = Math.sqrt(dx * dx + dy * dy);
          if (r <= 6.4) px(ox + 8 + dx, oy + 8 + dy, Math.floor(r + s) & 1 ? 28 : 5);
        }
      }
    },
    penlight(ox, oy) {
      rect(ox + 3, oy + 7, 9, 3, 2);
      rect(ox + 12, oy + 6, 2, 5, 4);
      px(ox + 14, oy + 8, 19);
      px(ox + 15, oy + 7, 19);
      px(ox + 15, oy + 9, 19);
    },
    pen(ox, oy) {
      px(ox + 2, oy + 13, 0);
      for (let i = 0; i < 10; i++) px(ox + 3 + i, oy + 12 - i, i < 8 ? 6 : 18);
    },
    wand(ox, oy) {
      for (let i = 0; i < 11; i++) px(ox + 2 + i, oy + 13 - i, i < 9 ? 0 : 5);
      px(ox + 13, oy + 1, 31);
      px(ox + 12, oy + 2, 31);
      px(ox + 14, oy + 2, 31);
      px(ox + 13, oy + 3, 31);
    },
    glasses(ox, oy) {
      rect(ox + 1, oy + 6, 14, 1, 0);
      rect(ox + 2, oy + 6, 5, 4, 0);
      rect(ox + 9, oy + 6, 5, 4, 0);
      rect(ox + 3, oy + 7, 3, 2, 29);
      rect(ox + 10, oy + 7, 3, 2, 31);
    },
    sock(ox, oy) {
      rect(ox + 6, oy + 2, 4, 9, 16);
      rect(ox + 6, oy + 10, 8, 4, 16);
      rect(ox + 6, oy + 4, 4, 1, 5);
    },
    duck(ox, oy) {
      rect(ox + 4, oy + 8, 9, 5, 18);
      rect(ox + 9, oy + 4, 5, 5, 18);
      px(ox + 12, oy + 5, 0);
      rect(ox + 14, oy + 6, 2, 2, 30);
    },
    banana(ox, oy) {
      for (let i = 0; i < 10; i++) {
        const y = oy + 4 + nearest(6 * Math.sin((Math.PI * i) / 9));
        px(ox + 3 + i, y, 18);
        px(ox + 3 + i, y - 1, 19);
      }
      px(ox + 12, oy + 4, 10);
    },
  };

  LU.icon = function (kind, cx, bottom) {
    const x0 = nearest(cx - 10);
    const y0 = bottom - 22;
    rect(x0, y0, 20, 20, 0);
    rect(x0 + 1, y0 + 1, 18, 18, 5);
    rect(x0 + 2, y0 + 2, 16, 16, 9);
    ICONS[kind](x0 + 2, y0 + 2);
    px(x0 + 9, y0 + 20, 0);
    px(x0 + 10, y0 + 20, 0);
    px(x0 + 9, y0 + 21, 0);
  };

  // 64 dots on a circle, the first at the right, going clockwise on screen.
  const RING_COS = [];
  const RING_SIN = [];
  for (let a = 0; a < 64; a++) {
    RING_COS.push(Math.cos((2 * Math.PI * a) / 64));
    RING_SIN.push(Math.sin((2 * Math.PI * a) / 64));
  }
  function ring(cx, cy, r, c) {
    for (let a = 0; a < 64; a++) px(cx + nearest(RING_COS[a] * r), cy + nearest(RING_SIN[a] * r), c);
  }

  const RIPPLE = [27, 29, 5];
  const LENS = [29, 31, 19];
  // prettier-ignore
  const RAYS = [1, 0, -1, 0, 0, 1, 0, -1, 1, 1, -1, -1, 1, -1, -1, 1];

  function pendulum(t, hand) {
    // The bob is a rectangle and the chain single pixels: start both from the
    // same whole pixel so a hand at x.5 or more keeps the bob under its chain.
    const hx = Math.trunc(hand[0]);
    const hy = Math.trunc(hand[1]);
    const a = 0.6 * Math.sin(4.2 * t);
    const s = Math.sin(a);
    const c = Math.cos(a);
    for (let i = 1; i <= 10; i++) px(hx + nearest(s * i), hy + 1 + nearest(c * i), 4);
    const bx = hx + nearest(s * 11);
    const by = hy + 1 + nearest(c * 11);
    rect(bx - 1, by, 3, 3, 18);
    px(bx - 1, by, 19);
    px(bx, by + 3, 17);
    return Math.sin(4.2 * t);
  }

  function disc(t, hand, face) {
    const cx = hand[0] + 2 * face;
    const cy = hand[1] - 2;
    for (let k = 0; k < 3; k++) {
      const r = (22 * t + 13 * k) % 40;
      if (r > 4) ring(cx, cy, r, RIPPLE[k]);
    }
    for (let dy = -3; dy <= 3; dy++) {
      for (let dx = -3; dx <= 3; dx++) {
        const r = Math.sqrt(dx * dx + dy * dy);
        // & 1 tells odd from even for negative bands too
        if (r <= 3.3) px(cx + dx, cy + dy, Math.floor(1.4 * r - 8 * t) & 1 ? 0 : 5);
      }
    }
    return Math.sin(6 * t);
  }

  function penlight(t, hand, face, tgt) {
    const hx = hand[0];
    const hy = hand[1];
    px(hx, hy, 2);
    px(hx + face, hy, 2);
    px(hx + 2 * face, hy, 19);
    const len = Math.abs(tgt[0] - hx);
    const phase = Math.floor(8 * t);
    for (let i = 3; i < len; i++) {
      const spread = nearest(i / 6);
      const cy = hy + nearest(((tgt[1] - hy) * i) / len);
      for (let d = -spread; d <= spread; d++) {
        if (((i + d + phase) & 1) === 0) px(hx + face * i, cy + d, 19);
      }
    }
    return Math.sin(3 * t);
  }

  function pen(t, hand) {
    for (let i = 0; i < 6; i++) px(hand[0] + 1, hand[1] - 1 - i, i < 4 ? 6 : 18);
    return t < 1.2 ? 1 : -1;
  }

  function wand(t, hand, face, tgt) {
    for (let i = 0; i < 8; i++) px(hand[0] + face * i, hand[1] - nearest(0.5 * i), i < 6 ? 0 : 5);
    if (t > 0.9) {
      // 10 t − 9 rather than 10 (t − 0.9): the subtraction first would put
      // t = 1.0 at 0.999… and hold the burst back one ring.
      const k = Math.min(3, Math.floor(10 * t - 9));
      for (let j = 0; j < 16; j += 2) {
        for (let i = k; i <= k + 1; i++) px(tgt[0] + 2 * i * RAYS[j], tgt[1] + 2 * i * RAYS[j + 1], 31);
      }
    }
    return 1;
  }

  // The bar is single pixels like the lenses, so an eye at a fractional x
  // keeps the lenses and the extra pixel in their places along the bar.
  function glasses(t, hand, face, tgt, eye) {
    const ex = eye[0];
    const ey = eye[1];
    for (let i = -3; i <= 2; i++) px(ex + i, ey, 0);
    const lens = LENS[Math.floor(10 * t) % 3];
    px(ex - 2, ey, lens);
    px(ex + 1, ey, lens);
    px(ex + 3 * face, ey, 0);
    return 1;
  }

  // The five tools the hypnotist searches the furniture for, in the order the
  // show's bag is filled (the seeded draws depend on it). Glasses are a finale
  // of their own and the snap needs no tool.
  LU.TOOL_IDS = Object.freeze(['pendulum', 'disc', 'penlight', 'pen', 'wand']);

  LU.TOOLS = {
    pendulum: { pose: 'castFwd', dur: 2.6, draw: pendulum },
    disc: { pose: 'castFwd', dur: 2.4, draw: disc },
    penlight: { pose: 'castFwd', dur: 2.2, draw: penlight },
    pen: { pose: (t) => (t < 1.2 ? 'castHigh' : t < 2 ? 'castFwd' : 'castLow'), dur: 2.6, draw: pen },
    wand: { pose: (t) => (t < 0.9 ? 'castHigh' : 'castFwd'), dur: 1.4, draw: wand },
    glasses: { pose: 'idle0', dur: 1.6, draw: glasses },
    snap: { pose: 'castFwd', dur: 1, draw: () => 1 },
  };
})();

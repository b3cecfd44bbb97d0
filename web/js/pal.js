'use strict';
// The namespace, the 32-colour palette, its ramps and the times of day. Time of
// day never changes what is drawn, only how indices are shown (see present).
var LU = (globalThis.LU = globalThis.LU || {});

(function () {
  // prettier-ignore
  LU.PAL = [
    '#14121f', '#2a2740', '#4a4866', '#7c7a94', '#b4b3c4', '#f2efe6', // neutral
    '#1b2350', '#2f4a8c', '#5a86c8', '#a6d2ee',                       // blue
    '#3a2218', '#6b3d24', '#a3653a', '#d69c5e',                       // wood
    '#4f1428', '#8f1f38', '#cf3a45',                                  // red
    '#b0761e', '#e8b33a', '#ffe890',                                  // gold
    '#173d33', '#2f7350', '#6fb86a',                                  // green
    '#6e3f2e', '#b9744f', '#e8a878', '#f8d2b0',                       // skin
    '#3d1f54', '#7a3fa0', '#c77ddc',                                  // plum
    '#ff8a3c',                                                        // orange
    '#5fe0d0',                                                        // teal
  ];

  // Dark to light; every index is in exactly one ramp.
  // prettier-ignore
  LU.RAMPS = {
    neutral: [0, 1, 2, 3, 4, 5],
    blue:    [6, 7, 8, 9],
    wood:    [10, 11, 12, 13],
    red:     [14, 15, 16],
    gold:    [17, 18, 19],
    green:   [20, 21, 22],
    skin:    [23, 24, 25, 26],
    plum:    [27, 28, 29],
    orange:  [30],
    teal:    [31],
  };

  // prettier-ignore
  LU.PERIODS = {
    morning: { from: 6,  sky: [8, 9, 19, 30], shift: 0 },
    midday:  { from: 11, sky: [8, 9, 9, 5],   shift: 0 },
    evening: { from: 16, sky: [6, 27, 15, 30], shift: 1 },
    night:   { from: 22, sky: [0, 6, 6, 7],   shift: 2 },
  };

  // Each colour moved n steps darker along its own ramp, clamped at both ends
  // (so a negative n lightens, and one-colour ramps never change).
  LU.shiftLUT = function (n) {
    const out = new Array(32);
    for (const name in LU.RAMPS) {
      const ramp = LU.RAMPS[name];
      for (let p = 0; p < ramp.length; p++) {
        out[ramp[p]] = ramp[Math.max(0, Math.min(ramp.length - 1, p - n))];
      }
    }
    return out;
  };

  LU.periodAt = function (h) {
    if (h >= 6 && h < 11) return 'morning';
    if (h >= 11 && h < 16) return 'midday';
    if (h >= 16 && h < 22) return 'evening';
    return 'night';
  };
})();

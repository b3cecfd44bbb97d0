'use strict';
// The show's scripts: timed loops, walking, the lift, searching, the trance
// with its zoom and resistance, the fall, and the glasses finale.
const test = require('node:test');
const assert = require('node:assert/strict');
const { show, step, steps, setGuests } = require('./director-util.js');

// The values a timed loop's counter takes: grown by repeated addition of 1/60.
function clockTimes(n) {
  const out = [];
  for (let t = 0, i = 0; i < n; i++, t += 1 / 60) out.push(t);
  return out;
}

test('timed loops last the steps that repeated addition of 1/60 gives', () => {
  const { LU, D } = show();
  // prettier-ignore
  const table = [
    [0.07, 5], [0.1, 7], [0.4, 25], [0.5, 31], [0.6, 36], [0.7, 42], [0.8, 48], [0.9, 54], [1, 60],
    [1.2, 72], [1.4, 84], [1.6, 97], [2, 121], [2.2, 133], [2.4, 145], [2.6, 157], [3, 181],
  ];
  for (const [s, n] of table) assert.equal(steps(LU, D.scripts.wait(s)), n, `wait(${s})`);
});

test('sub-steps hand over within the same update', () => {
  const { LU, D } = show();
  // say is a 0.5 s loop wrapped around the bubble: exactly 31 steps, the bubble
  // shown in each of them and gone in the update that ends it.
  const seen = [];
  const n = steps(LU, D.scripts.say(D.hyp, 'HM', 0.5), () => seen.push(D.fx.bubbles.length));
  assert.equal(n, 31);
  assert.ok(seen.every((k) => k === 1));
  assert.equal(D.fx.bubbles.length, 0);
});

test('walkTo: 0.5 pixels a step, set onto the target at the end', () => {
  const { LU, D } = show();
  const hyp = D.hyp;
  // [from, to, steps]
  // prettier-ignore
  const cases = [[100, 110.3, 20], [100, 100.4, 0], [100, 100.5, 0], [100, 99, 1], [192, 62, 259]];
  for (const [from, to, n] of cases) {
    hyp.x = from;
    const frames = [];
    assert.equal(
      steps(LU, D.scripts.walkTo(hyp, to), () => frames.push(hyp.f)),
      n,
      `${from} → ${to}`,
    );
    assert.equal(hyp.x, to);
    assert.equal(hyp.f, 'idle0');
    if (n) assert.equal(hyp.face, Math.sign(to - from));
  }
});

test('walk frames advance ten times a second, starting with walk0', () => {
  const { LU, D } = show();
  const hyp = D.hyp;
  hyp.x = 100;
  const frames = [];
  steps(LU, D.scripts.walkTo(hyp, 150), () => frames.push(hyp.f));
  assert.equal(frames[0], 'walk0');
  // w is summed step by step, so after six steps it is just short of 0.1
  assert.deepEqual(frames.slice(0, 8), [
    'walk0',
    'walk0',
    'walk0',
    'walk0',
    'walk0',
    'walk0',
    'walk1',
    'walk1',
  ]);
  assert.equal(frames[61], 'walk4'); // w ≈ 1.03
});

test('ride: doors shut 25 steps, 60 steps a floor, doors open 25 steps', () => {
  const { LU, D } = show();
  const { hyp, car } = D;
  // [from floor, to floor, travel steps]
  // prettier-ignore
  const cases = [[1, 2, 60], [2, 4, 121], [4, 1, 181]];
  for (const [from, to, travel] of cases) {
    car.y = hyp.y = LU.verod.FEET[from];
    hyp.floor = from;
    hyp.tool = null;
    const doors = [];
    const n = steps(LU, D.scripts.ride(to), () => doors.push(car.door));
    assert.equal(n, 25 + travel + 25, `${from} → ${to}`);
    assert.ok(doors[24] > 0.99, 'shut on the 25th step');
    assert.equal(doors[25], doors[24], 'doors stay shut while travelling');
    assert.equal(hyp.floor, to);
    assert.equal(car.y, LU.verod.FEET[to]);
    assert.equal(hyp.y, car.y);
    assert.equal(car.door, 0);
  }
});

test('the mirror gag happens only on a ride with the disc in hand', () => {
  const { LU, D } = show();
  const { hyp, car } = D;
  let dazed = 0;
  for (let i = 0; i < 120; i++) {
    const tool = i % 2 ? 'pen' : 'disc';
    hyp.tool = tool;
    let swayed = false;
    let asked = false;
    const sway = [];
    const n = steps(LU, D.scripts.ride(car.y === 212 ? 2 : 1), () => {
      if (hyp.f === 'sway0' || hyp.f === 'sway1') {
        swayed = true;
        sway.push(hyp.f);
        // seen in the mirror: the doors stand open, the car at its floor
        assert.equal(car.door, 0, 'doors open while swaying');
        assert.equal(car.y, LU.verod.FEET[hyp.floor]);
        assert.equal(hyp.face, 1, 'facing the mirror');
      }
      if (D.fx.bubbles.some((b) => b.a === hyp && b.text === '?')) asked = true;
    });
    if (tool === 'pen') assert.equal(swayed || asked, false, 'no gag without the disc');
    if (swayed) {
      dazed++;
      // a second of rocking, the frame changing every quarter second
      const want = clockTimes(60).map((t) => (t % 0.5 < 0.25 ? 'sway0' : 'sway1'));
      assert.deepEqual(sway.slice(1), want.slice(1), 'the dazed sway');
      assert.ok(asked, 'a dazed hypnotist asks "?"');
      assert.equal(n, 110 + 60 + 36, 'a second of sway, then "?"');
    } else assert.equal(n, 110);
  }
  assert.ok(dazed > 2 && dazed < 25, `dazed on ${dazed} of 60 rides with the disc`);
});

test('search: 72 steps rummaging, the prop opens from the 20th, then the icon for 60', () => {
  const { LU, D } = show();
  const spot = { floor: 3, x: 314, face: 1, prop: 'trunk' }; // the hotel's trunk, where the wand lies
  const log = [];
  const n = steps(LU, D.scripts.search(spot, 'wand'), () => log.push([D.hyp.f, D.fx.opened, D.fx.icon]));
  assert.equal(n, 132);
  assert.equal(D.hyp.face, 1);
  assert.deepEqual(log[0], ['search0', null, null]);
  assert.deepEqual(log[16], ['search1', null, null]); // t just above 0.25
  assert.equal(log[18][1], null);
  assert.equal(log[19][1], 'trunk');
  assert.deepEqual(log[72], ['castHigh', 'trunk', 'wand']);
  assert.equal(D.fx.icon, null);
  assert.equal(D.fx.opened, 'trunk', 'the caller closes the prop');
});

test('fall: five lean steps, lying with a dust puff, a 7-step bounce', () => {
  const { LU, D } = show();
  const [g] = setGuests(LU, [['oberst', 1, 'L', 100]]);
  const log = [];
  const n = steps(LU, D.scripts.fall(g, -1), () => log.push([g.state, g.f, g.shear + 0, g.bounce]));
  assert.equal(n, 32);
  assert.deepEqual(
    [0, 5, 10, 15, 20].map((i) => log[i]),
    [0, -2, -5, -9, -14].map((s) => ['fall', 'limp', s, 0]),
  );
  assert.deepEqual(log[25], ['lie', 'lieL', 0, 1]);
  assert.equal(g.bounce, 0);
  assert.ok(g.sleep >= 20 - 1 && g.sleep < 40);
  assert.equal(D.fx.dust.length, 1);
  assert.equal(D.fx.dust[0].x, 88);
});

// Runs hypnotise on a fixture and reports where the hypnotist stood, whether
// the view zoomed in and what was said.
function trance(LU, D, g, tool) {
  const r = { stood: null, zoom: null, said: [] };
  steps(LU, D.scripts.hypnotise(g, tool), () => {
    if (D.fx.eff && r.stood === null) r.stood = D.hyp.x;
    if (LU.zoom && !r.zoom) r.zoom = { x: LU.zoom.x, y: LU.zoom.y };
    for (const b of D.fx.bubbles) if (r.said[r.said.length - 1] !== b.text) r.said.push(b.text);
  });
  return r;
}

test('approach point and side', () => {
  // [hypnotist floor and x, guest floor, wing, x, approach point, standing x, fall]
  // A guest falls away from the hypnotist unless it would lie in the outer wall.
  // prettier-ignore
  const cases = [
    [2, 192, 2, 'L', 150, 166, 172, -1], // on the hypnotist's floor: its x, clamped to the range
    [1, 24, 1, 'L', 30, 26, 52, 1],      // 22 left of the guest would be too far outside: other side
    [3, 250, 1, 'R', 300, 224, 278, 1],  // another floor, right wing: from the shaft's side
    [3, 250, 2, 'L', 40, 160, 62, 1],    // another floor, left wing; away from the wall
  ];
  for (const [hf, hx, gf, wing, gx, approach, stood, dir] of cases) {
    const { LU, D } = show();
    const [g] = setGuests(LU, [['oberst', gf, wing, gx]]);
    D.hyp.floor = hf;
    D.hyp.x = hx;
    D.hyp.y = D.car.y = LU.verod.FEET[hf];
    assert.equal(D.scripts.approachPoint(g), approach, `approach for guest at ${gx}`);
    D.hyp.x = approach === 26 ? hx : approach; // the first edge case starts outside the range
    D.hyp.floor = gf;
    D.hyp.y = LU.verod.FEET[gf];
    const r = trance(LU, D, g, 'pendulum');
    assert.equal(r.stood, stood);
    assert.equal(D.hyp.face, Math.sign(gx - stood));
    assert.equal(g.state, 'lie');
    assert.equal(g.dir, dir, `guest at ${gx} falls toward ${dir}`);
  }
});

test('zoom: first use of a tool and every third trance; region clamped', () => {
  const { LU, D } = show();
  const zoomed = [];
  const tools = ['pendulum', 'pendulum', 'pendulum', 'disc', 'disc', 'disc', 'pendulum', 'pen', 'pen'];
  for (const tool of tools) {
    const [g] = setGuests(LU, [['oberst', 1, 'L', 146]]);
    D.hyp.floor = 1;
    D.hyp.x = 100;
    const r = trance(LU, D, g, tool);
    zoomed.push(r.zoom);
    assert.equal(LU.zoom, null, 'zoomed out at the end');
  }
  assert.deepEqual(
    zoomed.map((z) => !!z),
    [true, false, true, true, false, true, false, true, true],
  );
  // hypnotist at 124, guest at 146 on floor 1
  assert.deepEqual(zoomed[0], { x: 39, y: 120 });

  const [g4] = setGuests(LU, [['oberst', 4, 'R', 340]]);
  D.hyp.floor = 4;
  D.hyp.x = 358;
  D.hyp.y = 68;
  D.counts.hypnoCount = 11; // the next is the 12th
  const r = trance(LU, D, g4, 'pen');
  assert.deepEqual(r.zoom, { x: 192, y: 0 });
});

test('what is said in a trance: resistance, and never a word with the wand', () => {
  const { LU, D } = show({ query: '?seed=3' });
  let nej = 0;
  for (let i = 0; i < 80; i++) {
    const tool = i % 2 ? 'penlight' : 'wand';
    const [g] = setGuests(LU, [['oberst', 1, 'L', 100]]);
    D.hyp.x = 60;
    const r = trance(LU, D, g, tool);
    if (tool === 'wand') assert.deepEqual(r.said, ['!', '?']);
    else if (r.said.includes('NEJ!')) {
      nej++;
      assert.deepEqual(r.said, ['!', '?', 'NEJ!', 'SOV!']);
    } else assert.deepEqual(r.said, ['!', '?', 'SOV!']);
    assert.equal(g.state, 'lie');
  }
  // one in eight resists, 5 of 40 expected (this seed: 6); twice that rate
  // would give about 10 (this seed: 18)
  assert.ok(nej >= 1 && nej <= 10, `${nej} of 40 resisted`);
});

test('a trance rocks the guest with the value the effect last returned', () => {
  const { LU, D } = show();
  const [g] = setGuests(LU, [['oberst', 1, 'L', 100]]);
  D.hyp.x = 60;
  const seen = [];
  steps(LU, D.scripts.hypnotise(g, 'pendulum'), () => {
    if (D.fx.eff && D.fx.eff.tool === 'pendulum') {
      seen.push([D.fx.eff.t, g.f]);
      D.fx.eff.v = D.fx.eff.t < 1.5 ? 1 : -1; // what a draw would have stored
    }
  });
  assert.equal(seen.length, 157);
  assert.equal(seen[0][1], 'react');
  assert.equal(seen[29][1], 'react');
  assert.equal(seen[31][1], 'sway1');
  assert.equal(seen[156][1], 'sway0');
});

test('the glasses go to the busiest floor; among equals the lower one', () => {
  // [guests as floor, wing, x, state; the floor chosen; where the hypnotist stops]
  // prettier-ignore
  const cases = [
    [[[3, 'L', 60], [3, 'R', 300], [2, 'L', 50], [2, 'L', 100], [1, 'L', 40]], 2, 105],
    [[[4, 'R', 300], [4, 'R', 320], [4, 'R', 340, 'lie'], [1, 'L', 40]], 4, 280],
    // 30 toward the shaft from 240 would be in the car: the wing's edge instead
    [[[1, 'L', 40, 'lie'], [2, 'R', 240], [3, 'R', 200, 'lie']], 2, 218],
    // a group on the left, the hypnotist to its right
    [[[3, 'L', 40], [3, 'L', 60]], 3, 80],
  ];
  for (const [list, floor, stop] of cases) {
    const { LU, D } = show();
    const gs = setGuests(
      LU,
      list.map(([f, w, x]) => ['oberst', f, w, x]),
    );
    list.forEach((c, i) => {
      if (c[3]) {
        gs[i].state = c[3];
        gs[i].sleep = 1e9;
      }
    });
    const targets = gs.filter((g, i) => list[i][0] === floor && !list[i][3]);
    const falls = [];
    const facings = new Set();
    const sways = [];
    steps(LU, D.scripts.glassesFinale(), () => {
      for (const g of targets) if (g.state === 'fall' && !falls.includes(g)) falls.push(g);
      if (D.fx.eff && D.fx.eff.tool === 'glasses') {
        facings.add(D.hyp.face);
        if (!D.fx.bubbles.length) sways.push(targets.map((g) => g.f));
      }
    });
    const mid = targets.reduce((a, g) => a + g.x, 0) / targets.length;
    // the group rocks together: 18 steps of sway0, 18 of sway1, ...
    const rhythm = sways.map((fs) => fs.join());
    const want = clockTimes(97).map((t) => targets.map(() => (t % 0.6 < 0.3 ? 'sway0' : 'sway1')).join());
    assert.deepEqual(rhythm.slice(1, 97), want.slice(1), 'the sway rhythm');
    assert.deepEqual([...facings], [Math.sign(mid - stop)], 'the hypnotist faces the group');
    for (const g of targets) assert.equal(g.face, Math.sign(stop - g.x), 'each guest faces the hypnotist');
    assert.equal(D.hyp.floor, floor);
    assert.equal(D.hyp.x, stop);
    assert.ok(targets.every((g) => g.state === 'lie'));
    const byDistance = targets.slice().sort((a, b) => Math.abs(a.x - stop) - Math.abs(b.x - stop));
    assert.deepEqual(
      falls.map((g) => g.x),
      Array.from(byDistance, (g) => g.x),
      'nearest falls first',
    );
    for (const g of gs) if (!targets.includes(g)) assert.notEqual(g.state, 'fall');
  }
});

test('the glasses with nobody awake: nothing happens', () => {
  const { LU, D } = show();
  const gs = setGuests(LU, [['oberst', 2, 'L', 50]]);
  gs[0].state = 'lie';
  gs[0].sleep = 1e9;
  const x = D.hyp.x;
  assert.equal(steps(LU, D.scripts.glassesFinale()), 0);
  assert.equal(D.hyp.x, x);
  assert.equal(D.fx.bubbles.length, 0);
});

test('a sketch with every guest asleep ends with "Z?"', () => {
  const { LU, D } = show({ query: '?seed=11' });
  const gs = setGuests(LU, [['oberst', 2, 'L', 50]]);
  gs[0].state = 'lie';
  gs[0].sleep = 1e9;
  const said = new Set();
  steps(LU, D.scripts.sketch(), () => D.fx.bubbles.forEach((b) => said.add(b.text)));
  assert.ok(said.has('Z?'));
  assert.ok(!said.has('SOV!'));
  assert.equal(D.hyp.tool, null);
});

test('bags: no repeats within a batch, never the same item across batches', () => {
  const { D } = show();
  const draw = D.random.bag(['pendulum', 'disc', 'penlight', 'pen', 'wand']);
  const seq = Array.from({ length: 500 }, () => draw());
  for (let i = 1; i < seq.length; i++) assert.notEqual(seq[i], seq[i - 1], `draw ${i}`);
  for (let i = 0; i < seq.length; i += 5) assert.equal(new Set(seq.slice(i, i + 5)).size, 5);

  const three = D.random.bag(['pendulum', 'disc', 'wand']);
  const s3 = Array.from({ length: 300 }, () => three());
  for (let i = 3; i < s3.length; i += 3) assert.notEqual(s3[i], s3[i - 1]);

  const one = D.random.bag(['wand']);
  assert.deepEqual([one(), one(), one()], ['wand', 'wand', 'wand']);
});

test('every fifth sketch may bring the glasses; otherwise the bag decides', () => {
  const { LU, D } = show({ query: '?seed=5' });
  const tools = [];
  for (let i = 0; i < 20; i++) {
    steps(LU, D.scripts.sketch(), () => {
      if (D.hyp.tool && tools.length === i) tools.push(D.hyp.tool);
    });
    if (tools.length === i) tools.push(null);
  }
  tools.forEach((t, i) => {
    if (t === 'glasses') assert.equal((i + 1) % 5, 0, `glasses in sketch ${i + 1}`);
  });
  for (let i = 1; i < tools.length; i++) {
    if (tools[i] !== 'glasses' && tools[i - 1] !== 'glasses') assert.notEqual(tools[i], tools[i - 1]);
  }
});

test('a script that throws: the error reaches the loop, the show starts afresh', () => {
  const { page, LU, D } = show();
  const [g, sleeper] = setGuests(LU, [
    ['oberst', 1, 'L', 100],
    ['diva', 2, 'L', 100],
  ]);
  D.play(
    (function* () {
      g.state = 'still';
      // caught mid-bounce: lying one row high
      Object.assign(sleeper, { state: 'lie', f: 'lieR', dir: 1, sleep: 1e9, bounce: 1 });
      LU.zoom = { x: 10, y: 20 };
      D.fx.bubbles.push({ a: D.hyp, text: '!' });
      yield;
      throw new Error('a bad step');
    })(),
  );
  step(LU);
  assert.throws(() => step(LU), /a bad step/);
  assert.equal(g.state, 'idle');
  assert.deepEqual([sleeper.state, sleeper.bounce], ['lie', 0], 'asleep, on the floor');
  assert.equal(LU.zoom, null);
  assert.equal(D.fx.bubbles.length, 0);
  // the fresh show is running: a sketch begins and the hypnotist moves off
  const x = D.hyp.x;
  const floor = D.hyp.floor;
  step(LU, 600);
  assert.ok(D.hyp.x !== x || D.hyp.floor !== floor || D.car.door > 0);
  assert.deepEqual(page.errors, []);
});

// Where every tool is found: [floor, x, facing] of the hypnotist while the
// prop stands open, and which tool each prop holds.
// prettier-ignore
const SPOT_OF = {
  dresser:  [3, 62, -1],  wardrobe: [4, 100, -1], desk:  [1, 132, -1], writing: [4, 278, 1],
  trunk:    [3, 314, 1],  bookcase: [4, 266, -1], piano: [2, 172, -1], plant:   [1, 290, 1],
};
// prettier-ignore
const TOOL_IN = {
  dresser: 'pendulum', wardrobe: 'disc', desk: 'penlight', writing: 'pen', trunk: 'wand',
  bookcase: 'glasses', piano: 'glasses', plant: 'glasses',
};
const GAG = ['sock', 'duck', 'banana'];

test('a seeded run of sketches, watched step by step', () => {
  const { LU, D } = show({ query: '?seed=3&period=midday' });
  // the hotel's own sketches only: no trips away in this run
  for (const id of Object.keys(LU.SCENES)) D.places.drop(id);
  // prettier-ignore
  const gs = setGuests(LU, [
    ['oberst', 1, 'L', 60], ['diva', 1, 'L', 130], ['kok', 1, 'R', 260],
    ['turist', 3, 'R', 300], ['piccolo', 2, 'L', 90],
  ]);
  for (const g of gs) g.pause = 0;
  const { hyp, fx } = D;
  const sketches = [];
  let s = null;
  let restFrom = -1;
  for (let n = 0; D.counts.sketches < 24; n++) {
    const awakeBefore = gs.filter((g) => g.state === 'idle');
    const toolBefore = hyp.tool;
    const stillBefore = new Set(gs.filter((g) => g.state === 'still'));
    const bagsBefore = D.counts.bagsDone;
    const doneBefore = D.counts.sketches;
    step(LU);
    // one sketch ends and the next begins in the same step
    if (D.counts.sketches !== doneBefore) s.rest = n - restFrom;
    if (D.counts.bagsDone !== bagsBefore) {
      s = {
        gag: [],
        firstSearch: undefined,
        opened: new Set(),
        victims: [],
        floorAtChoice: null,
        awake: null,
      };
      sketches.push(s);
    }
    if (hyp.f.startsWith('search') && s.firstSearch === undefined) s.firstSearch = fx.opened;
    if (fx.opened) {
      s.opened.add(fx.opened);
      assert.deepEqual([hyp.floor, hyp.x, hyp.face], SPOT_OF[fx.opened], `searching the ${fx.opened}`);
    }
    if (GAG.includes(fx.icon) && s.gag[s.gag.length - 1] !== fx.icon) s.gag.push(fx.icon);
    if (!toolBefore && hyp.tool) {
      s.tool = hyp.tool;
      s.floorAtChoice = hyp.floor;
      s.awake = awakeBefore;
    }
    for (const g of gs)
      if (g.state === 'still' && !stillBefore.has(g) && s.tool !== 'glasses') s.victims.push(g);
    // in a trance the guest faces the hypnotist, who faces back
    if (fx.eff && fx.eff.tool !== 'glasses' && fx.eff.tool !== 'snap' && fx.eff.t > 0) {
      const g = fx.eff.g;
      assert.equal(g.face, Math.sign(hyp.x - g.x), 'the guest faces the hypnotist');
      assert.equal(hyp.face, -g.face, 'the hypnotist faces the guest');
    }
    if (toolBefore && !hyp.tool) restFrom = n;
  }

  // the sketch that began as the last one ended is left out
  if (sketches[sketches.length - 1].rest === undefined) sketches.pop();
  assert.equal(sketches.length, 24);
  const tools = sketches.map((k) => k.tool);
  for (const k of sketches) {
    // the tool comes from the prop that held it
    const props = [...k.opened];
    assert.deepEqual(
      props.map((p) => TOOL_IN[p]),
      [k.tool],
      `props ${props} for ${k.tool}`,
    );
    // the wrong drawer stands open from the gag's first step; a plain search
    // shows it shut for its first 0.3 s
    assert.equal(k.firstSearch, k.gag.length ? props[0] : null, `first search step, gag ${k.gag}`);
    // a rest of 1 to 3 s after the flourish
    assert.ok(k.rest >= 60 && k.rest <= 181, `rest of ${k.rest} steps`);
    if (k.tool === 'glasses') continue;
    // the first victim lives on the hypnotist's floor whenever someone awake does
    const here = k.awake.filter((g) => g.floor === k.floorAtChoice);
    if (k.victims.length) {
      if (here.length) assert.equal(k.victims[0].floor, k.floorAtChoice, 'a victim on the floor first');
      if (k.victims[1]) assert.equal(k.victims[1].floor, k.victims[0].floor, 'the second on the same floor');
    }
  }
  // the bag: no tool twice running (the glasses stand in for a drawn tool)
  for (let i = 1; i < tools.length; i++)
    if (tools[i] !== 'glasses') assert.notEqual(tools[i], tools[i - 1], `sketch ${i}`);
  const gags = sketches.flatMap((k) => k.gag);
  for (let i = 1; i < gags.length; i++) assert.notEqual(gags[i], gags[i - 1]);
  // how often things happen in this seeded run
  const count = (f) => sketches.filter(f).length;
  assert.ok(count((k) => k.gag.length) >= 3, 'the wrong-drawer gag');
  assert.ok(count((k) => k.victims.length === 2) >= 2, 'second victims');
  assert.ok(count((k) => k.tool === 'glasses') >= 1, 'a glasses finale');
  assert.ok(
    count((k) => k.victims.length === 1 && k.awake.length > 1) >= 1,
    'a single victim with others awake',
  );
});

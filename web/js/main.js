'use strict';
// The director: owns the running show. It seeds the one random generator, keeps
// the clock and the period, places the guests, runs the show as generator
// scripts (one `yield` is one step of 1/60 s) and composes every frame.
//
// It is a few sections, each a function that owns its state and returns a
// small interface (makeRandom, makeClock, makeActors and so on, below in the
// order listed here); `load` at the bottom makes them, and LU.debug, the
// record tests and tools read, ends the file. Everything the sections share
// lives in one record, the stage:
//   stage        where ('verod' or an away place's id), scene (that place's
//                record, null at home), trans (the transition under way),
//                inCar (a ride's pictures hold the car), guests (of the place
//                shown), verodGuests (the hotel's, kept while away), period,
//                december, script (the running show, a generator)
// The sections, with what of the stage each writes and reads:
//   random       the seeded generator and the draws made from it
//   clock        the show hour and the period the clock gives; reads nothing
//   actors       the cast: hyp, car, cat, fx, snow, the roster, the guests'
//                own moves; reads where, trans, guests, period, december
//   places       the registered away places, the refused ones, a place's
//                fault; reads period
//   picture      a place's frame: bakes and draws whichever place is on
//                stage (the hotel is a place record too, HOTEL; each place's
//                drawing lives with it, in scenes/*.js), then the car and the
//                actors; reads scene, period, december, inCar, guests
//   scripts      the sketches as generators: moves the actors, counts;
//                reads scene, guests
//   transitions  the rides, slides and iris between two held pictures:
//                writes trans, inCar; reads scene, period
//   trips        the journeys away and the show itself: writes where,
//                scene, guests, verodGuests
//   frame        one step (runs the script, moves the cast, turns the
//                period, recovers from a script that throws) and one frame;
//                writes script, period, and trans and inCar on recovering
//   load         makes all of the above once, in the order of the seeded
//                draws, sets period, december, script and the hotel's
//                guests, and publishes LU.debug
(function () {
  const DT = 1 / 60;
  // The lift shaft (and where a lift place's car stands) and the car in it.
  const SHAFT = LU.verod.SHAFT;
  const CAR = LU.verod.CAR;
  const SHAFT_X = (SHAFT.x0 + SHAFT.x1) / 2; // where riders stand and wait
  const WING = { L: [26, 166], R: [218, 358] };
  // The hotel's floor lines and ceilings (the fallback only matters while the
  // hotel script is missing, so the page still loads).
  const FEET = LU.verod ? LU.verod.FEET : { 4: 68, 3: 116, 2: 164, 1: 212 };
  const TOP = LU.verod ? LU.verod.TOP : { 4: 24, 3: 72, 2: 120, 1: 168 };
  const CHARS = LU.chars || {};
  const CAST = LU.CAST || {};

  // Frame names are looked up from tables so that choosing a frame never
  // builds a string.
  const WALK = ['walk0', 'walk1', 'walk2', 'walk3', 'walk4', 'walk5'];
  const CAT_WALK = ['walk0', 'walk1', 'walk2', 'walk3'];
  const CAT_SIT = ['sit0', 'sit1'];
  const CAT_YAWN = ['yawn0', 'yawn1'];
  const FALL_LEAN = [0, 2, 5, 9, 14];
  const WAKE_LEAN = [14, 9, 5, 2, 0];
  const PERIOD_KEY = { 1: 'morning', 2: 'midday', 3: 'evening', 4: 'night' };
  const NO_ROOM = [0, 383]; // a scene guest lies anywhere in the picture

  // prettier-ignore
  const SPOTS = {
    pendulum: { floor: 3, x: 62,  face: -1, prop: 'dresser' },
    disc:     { floor: 4, x: 100, face: -1, prop: 'wardrobe' },
    penlight: { floor: 1, x: 132, face: -1, prop: 'desk' },
    pen:      { floor: 4, x: 278, face: 1,  prop: 'writing' },
    wand:     { floor: 3, x: 314, face: 1,  prop: 'trunk' },
  };
  // prettier-ignore
  const GLASS_SPOTS = [
    { floor: 4, x: 266, face: -1, prop: 'bookcase' },
    { floor: 2, x: 172, face: -1, prop: 'piano' },
    { floor: 1, x: 290, face: 1,  prop: 'plant' },
  ];
  // The hotel's overlay geometry (searched furniture, December dressing, the
  // car's cables, the rooms' walls) lives beside its other geometry.
  const OV = LU.verodOverlays || {
    rooms: { L: [16, 175], R: [208, 367] },
    opened: {},
    twinkle: {},
    december: null,
    car: { cables: [190, 193], cableTop: 24 },
    lounge: { firebox: [240, 263], walk: [300, 358], cat: [272, 350], catX: 300 },
  };
  // How long the dazed hypnotist sways in the car's mirror, doors open.
  const MIRROR_SWAY = 1;
  // What a frame of a place may leave out (for a transition's pictures).
  const LEAVE_ACTORS = 1;
  const LEAVE_HYP = 2;

  const has = LU.has;
  const nearest = LU.round;
  const clamp = (v, a, b) => (v < a ? a : v > b ? b : v);
  const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
  const within = (v, a, b) => isNum(v) && v >= a && v <= b;
  const absent = (v) => v === undefined || v === null;
  const isFn = (v) => typeof v === 'function';

  // ---------------------------------------------------------------- options
  const query = LU.query();
  const param = (k) => {
    const v = query.get(k);
    return v === null ? '' : v;
  };

  // ---------------------------------------------------------------- stage
  // The state every section shares. Only the sections named at the top of
  // this file write a field, and each says so.
  const stage = {
    where: 'verod',
    scene: null,
    trans: null,
    inCar: false,
    guests: [],
    verodGuests: null,
    period: 'midday',
    december: false,
    script: null,
  };

  // ---------------------------------------------------------------- random
  // Owns the generator's state; every random choice of the show goes through
  // rnd(), so a seed gives the same show.
  function makeRandom() {
    let seed = 0;

    // mulberry32 on the 32-bit state.
    function rnd() {
      seed = (seed + 0x6d2b79f5) >>> 0;
      let t = Math.imul(seed ^ (seed >>> 15), seed | 1);
      t = (t + Math.imul(t ^ (t >>> 7), t | 61)) ^ t;
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    }

    function pickOne(list) {
      return list[Math.floor(rnd() * list.length)];
    }

    // Binary insertion sort: stable for consistent comparators, and it stays
    // inside the list and terminates when the comparator contradicts itself.
    function sortWith(list, cmp) {
      for (let i = 1; i < list.length; i++) {
        const x = list[i];
        let lo = 0;
        let hi = i;
        while (lo < hi) {
          const mid = (lo + hi) >> 1;
          if (cmp(x, list[mid]) < 0) hi = mid;
          else lo = mid + 1;
        }
        for (let j = i; j > lo; j--) list[j] = list[j - 1];
        list[lo] = x;
      }
      return list;
    }
    const randomCmp = () => rnd() - 0.5;
    function shuffle(list) {
      return sortWith(list, randomCmp);
    }

    // A shuffle bag: no item twice in a batch, and a new batch never starts with
    // the item that ended the last one.
    function bag(items) {
      const batch = [];
      let last;
      return function next() {
        if (batch.length === 0) {
          for (let i = 0; i < items.length; i++) batch.push(items[i]);
          shuffle(batch);
          if (batch.length > 1 && batch[0] === last) batch.push(batch.shift());
        }
        last = batch.shift();
        return last;
      };
    }

    // Only a finite number other than 0 seeds; anything else falls back to the clock.
    function seedFrom(text) {
      const n = Number(text);
      seed = text !== '' && Number.isFinite(n) && n !== 0 ? n >>> 0 : Date.now() % 1000000000;
    }

    return { seedFrom, rnd, pickOne, sortWith, shuffle, bag };
  }

  // ---------------------------------------------------------------- clock
  // Owns the clock's settings (the fast clock, a period fixed by the address,
  // one pinned with the keys 1-4, which holds until another key; 0 lets go).
  function makeClock(fast, fixedPeriod) {
    let pinnedPeriod = '';
    // The local hour and minute, read through a Date only when the minute
    // changes: setting a Date's time allocates, and the clock is read every step
    // and every frame.
    const clockDate = new Date(0);
    const local = { from: 0, to: -1, h: 0, m: 0 };
    function readLocal() {
      const now = Date.now();
      if (now < local.from || now >= local.to) {
        clockDate.setTime(now);
        local.h = clockDate.getHours();
        local.m = clockDate.getMinutes();
        local.from = Math.floor(now / 60000) * 60000;
        local.to = local.from + 60000;
      }
      return local;
    }

    function hourNow() {
      if (fast) return (Date.now() / 50000) % 24;
      const t = readLocal();
      return t.h + t.m / 60;
    }
    function periodNow() {
      return pinnedPeriod || fixedPeriod || LU.periodAt(Math.floor(hourNow()));
    }
    // Whether the period follows the hour (nothing fixes or pins it).
    const follows = () => !fixedPeriod && !pinnedPeriod;
    // Pins the period a key names, or lets go; false for any other key.
    function pin(key) {
      if (key === '0') pinnedPeriod = '';
      else if (has(PERIOD_KEY, key)) pinnedPeriod = PERIOD_KEY[key];
      else return false;
      return true;
    }

    return { readLocal, periodNow, follows, pin };
  }

  // ---------------------------------------------------------------- actors
  // Owns the cast: the hypnotist, the lift car, the cat, the effects on
  // screen (fx), the snow and the roster of guests the show may place. Makes
  // guests for the hotel and for a place and moves them between scripts.
  // Reads stage.where, trans, guests, period, december.
  function makeActors(random) {
    const rnd = random.rnd;
    const shuffle = random.shuffle;

    let hypKey = LU.config && LU.config.hypnotist;
    // Anything that names no built character is treated like "auto".
    if (hypKey === 'auto' || !has(CHARS, hypKey) || !has(CAST, hypKey))
      hypKey = rnd() < 0.5 ? 'man' : 'woman';
    const hyp = {
      c: CHARS[hypKey],
      sp: CAST[hypKey],
      key: hypKey,
      x: 192,
      y: FEET[1],
      floor: 1,
      face: -1,
      f: 'idle0',
      tool: null,
    };
    const car = { y: FEET[1], door: 0 };
    const roster = Object.keys(CHARS).filter(
      (k) => k !== 'man' && k !== 'woman' && (k !== 'julemand' || stage.december),
    );
    const cat = { x: OV.lounge.catX, face: 1, f: 'walk0', t: 0, sit: 0 };
    const fx = { bubbles: [], icon: null, eff: null, dust: [], opened: null };
    const snow = [];
    for (let i = 0; i < 50; i++) snow.push({ x: rnd() * 384, y: rnd() * 22, v: 6 + rnd() * 6 });

    function newGuest(key, floor, range, x, y) {
      return {
        key,
        c: CHARS[key],
        floor,
        range,
        x,
        y,
        face: 1,
        f: 'idle0',
        state: 'idle',
        tx: null,
        pause: rnd() * 2,
        shear: 0,
        dir: 1,
        sleep: 0,
        bounce: 0,
        wake: 0,
      };
    }

    function spawnGuests() {
      const rooms = shuffle([
        [1, 'L'],
        [1, 'R'],
        [2, 'L'],
        [2, 'R'],
        [3, 'L'],
        [3, 'R'],
        [4, 'L'],
        [4, 'R'],
      ]);
      const n = Math.min(roster.length, stage.period === 'night' ? 3 : 5);
      const keys = shuffle(roster.slice());
      const list = [];
      for (let i = 0; i < n; i++) {
        const floor = rooms[i][0];
        // The lounge's guest keeps right of the fireplace: in the wing's whole
        // range it would stand, pause and lie down in the fire.
        const range = floor === 1 && rooms[i][1] === 'R' ? OV.lounge.walk : WING[rooms[i][1]];
        const x = range[0] + rnd() * (range[1] - range[0]);
        list.push(newGuest(keys[i], floor, range, x, FEET[floor]));
      }
      return list;
    }

    function spawnSceneGuests(S) {
      const preferred = [];
      const others = [];
      const wanted = S.guests || [];
      for (let i = 0; i < wanted.length; i++) if (roster.indexOf(wanted[i]) >= 0) preferred.push(wanted[i]);
      for (let i = 0; i < roster.length; i++) if (preferred.indexOf(roster[i]) < 0) others.push(roster[i]);
      shuffle(others);
      shuffle(preferred);
      const keys = preferred.concat(others);
      const n = Math.min(keys.length, stage.period === 'night' ? 2 : 3);
      const list = [];
      for (let i = 0; i < n; i++) {
        let x = S.x0 + rnd() * (S.x1 - S.x0);
        // A scene whose whole range hugs its entry would draw for ever; give up
        // after plenty of tries and take the last candidate.
        for (let k = 0; k < 1000 && Math.abs(x - S.entryX) < 30; k++) x = S.x0 + rnd() * (S.x1 - S.x0);
        list.push(newGuest(keys[i], 'S', [S.x0, S.x1], x, S.feet));
      }
      return list;
    }

    function updateGuest(g) {
      if (g.state === 'idle') {
        if (g.pause > 0) {
          g.pause -= DT;
          g.f = LU.time % 3.5 < 0.12 ? 'blink' : 'idle0';
          return;
        }
        if (g.tx === null) g.tx = g.range[0] + rnd() * (g.range[1] - g.range[0]);
        const d = g.tx - g.x;
        if (Math.abs(d) < 0.5) {
          g.tx = null;
          g.pause = 1 + rnd() * 3;
          g.f = 'idle0';
          return;
        }
        g.face = d > 0 ? 1 : -1;
        g.x += g.face * Math.min(Math.abs(d), 14 * DT);
        g.f = WALK[Math.floor(LU.time * 7) % 6];
        return;
      }
      if (g.state === 'lie') {
        g.sleep -= DT;
        if (g.sleep > 0) return;
        g.state = 'wake';
        g.wake = 0;
      }
      if (g.state === 'wake') {
        g.wake += DT;
        const lean = WAKE_LEAN[Math.min(4, Math.floor(g.wake / 0.08))];
        if (g.wake < 0.4) {
          g.f = 'limp';
          g.shear = lean * g.dir;
        } else {
          g.shear = 0;
          g.f = g.wake < 1 ? 'blink' : 'idle0';
        }
        if (g.wake > 1.4) {
          g.state = 'idle';
          g.pause = 0.5;
        }
      }
    }

    function updateCat() {
      cat.t += DT;
      if (cat.sit > 0) {
        cat.sit = Math.max(0, cat.sit - DT);
        if (cat.sit % 4 < 0.6) cat.f = CAT_YAWN[Math.floor(cat.sit * 4) % 2];
        else cat.f = CAT_SIT[Math.floor(cat.t * 1.5) % 2];
        return;
      }
      cat.x += cat.face * 10 * DT;
      cat.f = CAT_WALK[Math.floor(cat.t * 8) % 4];
      // The cat keeps right of the firebox (from 222 on it sat in the fire).
      const r = OV.lounge.cat;
      if (cat.x < r[0] || cat.x > r[1]) {
        cat.face = -cat.face;
        cat.x = clamp(cat.x, r[0], r[1]);
      }
      if (rnd() < DT / 9) cat.sit = 3 + rnd() * 5;
    }

    function updateSnow() {
      for (let i = 0; i < snow.length; i++) {
        const s = snow[i];
        s.y += s.v * DT;
        if (s.y > 22) {
          s.y = 0;
          s.x = rnd() * 384;
        }
      }
    }

    function updateDust() {
      const list = fx.dust;
      let n = 0;
      for (let i = 0; i < list.length; i++) {
        const p = list[i];
        p.t -= DT;
        if (p.t > 0) list[n++] = p;
      }
      list.length = n;
    }

    // One step of what moves by itself. During a transition the new place is
    // a still picture of its first live frame (see transitions): what moves
    // there waits for the arrival.
    function step() {
      if (!stage.trans) {
        if (stage.where === 'verod' && LU.cat) updateCat();
        const guests = stage.guests;
        for (let i = 0; i < guests.length; i++) updateGuest(guests[i]);
        updateSnow();
      }
      updateDust();
    }

    return { hyp, car, cat, fx, snow, roster, newGuest, spawnGuests, spawnSceneGuests, step };
  }

  // ---------------------------------------------------------------- places
  // Owns the registry: the records of LU.SCENES that passed the checks below
  // when the director started (keyed by id in registration order), the ids
  // never to visit (again), the bags that choose the next place and a place's
  // next spot, and the fault flag a place's own code sets when it throws.
  // Reads stage.period.
  function makePlaces(random) {
    const scenes = {};
    // Ids never to visit (again): records refused at start, and places whose own
    // code threw while the show was there.
    const refused = {};
    let sceneIds = [];
    let sceneBag = null;
    const spotBags = {};
    // Set when a place's own code threw; the next update abandons the trip.
    let sceneFault = false;

    const SPOT_TOOLS = LU.TOOL_IDS;

    // What is wrong with one spot, or ''.
    function spotFault(sp) {
      if (!sp || typeof sp !== 'object') return 'is not a record';
      if (SPOT_TOOLS.indexOf(sp.tool) < 0)
        return `has tool ${JSON.stringify(sp.tool)}, not one of ${SPOT_TOOLS.join(', ')}`;
      if (!within(sp.x, 0, 383)) return 'has an x outside 0–383';
      if (sp.face !== 1 && sp.face !== -1) return 'has a face other than 1 or -1';
      if (typeof sp.prop !== 'string') return 'has no prop name';
      if (!absent(sp.y) && !within(sp.y, 32, 240)) return 'has a y outside 32–240';
      return '';
    }

    // What is wrong with the record registered under key, apart from whether
    // its `from` leads home (that needs the other records), or ''.
    function recordFault(key, S) {
      if (!S || typeof S !== 'object') return 'it is not a record';
      if (S.id !== key) return `its id ${JSON.stringify(S.id)} is not the key it is registered under`;
      if (typeof S.from !== 'string') return '"from" is not "verod" or a scene id';
      if (S.link === 'lift' && S.dir !== 'up' && S.dir !== 'down')
        return 'a lift place needs "dir" "up" or "down"';
      // Only the hotel has a lift shaft and a street door to leave by.
      if (S.from !== 'verod' && (S.link === 'lift' || S.link === 'push'))
        return `a place reached from another place must use "iris", not ${JSON.stringify(S.link)}`;
      if (!within(S.feet, 32, 240)) return '"feet" is not a floor line between 32 and 240';
      if (!within(S.x0, 0, 383) || !within(S.x1, 0, 383) || S.x0 >= S.x1)
        return '"x0"–"x1" is not a range within 0–383';
      if (!within(S.entryX, 0, 383)) return '"entryX" is outside 0–383';
      if (!within(S.exitX, 0, 383)) return '"exitX" is outside 0–383';
      if (!absent(S.departX) && !within(S.departX, 0, 383)) return '"departX" is outside 0–383';
      // Guests are placed at least 30 columns from the entry; a range that
      // never reaches that far would keep the placement drawing for ever.
      if (!(S.x1 - S.entryX > 30 || S.entryX - S.x0 > 30))
        return 'the walking range reaches no more than 30 columns beyond "entryX"';
      if (!absent(S.lift) && typeof S.lift !== 'boolean') return '"lift" is not true or false';
      if (!absent(S.shift) && S.shift !== 0 && S.shift !== 1 && S.shift !== 2)
        return '"shift" is not 0, 1, 2 or null';
      if (!absent(S.when)) {
        if (!Array.isArray(S.when)) return '"when" is not null or a list of periods';
        for (let i = 0; i < S.when.length; i++)
          if (!has(LU.PERIODS, S.when[i])) return `"when" names no period: ${JSON.stringify(S.when[i])}`;
      }
      if (!absent(S.guests) && !Array.isArray(S.guests)) return '"guests" is not a list';
      if (!Array.isArray(S.spots) || S.spots.length === 0) return '"spots" holds no spot';
      for (let i = 0; i < S.spots.length; i++) {
        const f = spotFault(S.spots[i]);
        if (f) return `spot ${i} ${f}`;
      }
      if (!isFn(S.bake)) return '"bake" is not a function';
      if (!absent(S.draw) && !isFn(S.draw)) return '"draw" is not a function';
      if (!absent(S.drawOpened) && !isFn(S.drawOpened)) return '"drawOpened" is not a function';
      return '';
    }

    function refuse(id, why) {
      refused[id] = true;
      console.error(`Verod Lunara: scene "${id}" refused, it is never visited: ${why}`);
    }

    // Takes the registry as it stands now: every sound record whose `from`
    // leads back to the hotel through sound records. A refused record is named
    // once on the console and never visited; the show goes on without it.
    function register() {
      const reg = LU.SCENES && typeof LU.SCENES === 'object' ? LU.SCENES : {};
      const keys = Object.keys(reg);
      const sound = {};
      for (let i = 0; i < keys.length; i++) {
        let why;
        try {
          why = recordFault(keys[i], reg[keys[i]]);
        } catch (e) {
          // a field whose getter throws: unreadable is as broken as wrong
          why = `its record cannot be read (${e})`;
        }
        if (why) refuse(keys[i], why);
        else sound[keys[i]] = reg[keys[i]];
      }
      for (let i = 0; i < keys.length; i++) {
        const id = keys[i];
        if (!has(sound, id)) continue;
        // Follow `from` home; a name that is no sound place, or a loop, refuses.
        let S = sound[id];
        let why = '';
        for (let n = 0; S.from !== 'verod'; n++) {
          if (!has(sound, S.from) || n > keys.length) {
            why = has(sound, S.from)
              ? '"from" goes round in a loop and never reaches "verod"'
              : `"from" names ${JSON.stringify(S.from)}, which is neither "verod" nor a sound scene`;
            break;
          }
          S = sound[S.from];
        }
        if (why) refuse(id, why);
        else scenes[id] = sound[id];
      }
      sceneIds = Object.keys(scenes);
      sceneBag = random.bag(sceneIds);
    }

    // A place's own code threw: it is named once and never visited again, and
    // the next update brings the show home.
    function failed(S, e) {
      if (!refused[S.id]) {
        refused[S.id] = true;
        console.error(`Verod Lunara: scene "${S.id}" failed and is not visited again:`, e);
      }
      sceneFault = true;
    }
    // Whether a place has failed since the last call.
    function takeFault() {
      const f = sceneFault;
      sceneFault = false;
      return f;
    }

    function next() {
      for (let i = 0; i < 2 * sceneIds.length; i++) {
        const id = sceneBag();
        const w = scenes[id].when;
        if (refused[id]) continue;
        if (!w || w.indexOf(stage.period) >= 0) return id;
      }
      return null;
    }

    // The places from the hotel out to id ([] for an id that is no sound place).
    function chain(id) {
      const list = [];
      for (let S = has(scenes, id) && !refused[id] ? scenes[id] : null; S; S = scenes[S.from] || null) {
        if (refused[S.id]) return [];
        list.unshift(S);
        if (S.from === 'verod') break;
      }
      return list;
    }

    // The next spot of place S to search.
    function nextSpot(S) {
      if (!has(spotBags, S.id)) spotBags[S.id] = random.bag(S.spots);
      return spotBags[S.id]();
    }

    return { scenes, refused, spotBags, register, failed, takeFault, next, chain, nextSpot };
  }

  // ---------------------------------------------------------------- picture
  // Owns the baked background of the place on stage and draws its frames the
  // same way for every place: the baked picture, the place's own drawing, the
  // lift car where it has the lift, then the actors. Writes only the
  // framebuffer. Reads stage.scene, period, december, inCar, guests, the
  // actors and the clock.
  function makePicture(actors, places, clock) {
    const { hyp, car, cat, fx, snow } = actors;
    // The hotel as the director sees a place, of the away places' shape: its
    // baker (looked up at each bake, so a tool may wrap it), its live drawing
    // over the baked picture (the opened furniture among it), and the lift.
    const HOTEL = { id: 'verod', bake: (p) => LU.bakeVerod(p), draw: LU.verodLive.draw, lift: true };
    const bg = { idx: new Uint8Array(LU.idx.length), lay: new Uint8Array(LU.lay.length) };

    // An away place whose baking throws is dropped (places.failed); the
    // hotel's own faults are the page's.
    function bake() {
      const place = stage.scene || HOTEL;
      try {
        place.bake(stage.period, stage.december);
      } catch (e) {
        if (place === HOTEL) throw e;
        places.failed(place, e);
      }
      bg.idx.set(LU.idx);
      bg.lay.set(LU.lay);
    }
    function shiftNow() {
      const scene = stage.scene;
      if (scene && typeof scene.shift === 'number') return scene.shift;
      return LU.PERIODS[stage.period].shift;
    }

    // The rows a window shorter than the picture loses at the top in the place
    // on screen (of LU.ROWS_LOST; the rest go at the bottom): the hotel keeps
    // its roof sign, a place says in its record, centred when it does not.
    const LOST = isNum(LU.ROWS_LOST) ? LU.ROWS_LOST : 24;
    function cropNow() {
      const scene = stage.scene;
      if (!scene) return LU.verod && within(LU.verod.CROP_TOP, 0, LOST) ? LU.verod.CROP_TOP : 0;
      return within(scene.cropTop, 0, LOST) ? scene.cropTop : LOST / 2;
    }

    // Anchors handed to the tool effects, reused every frame.
    const HAND = [0, 0];
    const EYE = [0, 0];
    const HEAD = [0, 0];

    // Positions are rounded here rather than in the primitive (the same pixel,
    // as nearest(x) − 8 = nearest(x − 8)): a whole number passes to a call
    // without being boxed, so drawing allocates nothing.
    function charAt(a) {
      const s = a.c[a.f];
      const x = nearest(a.x);
      if (a.f === 'lieR' || a.f === 'lieL') {
        LU.blit(s, a.f === 'lieR' ? x - 2 : x - 30, a.y + 2 - (a.bounce || 0), false, 1);
        return;
      }
      LU.blit(s, x - 8, a.y, a.face < 0, 1, a.shear || 0);
    }

    // Hand and eye take the sprite's rounded x, so effects sit on the drawn hand
    // also when x has a fraction of .5 or more (where truncating would put them
    // a pixel to the left).
    function handOf(a, out = HAND) {
      const h = a.c.hand && a.c.hand[a.f];
      const hx = h ? h[0] : 12;
      const hy = h ? h[1] : 22;
      const x = nearest(a.x);
      out[0] = a.face < 0 ? x - 8 + 14 - hx : x - 8 + hx;
      out[1] = a.y - 32 + hy;
      return out;
    }

    function eyeOf(a, out = EYE) {
      const ex = a.sp.headAt[0] + a.sp.eye[0];
      const ey = a.sp.headAt[1] + a.sp.eye[1];
      const x = nearest(a.x);
      out[0] = a.face < 0 ? x - 8 + 15 - ex : x - 8 + ex;
      out[1] = a.y - 32 + ey;
      return out;
    }

    function drawCar() {
      if (stage.inCar) return;
      const top = nearest(car.y) - 40;
      LU.rect(CAR.x, top, CAR.w, 40, 17, 0);
      LU.rect(180, top + 2, 24, 36, 13, 0);
      LU.rect(180, top + 2, 24, 2, 19, 2);
      LU.rect(196, top + 8, 6, 10, 9, 0);
      const cx = OV.car.cables;
      if (stage.scene) {
        sceneCable(cx[0], top);
        sceneCable(cx[1], top);
        return;
      }
      // In the hotel the cables hang from the shaft's top, below the roof sign,
      // and pass behind the floor indicators: over a box they would cut a
      // digit's left column, and "1" would read "L".
      for (let y = OV.car.cableTop; y < top; y++) {
        if (INDICATOR_ROW[y]) continue;
        LU.px(cx[0], y, 3, 0);
        LU.px(cx[1], y, 3, 0);
      }
    }
    // The rows of the floor indicators' boxes (TOP − 4 to TOP), whose columns
    // 186–197 hold both cables.
    const INDICATOR_ROW = new Uint8Array(240);
    for (let f = 1; f <= 4; f++) for (let y = TOP[f] - 4; y <= TOP[f]; y++) INDICATOR_ROW[y] = 1;
    // In a place the cables hang in the open shaft only: they pass behind its
    // door frame, the floor indicator and whatever else stands in front (a
    // place's `shaftTop` is the first row where its shaft lies open, and
    // `indicator` the box that hides them).
    function sceneCable(x, top) {
      const scene = stage.scene;
      const box = scene.indicator;
      const y0 = Math.max(0, top - 200, isNum(scene.shaftTop) ? scene.shaftTop : 0);
      for (let y = y0; y < top; y++) {
        const i = y * 384 + x;
        if (bg.idx[i] !== 0 || bg.lay[i] !== 0) continue;
        if (box && x >= box[0] && x <= box[2] && y >= box[1] && y <= box[3]) continue;
        LU.px(x, y, 3, 0);
      }
    }

    function drawActors(leave) {
      if (leave & LEAVE_ACTORS) return;
      const inCar = stage.inCar;
      const scene = stage.scene;
      const guests = stage.guests;
      // The doors only move or stand shut with the hypnotist inside, and the car
      // stands at the back of the shaft: the hypnotist and the doors go first so
      // that guests crossing in front of the shaft stay in front of them.
      const dw = inCar || (scene && !scene.lift) ? 0 : nearest(12 * car.door);
      if (dw > 0) {
        if (hyp.c) charAt(hyp);
        const y = nearest(car.y) - 38;
        // down to the car's floor, two rows below its inside: ending with the
        // inside, shut doors left the hypnotist's shoes showing under them
        LU.rect(180, y, dw, 38, 17, 1);
        LU.rect(204 - dw, y, dw, 38, 17, 1);
      }
      for (let i = 0; i < guests.length; i++) if (guests[i].c) charAt(guests[i]);
      if (dw === 0 && !inCar && !(leave & LEAVE_HYP) && hyp.c) charAt(hyp);

      const e = fx.eff;
      if (e) {
        const g = e.g;
        HEAD[0] = nearest(g.x);
        HEAD[1] = g.y - 26;
        e.v = LU.TOOLS[e.tool].draw(e.t, handOf(hyp), hyp.face, HEAD, eyeOf(hyp));
      }

      if (fx.icon && LU.icon) LU.icon(fx.icon, nearest(hyp.x), hyp.y - 34);

      for (let i = 0; i < fx.dust.length; i++) {
        const p = fx.dust[i];
        const k = p.t > 0.3 ? 0 : 1;
        const px = nearest(p.x);
        LU.dither(px - 6 - k, p.y - 3 - k, 5 + 2 * k, 3, 4, 2, 'checker');
        LU.dither(px + 4 + k, p.y - 3 - k, 5 + 2 * k, 3, 4, 2, 'checker');
      }

      for (let i = 0; i < guests.length; i++) {
        const g = guests[i];
        if (g.state !== 'lie') continue;
        const k = ((LU.time + g.x / 50) % 1.5) / 1.5;
        const hx = g.x + 26 * g.dir;
        const zx = hx + nearest(4 * k) - 2;
        // text drops fractions toward zero pixel by pixel; for x ≥ 0 that is the
        // same as dropping it once here
        LU.text('Z', zx >= 0 ? Math.trunc(zx) : zx, g.y - 12 - nearest(12 * k), 5, 2);
      }

      for (let i = 0; i < fx.bubbles.length; i++) {
        const b = fx.bubbles[i];
        LU.bubble(b.text, nearest(b.a.x), b.a.y - 36);
      }
    }

    // What a place's live drawing may read of the show.
    const st = {
      get period() {
        return stage.period;
      },
      get december() {
        return stage.december;
      },
      get opened() {
        return fx.opened;
      },
      get car() {
        return car;
      },
      get snow() {
        return snow;
      },
      get clock() {
        return clock.readLocal();
      },
    };

    // A frame of the place on stage; `leave` (LEAVE_ACTORS, LEAVE_HYP) is
    // what a transition's picture leaves out. An away place whose drawing
    // throws is dropped; the hotel's own faults are the page's.
    function render(leave = 0) {
      const place = stage.scene || HOTEL;
      LU.idx.set(bg.idx);
      LU.lay.set(bg.lay);
      try {
        if (place.draw) place.draw(LU.time, st);
        if (fx.opened && place.drawOpened) place.drawOpened(fx.opened);
      } catch (e) {
        if (place === HOTEL) throw e;
        places.failed(place, e);
      }
      if (place.lift) drawCar();
      // the cat, a member of the hotel's cast that is no guest, over its lounge
      if (place === HOTEL && LU.cat) LU.blit(LU.cat[cat.f], nearest(cat.x) - 8, FEET[1], cat.face < 0, 1);
      drawActors(leave);
    }

    return { bg, bake, render, shiftNow, cropNow, handOf, eyeOf };
  }

  // ---------------------------------------------------------------- scripts
  // The sketches as generator scripts, and the counters that last the whole
  // run. Owns the bags of tools and silly items. Moves the actors; reads
  // stage.scene and stage.guests.
  function makeScripts(random, actors, places) {
    const { rnd, pickOne, sortWith, shuffle } = random;
    const { hyp, car, fx } = actors;
    const toolBag = random.bag(LU.TOOL_IDS);
    const wrongBag = random.bag(['sock', 'duck', 'banana']);

    // Counters that last the whole run.
    const counts = {
      bagsDone: 0,
      hypnoCount: 0,
      usedTools: new Set(),
      sketches: 0,
      finales: 0,
      trances: {},
      sceneSketches: 0,
      trips: {}, // by destination
      visits: {}, // by place, the places passed on the way included
    };

    function awake(g) {
      return g.state === 'idle';
    }

    // Every timed loop is `for (let t = 0; t < s; t += DT) { ...; yield; }`: the
    // counter is grown by repeated addition, so 0.4 s lasts 25 steps, not 24.
    function* wait(s) {
      for (let t = 0; t < s; t += DT) yield;
    }

    function* walkTo(a, x, speed = 30) {
      let w = 0;
      while (Math.abs(a.x - x) > 0.5) {
        a.face = x > a.x ? 1 : -1;
        a.x += a.face * Math.min(Math.abs(x - a.x), speed * DT);
        w += DT;
        a.f = WALK[Math.floor(10 * w) % 6];
        yield;
      }
      a.x = x;
      a.f = 'idle0';
    }

    function* say(a, text, s) {
      const b = { a, text };
      fx.bubbles.push(b);
      yield* wait(s);
      const i = fx.bubbles.indexOf(b);
      if (i >= 0) fx.bubbles.splice(i, 1);
    }

    function* doors(open) {
      for (let t = 0; t < 0.4; t += DT) {
        car.door = open ? 1 - t / 0.4 : t / 0.4;
        yield;
      }
      car.door = open ? 0 : 1;
    }

    function* ride(floor) {
      for (let t = 0; t < 0.4; t += DT) {
        car.door = t / 0.4;
        yield;
      }
      const from = car.y;
      const to = FEET[floor];
      const d = Math.abs(to - from) / 48;
      // The mirror gag: staring into the car's mirror with the spiral disc in hand.
      const dazed = hyp.tool === 'disc' && rnd() < 1 / 6;
      for (let t = 0; t < d; t += DT) {
        car.y = from + ((to - from) * t) / d;
        hyp.y = car.y;
        yield;
      }
      car.y = hyp.y = to;
      hyp.floor = floor;
      for (let t = 0; t < 0.4; t += DT) {
        car.door = 1 - t / 0.4;
        yield;
      }
      car.door = 0;
      if (dazed) {
        // With the doors open, so the viewer sees the sway: behind shut doors
        // only the "?" over a closed car was left of the gag.
        const face = hyp.face;
        hyp.face = 1; // the mirror hangs on the car's right-hand side
        for (let t = 0; t < MIRROR_SWAY; t += DT) {
          hyp.f = t % 0.5 < 0.25 ? 'sway0' : 'sway1';
          yield;
        }
        hyp.face = face;
        hyp.f = 'blink';
        yield* say(hyp, '?', 0.6);
        hyp.f = 'idle0';
      }
    }

    function* goTo(floor, x) {
      if (floor !== 'S' && floor !== hyp.floor) {
        yield* walkTo(hyp, SHAFT_X);
        yield* ride(floor);
      }
      yield* walkTo(hyp, x);
    }

    // Rummages in the spot's prop for `secs`, the prop standing open once more
    // than `openAfter` seconds have passed.
    function* rummage(spot, secs, openAfter) {
      hyp.face = spot.face;
      for (let t = 0; t < secs; t += DT) {
        hyp.f = Math.floor(4 * t) % 2 ? 'search1' : 'search0';
        fx.opened = t > openAfter ? spot.prop : null;
        yield;
      }
    }

    // Holds the item up with its icon over the head.
    function* holdUp(item, secs) {
      hyp.f = 'castHigh';
      fx.icon = item;
      yield* wait(secs);
      fx.icon = null;
    }

    function* search(spot, item) {
      yield* rummage(spot, 1.2, 0.3);
      yield* holdUp(item, 1);
      hyp.f = 'idle0';
    }

    // The columns a lying guest may take: its room's, between the outer wall and
    // the shaft.
    function roomOf(g) {
      if (typeof g.floor !== 'number') return NO_ROOM;
      return g.range[0] < SHAFT_X ? OV.rooms.L : OV.rooms.R;
    }
    // The columns a guest lying at column gx toward dir takes, with the Z rising
    // over its head: the lying frame spans x − 2 … x + 29 (head right) or
    // x − 30 … x + 1, the Z drifts from 2 left of the head point to 6 right of it.
    const SPAN = [0, 0];
    const OTHER = [0, 0];
    function lieSpan(gx, dir, out) {
      const x = nearest(gx);
      const hx = Math.floor(gx + 26 * dir);
      out[0] = Math.min(dir > 0 ? x - 2 : x - 30, hx - 2);
      out[1] = Math.max(dir > 0 ? x + 29 : x + 1, hx + 6);
      return out;
    }
    // Whether g lying toward dir stays in its room.
    function liesInside(g, dir) {
      const room = roomOf(g);
      const s = lieSpan(g.x, dir, SPAN);
      return s[0] >= room[0] && s[1] <= room[1];
    }
    // In a place, whether g lying toward dir at column x stays in the picture,
    // clear of the lift car's columns and of every other sleeper (so nobody
    // lies on another, or under the car with a Z over it).
    function liesClear(g, dir, x) {
      const s = lieSpan(x, dir, SPAN);
      if (s[0] < 0 || s[1] > 383) return false;
      if (stage.scene && stage.scene.lift && s[1] >= SHAFT.x0 && s[0] < SHAFT.x1) return false;
      const guests = stage.guests;
      for (let i = 0; i < guests.length; i++) {
        const o = guests[i];
        if (o === g || (o.state !== 'lie' && o.state !== 'fall')) continue;
        const t = lieSpan(o.x, o.dir, OTHER);
        if (s[1] >= t[0] && s[0] <= t[1]) return false;
      }
      return true;
    }
    const liesWell = (g, dir) => (typeof g.floor === 'number' ? liesInside(g, dir) : liesClear(g, dir, g.x));
    // Where in its range a guest of a place could lie down clear, nearest to
    // where it stands; null when nowhere is.
    function clearColumn(g) {
      for (let d = 0; d <= g.range[1] - g.range[0]; d++) {
        for (let k = -1; k <= 1; k += 2) {
          const x = g.x + k * d;
          if (x < g.range[0] || x > g.range[1]) continue;
          if (liesClear(g, 1, x) || liesClear(g, -1, x)) return x;
        }
      }
      return null;
    }

    // A guest falls away from the hypnotist, unless that would lay it in the
    // shaft, the outer wall or (in a place) over the car or another sleeper:
    // then the other way.
    function* fall(g, dir) {
      if (!liesWell(g, dir) && liesWell(g, -dir)) dir = -dir;
      g.state = 'fall';
      g.dir = dir;
      for (let i = 0; i < FALL_LEAN.length; i++) {
        g.shear = FALL_LEAN[i] * dir;
        g.f = 'limp';
        yield* wait(0.07);
      }
      g.state = 'lie';
      g.f = dir > 0 ? 'lieR' : 'lieL';
      g.shear = 0;
      g.sleep = 20 + rnd() * 20;
      g.bounce = 1;
      fx.dust.push({ x: g.x + 12 * dir, y: g.y, t: 0.5 });
      yield* wait(0.1);
      g.bounce = 0;
    }

    function poseAt(pose, t) {
      return typeof pose === 'function' ? pose(t) : pose;
    }

    function* hypnotise(g, tool) {
      g.state = 'still';
      g.f = 'idle0';
      yield* say(hyp, '!', 0.4);
      // In a place a guest with no room to lie down where it stands (before the
      // car, beside a sleeper) first steps to the nearest place that has room.
      if (g.floor === 'S' && !liesClear(g, 1, g.x) && !liesClear(g, -1, g.x)) {
        const x = clearColumn(g);
        if (x !== null) yield* walkTo(g, x);
        g.f = 'idle0';
      }
      let side = hyp.x < g.x ? -1 : 1;
      const spot = g.x + 22 * side;
      if (spot < g.range[0] - 8 || spot > g.range[1] + 8) side = -side;
      g.face = side;
      g.f = 'react';
      yield* say(g, '?', 0.5);
      yield* walkTo(hyp, g.x + 22 * side);
      hyp.face = -side;

      counts.hypnoCount++;
      counts.trances[tool] = (counts.trances[tool] || 0) + 1;
      if (!counts.usedTools.has(tool) || counts.hypnoCount % 3 === 0) {
        counts.usedTools.add(tool);
        LU.zoom = {
          x: clamp(nearest((hyp.x + g.x) / 2 - 96), 0, 192),
          y: clamp(g.y - 84, 0, 120),
        };
      }
      const resists = rnd() < 1 / 8 && tool !== 'wand';

      const T = LU.TOOLS[tool];
      fx.eff = { tool, t: 0, g, v: null };
      for (let t = 0; t < T.dur; t += DT) {
        fx.eff.t = t;
        hyp.f = poseAt(T.pose, t);
        if (t < 0.5) g.f = 'react';
        else if (tool === 'penlight' && t > 1.2) g.f = 'blink';
        else g.f = fx.eff.v > 0 ? 'sway1' : 'sway0';
        yield;
      }
      fx.eff = null;

      if (resists) {
        g.f = 'idle0';
        yield* say(g, 'NEJ!', 0.9);
        hyp.f = 'castFwd';
        fx.eff = { tool: 'snap', t: 0, g, v: null };
        yield* say(hyp, 'SOV!', 0.7);
        fx.eff = null;
      } else if (tool !== 'wand') {
        hyp.f = 'castFwd';
        yield* say(hyp, 'SOV!', 0.6);
      }
      hyp.f = 'idle0';
      yield* fall(g, -side);
      yield* wait(1);
      LU.zoom = null;
    }

    // Victims on the hypnotist's floor come first; among equals the order is random.
    const byHypFloor = (a, b) => {
      const ka = a.floor === hyp.floor ? 0 : 1;
      const kb = b.floor === hyp.floor ? 0 : 1;
      return ka !== kb ? ka - kb : rnd() - 0.5;
    };
    const byLengthDesc = (a, b) => b.length - a.length;
    const byDistance = (a, b) => Math.abs(a.x - hyp.x) - Math.abs(b.x - hyp.x);

    function approachPoint(g) {
      const p = g.floor === hyp.floor ? hyp.x : g.range[0] < SHAFT_X ? 160 : 224;
      return clamp(p, g.range[0], g.range[1]);
    }

    // The glasses: everyone awake on the busiest floor falls like dominoes.
    function* glassesFinale() {
      const guests = stage.guests;
      const floors = [];
      for (let f = 1; f <= 4; f++) {
        const list = [];
        for (let i = 0; i < guests.length; i++) {
          const g = guests[i];
          if (g.floor === f && awake(g)) list.push(g);
        }
        list.floor = f;
        floors.push(list);
      }
      sortWith(floors, byLengthDesc);
      const targets = floors[0];
      if (targets.length === 0) return;
      counts.finales++;
      let mid = 0;
      for (let i = 0; i < targets.length; i++) mid += targets[i].x;
      mid /= targets.length;
      // On the group's side of the shaft, never in the car: within the wing.
      // Where the wing's end holds the hypnotist close to the group (the
      // lounge's guests keep right of the fire), the group is approached from
      // its other side: else the first to fall lies at the hypnotist's feet.
      const wing = targets[0].range;
      const toShaft = mid < SHAFT_X ? 30 : -30;
      let stop = clamp(mid + toShaft, wing[0], wing[1]);
      if (Math.abs(stop - mid) < 22) stop = clamp(mid - toShaft, wing[0], wing[1]);
      yield* goTo(targets.floor, stop);
      const toGroup = mid < hyp.x ? -1 : 1;
      for (let i = 0; i < targets.length; i++) {
        const g = targets[i];
        g.state = 'still';
        g.face = hyp.x < g.x ? -1 : 1;
        g.f = 'react';
      }
      fx.eff = { tool: 'glasses', t: 0, g: targets[0], v: null };
      for (let t = 0; t < 1.6; t += DT) {
        fx.eff.t = t;
        hyp.f = 'idle0';
        hyp.face = toGroup;
        for (let i = 0; i < targets.length; i++) targets[i].f = t % 0.6 < 0.3 ? 'sway0' : 'sway1';
        yield;
      }
      yield* say(hyp, 'SOV!', 0.6);
      fx.eff = null;
      sortWith(targets, byDistance);
      for (let i = 0; i < targets.length; i++) {
        const g = targets[i];
        yield* fall(g, g.x < hyp.x ? -1 : 1);
      }
    }

    // A sketch's end, at home or away: a flourish, the tool put away, a pause.
    function* bow() {
      hyp.f = 'flourish';
      yield* wait(0.8);
      hyp.f = 'idle0';
      hyp.tool = null;
      yield* wait(1 + rnd() * 2);
    }

    function* sketch() {
      let tool = toolBag();
      counts.bagsDone++;
      if (counts.bagsDone % 5 === 0 && rnd() < 0.6) tool = 'glasses';
      const spot = tool === 'glasses' ? pickOne(GLASS_SPOTS) : SPOTS[tool];
      yield* goTo(spot.floor, spot.x);

      if (rnd() < 0.25) {
        // The wrong drawer: a silly item first.
        // Drawn first: the guests draw from the same generator while the drawer is searched.
        const item = wrongBag();
        yield* rummage(spot, 1, -1);
        yield* holdUp(item, 0.8);
        hyp.f = 'flourish';
        yield* say(hyp, 'HM', 0.6);
        hyp.f = 'idle0';
      }

      yield* search(spot, tool);
      fx.opened = null;
      hyp.tool = tool;

      if (tool === 'glasses') {
        yield* glassesFinale();
      } else {
        const guests = stage.guests;
        const pool = [];
        for (let i = 0; i < guests.length; i++) if (awake(guests[i])) pool.push(guests[i]);
        if (pool.length === 0) {
          yield* say(hyp, 'Z?', 1);
        } else {
          sortWith(pool, byHypFloor);
          const g = pool[0];
          yield* goTo(g.floor, approachPoint(g));
          yield* hypnotise(g, tool);
          let next = null;
          for (let i = 0; i < stage.guests.length && !next; i++) {
            const o = stage.guests[i];
            if (o !== g && awake(o) && o.floor === g.floor) next = o;
          }
          if (next && rnd() < 0.45) yield* hypnotise(next, tool);
        }
      }

      yield* bow();
      counts.sketches++;
    }

    // Up or down to floor line y, a row a step, as on a ladder.
    function* climb(y) {
      while (hyp.y !== y) {
        hyp.y += hyp.y < y ? 1 : -1;
        hyp.f = Math.floor(hyp.y / 6) % 2 ? 'walk1' : 'walk4';
        yield;
      }
      hyp.f = 'idle0';
    }

    // A sketch in a place: no wrong drawer, no glasses, no lift. A spot with a
    // `y` hides high up: the hypnotist climbs to stand on row y to search it.
    function* sceneSketch(S) {
      const spot = places.nextSpot(S);
      yield* walkTo(hyp, spot.x);
      const high = isNum(spot.y) && spot.y !== S.feet;
      if (high) yield* climb(spot.y);
      yield* search(spot, spot.tool);
      fx.opened = null;
      if (high) yield* climb(S.feet);
      hyp.tool = spot.tool;
      const guests = stage.guests;
      const pool = [];
      for (let i = 0; i < guests.length; i++) if (awake(guests[i])) pool.push(guests[i]);
      shuffle(pool);
      const n = rnd() < 0.5 ? 2 : 1;
      for (let i = 0; i < n && i < pool.length; i++) if (awake(pool[i])) yield* hypnotise(pool[i], spot.tool);
      if (pool.length === 0) yield* say(hyp, 'Z?', 1);
      yield* bow();
      counts.sceneSketches++;
    }

    return {
      counts,
      approachPoint,
      wait,
      walkTo,
      say,
      doors,
      ride,
      goTo,
      search,
      fall,
      hypnotise,
      glassesFinale,
      sketch,
      sceneSketch,
    };
  }

  // ---------------------------------------------------------------- transitions
  // Two finished pictures and a way between them. The snapshots are taken in
  // one update; every transition frame is copied from them, never rendered.
  // Owns the two snapshots and the band of earth a ride passes. Writes
  // stage.trans (for the whole transition) and stage.inCar (while a picture
  // is taken); reads stage.scene and stage.period.
  function makeTransitions(actors, picture) {
    const { hyp, car } = actors;
    const DUR = { lift: 2.4, push: 1.2, iris: 1.8 };
    // A picture of a place as a transition holds it: the framebuffer, where the
    // car and the hypnotist stood, and the place's crop.
    function newSnap() {
      return {
        idx: new Uint8Array(LU.idx.length),
        lay: new Uint8Array(LU.lay.length),
        car: 0,
        hx: 0,
        hy: 0,
        crop: 0,
      };
    }
    // The two are made at the first transition: at load their megabyte of
    // arrays and row views only brought the engine's collection nearer the
    // first frame.
    let snapA = null;
    let snapB = null;
    function snaps() {
      if (!snapA) {
        snapA = newSnap();
        snapB = newSnap();
        rowsOf(snapA);
        rowsOf(snapB);
      }
    }

    // The columns of the held car, and what of the actors a lift snapshot shows
    // there (one flag a pixel, rows of 28): they stay in front of the car.
    const CAR_X = CAR.x;
    const CAR_W = CAR.w;
    const bare = { idx: new Uint8Array(240 * CAR_W), lay: new Uint8Array(240 * CAR_W) };
    const CABLE_ROWS = 200; // a held car's top is never lower than this

    // During a slide or a ride the crop goes from the old place's to the new
    // one's with the picture, so the view glides rather than jumps; an iris
    // changes it at the middle, where the screen is black.
    function crop(T) {
      const p = Math.min(1, T.t / T.dur);
      if (T.kind === 'iris') return p < 0.5 ? T.from.crop : T.to.crop;
      return T.from.crop + (T.to.crop - T.from.crop) * (p * p * (3 - 2 * p));
    }

    // A snapshot of the place on stage as a transition of `kind` holds it;
    // `leave` is what the picture leaves out of the actors (a push's leave
    // the hypnotist out: it is drawn once, at the seam).
    function snapshot(kind, snap, leave) {
      stage.inCar = kind === 'lift';
      if (stage.inCar) {
        picture.render(LEAVE_ACTORS);
        for (let y = 0; y < 240; y++) {
          bare.idx.set(LU.idx.subarray(y * 384 + CAR_X, y * 384 + CAR_X + CAR_W), y * CAR_W);
          bare.lay.set(LU.lay.subarray(y * 384 + CAR_X, y * 384 + CAR_X + CAR_W), y * CAR_W);
        }
        // Where the place hangs the car's cables, as the live car draws them
        // with the car below every row a held car's cables can reach.
        const keep = car.y;
        car.y = CABLE_ROWS + 40;
        stage.inCar = false;
        picture.render(LEAVE_ACTORS);
        stage.inCar = true;
        car.y = keep;
        if (!snap.cables) snap.cables = new Uint8Array(CABLE_ROWS * 2);
        const cx = OV.car.cables;
        for (let y = 0; y < CABLE_ROWS; y++)
          for (let k = 0; k < 2; k++) {
            const i = y * 384 + cx[k];
            const j = y * CAR_W + cx[k] - CAR_X;
            const cable = LU.idx[i] === 3 && LU.lay[i] === 0; // the cables' colour
            snap.cables[2 * y + k] = cable && (bare.idx[j] !== 3 || bare.lay[j] !== 0) ? 1 : 0;
          }
      }
      picture.render(leave);
      if (stage.inCar) {
        if (!snap.front) snap.front = new Uint8Array(240 * CAR_W);
        for (let y = 0; y < 240; y++)
          for (let k = 0; k < CAR_W; k++) {
            const i = y * 384 + CAR_X + k;
            const j = y * CAR_W + k;
            snap.front[j] = LU.idx[i] !== bare.idx[j] || LU.lay[i] !== bare.lay[j] ? 1 : 0;
          }
      } else if (snap.front) snap.front.fill(0);
      stage.inCar = false;
      snap.idx.set(LU.idx);
      snap.lay.set(LU.lay);
      snap.car = car.y;
      snap.hx = hyp.x;
      snap.hy = hyp.y;
      snap.crop = picture.cropNow();
      return snap;
    }

    function snapshotOf(kind, snap) {
      return snapshot(kind, snap, kind === 'push' ? LEAVE_HYP : 0);
    }

    // The show clock on the first live frame after a transition now at t
    // seconds, its steps added one at a time as the loop adds them; time is
    // the clock of the transition's next step.
    function liveTime(kind, t, time) {
      for (const dur = DUR[kind]; t < dur; t += DT) time += DT;
      return time;
    }

    // The new place as its first live frame will show it: its animation at
    // the time of that frame, its guests where they wait for the arrival.
    function snapshotLive(kind, snap, t, time) {
      const now = LU.time;
      LU.time = liveTime(kind, t, time);
      try {
        return snapshotOf(kind, snap);
      } finally {
        LU.time = now;
      }
    }

    // The darkening of the time of day, applied to the indices themselves: each
    // layer by its own rule (see present).
    const DARK = [0, 1, 2].map((s) => [LU.shiftLUT(s), LU.shiftLUT(Math.max(0, s - 1)), LU.shiftLUT(0)]);
    function darken(snap, shift) {
      const L = DARK[shift] || DARK[0];
      const idx = snap.idx;
      const lay = snap.lay;
      for (let i = 0; i < idx.length; i++) idx[i] = L[lay[i]][idx[i]];
    }

    // Each picture of a transition is darkened as its own place before it is
    // composed, and the frames are presented undarkened: a night hotel and a
    // cellar lit by its bulbs keep their own brightness on both sides of the
    // seam, so neither jumps at the first or the last frame. The band of earth
    // between them takes the darker of the two. The new place's picture is
    // taken as its first live frame will show it (at that frame's time, its
    // guests held until the arrival), so nothing pops when the transition ends.
    function* transition(kind, dir, change) {
      const above = stage.scene && stage.scene.dir === 'up';
      snaps();
      const from = snapshotOf(kind, snapA);
      from.hf = hyp.f;
      from.face = hyp.face;
      const fromShift = picture.shiftNow();
      darken(from, fromShift);
      change();
      const to = snapshotLive(kind, snapB, 0, LU.time);
      to.hf = hyp.f;
      to.face = hyp.face;
      const toShift = picture.shiftNow();
      darken(to, toShift);
      // a ride to or from the roof passes the lift's tower in the sky, not earth
      const sky = kind === 'lift' && !!(above || (stage.scene && stage.scene.dir === 'up'));
      if (kind === 'lift') darkBand(Math.max(fromShift, toShift), sky);
      stage.trans = { kind, dir, from, to, t: 0, dur: DUR[kind], shifts: [fromShift, toShift], sky };
      while (stage.trans.t < stage.trans.dur) {
        stage.trans.t += DT;
        yield;
      }
      stage.trans = null;
    }

    // The period turned during a transition: the picture it goes to is taken
    // again, as the new period bakes and darkens it, so the change shows within
    // the transition rather than as a jump at its last frame.
    function retake() {
      const T = stage.trans;
      // this step of the transition has been counted already
      snapshotLive(T.kind, T.to, T.t, LU.time + DT);
      T.shifts[1] = picture.shiftNow();
      darken(T.to, T.shifts[1]);
      if (T.kind === 'lift') darkBand(Math.max(T.shifts[0], T.shifts[1]), T.sky);
    }

    // The 48 rows of earth and shaft that scroll past between two places on a
    // lift ride, made once, at the first ride (at load its pixels were a
    // tenth of the director's start).
    const BAND_H = 48;
    const band = new Uint8Array(BAND_H * 384);
    let bandMade = false;
    function earthBand() {
      if (bandMade) return band;
      bandMade = true;
      for (let b = 0; b < BAND_H; b++) {
        for (let x = 0; x < 384; x++) {
          let c;
          if (x >= SHAFT.x0 && x < SHAFT.x1) c = x === LU.verod.RAILS[0] || x === LU.verod.RAILS[1] ? 1 : 0;
          else if (b % 24 === 6 && x <= 175)
            c = 3; // a ledge on the left side only
          else c = (x + b) % 2 === 1 && (7 * x + 3 * b) % 5 !== 0 ? 11 : 10;
          band[b * 384 + x] = c;
        }
      }
      return band;
    }
    const bandRows = [];
    for (let b = 0; b < BAND_H; b++) bandRows.push(band.subarray(b * 384, (b + 1) * 384));
    // The band as the running ride shows it, darkened (bandRows until a ride starts).
    const bandDark = new Uint8Array(BAND_H * 384);
    const bandDarkRows = [];
    for (let b = 0; b < BAND_H; b++) bandDarkRows.push(bandDark.subarray(b * 384, (b + 1) * 384));
    function darkBand(shift, sky) {
      const L = (DARK[shift] || DARK[0])[0];
      const src = sky ? skyBand() : earthBand();
      for (let i = 0; i < band.length; i++) bandDark[i] = L[src[i]];
    }
    // Between the hotel and its roof: the sky above the hotel, with the lift's
    // tower standing in it around the shaft (walls, their joints and the door
    // frame's jambs as the roof's machine house has them).
    const towerBand = new Uint8Array(BAND_H * 384);
    function skyBand() {
      const c = LU.PERIODS[stage.period] ? LU.PERIODS[stage.period].sky[0] : 0;
      earthBand();
      for (let b = 0; b < BAND_H; b++) {
        for (let x = 0; x < 384; x++) {
          let v = c;
          if (x >= SHAFT.x0 && x < SHAFT.x1) v = band[b * 384 + x];
          else if (x === 174 || x === 175 || x === 208 || x === 209 || x === 216 || x === 217) v = 2;
          else if (x === 166 || x === 167) v = 4;
          else if (x > 167 && x < 216) v = b % 6 === 4 ? 2 : 3;
          towerBand[b * 384 + x] = v;
        }
      }
      return towerBand;
    }
    const layerZero = new Uint8Array(384);

    // One view per row of a snapshot's two arrays, made the first time the
    // snapshot is composed (for the director's two, when they are made): a
    // whole row then goes over with one native copy, and no frame makes a
    // view of its own.
    function rowsOf(src) {
      if (!src.rows || src.rows.buf !== src.idx) {
        const idx = [];
        const lay = [];
        for (let y = 0; y < 240; y++) {
          idx.push(src.idx.subarray(y * 384, (y + 1) * 384));
          lay.push(src.lay.subarray(y * 384, (y + 1) * 384));
        }
        src.rows = { buf: src.idx, idx, lay };
      }
      return src.rows;
    }
    function copyRow(dst, src, sy) {
      const rows = rowsOf(src);
      LU.idx.set(rows.idx[sy], dst * 384);
      LU.lay.set(rows.lay[sy], dst * 384);
    }

    // Copies n pixels of both arrays from offset s of a snapshot to offset d of
    // the framebuffer, for the parts of rows that no view covers.
    function copySpan(src, s, d, n) {
      const idx = LU.idx;
      const lay = LU.lay;
      const si = src.idx;
      const sl = src.lay;
      for (let i = 0; i < n; i++) {
        idx[d + i] = si[s + i];
        lay[d + i] = sl[s + i];
      }
    }

    // Every screen row is the last `cut` columns of the left picture followed by
    // the first 384 − cut of the right one. The larger part is copied whole and
    // moved within the row natively; only the smaller one goes pixel by pixel.
    function pushRows(left, right, cut) {
      const idx = LU.idx;
      const lay = LU.lay;
      const big = cut <= 192 ? right : left;
      idx.set(big.idx);
      lay.set(big.lay);
      for (let y = 0; y < 240; y++) {
        const r = y * 384;
        if (cut <= 192) {
          idx.copyWithin(r + cut, r, r + 384 - cut);
          lay.copyWithin(r + cut, r, r + 384 - cut);
          copySpan(left, r + 384 - cut, r, cut);
        } else {
          idx.copyWithin(r, r + 384 - cut, r + 384);
          lay.copyWithin(r, r + 384 - cut, r + 384);
          copySpan(right, r, r + cut, 384 - cut);
        }
      }
    }

    // The shut car held on screen during a ride, as the live car looks with
    // its doors shut (its box on the scenery's layer, the two panels on the
    // characters'; no seam and no light show between them), so it does not
    // change at the stop. What of the actors the pictures show there stays in
    // front of it, as before and after the ride.
    const rowSrc = new Array(240).fill(null); // the snapshot each screen row shows, if any
    const rowV = new Int16Array(240); // and its row there
    function heldCar(cy, box, panel) {
      const idx = LU.idx;
      const lay = LU.lay;
      for (let y = Math.max(0, cy - 40); y < Math.min(240, cy); y++) {
        const r = y - (cy - 40);
        const src = rowSrc[y];
        const front = src && src.front;
        for (let x = CAR_X; x < CAR_X + CAR_W; x++) {
          const i = y * 384 + x;
          if (front && front[rowV[y] * CAR_W + x - CAR_X]) continue;
          const door = r >= 2 && x >= 180 && x < 204; // down to the car's floor, as the live doors
          idx[i] = door ? panel : box;
          lay[i] = door ? 1 : 0;
        }
      }
    }

    // The cables above the held car, where the place each row shows hangs
    // them live (behind whatever stands in front of the shaft there); across
    // the band, in its open shaft.
    function heldCables(cy, c) {
      const idx = LU.idx;
      const lay = LU.lay;
      const cx = OV.car.cables;
      for (let y = Math.min(CABLE_ROWS, cy - 40) - 1; y >= 0; y--) {
        const src = rowSrc[y];
        const v = rowV[y];
        for (let k = 0; k < 2; k++) {
          const i = y * 384 + cx[k];
          if (src) {
            if (!src.cables || !src.cables[2 * v + k]) continue;
            if (src.front && src.front[v * CAR_W + cx[k] - CAR_X]) continue;
          } else if (idx[i] !== 0 || lay[i] !== 0) continue;
          idx[i] = c;
          lay[i] = 0;
        }
      }
    }

    function shownRow(y, src, v) {
      copyRow(y, src, v);
      rowSrc[y] = src;
      rowV[y] = v;
    }

    // A sprite on layer 1 in colours darkened by table L: a transition's
    // frames are presented undarkened.
    function darkBlit(sp, x, y, flip, L) {
      if (!sp) return;
      const y0 = y - sp.h;
      for (let r = Math.max(0, -y0); r < sp.h && y0 + r < 240; r++) {
        for (let c = Math.max(0, -x); c < sp.w && x + c < 384; c++) {
          const p = sp.data[r * sp.w + (flip ? sp.w - 1 - c : c)];
          if (p === LU.CLEAR) continue;
          const i = (y0 + r) * 384 + x + c;
          LU.idx[i] = L[p];
          LU.lay[i] = 1;
        }
      }
    }

    function blackSpan(from, to) {
      if (to <= from) return;
      LU.idx.fill(0, from, to);
      LU.lay.fill(2, from, to);
    }

    const outside = (x, cx, dy2, r2) => (x - cx) * (x - cx) + dy2 > r2;

    // Composes transition T (as stage.trans holds it) into the framebuffer.
    function composite(T) {
      const p = T.t / T.dur;
      const e = p * p * (3 - 2 * p);
      const idx = LU.idx;
      const lay = LU.lay;
      if (T.kind === 'lift') {
        if (!T.shifts) earthBand();
        const o = nearest(e * 288);
        const down = T.dir === 'down';
        for (let y = 0; y < 240; y++) {
          const v = down ? y + o : y - o;
          let b = -1;
          rowSrc[y] = null;
          if (down) {
            if (v < 240) shownRow(y, T.from, v);
            else if (v < 240 + BAND_H) b = v - 240;
            else shownRow(y, T.to, v - 288);
          } else if (v >= 0) shownRow(y, T.from, v);
          else if (v >= -BAND_H) b = v + BAND_H;
          else shownRow(y, T.to, v + 288);
          if (b >= 0) {
            idx.set(T.shifts ? bandDarkRows[b] : bandRows[b], y * 384);
            lay.set(layerZero, y * 384);
          }
        }
        const cy = nearest(T.from.car + (T.to.car - T.from.car) * e);
        // the car darkens as the place it is nearer to
        const D = T.shifts ? DARK[T.shifts[e < 0.5 ? 0 : 1]] || DARK[0] : DARK[0];
        heldCar(cy, D[0][17], D[1][17]);
        heldCables(cy, D[0][3]);
      } else if (T.kind === 'push') {
        const o = nearest(e * 384) | 0; // a small integer, passed on unboxed
        // dir −1: the old picture moves right and the new one comes in from the left
        if (T.dir < 0) pushRows(T.to, T.from, o);
        else pushRows(T.from, T.to, 384 - o);
        // One hypnotist, carried from where the old picture shows it to where
        // the new one will, across the seam between the two.
        if (hyp.c && T.from.hf) {
          const a = T.from.hx - T.dir * o;
          const b = T.to.hx - T.dir * (o - 384);
          const near = e < 0.5 ? T.from : T.to;
          const L = T.shifts ? (DARK[T.shifts[e < 0.5 ? 0 : 1]] || DARK[0])[1] : DARK[0][1];
          const y = nearest(T.from.hy + (T.to.hy - T.from.hy) * e);
          darkBlit(hyp.c[near.hf], nearest(a + (b - a) * e) - 8, y, near.face < 0, L);
        }
      } else {
        const src = p < 0.5 ? T.from : T.to;
        const cx = src.hx;
        const cy = src.hy - 16;
        // The circle starts and ends at the picture's corner farthest from its
        // centre rather than at a radius of 240: from a hypnotist off the middle
        // (the museum's stairs, the train's door) a 240 circle would black out a
        // third of the picture at the first frame and leave it black until the
        // next place shows whole.
        const R = Math.sqrt(Math.max(cx, 383 - cx) ** 2 + Math.max(cy, 239 - cy) ** 2);
        const r = p < 0.5 ? R * (1 - 2 * p) : R * (2 * p - 1);
        idx.set(src.idx);
        lay.set(src.lay);
        // Per row the circle leaves one span inside; the square root finds its
        // ends, the exact test settles them, and both sides are filled natively.
        const r2 = r * r;
        for (let y = 0; y < 240; y++) {
          const row = y * 384;
          const dy2 = (y - cy) * (y - cy);
          if (dy2 > r2) {
            blackSpan(row, row + 384);
            continue;
          }
          const h = Math.sqrt(r2 - dy2);
          let xl = clamp(Math.ceil(cx - h), 0, 384);
          let xr = clamp(Math.floor(cx + h), -1, 383);
          while (xl > 0 && !outside(xl - 1, cx, dy2, r2)) xl--;
          while (xl <= xr && outside(xl, cx, dy2, r2)) xl++;
          while (xr < 383 && !outside(xr + 1, cx, dy2, r2)) xr++;
          while (xr >= xl && outside(xr, cx, dy2, r2)) xr--;
          if (xl > xr) blackSpan(row, row + 384);
          else {
            blackSpan(row, row + xl);
            blackSpan(row + xr + 1, row + 384);
          }
        }
      }
    }

    // A fresh snapshot of the place on stage as a transition would take it
    // (for a test: the director's own two are reused).
    const freshSnapshot = (kind) => snapshot(kind, newSnap(), 0);

    return { DUR, transition, retake, composite, crop, darken, freshSnapshot };
  }

  // ---------------------------------------------------------------- trips
  // The journeys between the hotel and the places, and the show itself: a
  // few sketches at home, then a trip, for ever. Writes stage.where, scene,
  // guests and verodGuests (arriving somewhere and coming home).
  function makeTrips(random, actors, places, picture, scripts, transitions) {
    const { hyp, car, fx } = actors;
    const { counts, walkTo, goTo, doors, sceneSketch, sketch } = scripts;
    const { transition, DUR } = transitions;
    const scenes = places.scenes;
    const rnd = random.rnd;

    const linkOf = (S) => (S.link === 'lift' || S.link === 'push' ? S.link : 'iris');
    // Where the hypnotist stands in S's parent before the iris to S and on coming back.
    const departOf = (S) => (isNum(S.departX) ? S.departX : scenes[S.from].exitX);
    // The lift's floor for a lift place: the top one for a place above the hotel.
    const liftFloor = (S) => (S.dir === 'up' ? 4 : 1);

    // Puts the show in place S with the hypnotist at column x.
    function arrive(S, x) {
      if (stage.where === 'verod') stage.verodGuests = stage.guests;
      stage.where = S.id;
      stage.scene = S;
      picture.bake();
      stage.guests = actors.spawnSceneGuests(S);
      fx.opened = null;
      hyp.x = x;
      hyp.y = S.feet;
      hyp.floor = 'S';
      car.y = S.feet;
    }

    // Brings the show home with the hypnotist on floor at column x.
    function home(floor, x) {
      stage.where = 'verod';
      stage.scene = null;
      picture.bake();
      if (stage.verodGuests) stage.guests = stage.verodGuests;
      stage.verodGuests = null;
      fx.opened = null;
      hyp.x = x;
      hyp.floor = floor;
      hyp.y = car.y = FEET[floor];
    }

    // A parent place whose door to its child comes and goes (the metro's train)
    // says when it stands open: the hypnotist waits until it is open for the
    // whole iris, so no trip leaves or comes back through a door on an empty
    // track. A minute at most, and not at all if the place's answer throws.
    function* doorOf(P) {
      if (!isFn(P.doorOpen)) return;
      for (let t = 0; t < 60; t += DT) {
        try {
          if (P.doorOpen(LU.time) && P.doorOpen(LU.time + DUR.iris)) return;
        } catch (e) {
          return;
        }
        hyp.f = 'idle0';
        yield;
      }
    }

    function* travelTo(S) {
      counts.visits[S.id] = (counts.visits[S.id] || 0) + 1;
      const link = linkOf(S);
      if (link === 'lift') {
        yield* goTo(liftFloor(S), SHAFT_X);
        yield* doors(false);
        yield* transition('lift', S.dir, () => {
          arrive(S, S.entryX);
          car.door = 1;
        });
        yield* doors(true);
      } else if (link === 'push') {
        yield* goTo(1, 22);
        yield* transition('push', -1, () => {
          arrive(S, S.entryX);
          hyp.face = -1;
          car.door = 0;
        });
      } else {
        if (S.from !== 'verod') {
          yield* walkTo(hyp, departOf(S));
          yield* doorOf(scenes[S.from]);
        } else {
          yield* goTo(1, SHAFT_X);
          yield* doors(false);
        }
        yield* transition('iris', 0, () => {
          arrive(S, S.entryX);
          car.door = 0;
        });
      }
    }

    function* travelBack(S) {
      yield* walkTo(hyp, S.exitX);
      const link = linkOf(S);
      if (link === 'lift') {
        yield* doors(false);
        yield* transition('lift', S.dir === 'up' ? 'down' : 'up', () => {
          home(liftFloor(S), SHAFT_X);
          car.door = 1;
        });
        yield* doors(true);
      } else if (link === 'push') {
        yield* transition('push', 1, () => {
          home(1, 24);
          hyp.face = 1;
          car.door = 0;
        });
      } else if (S.from !== 'verod') {
        yield* doorOf(scenes[S.from]);
        yield* transition('iris', 0, () => arrive(scenes[S.from], departOf(S)));
      } else {
        yield* transition('iris', 0, () => {
          home(1, SHAFT_X);
          car.door = 1;
        });
        yield* doors(true);
      }
    }

    function* trip(id) {
      const chain = places.chain(id);
      if (chain.length === 0) return;
      counts.trips[id] = (counts.trips[id] || 0) + 1;
      for (let i = 0; i < chain.length; i++) {
        yield* travelTo(chain[i]);
        yield* sceneSketch(chain[i]);
      }
      if (rnd() < 0.5) yield* sceneSketch(chain[chain.length - 1]);
      for (let i = chain.length - 1; i >= 0; i--) yield* travelBack(chain[i]);
    }

    // The show: the place the address names first (once), then for ever a
    // few sketches at home and a trip.
    function* show(again) {
      const wanted = param('scene');
      if (wanted && !again) {
        // A name that is no sound place leaves the show in the hotel.
        if (places.chain(wanted).length === 0) console.warn(`Verod Lunara: no scene "${wanted}" to visit`);
        yield* trip(wanted);
      }
      let count = 0;
      let target = 3;
      for (;;) {
        yield* sketch();
        if (++count >= target) {
          count = 0;
          target = 3 + Math.floor(rnd() * 3);
          const id = places.next();
          if (id) yield* trip(id);
        }
      }
    }

    return { arrive, home, travelTo, travelBack, trip, show };
  }

  // ---------------------------------------------------------------- frame
  // One step of the show and one frame of it, as the engine's loop calls
  // them. Writes stage.script (afresh after a fault), stage.period (as the
  // clock turns it) and, recovering, trans and inCar.
  function makeFrame(clock, actors, places, picture, transitions, trips) {
    const { hyp, car, fx } = actors;

    // A script that throws is finished for good; start the show afresh from a
    // quiet state so one bad step cannot stop the screensaver.
    function recover() {
      stage.script = trips.show(true);
      fx.bubbles.length = 0;
      fx.icon = fx.eff = fx.opened = null;
      LU.zoom = null;
      stage.trans = null;
      stage.inCar = false;
      hyp.tool = null;
      hyp.f = 'idle0';
      // Away, the broken trip cannot be finished: come home to the lift.
      if (stage.where !== 'verod') trips.home(1, SHAFT_X);
      else hyp.y = car.y = FEET[hyp.floor];
      car.door = 0;
      const guests = stage.guests;
      for (let i = 0; i < guests.length; i++) {
        const g = guests[i];
        g.bounce = 0;
        if (g.state === 'still' || g.state === 'fall') {
          g.state = 'idle';
          g.shear = 0;
          g.f = 'idle0';
        }
      }
    }

    function turnPeriod(p) {
      stage.period = p;
      picture.bake();
      if (stage.trans) transitions.retake();
    }

    // One step of the show; the loop passes the step length, which is always DT.
    function update() {
      try {
        stage.script.next();
      } catch (e) {
        recover();
        throw e;
      }
      if (places.takeFault()) recover();
      actors.step();
      if (clock.follows()) {
        const p = clock.periodNow();
        if (p !== stage.period) turnPeriod(p);
      }
    }

    function draw() {
      const T = stage.trans;
      if (T) {
        transitions.composite(T);
        LU.cropTop = transitions.crop(T);
      } else {
        picture.render();
        LU.cropTop = picture.cropNow();
      }
      // a transition's pictures carry their own darkening (see transitions)
      LU.present(T ? 0 : picture.shiftNow());
    }

    // The keys 1-4 pin a period, 0 lets the clock decide again.
    function onKey(ev) {
      if (!clock.pin(ev && ev.key)) return;
      const p = clock.periodNow();
      if (p !== stage.period) turnPeriod(p);
    }

    return { update, draw, onKey };
  }

  // ---------------------------------------------------------------- load
  const random = makeRandom();
  random.seedFrom(param('seed'));
  const wantedPeriod = param('period');
  // A period name the palette does not know is ignored: the clock decides.
  const clock = makeClock(query.has('fast'), has(LU.PERIODS, wantedPeriod) ? wantedPeriod : '');
  stage.period = clock.periodNow();
  const today = new Date();
  stage.december = today.getMonth() === 11 && today.getDate() <= 26;
  // The order below is the order of the seeded draws: the hypnotist and the
  // snow first, the hotel's guests last.
  const actors = makeActors(random);
  const places = makePlaces(random);
  const picture = makePicture(actors, places, clock);
  const scripts = makeScripts(random, actors, places);
  const transitions = makeTransitions(actors, picture);
  const trips = makeTrips(random, actors, places, picture, scripts, transitions);
  const frame = makeFrame(clock, actors, places, picture, transitions, trips);
  if (typeof window === 'object' && window && window.addEventListener)
    window.addEventListener('keydown', frame.onKey);
  places.register();
  stage.script = trips.show();
  if (stage.december) LU.verodLive.prepareDecember(today);
  LU.update = frame.update;
  LU.draw = frame.draw;
  picture.bake();
  stage.guests = actors.spawnGuests();
  LU.start();

  // What the show lets a test or a tool see and drive. The first six are the
  // page's promise to anything watching it (the host's runner tests read them
  // too); the groups after them are test hooks, each named for what a test
  // does with it. A test reaches the director only through this record.
  const stageView = {};
  for (const k of Object.keys(stage))
    Object.defineProperty(stageView, k, { get: () => stage[k], enumerable: true });
  Object.freeze(stageView);

  LU.debug = {
    // ---- the watched show: who the hypnotist is and does, the effects on
    // screen, the lift car, the guests of the place shown, where the show
    // stands ('verod' or an away place's id), and the transition under way
    hyp: actors.hyp,
    fx: actors.fx,
    car: actors.car,
    get guests() {
      return stage.guests;
    },
    get where() {
      return stage.where;
    },
    get trans() {
      return stage.trans;
    },

    // ---- the stage, read only: every field the sections share (where,
    // scene, trans, inCar, guests, verodGuests, period, december, script)
    stage: stageView,
    // what the show has done so far: sketches, trances by tool, trips by
    // destination, visits by place
    counts: scripts.counts,
    // the rest of the cast, and the director's way of making guests
    cast: {
      cat: actors.cat,
      snow: actors.snow,
      roster: actors.roster,
      newGuest: actors.newGuest,
      spawnGuests: actors.spawnGuests,
      spawnSceneGuests: actors.spawnSceneGuests,
    },

    // ---- driving the show
    // Runs gen as the show script from the next update on; `done` turns true
    // in the update in which it finishes.
    play(gen) {
      this.done = false;
      stage.script = played(gen, this);
    },
    done: false,
    // the show's scripts, to play one alone or inside a test's own (and
    // where the hypnotist would approach a guest from)
    scripts: {
      wait: scripts.wait,
      walkTo: scripts.walkTo,
      say: scripts.say,
      ride: scripts.ride,
      goTo: scripts.goTo,
      search: scripts.search,
      fall: scripts.fall,
      hypnotise: scripts.hypnotise,
      glassesFinale: scripts.glassesFinale,
      sketch: scripts.sketch,
      sceneSketch: scripts.sceneSketch,
      doors: scripts.doors,
      transition: transitions.transition,
      travelTo: trips.travelTo,
      travelBack: trips.travelBack,
      trip: trips.trip,
      show: trips.show,
      approachPoint: scripts.approachPoint,
    },

    // ---- the places
    places: {
      // the registered records by id, and the ids refused or dropped
      scenes: places.scenes,
      refused: places.refused,
      // the place the show would visit next (drawn from its bag), and the
      // places from the hotel out to id
      next: places.next,
      chain: places.chain,
      // puts the show in place S at column x, or home on floor at column x,
      // at once (no transition)
      arrive: trips.arrive,
      home: trips.home,
      // never visits id again, as when its code throws
      drop(id) {
        places.refused[id] = true;
      },
      // takes place id's spots from next() from now on
      pickSpots(id, next) {
        places.spotBags[id] = next;
      },
    },

    // ---- drawing, for the picture tests
    picture: {
      // a frame of the place on stage, live (without the transition), and
      // the darkening its period gives it
      render: () => picture.render(),
      shift: picture.shiftNow,
      // the baked background of the place shown
      bg: picture.bg,
      // a fresh snapshot of the place as a transition would take it, the
      // darkening a transition gives one, and transition T composed
      snapshot: transitions.freshSnapshot,
      darken: transitions.darken,
      composite: transitions.composite,
      // where the hypnotist's hand and eye are, as the effects get them
      handOf: (a) => picture.handOf(a, [0, 0]),
      eyeOf: (a) => picture.eyeOf(a, [0, 0]),
      // the hotel's December dressing drawn alone over the framebuffer
      december: () => LU.verodLive.drawDecember(LU.time),
    },

    // ---- the seeded draws, for fixtures
    random: {
      rnd: random.rnd,
      bag: random.bag,
      shuffle: random.shuffle,
      sortWith: random.sortWith,
    },
  };
  function* played(gen, d) {
    yield* gen;
    d.done = true;
    for (;;) yield;
  }
})();

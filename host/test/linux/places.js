'use strict';
// Holding the show in one place, for measurements of a place (make bench,
// the soak): the hotel, or an away place the show is brought back to
// whenever it would leave.
const HOTEL = 'verod';

// A script for the page (run after its own) that keeps it in the place
// named by the JavaScript expression placeExpr.
function holdPlaceScript(placeExpr) {
  return `(function () {
  var p = ${placeExpr};
  if (!p || p === '${HOTEL}') return;
  function hold() {
    var d = LU.debug, S = d && d.places.scenes[p];
    if (S && d.where !== p) d.places.arrive(S, S.entryX);
  }
  hold();
  setInterval(hold, 250);
})();`;
}

// The environment that has the saver show the page on the show runner,
// held in place; with a seed, the show draws what a page given ?seed= the
// same draws (the passers-by, the cars), so contenders show the same show.
function runnerInPlace(place, seed = null) {
  const env = {
    VEROD_LUNARA_RUNNER: 'runner',
    VEROD_LUNARA_RUNNER_TEST_SCRIPT: holdPlaceScript(JSON.stringify(place)),
  };
  if (seed !== null) {
    env.VEROD_LUNARA_RUNNER_TEST_START = `location.search = ${JSON.stringify(`?seed=${seed}`)};`;
  }
  return env;
}

module.exports = { HOTEL, holdPlaceScript, runnerInPlace };

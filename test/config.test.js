'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPage, WEB } = require('./harness.js');

function config(query, injected) {
  const c = loadPage({ upTo: 'js/config.js', query, config: injected }).LU.config;
  return { name: c.name, hypnotist: c.hypnotist, keys: Object.keys(c).join() };
}

test('options come from the query string before the injected object', () => {
  const cases = [
    // [query, injected, name, hypnotist]
    ['', undefined, 'KÆRE GÆST', 'auto'],
    ['', { name: 'anna', hypnotist: 'woman' }, 'ANNA', 'woman'],
    ['?name=ole&hypnotist=man', { name: 'anna', hypnotist: 'woman' }, 'OLE', 'man'],
    // an empty name parameter stops the search and ends in the default ...
    ['?name=', { name: 'anna' }, 'KÆRE GÆST', 'auto'],
    // ... while an empty hypnotist parameter is skipped
    ['?hypnotist=', { hypnotist: 'man' }, 'KÆRE GÆST', 'man'],
    ['?hypnotist', { hypnotist: '' }, 'KÆRE GÆST', 'auto'],
    // the hypnotist value is passed on unchanged
    ['?hypnotist=%20Man%20', undefined, 'KÆRE GÆST', ' Man '],
    // a null injected name falls through to the default
    ['', { name: null, hypnotist: null }, 'KÆRE GÆST', 'auto'],
    // an injected value that is not a record is ignored
    ['', 'anna', 'KÆRE GÆST', 'auto'],
    ['', null, 'KÆRE GÆST', 'auto'],
  ];
  for (const [query, injected, name, hypnotist] of cases) {
    const c = config(query, injected);
    assert.equal(c.name, name, `name for ${query} ${JSON.stringify(injected)}`);
    assert.equal(c.hypnotist, hypnotist, `hypnotist for ${query} ${JSON.stringify(injected)}`);
    assert.equal(c.keys, 'name,hypnotist');
  }
});

test('names are trimmed, upper-cased and cut to 13 code units', () => {
  const cases = [
    ['  Ole  ', 'OLE'],
    ['\uFEFF\u2028\tOle\n\u00A0', 'OLE'],
    ['abcdefghijklmnopqrst', 'ABCDEFGHIJKLM'],
    ['æøå', 'ÆØÅ'],
    ['straße', 'STRASSE'], // the sharp s grows the text
    ['ßßßßßßßß', 'SSSSSSSSSSSSS'], // ... and is cut after growing
    ['   ', 'KÆRE GÆST'],
    ['😀😀😀😀😀😀😀', '😀😀😀😀😀😀\uD83D'], // 13 UTF-16 units, as the poster counts them
    ['x'.repeat(100000), 'X'.repeat(13)],
  ];
  for (const [input, want] of cases) {
    assert.equal(config('?name=' + encodeURIComponent(input)).name, want, JSON.stringify(input));
    assert.equal(config('', { name: input }).name, want, 'injected ' + JSON.stringify(input));
  }
});

test('a malformed query string never stops the page from loading', () => {
  for (const q of ['?name=%E0%A4%A', '?%', '?name=%ZZ&speed=%', '?&&&=&']) {
    const page = loadPage({ upTo: 'js/config.js', query: q });
    assert.equal(typeof page.LU.config.name, 'string', q);
    assert.equal(page.errors.length, 0, q);
  }
  // An address the page may not read, or none at all: the defaults, no throw.
  const source = fs.readFileSync(path.join(WEB, 'js/config.js'), 'utf8');
  // prettier-ignore
  const addresses = [
    "Object.defineProperty(globalThis, 'location', { get() { throw new Error('denied'); } })",
    "globalThis.location = { get search() { throw new Error('denied'); } }",
    'delete globalThis.location',
  ];
  for (const address of addresses) {
    const page = loadPage({ upTo: 'js/engine.js', config: { name: 'anna' } });
    page.run(address);
    page.run(source);
    assert.deepEqual({ ...page.LU.config }, { name: 'ANNA', hypnotist: 'auto' }, address);
  }
});

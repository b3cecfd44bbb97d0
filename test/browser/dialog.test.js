'use strict';
// The settings dialog's document (host/src/settings_dialog.cpp) in Chromium,
// with the two functions the host binds into it (luSave, luClose) recording
// their calls: what it shows, and what the keys and buttons call.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { open } = require('./lib.js');

// The document as the host carries it, with the options in place of
// "__S__" as the host writes them (the JSON form, "<" escaped).
function dialog(settings) {
  const source = fs.readFileSync(path.join(__dirname, '../../host/src/settings_dialog.cpp'), 'utf8');
  const doc = source.slice(source.indexOf('R"(') + 3, source.indexOf(')";'));
  const json = JSON.stringify(settings).replace(/</g, '\\u003c').replace(/>/g, '\\u003e');
  return doc.replace('__S__', json);
}

const BOUND = `window.calls = [];
window.luSave = function () { calls.push(['luSave', ...arguments]); return Promise.resolve(); };
window.luClose = function () { calls.push(['luClose']); return Promise.resolve(); };`;

let browser;
test.before(async () => {
  browser = await open();
});
test.after(async () => {
  await browser?.close();
});

async function page(settings) {
  const p = await browser.context.newPage();
  // The window outlives setContent's document.open: the functions stay bound.
  await p.evaluate(BOUND);
  await p.setContent(dialog(settings));
  return p;
}

test('the dialog shows the stored options, a name holding "<" unchanged', async () => {
  const p = await page({ name: 'Ole <b>', hypnotist: 'woman' });
  assert.equal(await p.inputValue('#n'), 'Ole <b>');
  assert.equal(await p.inputValue('#h'), 'woman');
  assert.equal(await p.evaluate(() => document.activeElement.id), 'n', 'the name field has the focus');
  const empty = await page({ name: '', hypnotist: 'auto' });
  assert.equal(await empty.inputValue('#n'), '');
  assert.equal(await empty.getAttribute('#n', 'placeholder'), 'KÆRE GÆST');
  assert.equal(await empty.$eval('#h', (s) => s.selectedOptions[0].textContent), 'Skift automatisk');
});

test('Enter saves from the fields and presses the focused button; Escape, Annuller and Gem call what they say', async () => {
  const cases = [
    // [what, the keys after typing "  Kim " into the name field, the calls]
    ['Enter in the name field', ['Enter'], [['luSave', '  Kim ', 'man']]],
    ['Enter on the list box', ['Tab', 'Enter'], [['luSave', '  Kim ', 'man']]],
    ['Enter on Annuller cancels', ['Tab', 'Tab', 'Enter'], [['luClose']]],
    ['Enter on Gem saves once', ['Tab', 'Tab', 'Tab', 'Enter'], [['luSave', '  Kim ', 'man']]],
    ['Space on Annuller cancels', ['Tab', 'Tab', ' '], [['luClose']]],
    ['Escape closes', ['Escape'], [['luClose']]],
  ];
  for (const [what, keys, want] of cases) {
    const p = await page({ name: '', hypnotist: 'man' });
    await p.type('#n', '  Kim ');
    for (const key of keys) await p.keyboard.press(key === ' ' ? 'Space' : key);
    assert.deepEqual(await p.evaluate(() => calls), want, what);
    await p.close();
  }
  const p = await page({ name: 'Bo', hypnotist: 'auto' });
  await p.selectOption('#h', 'woman');
  await p.click('#gem');
  await p.click('#annuller');
  assert.deepEqual(await p.evaluate(() => calls), [['luSave', 'Bo', 'woman'], ['luClose']]);
});

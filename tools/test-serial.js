'use strict';
// Runs test files one after another, each in `node --test` of its own, for
// suites that must not share the machine with each other (X servers, a
// browser, timing). Node 18, which Debian 12 and Ubuntu 24.04 ship, has no
// --test-concurrency; this does what `--test-concurrency=1` does on later
// ones. Every file runs even after a failure; the status is 1 if any failed.
// SIGINT and SIGTERM reach the file running, whose tests then clean up.
//   node tools/test-serial.js FILE...
const { spawn } = require('node:child_process');

function runFile(file) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, ['--test', file], { stdio: 'inherit' });
    const pass = (sig) => child.kill(sig);
    process.on('SIGINT', pass).on('SIGTERM', pass);
    child.on('error', () => resolve(false));
    child.on('exit', (code) => {
      process.off('SIGINT', pass).off('SIGTERM', pass);
      resolve(code === 0);
    });
  });
}

async function main(files) {
  if (files.length === 0) {
    console.error('test-serial: no test files given');
    return 2;
  }
  const failed = [];
  let stopped = false;
  const stop = () => (stopped = true);
  process.on('SIGINT', stop).on('SIGTERM', stop);
  for (const file of files) {
    if (stopped) break;
    if (!(await runFile(file))) failed.push(file);
  }
  if (failed.length) console.error(`test-serial: failed: ${failed.join(', ')}`);
  return failed.length || stopped ? 1 : 0;
}

if (require.main === module) main(process.argv.slice(2)).then((code) => (process.exitCode = code));

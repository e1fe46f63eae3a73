// The page's deterministic mode against the desktop build's --capture with the same seed:
// the integer effects byte for byte, the others (long double is 80-bit on x87 and 128-bit in
// WebAssembly) at least 99.9 % of pixels equal.
import {after, before, test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {PNG} from 'pngjs';
import {launchChromium, openPage, serveSite} from './support.mjs';

const root = new URL('../../', import.meta.url).pathname;
const site = resolve(process.env.TOLVIK_SITE || join(root, 'build-web/site'));
const program = resolve(process.env.TOLVIK_PROGRAM || join(root, 'build/bin/tolvik_demo'));
const SEED = 7, FPS = 30;
// One time inside each entry of the shipped timeline; exact: noise, fire, automaton, painter tiles, particles.
const SHOTS = [
  [3000, '1 noise', true], [11000, '2/1 turning lines', false], [19000, '3 drifting captions', false],
  [27000, '9/0 falling particles', true], [34000, '6/0 point-cloud caption', false],
  [42000, '6/1 point-cloud caption', false], [50000, '4 falling columns', false],
  [57000, '9/1 streaming particles', true], [65000, '7 automaton', true], [73000, '2/2 waving lines', false],
  [80000, '5 fire', true], [88000, '9/2 fountain', true], [96000, '6/2 point-cloud caption', false],
  [103000, '6/3 point-cloud caption', false], [111000, '8 painter tiles', true], [119000, '9/3 burst', true],
  [130000, '10 credits', false],
];
const times = SHOTS.map(([t]) => t).join(',');

let server, chromium, web, captureDir;
before(async () => {
  server = await serveSite(site);
  chromium = await launchChromium();
  const {page, errors} = await openPage(chromium.browser, `${server.url}/index.html?seed=${SEED}&fps=${FPS}&shots=${times}`);
  await page.waitForFunction(() => window.tolvikShots, {timeout: 240000, polling: 500});
  web = await page.evaluate(() => window.tolvikShots);
  assert.deepEqual(errors, []);
  await page.close();

  captureDir = mkdtempSync(join(tmpdir(), 'tolvik-capture-'));
  execFileSync(program, ['--capture', captureDir, '--seed', String(SEED), '--fps', String(FPS), '--shots', times,
                         '--until', String(SHOTS.at(-1)[0]), '--data', join(site)], {stdio: 'inherit'});
}, {timeout: 300000});
after(async () => {
  await chromium?.close();
  server?.close();
  if (captureDir) rmSync(captureDir, {recursive: true, force: true});
});

const decode = (bytes) => PNG.sync.read(bytes);

test('the page renders every asked shot', () => {
  assert.equal(web.code, 0);
  assert.deepEqual(web.frames.map((f) => f.time), SHOTS.map(([t]) => t));
});

for (const [time, label, exact] of SHOTS) {
  test(`${label} at ${time} ms: ${exact ? 'the same bytes' : 'at least 99.9 % of pixels'} as the desktop capture`, (t) => {
    const frame = web.frames.find((f) => f.time === time);
    assert.ok(frame, 'no frame from the page');
    const ours = decode(Buffer.from(frame.png, 'base64'));
    const theirs = decode(readFileSync(join(captureDir, `${String(time).padStart(7, '0')}.png`)));
    assert.equal(ours.width, theirs.width);
    assert.equal(ours.height, theirs.height);
    let differ = 0;
    for (let i = 0; i < ours.data.length; i += 4) {
      if (ours.data[i] !== theirs.data[i] || ours.data[i + 1] !== theirs.data[i + 1] || ours.data[i + 2] !== theirs.data[i + 2]) ++differ;
    }
    const pixels = ours.width * ours.height;
    t.diagnostic(`${differ} of ${pixels} pixels differ`);
    if (exact) assert.equal(differ, 0, `${differ} pixels differ`);
    else assert.ok(differ <= pixels / 1000, `${differ} of ${pixels} pixels differ`);
  });
}

// The page's handling of a dropped file's size, without a browser: the bounds are the program's
// own, and a file beyond one is handed over only up to a byte past it.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {createRequire} from 'node:module';

const root = new URL('../../', import.meta.url);
const {DROP_BOUNDS, dropPart} = createRequire(import.meta.url)(new URL('packaging/web/page.js', root).pathname);

// "NAME = A << B" or "NAME = A u << B" in a header, as a number.
function boundIn(header, name) {
  const text = readFileSync(new URL(header, root), 'utf8');
  const m = text.match(new RegExp(name + String.raw`\s*=\s*(\d+)u?\s*<<\s*(\d+)`));
  assert.ok(m, `${name} in ${header}`);
  return Number(m[1]) * 2 ** Number(m[2]);
}

test('the bounds are the readers\' own', () => {
  assert.equal(DROP_BOUNDS['Efekty.dat'], boundIn('app/timeline_loader.h', 'kTimelineMaxBytes'));
  assert.equal(DROP_BOUNDS['Napisy.dat'], boundIn('effects/efekt_koniec.h', 'kMaxBytes'));
  assert.equal(DROP_BOUNDS['Aryx.s3m'], boundIn('platform/sound.h', 'kModuleMaxBytes'));
});

test('a file within its bound is handed over whole, a larger one up to a byte past the bound', () => {
  for (const [target, bound] of Object.entries(DROP_BOUNDS)) {
    const sliced = [];
    const file = (size) => ({size, slice: (from, to) => (sliced.push([from, to]), {size: to - from})});
    const within = file(bound);
    assert.equal(dropPart(within, target), within);
    assert.equal(dropPart(file(4 * 2 ** 30), target).size, bound + 1);  // a video of gigabytes, renamed
    assert.deepEqual(sliced, [[0, bound + 1]]);
  }
});

test('a real Blob past the bound keeps its first bytes', async () => {
  const bytes = new Uint8Array(DROP_BOUNDS['Napisy.dat'] + 10).fill(65);
  const part = dropPart(new Blob([bytes]), 'Napisy.dat');
  assert.equal((await part.arrayBuffer()).byteLength, DROP_BOUNDS['Napisy.dat'] + 1);
});

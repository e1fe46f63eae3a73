// The site as the release zip carries it, served from a folder below a server's root: every
// address it asks for must be relative, so that it plays there as it does from the root.
import {after, before, test} from 'node:test';
import assert from 'node:assert/strict';
import {resolve} from 'node:path';
import {canvasPixels, launchChromium, litPixels, noticeText, openPage, serveSite, sleep, waitForNotice} from './support.mjs';

const site = resolve(process.env.TOLVIK_SUBPATH_SITE || process.env.TOLVIK_SITE ||
                     new URL('../../build-web/site', import.meta.url).pathname);
const BASE = '/some/folder/';

let server, chromium;
before(async () => {
  server = await serveSite(site, {}, BASE);
  chromium = await launchChromium();
});
after(async () => {
  await chromium?.close();
  server?.close();
});

test('served from a sub-folder, the page loads everything it needs from there and plays', async () => {
  const {page, errors} = await openPage(chromium.browser, `${server.url}${BASE}?seed=3`);
  await waitForNotice(page, 'Click or press a key to start');
  await page.mouse.click(512, 384);
  await sleep(1000);
  assert.equal(await noticeText(page), '');
  const a = await canvasPixels(page);
  await sleep(400);
  const b = await canvasPixels(page);
  assert.ok(litPixels(b) > 100000, `only ${litPixels(b)} pixels lit`);
  assert.ok(!a.equals(b), 'the picture did not change between frames');
  assert.deepEqual(errors, []);
  await page.close();
});

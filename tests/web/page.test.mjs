// The show's page in Chromium: start gesture, frames, Esc and the end, the error box, dropped files.
import {after, before, test} from 'node:test';
import assert from 'node:assert/strict';
import {resolve} from 'node:path';
import {canvasPixels, launchChromium, litPixels, noticeText, openPage, serveSite, sleep, waitForNotice} from './support.mjs';

const site = resolve(process.env.TOLVIK_SITE || new URL('../../build-web/site', import.meta.url).pathname);
const START = 'Click or press a key to start';
const END = 'The end — press a key to watch again';
const BOX_TEXT = 'Jakiś błąd podczas wczytywania Efekty.dat :(';
// The flashing notice beside the start notice ('' while hidden); its wording is checked by Docs.FlashingNotice.
const caution = (page) => page.$eval('#caution', (c) => (c.hidden ? '' : c.textContent));

let server, chromium;
before(async () => {
  server = await serveSite(site, {
    // Two good lines (noise from 0), then a line that stops the reading.
    broken: {'Efekty.dat': '0 1 0\r\n5000 x 0\r\n'},
    missing: {'Efekty.dat': null},
    black: {'Efekty.dat': '0 0 0\r\n'},
  });
  chromium = await launchChromium();
});
after(async () => {
  await chromium?.close();
  server?.close();
});

async function framesRun(page) {
  const a = await canvasPixels(page);
  await sleep(400);
  const b = await canvasPixels(page);
  return {lit: litPixels(b), changed: !a.equals(b)};
}

test('the page opens on the start notice with a black picture and no console error', async () => {
  const {page, errors} = await openPage(chromium.browser, `${server.url}/index.html`);
  await waitForNotice(page, START);
  assert.match(await caution(page), /^For viewers sensitive to flashing: .*WCAG general-flash and red-flash thresholds\.$/);
  assert.equal(litPixels(await canvasPixels(page)), 0);
  await sleep(300);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the gesture starts the show: frames change, the cursor hides, Esc ends it and a key starts it again', async () => {
  const {page, errors} = await openPage(chromium.browser, `${server.url}/index.html?seed=3`);
  await waitForNotice(page, START);
  await page.mouse.click(512, 384);
  await sleep(1000);
  assert.equal(await noticeText(page), '');
  assert.equal(await caution(page), '', 'the flashing notice stays once the show runs');
  const running = await framesRun(page);
  assert.ok(running.lit > 100000, `only ${running.lit} pixels lit`);
  assert.ok(running.changed, 'the picture did not change between frames');
  assert.equal(await page.$eval('#canvas', (c) => c.style.cursor), 'none');

  await page.keyboard.press('Escape');
  await waitForNotice(page, END, 5000);
  assert.equal(await page.$eval('#canvas', (c) => c.style.cursor), '');
  const ended = await framesRun(page);
  assert.ok(!ended.changed, 'frames went on after the end');

  await page.keyboard.press('Space');
  await sleep(800);
  assert.equal(await noticeText(page), '');
  assert.ok((await framesRun(page)).changed, 'watching again shows no frames');
  assert.deepEqual(errors, []);
  await page.close();
});

test('F shows the FPS line', async () => {
  const {page} = await openPage(chromium.browser, `${server.url}/black/index.html`);
  await waitForNotice(page, START);
  await page.keyboard.press('Enter');
  await sleep(600);
  // A black show: the FPS line is the only thing drawn, white (smoothed) text at the top left.
  const corner = async () => {
    const rgba = await canvasPixels(page);
    let white = 0;
    for (let y = 5; y < 20; ++y)
      for (let x = 5; x < 60; ++x) {
        const i = (y * 800 + x) * 4;
        if (rgba[i] > 128 && rgba[i] === rgba[i + 1] && rgba[i + 1] === rgba[i + 2]) ++white;
      }
    return white;
  };
  await page.keyboard.press('f');
  await sleep(1500);
  assert.ok(await corner() > 20, 'no FPS text');
  await page.keyboard.press('f');
  await sleep(500);
  assert.equal(await corner(), 0);
  await page.close();
});

for (const variant of ['broken', 'missing']) {
  test(`a ${variant} timeline shows the message box; after OK the show runs`, async () => {
    const {page, errors} = await openPage(chromium.browser, `${server.url}/${variant}/index.html?seed=5`);
    await waitForNotice(page, START);
    await page.mouse.click(512, 384);
    await page.waitForSelector('#box[open]', {timeout: 5000});
    assert.equal(await page.$eval('#box-caption', (e) => e.textContent), 'Błąd');
    assert.equal(await page.$eval('#box-text', (e) => e.textContent), BOX_TEXT);
    // The show waits behind the box.
    assert.ok(!(await framesRun(page)).changed);
    await page.keyboard.press('Enter');
    await page.waitForSelector('#box:not([open])', {timeout: 5000});
    await sleep(800);
    const after = await framesRun(page);
    if (variant === 'broken') {
      assert.ok(after.changed && after.lit > 100000, 'the good lines before the bad one did not run');
    } else {
      assert.equal(after.lit, 0, 'an empty timeline shows black');
    }
    if (variant === 'broken') assert.deepEqual(errors, []);
    await page.close();
  });
}

test('a dropped timeline replaces the show\'s and restarts it', async () => {
  const {page, errors} = await openPage(chromium.browser, `${server.url}/index.html?seed=3`);
  await waitForNotice(page, START);
  await page.mouse.click(512, 384);
  await sleep(500);
  // Fire, then the end cue 1.5 s in: the new show runs and ends by itself.
  await page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File(['0 5 0\r\n1500 100 0\r\n'], 'efekty.dat'));
    document.getElementById('stage').dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true}));
  });
  await sleep(700);
  const rgba = await canvasPixels(page);
  // Fire is warm colours only, rising from the bottom rows.
  let warm = 0;
  for (let i = 0; i < rgba.length; i += 4) if (rgba[i] > 0 && rgba[i] >= rgba[i + 2]) ++warm;
  assert.ok(warm > 1000, `no fire after the drop (${warm} warm pixels)`);
  await waitForNotice(page, END, 5000);
  assert.deepEqual(errors, []);
  await page.close();
});

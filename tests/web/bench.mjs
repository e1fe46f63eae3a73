// Frame times in Chromium: opens the site's bench.html (the program's own wasm timing each
// effect's frame as bench/ does natively, and the page's cost of showing a frame) and writes
// the figures as JSON. No assertion on them: speed is reported, not tested.
//   node tests/web/bench.mjs OUT.json [FRAMES [RUNS]]
import {writeFileSync} from 'node:fs';
import {loadavg} from 'node:os';
import {resolve} from 'node:path';
import {launchChromium, openPage, serveSite} from './support.mjs';

const out = process.argv[2] || 'bench.json';
const frames = Number(process.argv[3] || 600);
const runs = Number(process.argv[4] || 3);
const site = resolve(process.env.TOLVIK_SITE || new URL('../../build-web/site', import.meta.url).pathname);

const server = await serveSite(site);
const chromium = await launchChromium();
try {
  const {page, errors} = await openPage(chromium.browser, `${server.url}/bench.html?frames=${frames}&runs=${runs}`);
  await page.waitForFunction(() => window.tolvikBench, {timeout: 600000, polling: 1000});
  const bench = await page.evaluate(() => window.tolvikBench);
  bench.chromium = await chromium.browser.version();
  bench.errors = errors;
  bench.load = loadavg().map((x) => x.toFixed(1)).join(', ');
  writeFileSync(out, JSON.stringify(bench, null, 2) + '\n');
  for (const [name, r] of Object.entries(bench.results))
    console.log(`${name.padEnd(12)} median ${r.median_us.toFixed(0).padStart(6)} µs  max ${r.max_us.toFixed(0).padStart(6)} µs  slowest own ${r.worst_us.toFixed(0).padStart(6)} µs`);
} finally {
  await chromium.close();
  server.close();
}

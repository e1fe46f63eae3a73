// What the browser tests share: a static server for the site on 127.0.0.1, Debian's Chromium
// driven by puppeteer-core (never a downloaded browser), and reading the canvas back.
import {createServer} from 'node:http';
import {mkdtempSync, readFileSync, rmSync, statSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {extname, join, normalize} from 'node:path';
import puppeteer from 'puppeteer-core';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.ttf': 'font/ttf', '.dat': 'application/octet-stream', '.s3m': 'application/octet-stream',
};

// Serves the site folder. A path under /VARIANT/ is the site with that variant's files put in
// place: a string or bytes as the file's body, null for a file that is not there. With a base
// ('/some/folder/'), the site lives under it and nothing is served outside it.
export function serveSite(site, variants = {}, base = '/') {
  const server = createServer((request, response) => {
    let path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    if (!path.startsWith(base)) {
      response.writeHead(404, {'Content-Type': 'text/plain'});
      return response.end('outside the site');
    }
    path = path.slice(base.length - 1);
    let overrides = {};
    const first = path.split('/')[1];
    if (first in variants) {
      overrides = variants[first];
      path = path.slice(first.length + 1);
    }
    const name = path.slice(1) || 'index.html';
    const send = (status, body, type = 'application/octet-stream') => {
      response.writeHead(status, {'Content-Type': type, 'Cache-Control': 'no-store'});
      response.end(body);
    };
    if (name in overrides) {
      if (overrides[name] === null) return send(404, 'not found', 'text/plain');
      return send(200, overrides[name], TYPES[extname(name)]);
    }
    const file = normalize(join(site, name));
    if (!file.startsWith(normalize(site) + '/')) return send(403, 'no', 'text/plain');
    try {
      if (!statSync(file).isFile()) return send(404, 'not found', 'text/plain');
      send(200, readFileSync(file), TYPES[extname(file)]);
    } catch {
      send(404, 'not found', 'text/plain');
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    resolve({url: `http://127.0.0.1:${server.address().port}`, close: () => server.close()});
  }));
}

export async function launchChromium() {
  const profile = mkdtempSync(join(tmpdir(), 'tolvik-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.TOLVIK_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // The deterministic mode keeps the page busy for a while; the protocol waits for it.
    protocolTimeout: 600000,
    userDataDir: profile,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--window-size=1024,768'],
  });
  return {browser, close: async () => { await browser.close(); rmSync(profile, {recursive: true, force: true}); }};
}

// A page that records every console error, uncaught exception and failed request.
export async function openPage(browser, url) {
  const page = await browser.newPage();
  await page.setViewport({width: 1024, height: 768});
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => errors.push(`page: ${e.message}`));
  page.on('requestfailed', (r) => errors.push(`request: ${r.url()} ${r.failure()?.errorText}`));
  page.on('response', (r) => { if (r.status() >= 400) errors.push(`response: ${r.status()} ${r.url()}`); });
  await page.goto(url, {waitUntil: 'load'});
  return {page, errors};
}

export const noticeText = (page) => page.$eval('#notice', (n) => (n.hidden ? '' : n.textContent));

export async function waitForNotice(page, text, timeout = 20000) {
  await page.waitForFunction((t) => {
    const n = document.getElementById('notice');
    return !n.hidden && n.textContent === t;
  }, {timeout}, text);
}

// The canvas's 800 x 600 RGBA pixels.
export async function canvasPixels(page) {
  const base64 = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < data.length; i += 0x8000) s += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return btoa(s);
  });
  return Buffer.from(base64, 'base64');
}

export function litPixels(rgba) {
  let lit = 0;
  for (let i = 0; i < rgba.length; i += 4) if (rgba[i] | rgba[i + 1] | rgba[i + 2]) ++lit;
  return lit;
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

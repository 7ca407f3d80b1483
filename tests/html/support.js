// SPDX-License-Identifier: MIT
// What the browser tests of the registry page share: the tool that writes the page, Debian's
// Chromium started as a headless browser that reaches no network, and a page opened from file://
// with every request it makes recorded and refused.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const puppeteer = require('puppeteer-core');

const tool = process.env.TARVEX_TOOL;
const sourceDir = process.env.TARVEX_SOURCE_DIR || path.resolve(__dirname, '../..');

// The tool's standard output (and, with `file`, the page written to it).
function tarvex(args, options) {
  if (!tool) throw new Error('TARVEX_TOOL names no tarvex program (ctest sets it)');
  return execFileSync(tool, args, { encoding: 'utf8', maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'pipe'], ...options });
}

function tempDir(prefix) { return fs.mkdtempSync(path.join(os.tmpdir(), prefix)); }

// Where the browser is: TARVEX_CHROMIUM, else the first of these on PATH.
function findChromium() {
  if (process.env.TARVEX_CHROMIUM) return process.env.TARVEX_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
      const candidate = path.join(dir, name);
      try { fs.accessSync(candidate, fs.constants.X_OK); return candidate; } catch (_) { /* not here */ }
    }
  }
  return null;
}

// A browser with a profile of its own, which is removed when it closes. Without the network
// switches Chromium keeps calling home; as root it starts only without its sandbox.
async function launchBrowser() {
  const executablePath = findChromium();
  if (!executablePath)
    throw new Error('Chromium is not installed (no chromium on PATH, TARVEX_CHROMIUM unset): ' +
                    'the browser tests need it; scripts/setup installs Debian\'s chromium');
  const profile = tempDir('tarvex-chromium-');
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--disable-quic', '--user-data-dir=' + profile,
                '--window-size=1400,1000', '--hide-scrollbars', '--font-render-hinting=none'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath, ignoreDefaultArgs: true, args, defaultViewport: null });
  browser.profile = profile;
  return browser;
}

// Closes the browser, then removes its profile: Chromium writes to it until its process ends.
async function closeBrowser(browser) {
  await browser.close();
  fs.rmSync(browser.profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
}

// One browser and one work folder for the tests of a file, made before its first test and
// removed after its last: `session.browser`, `session.work`.
function browserSession(test) {
  const session = {};
  test.before(async () => {
    session.browser = await launchBrowser();
    session.work = tempDir('tarvex-html-');
  });
  test.after(async () => {
    if (session.browser) await closeBrowser(session.browser);
    if (session.work) fs.rmSync(session.work, { recursive: true, force: true });
  });
  return session;
}

// Writes the page of a snapshot (a folder or a .ioreg file) and answers its file.
function writePage(snapshot, dir) {
  const file = path.join(dir, 'page.html');
  tarvex(['--snapshot', snapshot, 'html', '-o', file]);
  return file;
}

// Opens the page from file:// and waits for its script to finish drawing. `requests` collects
// every request beyond the page itself, each refused.
async function openPage(browser, file, fragment) {
  const page = await browser.newPage();
  const url = pathToFileURL(file).href;
  const requests = [];
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (request.url().split('#')[0] === url && request.isNavigationRequest()) return request.continue();
    requests.push(request.url());
    return request.abort();
  });
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url + (fragment ? '#' + fragment : ''), { waitUntil: 'load' });
  await page.waitForSelector('html[data-ready="true"]', { timeout: 30000 });
  return { page, requests, errors, url };
}

// Types a query into the search box and answers the count once the page has searched it.
async function search(page, text) {
  await page.$eval('#search', (box) => { box.value = ''; });
  await page.type('#search', text);
  await page.waitForFunction((q) => document.getElementById('count').dataset.query === q,
                             { timeout: 30000 }, text.trim().toLowerCase());
  return page.$eval('#count', (c) => c.textContent);
}

// The selected row's plane and ID.
function selected(page) {
  return page.evaluate(() => {
    const row = document.querySelector('#tree .row.selected');
    return row && { plane: row.dataset.plane, id: row.dataset.id, path: document.getElementById('path').textContent };
  });
}

module.exports = { tarvex, tempDir, launchBrowser, closeBrowser, browserSession, writePage, openPage, search, selected, sourceDir };

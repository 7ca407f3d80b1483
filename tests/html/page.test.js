// SPDX-License-Identifier: MIT
// The registry page of `tarvex html` in Debian's Chromium: it opens from file:// without one
// request, finds what it is asked for and shows each match, types and numbers its properties
// without rounding, keeps the selected entry across planes and in its permalink, and shows
// registry texts as text. Pages of a laptop fixture and of dumps generated on the spot.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const s = require('./support');
const { makeDump, device, hostile } = require('./generated_dump');

const laptop = path.join(s.sourceDir, 'tests/fixtures/snapshots/laptop-battery-intel-gpu');

const session = s.browserSession(test);

function pageOf(snapshot, name) {
  const dir = path.join(session.work, name);
  fs.mkdirSync(dir, { recursive: true });
  return s.writePage(snapshot, dir);
}

// A plane's entries as `tarvex --json ioreg` lists them, with IDs as hexadecimal text:
// JSON.parse would round them to 53 bits.
function ioregEntries(snapshot, plane, selectors = []) {
  const text = s.tarvex(['--json', '--snapshot', snapshot, 'ioreg', '--plane', plane, ...selectors]);
  const quoted = text.replace(/("(?:id|parentID)": )(\d+)/g, '$1"$2"');
  return JSON.parse(quoted).ioreg.entries.map((e) => ({
    ...e, id: '0x' + BigInt(e.id).toString(16), parentID: e.parentID === null ? null : '0x' + BigInt(e.parentID).toString(16),
  }));
}

// As ioreg names an entry: from the entry below Root, which is the plane's "/".
function ioregPath(plane, entries, entry) {
  const byId = new Map(entries.map((e) => [e.id, e]));
  const parts = [];
  for (let e = entry; e.parentID !== null; e = byId.get(e.parentID)) parts.unshift(e.location === null ? e.name : `${e.name}@${e.location}`);
  return `${plane}:/${parts.slice(1).join('/')}`;
}

// Rows of the property table: key, type, value text and depth.
function tableRows(page) {
  return page.$$eval('#props tbody tr', (rows) => rows.map((r) => ({
    key: r.cells[0].textContent, type: r.cells[1] ? r.cells[1].textContent : '', value: r.cells[2] ? r.cells[2].textContent : '',
    depth: r.dataset.depth,
  })));
}

test('opens from file:// with the first levels drawn, every row addressable and no request made', async () => {
  const { page, requests, errors } = await s.openPage(session.browser, pageOf(laptop, 'laptop'));
  const rows = await page.evaluate(() => [...document.querySelectorAll('#tree .row')].map((r) => [r.dataset.plane, r.dataset.id]));
  const service = ioregEntries(laptop, 'IOService');
  assert.ok(rows.length > 1, 'more than Root is drawn');
  assert.ok(rows.length < service.length, 'the tree is drawn as it opens, not whole');
  const ids = new Set(service.map((e) => e.id));
  for (const [plane, id] of rows) {
    assert.equal(plane, 'IOService');
    assert.ok(ids.has(id), `${id} is an entry ID of the plane`);
  }
  const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (m) => m.content);
  assert.match(policy, /default-src 'none'/);
  assert.deepEqual(errors, []);
  assert.deepEqual(requests, []);
  await page.close();
});

test('a request made from inside the page is refused by its policy', async () => {
  const { page, requests } = await s.openPage(session.browser, pageOf(laptop, 'laptop-policy'));
  const outcome = await page.evaluate(async () => {
    const refused = new Promise((resolve) => document.addEventListener('securitypolicyviolation', (e) => resolve(e.violatedDirective)));
    const fetched = await fetch('http://127.0.0.1:9/').then(() => 'fetched', () => 'failed');
    return { fetched, refused: await refused };
  });
  assert.equal(outcome.fetched, 'failed');
  assert.match(outcome.refused, /^(connect-src|default-src)/);
  assert.deepEqual(requests, []);
  await page.close();
});

test('a search counts its matches, steps through every entry of the class and shows each one', async () => {
  const { page } = await s.openPage(session.browser, pageOf(laptop, 'laptop-search'));
  const count = await s.search(page, 'IOPCIDevice');
  assert.match(count, /^\d+ of \d+$/);
  const [first, total] = count.split(' of ').map(Number);
  assert.equal(first, 1);
  const pciIds = ioregEntries(laptop, 'IOService', ['-c', 'IOPCIDevice']).map((e) => e.id);
  assert.ok(total >= pciIds.length, `${total} matches hold the ${pciIds.length} IOPCIDevice entries`);
  const seen = new Set();
  for (let k = 0; k < total; k++) {
    const shown = await page.evaluate(() => {
      const row = document.querySelector('#tree .row.current');
      const tree = document.getElementById('tree').getBoundingClientRect();
      const box = row.getBoundingClientRect();
      return { id: row.dataset.id, visible: box.top >= tree.top && box.bottom <= tree.bottom && box.height > 0,
               currents: document.querySelectorAll('#tree .row.current').length, count: document.getElementById('count').textContent };
    });
    assert.ok(shown.visible, `match ${k + 1} is scrolled into view`);
    assert.equal(shown.currents, 1);
    assert.equal(shown.count, `${k + 1} of ${total}`);
    seen.add(shown.id);
    await page.click('#next');
  }
  for (const id of pciIds) assert.ok(seen.has(id), `${id} was among the matches`);
  assert.equal(await page.$eval('#count', (c) => c.textContent), `1 of ${total}`, 'next wraps around to the first');
  await page.click('#prev');
  assert.equal(await page.$eval('#count', (c) => c.textContent), `${total} of ${total}`);
  const hits = await page.evaluate(() => document.querySelectorAll('#tree .row.hit').length);
  assert.ok(hits >= 1 && hits <= total, `${hits} drawn rows are marked as matches`);
  await page.close();
});

test('the property table types every value and keeps 64-bit numbers whole, in decimal and hexadecimal', async () => {
  const service = ioregEntries(laptop, 'IOService');
  const battery = service.find((e) => 'Amperage' in e.properties);
  // The number as the dump's text writes it: JSON.parse would round it.
  const amperage = s.tarvex(['--snapshot', laptop, 'ioreg']).match(/"Amperage" = (\d+)/)[1];
  const fragment = ioregPath('IOService', service, battery);
  const { page } = await s.openPage(session.browser, pageOf(laptop, 'laptop-table'), fragment);
  assert.equal((await s.selected(page)).path, fragment);
  const rows = await tableRows(page);
  const top = rows.filter((r) => r.depth === '0');
  assert.deepEqual(top.map((r) => r.key), Object.keys(battery.properties));
  const types = { string: 'string', number: 'number', boolean: 'boolean', object: 'dictionary' };
  for (const row of top) {
    const v = battery.properties[row.key];
    const expected = Array.isArray(v) ? 'array' : typeof v === 'string' && v.startsWith('<') ? 'data' : types[typeof v];
    assert.ok(row.type === expected || (expected === 'data' && row.type === 'string'), `${row.key}: ${row.type}`);
  }
  const shown = top.find((r) => r.key === 'Amperage');
  assert.equal(shown.type, 'number');
  assert.equal(shown.value, `${amperage} 0x${BigInt(amperage).toString(16)}`);
  await page.close();
});

test('data shows as ioreg writes it, then in hexadecimal, then in ASCII', async () => {
  const service = ioregEntries(laptop, 'IOService');
  const platform = service.find((e) => e.class === 'IOPlatformExpertDevice');
  const model = s.tarvex(['--snapshot', laptop, 'ioreg']).match(/"model" = <"([^"]+)">/)[1];
  const { page } = await s.openPage(session.browser, pageOf(laptop, 'laptop-data'), ioregPath('IOService', service, platform));
  const value = async () => (await tableRows(page)).find((r) => r.key === 'model').value;
  assert.equal(await value(), `<"${model}">`);
  await page.click('#data-mode');
  assert.equal(await value(), `<${Buffer.from(model + '\0').toString('hex')}>`);
  await page.click('#data-mode');
  assert.equal(await value(), `"${model}."`);
  await page.close();
});

test('the plane switch keeps the entry, and a permalink opens the page at it, also after a reload', async () => {
  const dump = makeDump(path.join(session.work, 'small-dump'), 3, 4);
  const file = pageOf(dump, 'small');
  const target = device(2, 3, 4);
  const { page, requests } = await s.openPage(session.browser, file, target.servicePath);
  assert.deepEqual(await s.selected(page), { plane: 'IOService', id: target.id, path: target.servicePath });
  await page.click('#places button[data-plane="IODeviceTree"]');
  assert.deepEqual(await s.selected(page), { plane: 'IODeviceTree', id: target.id, path: target.treePath });
  const fragment = await page.evaluate(() => location.hash);
  assert.equal(decodeURIComponent(fragment), '#' + target.treePath);
  await page.select('#plane', '0');
  assert.deepEqual(await s.selected(page), { plane: 'IOService', id: target.id, path: target.servicePath });
  await page.close();
  const again = await s.openPage(session.browser, file, fragment.slice(1));
  assert.deepEqual(await s.selected(again.page), { plane: 'IODeviceTree', id: target.id, path: target.treePath });
  const row = await again.page.$eval(`#tree .row[data-plane="IODeviceTree"][data-id="${target.id}"]`, (r) => r.classList.contains('selected'));
  assert.ok(row, 'the row is found by its plane and ID');
  assert.deepEqual([...requests, ...again.requests], []);
  await again.page.close();
});

test('copying gives the path in ioreg\'s form, the permalink and a whole value', async () => {
  const dump = makeDump(path.join(session.work, 'copy-dump'), 2, 2);
  const target = device(1, 0, 2);
  const { page, url } = await s.openPage(session.browser, pageOf(dump, 'copy'), target.treePath);
  // What reaches the clipboard is kept in the page: headless Chromium lets no page read it back.
  await page.evaluate(() => {
    window.copied = [];
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: async (text) => { window.copied.push(text); } } });
  });
  await page.click('#copy-path');
  await page.click('#copy-link');
  await page.$$eval('#props tbody tr', (rows) => rows.find((r) => r.cells[0].textContent === 'IOName').querySelector('button').click());
  const copied = await page.evaluate(() => window.copied);
  assert.deepEqual(copied.slice(0, 1), [target.treePath]);
  assert.equal(decodeURIComponent(copied[1]), `${url}#${target.treePath}`);
  assert.equal(copied[2], 'device-2');
  await page.close();
});

test('an entry below a second parent is shown there as a row that leads to it', async () => {
  const dump = makeDump(path.join(session.work, 'second-parent-dump'), 2, 3);
  const first = device(0, 0, 3);
  const { page } = await s.openPage(session.browser, pageOf(dump, 'second-parent'), device(1, 2, 3).servicePath);
  const alias = `#tree .row.alias[data-alias="${first.id}"]`;
  assert.equal(await page.$eval(alias, (r) => r.querySelector('.name').textContent), first.name);
  await page.click(alias + ' .name');
  assert.deepEqual(await s.selected(page), { plane: 'IOService', id: first.id, path: first.servicePath });
  assert.equal(await page.evaluate((id) => document.querySelectorAll(`#tree .row[data-id="${id}"]`).length, first.id), 1,
               'the entry itself has one row, below its first parent');
  await page.close();
});

test('registry texts are shown as text, never read as markup', async () => {
  const dump = makeDump(path.join(session.work, 'hostile-dump'), 1, 2);
  const target = device(0, 1, 2);
  const { page, errors } = await s.openPage(session.browser, pageOf(dump, 'hostile'), target.servicePath);
  assert.equal(await page.evaluate(() => document.querySelectorAll('img').length), 0);
  assert.equal((await tableRows(page)).find((r) => r.key === 'label').value, hostile);
  assert.equal(await s.search(page, '</script>'), '1 of 2');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a dump of 50,000 entries opens, draws only what is open and bounds its results', async () => {
  const buses = 100;
  const devices = 500;
  // Not PCI devices: the tool's reports would give each its EFI device path.
  const dump = makeDump(path.join(session.work, 'large-dump'), buses, devices, 'IOUSBHostDevice');
  const { page, requests } = await s.openPage(session.browser, pageOf(dump, 'large'));
  const drawn = () => page.evaluate(() => document.querySelectorAll('#tree .row').length);
  assert.ok(await drawn() < 1000, 'the first levels only');
  const target = device(buses - 1, devices - 1, devices);
  assert.equal(await s.search(page, `device-${buses * devices - 1}`), '1 of 1');
  assert.equal((await s.selected(page)).id, target.id);
  assert.ok(await drawn() < 5000, 'a match is shown by drawing its ancestors\' children, not the tree');
  const count = await s.search(page, 'IOUSBHostDevice');
  assert.equal(count, `1 of ${buses * devices}`);
  assert.notEqual(await page.$eval('#bound', (b) => b.textContent), '', 'the page says where next and previous stop');
  assert.deepEqual(requests, []);
  await page.close();
});

// SPDX-License-Identifier: MIT
// The page of every real Mac in ../shared/real-macs, each form of it (the folder of text dumps, and
// each registry explorer file): it opens without a request, finds "IOPCIDevice" and
// "AAPL,ig-platform-id" wherever the machine's registry holds them, and leads from a PCI device of
// the service plane to its place in the device tree wherever both planes hold that device.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const s = require('./support');

const realMacs = path.resolve(s.sourceDir, '..', 'shared', 'real-macs');

// Each machine's forms: the folder itself where it holds text dumps, and each .ioreg file in it.
function forms() {
  const found = [];
  for (const name of fs.readdirSync(realMacs).sort()) {
    const dir = path.join(realMacs, name);
    if (!fs.statSync(dir).isDirectory()) continue;
    const files = fs.readdirSync(dir);
    if (files.some((f) => f.endsWith('.txt') || f.endsWith('.plist'))) found.push({ name, snapshot: dir });
    for (const f of files.filter((x) => x.endsWith('.ioreg'))) found.push({ name: `${name}/${f}`, snapshot: path.join(dir, f) });
  }
  return found;
}

// Both planes' text as the tool prints them (what the page must find when they hold it), the IDs of
// the PCI devices that stand in both, and why the tool refuses the snapshot, if it does.
function registryOf(snapshot) {
  let refused = '';
  const run = (args) => {
    try {
      return s.tarvex(['--snapshot', snapshot, 'ioreg', ...args]);
    } catch (e) {
      if (e.status === 2) refused = String(e.stderr).trim();
      return '';
    }
  };
  const service = run([]);
  const tree = run(['--plane', 'IODeviceTree']);
  const ids = (text) => new Set([...text.matchAll(/<class [^,>]*, id (0x[0-9a-f]+)/g)].map((m) => m[1]));
  const treeIds = ids(tree);
  const pci = [...run(['-c', 'IOPCIDevice']).matchAll(/<class IOPCIDevice[^,>]*, id (0x[0-9a-f]+)/g)].map((m) => m[1]);
  return { refused, text: service + tree, shared: pci.filter((id) => treeIds.has(id)) };
}

if (!fs.existsSync(realMacs)) {
  test('real Macs', (t) => t.skip(`${realMacs} is absent: no real Mac to open`));
} else {
  const session = s.browserSession(test);

  for (const form of forms()) {
    test(form.name, async (t) => {
      const registry = registryOf(form.snapshot);
      if (registry.refused) return t.skip(`the tool reads no registry from it: ${registry.refused}`);
      const dir = fs.mkdtempSync(path.join(session.work, 'mac-'));
      const { page, requests, errors } = await s.openPage(session.browser, s.writePage(form.snapshot, dir));
      for (const text of ['IOPCIDevice', 'AAPL,ig-platform-id']) {
        const count = await s.search(page, text);
        if (registry.text.includes(text)) assert.match(count, /^1 of \d+$/, `${text} is found`);
        else assert.equal(count, 'No match', `${text} is in neither plane`);
      }
      if (registry.shared.length) {
        // The ID is searched too; the entry is one of its matches (others name it in their values).
        const id = registry.shared[0];
        const total = Number((await s.search(page, id)).split(' of ')[1]);
        let from = await s.selected(page);
        for (let k = 1; k < total && from.id !== id; k++) {
          await page.click('#next');
          from = await s.selected(page);
        }
        assert.deepEqual([from.plane, from.id], ['IOService', id]);
        await page.click('#places button[data-plane="IODeviceTree"]');
        const to = await s.selected(page);
        assert.deepEqual([to.plane, to.id], ['IODeviceTree', id]);
        assert.match(to.path, /^IODeviceTree:\//);
      } else {
        t.diagnostic('no PCI device stands in both planes of this source: no plane jump to check');
      }
      assert.deepEqual(errors, []);
      assert.deepEqual(requests, []);
      await page.close();
    });
  }
}

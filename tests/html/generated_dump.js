// SPDX-License-Identifier: MIT
// Snapshot folders made on the spot: `buses` PCI buses of `devices` devices each (of the class
// IOPCIDevice, or another), every device in both planes under the same entry ID, the first device
// of all also below the last bus of the service plane (ioreg.txt and devicetree.txt, as `ioreg -l` and
// `ioreg -p IODeviceTree -l` print them), so that a test can ask for any size of registry.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

// What one device entry holds; `hostile` is a text that would be markup if the page used it as such.
const hostile = '</script><img src=x onerror=alert(1)><!--';

function entry(name, cls, id, properties, kids) { return { name, cls, id, properties, kids }; }

function write(lines, prefix, last, e) {
  lines.push(`${prefix}+-o ${e.name}  <class ${e.cls}, id 0x${e.id.toString(16)}, registered, matched, active, busy 0 (0 ms), retain 9>`);
  if (e.alias) return;  // an entry below a second parent: its line alone, as ioreg writes it
  const below = prefix + (last ? '  ' : '| ');
  const block = below + (e.kids.length ? '| ' : '  ');
  lines.push(block + '{');
  for (const [key, value] of e.properties) lines.push(`${block}  "${key}" = ${value}`);
  lines.push(block + '}', block);
  e.kids.forEach((kid, i) => write(lines, below, i === e.kids.length - 1, kid));
}

function text(root) {
  const lines = [];
  write(lines, '', true, root);
  return lines.join('\n') + '\n';
}

// The device's name, entry ID and path in each plane, for the tests to look for.
function device(bus, slot, devices) {
  const id = 0x100001000n + BigInt(bus * devices + slot);
  const name = `dev${bus * devices + slot}@${slot.toString(16)}`;
  return {
    id: '0x' + id.toString(16),
    name,
    servicePath: `IOService:/AppleACPIPlatformExpert/PCI${bus}@${bus.toString(16)}/${name}`,
    treePath: `IODeviceTree:/PCI${bus}@${bus.toString(16)}/${name}`,
  };
}

function makeDump(dir, buses, devices, deviceClass = 'IOPCIDevice') {
  fs.mkdirSync(dir, { recursive: true });
  const serviceBuses = [];
  const treeBuses = [];
  for (let b = 0; b < buses; b++) {
    const kids = [];
    const treeKids = [];
    for (let d = 0; d < devices; d++) {
      const n = b * devices + d;
      const id = 0x100001000n + BigInt(n);
      const name = device(b, d, devices).name;
      kids.push(entry(name, deviceClass, id, [
        ['vendor-id', '<86800000>'], ['device-id', `<${(n & 0xffff).toString(16).padStart(4, '0')}0000>`],
        ['IOName', `"device-${n}"`], ['pcidebug', `"${b}:${d}:0"`], ['label', `"${hostile}"`],
      ], []));
      treeKids.push(entry(name, deviceClass, id, [['name', `<"device-${n}">`]], []));
    }
    // The first device has the last bus as its second parent.
    if (b === buses - 1) kids.push({ ...serviceBuses.length ? serviceBuses[0].kids[0] : kids[0], alias: true });
    const busId = 0x100000200n + BigInt(b);
    serviceBuses.push(entry(`PCI${b}@${b.toString(16)}`, 'IOACPIPlatformDevice', busId, [['name', '<"PNP0A08">']], kids));
    treeBuses.push(entry(`PCI${b}@${b.toString(16)}`, 'IOACPIPlatformDevice', busId, [['name', '<"PNP0A08">']], treeKids));
  }
  const platform = (kids) => entry('Generated,1', 'IOPlatformExpertDevice', 0x100000110n, [['model', '<"Generated,1">']], kids);
  const root = (kids) => entry('Root', 'IORegistryEntry', 0x100000100n, [], kids);
  const expert = entry('AppleACPIPlatformExpert', 'AppleACPIPlatformExpert', 0x100000180n, [], serviceBuses);
  fs.writeFileSync(path.join(dir, 'ioreg.txt'), text(root([platform([expert])])));
  fs.writeFileSync(path.join(dir, 'devicetree.txt'), text(root([platform(treeBuses)])));
  return dir;
}

module.exports = { makeDump, device, hostile };

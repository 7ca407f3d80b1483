// SPDX-License-Identifier: MIT
// The registry page's behaviour. The data document (written by tools/tarvex/html_page.cpp) holds
// every plane as a flat list of entries; the tree is built as it is expanded, so that a dump of
// fifty thousand entries opens as fast as a small one. Every text from the registry reaches the
// page through textContent: registry strings hold "<" and ">", and none may become markup.
// Entry IDs and integers stay the strings of digits they are written as (JavaScript numbers end at
// 2^53); hexadecimal forms are made with BigInt.
'use strict';
(function () {
  const ID = 0, PARENT = 1, NAME = 2, LOCATION = 3, CLASS = 4, PROPS = 5, ALSO = 6;
  const MAX_RESULTS = 10000;  // matches kept for next/previous; the count goes on past them
  const OPEN_LEVELS = 2;      // levels of the tree shown open when a plane is first drawn
  const CHILD_CHUNK = 500;    // children drawn at once below an entry; the rest on request
  const MAX_ITEMS = 500;      // items of one array or dictionary listed in the property table
  const MAX_DATA = 4096;      // bytes of one data value shown; copying gives them all
  const TYPES = { s: 'string', n: 'number', f: 'number', b: 'boolean', d: 'data', a: 'array', o: 'dictionary', t: 'date' };

  const data = JSON.parse(document.getElementById('tarvex-data').textContent);
  const $ = (id) => document.getElementById(id);

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  const planes = data.planes.map((p) => {
    const children = p.entries.map(() => []);
    const byId = new Map();
    let root = -1;
    p.entries.forEach((e, i) => {
      if (e[PARENT] >= 0) children[e[PARENT]].push(i);
      else if (root < 0) root = i;
      if (!byId.has(e[ID])) byId.set(e[ID], i);
    });
    const base = root >= 0 && children[root].length ? children[root][0] : root;
    return { name: p.name, entries: p.entries, children, byId, root, base, haystack: null, nodes: new Map() };
  });

  const state = { plane: 0, selected: -1, query: '', matches: [], total: 0, flags: null, current: -1, dataMode: 0 };
  const DATA_MODES = ['as ioreg', 'hex', 'ASCII'];

  // --- Values -------------------------------------------------------------------------------------

  function hexOfDecimal(digits) { return '0x' + BigInt(digits).toString(16); }

  function hexBytes(hex) {
    const bytes = new Uint8Array(hex.length / 2);
    for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(hex.substr(i * 2, 2), 16);
    return bytes;
  }

  function asciiOf(hex) {
    let s = '';
    for (let i = 0; i < hex.length; i += 2) {
      const b = parseInt(hex.substr(i, 2), 16);
      s += b >= 0x20 && b <= 0x7e ? String.fromCharCode(b) : '.';
    }
    return s;
  }

  // A data value as the chosen mode shows it, `limit` bytes at most.
  function dataText(v, limit) {
    const hex = limit && v[1].length > limit * 2 ? v[1].slice(0, limit * 2) : v[1];
    const cut = hex.length < v[1].length ? ' \u2026 (' + v[1].length / 2 + ' bytes)' : '';
    const mode = state.dataMode;
    if (mode === 0 && v[2] !== undefined && !cut) return v[2];
    if (mode === 2) return '"' + asciiOf(hex) + '"' + cut;
    return '<' + hex + '>' + cut;
  }

  function dateText(seconds) {
    const d = new Date(seconds * 1000);
    return isNaN(d.getTime()) ? String(seconds) : d.toISOString();
  }

  // The value as one line of text: the property table's cell, the copied value, the searched text.
  function valueText(v, limit) {
    switch (v[0]) {
      case 's': return v[1];
      case 'n': return v[1] + ' (' + hexOfDecimal(v[1]) + ')';
      case 'f': return String(v[1]);
      case 'b': return v[1] ? 'Yes' : 'No';
      case 'd': return dataText(v, limit);
      case 't': return dateText(v[1]);
      case 'a': return '(' + v[1].map((x) => valueText(x, limit)).join(',') + ')';
      case 'o': return '{' + v[1].map(([k, x]) => '"' + k + '"=' + valueText(x, limit)).join(',') + '}';
      default: return '';
    }
  }

  function searchTexts(v, out) {
    switch (v[0]) {
      case 'n': out.push(v[1], hexOfDecimal(v[1])); break;
      case 'd': out.push(v[1]); if (v[2] !== undefined) out.push(v[2]); break;
      case 'a': v[1].forEach((x) => searchTexts(x, out)); break;
      case 'o': v[1].forEach(([k, x]) => { out.push(k); searchTexts(x, out); }); break;
      default: out.push(valueText(v));
    }
  }

  // --- Paths and permalinks -----------------------------------------------------------------------

  function label(e) { return e[LOCATION] === null ? e[NAME] : e[NAME] + '@' + e[LOCATION]; }

  // The names on the way down to the entry from the plane's root as ioreg counts it: the entry
  // below Root (the platform expert, the device tree's "/"), whose path is "IOService:/". An
  // entry outside that subtree is named from Root, and Root itself by the plane's name alone.
  function components(P, i) {
    const parts = [];
    let j = i;
    for (; j >= 0 && P.entries[j][PARENT] >= 0; j = P.entries[j][PARENT]) parts.push(P.entries[j]);
    parts.reverse();
    if (parts.length && parts[0] === P.entries[P.base]) parts.shift();
    return parts.map(label);
  }

  function pathOf(P, i, escape) {
    if (i === P.root) return P.name + ':';
    return P.name + ':/' + components(P, i).map(escape).join('/');
  }

  // As ioreg names an entry: IOService:/AppleACPIPlatformExpert/PCI0@0/AppleACPIPCI
  function ioregPath(P, i) { return pathOf(P, i, (s) => s); }

  // The same for a URL's fragment: the characters that would end or split a component escaped.
  function fragmentOf(P, i) {
    return pathOf(P, i, (s) => s.replace(/[%/#?\s"<>\\^`{|}[\]]/g, (c) => encodeURIComponent(c)));
  }

  function decoded(s) {
    try { return decodeURIComponent(s); } catch (_) { return s; }
  }

  function walk(P, from, parts) {
    let i = from;
    let depth = 0;
    for (const part of parts) {
      const next = P.children[i].find((c) => label(P.entries[c]) === part);
      if (next === undefined) break;
      i = next;
      depth++;
    }
    return { index: i, whole: depth === parts.length };
  }

  // The plane and entry a fragment names, as far down as its components lead.
  function resolve(fragment) {
    const colon = fragment.indexOf(':');
    if (colon < 0) return null;
    const p = planes.findIndex((P) => P.name === decoded(fragment.slice(0, colon)));
    if (p < 0) return null;
    const P = planes[p];
    const rest = fragment.slice(colon + 1);
    if (rest === '') return { plane: p, index: P.root, whole: true };
    const parts = rest.split('/').filter((x) => x !== '').map(decoded);
    let found = walk(P, P.base, parts);
    if (!found.whole) {
      const fromRoot = walk(P, P.root, parts);
      if (fromRoot.whole) found = fromRoot;
    }
    return { plane: p, index: found.index, whole: found.whole };
  }

  // --- Tree ---------------------------------------------------------------------------------------

  function hasChildren(P, i) { return P.children[i].length > 0 || P.entries[i][ALSO] !== undefined; }

  // A child whose first parent is another entry: a row that leads to it, below that parent.
  function makeAlias(P, id) {
    const i = P.byId.get(id);
    const row = el('div', 'row alias');
    row.dataset.alias = '0x' + id;
    row.append(el('span', 'twisty', '\u21aa'), el('span', 'name', i === undefined ? '0x' + id : label(P.entries[i])));
    if (i !== undefined) row.append(el('span', 'cls', '<' + P.entries[i][CLASS] + '>, below its first parent'));
    return row;
  }

  function makeNode(P, i) {
    const e = P.entries[i];
    const node = el('div', 'node');
    node.setAttribute('role', 'treeitem');
    const row = el('div', 'row');
    row.dataset.plane = P.name;
    row.dataset.id = '0x' + e[ID];
    row.dataset.index = String(i);
    row.append(el('span', 'twisty', hasChildren(P, i) ? '\u25b8' : ''), el('span', 'name', e[NAME]));
    if (e[LOCATION] !== null) row.append(el('span', 'loc', '@' + e[LOCATION]));
    row.append(el('span', 'cls', '<' + e[CLASS] + '>'));
    if (state.flags && state.flags[i]) row.classList.add('hit');
    if (i === state.selected) row.classList.add('selected');
    node.append(row);
    P.nodes.set(i, node);
    return node;
  }

  // Draws more children of an entry, up to `upTo` of them (at least one chunk more).
  function drawChildren(P, i, upTo) {
    const node = P.nodes.get(i);
    let kids = node.querySelector(':scope > .kids');
    if (!kids) { kids = el('div', 'kids'); kids.dataset.shown = '0'; node.append(kids); }
    if (kids.dataset.complete) return;
    const list = P.children[i];
    let shown = Number(kids.dataset.shown);
    const end = Math.min(list.length, Math.max(upTo || 0, shown + CHILD_CHUNK));
    const more = kids.querySelector(':scope > .more');
    if (more) more.remove();
    const frag = document.createDocumentFragment();
    for (; shown < end; shown++) frag.append(makeNode(P, list[shown]));
    kids.append(frag);
    kids.dataset.shown = String(shown);
    if (shown < list.length) {
      const m = el('div', 'more', '\u2026 ' + (list.length - shown) + ' more');
      m.dataset.parent = String(i);
      kids.append(m);
    } else {
      for (const id of P.entries[i][ALSO] || []) kids.append(makeAlias(P, id));
      kids.dataset.complete = 'true';
    }
  }

  function setOpen(P, i, open) {
    const node = P.nodes.get(i);
    if (!node || !hasChildren(P, i)) return;
    if (open && !node.querySelector(':scope > .kids')) drawChildren(P, i);
    node.classList.toggle('open', open);
    node.firstChild.firstChild.textContent = open ? '\u25be' : '\u25b8';
  }

  // Opens every ancestor of the entry, so that its row exists and shows.
  function reveal(P, i) {
    const chain = [];
    for (let j = i; j >= 0; j = P.entries[j][PARENT]) chain.push(j);
    chain.reverse();
    for (let k = 0; k + 1 < chain.length; k++) {
      const parent = chain[k];
      setOpen(P, parent, true);
      if (!P.nodes.has(chain[k + 1])) drawChildren(P, parent, P.children[parent].indexOf(chain[k + 1]) + 1);
    }
    return P.nodes.get(i);
  }

  function drawPlane(p) {
    const P = planes[p];
    state.plane = p;
    P.nodes.clear();
    const tree = $('tree');
    tree.textContent = '';
    if (P.root < 0) return;
    tree.append(makeNode(P, P.root));
    const open = (i, level) => {
      if (level >= OPEN_LEVELS) return;
      setOpen(P, i, true);
      for (const c of P.children[i].slice(0, CHILD_CHUNK)) open(c, level + 1);
    };
    open(P.root, 0);
  }

  // --- Selection ----------------------------------------------------------------------------------

  let statusTimer = 0;
  function say(text) {
    $('status').textContent = text;
    clearTimeout(statusTimer);
    statusTimer = setTimeout(() => { $('status').textContent = ''; }, 4000);
  }

  function setFragment(fragment) {
    try {
      history.replaceState(null, '', '#' + fragment);
    } catch (_) {
      ignoreHash = '#' + fragment;
      location.hash = fragment;
    }
  }
  let ignoreHash = '';

  function select(i, options) {
    const P = planes[state.plane];
    const opts = options || {};
    const old = P.nodes.get(state.selected);
    if (old) old.firstChild.classList.remove('selected', 'current');
    state.selected = i;
    const node = reveal(P, i);
    const row = node.firstChild;
    row.classList.add('selected');
    if (opts.current) row.classList.add('current');
    // Only the tree scrolls: scrollIntoView would move the whole page under its header too.
    if (opts.scroll) {
      const tree = $('tree');
      const top = row.getBoundingClientRect().top - tree.getBoundingClientRect().top + tree.scrollTop;
      tree.scrollTop = Math.max(0, top - tree.clientHeight / 2);
      tree.scrollLeft = 0;
    }
    showEntry(P, i);
    if (!opts.keepFragment) setFragment(fragmentOf(P, i));
  }

  function switchPlane(p) {
    const from = planes[state.plane];
    const id = state.selected >= 0 ? from.entries[state.selected][ID] : null;
    const name = state.selected >= 0 ? label(from.entries[state.selected]) : '';
    state.selected = -1;
    drawPlane(p);
    $('plane').value = String(p);
    const P = planes[p];
    if (state.query) search(state.query, false);
    const at = id !== null ? P.byId.get(id) : undefined;
    if (at !== undefined) {
      select(at, { scroll: true });
    } else {
      select(P.root, { scroll: true });
      if (name) say(name + ' is not in ' + P.name);
    }
  }

  function openFragment(fragment) {
    const found = resolve(fragment);
    if (!found) { say('No entry ' + decoded(fragment)); return; }
    if (found.plane !== state.plane) { state.selected = -1; drawPlane(found.plane); $('plane').value = String(found.plane); }
    if (state.query) search(state.query, false);
    select(found.index, { scroll: true, keepFragment: !found.whole });
    if (!found.whole) say('Only part of ' + decoded(fragment) + ' was found');
  }

  // --- Property table -----------------------------------------------------------------------------

  function copy(text) {
    const done = () => say('Copied');
    const fallback = () => {
      const area = el('textarea');
      area.value = text;
      document.body.append(area);
      area.select();
      document.execCommand('copy');
      area.remove();
      done();
    };
    if (navigator.clipboard && window.isSecureContext) navigator.clipboard.writeText(text).then(done, fallback);
    else fallback();
  }

  function propertyRows(tbody, key, v, depth, q) {
    const tr = el('tr');
    tr.dataset.depth = String(depth);
    const keyCell = el('td', 'key', key);
    keyCell.style.paddingLeft = (6 + depth * 16) + 'px';
    const type = TYPES[v[0]] || '';
    const value = el('td', 'value');
    if (v[0] === 'a' || v[0] === 'o') {
      const n = v[1].length;
      value.textContent = n + (v[0] === 'a' ? (n === 1 ? ' item' : ' items') : (n === 1 ? ' key' : ' keys'));
    } else if (v[0] === 'n') {
      value.append(v[1] + ' ', el('span', 'hex', hexOfDecimal(v[1])));
    } else {
      value.textContent = valueText(v, MAX_DATA);
    }
    const button = el('button', 'copy', 'copy');
    button.type = 'button';
    button.addEventListener('click', () => copy(valueText(v)));
    const copyCell = el('td');
    copyCell.append(button);
    tr.append(keyCell, el('td', 'type', type), value, copyCell);
    if (q && (key.toLowerCase().includes(q) || (v[0] !== 'a' && v[0] !== 'o' && valueText(v).toLowerCase().includes(q))))
      tr.classList.add('hit');
    tbody.append(tr);
    if (v[0] === 'a' || v[0] === 'o') {
      const items = v[1].slice(0, MAX_ITEMS);
      items.forEach((item, n) => {
        if (v[0] === 'a') propertyRows(tbody, String(n), item, depth + 1, q);
        else propertyRows(tbody, item[0], item[1], depth + 1, q);
      });
      if (v[1].length > items.length) {
        const rest = el('tr');
        const cell = el('td', 'value', '\u2026 ' + (v[1].length - items.length) + ' more (copy the whole value)');
        cell.colSpan = 4;
        rest.append(cell);
        tbody.append(rest);
      }
    }
  }

  function showEntry(P, i) {
    const e = P.entries[i];
    $('path').textContent = ioregPath(P, i);
    $('chain').textContent = (data.classes[e[CLASS]] || [e[CLASS]]).join(' : ') + ', id 0x' + e[ID];
    const places = $('places');
    places.textContent = '';
    planes.forEach((other, p) => {
      if (p === state.plane) return;
      const at = other.byId.get(e[ID]);
      if (at === undefined) return;
      const b = el('button', 'place', 'Show in ' + other.name);
      b.type = 'button';
      b.dataset.plane = other.name;
      b.addEventListener('click', () => switchPlane(p));
      places.append(b);
    });
    const tbody = $('props').tBodies[0];
    tbody.textContent = '';
    for (const [key, v] of e[PROPS]) propertyRows(tbody, key, v, 0, state.query);
  }

  // --- Search -------------------------------------------------------------------------------------

  // Each entry's searched text, made once per plane: name, location, class chain, ID, keys and values.
  function haystack(P) {
    if (P.haystack) return P.haystack;
    P.haystack = P.entries.map((e) => {
      const parts = [e[NAME], e[LOCATION] === null ? '' : '@' + e[LOCATION], ...(data.classes[e[CLASS]] || [e[CLASS]]), '0x' + e[ID]];
      for (const [key, v] of e[PROPS]) { parts.push(key); searchTexts(v, parts); }
      return parts.join('\n').toLowerCase();
    });
    return P.haystack;
  }

  function showCount() {
    const count = $('count');
    count.dataset.query = state.query;  // which search the count answers, for scripts that type
    if (!state.query) { count.textContent = ''; $('bound').textContent = ''; return; }
    count.textContent = state.total ? (state.current + 1) + ' of ' + state.total : 'No match';
    $('bound').textContent = state.total > MAX_RESULTS ? '(next and previous reach the first ' + MAX_RESULTS + ')' : '';
  }

  function markRows() {
    const P = planes[state.plane];
    for (const [i, node] of P.nodes) node.firstChild.classList.toggle('hit', !!(state.flags && state.flags[i]));
  }

  // Finds the query in the shown plane; with `move`, selects the first match.
  function search(text, move) {
    const P = planes[state.plane];
    const q = text.trim().toLowerCase();
    state.query = q;
    state.matches = [];
    state.total = 0;
    state.current = -1;
    state.flags = null;
    if (q) {
      const hay = haystack(P);
      state.flags = new Uint8Array(hay.length);
      for (let i = 0; i < hay.length; i++) {
        if (!hay[i].includes(q)) continue;
        state.total++;
        if (state.matches.length < MAX_RESULTS) { state.matches.push(i); state.flags[i] = 1; }
      }
    }
    markRows();
    if (move && state.matches.length) go(0);
    else {
      state.current = state.matches.indexOf(state.selected);
      showCount();
      if (state.selected >= 0) showEntry(P, state.selected);
    }
  }

  function go(k) {
    const n = state.matches.length;
    if (!n) return;
    state.current = ((k % n) + n) % n;
    select(state.matches[state.current], { scroll: true, current: true });
    showCount();
  }

  // --- Reports ------------------------------------------------------------------------------------

  function entryLink(P, id, text) {
    const i = P.byId.get(id);
    if (i === undefined) return null;
    const a = el('a', 'entry-link', text === undefined ? label(P.entries[i]) : text);
    a.href = '#' + fragmentOf(P, i);
    return a;
  }

  function drawReports() {
    const list = $('report-list');
    const P = planes.find((x) => x.name === 'IOService');
    for (const report of data.reports) {
      const box = el('div', 'report');
      box.append(el('h2', '', report.title));
      if (P && report.ids.length) {
        const from = el('div', 'from', 'From ');
        for (const id of report.ids.slice(0, 12)) { const a = entryLink(P, id); if (a) from.append(a); }
        if (report.ids.length > 12) from.append('\u2026 ' + (report.ids.length - 12) + ' more');
        box.append(from);
      }
      const pre = el('pre');
      for (const [text, id] of report.lines) {
        const a = P && id !== undefined ? entryLink(P, id, text) : null;
        pre.append(a || text, '\n');
      }
      box.append(pre);
      list.append(box);
    }
  }

  // --- Wiring -------------------------------------------------------------------------------------

  function start() {
    document.title = 'Tarvex registry: ' + data.title;
    $('title').textContent = data.title;
    const planeSelect = $('plane');
    planes.forEach((P, p) => { const o = el('option', '', P.name); o.value = String(p); planeSelect.append(o); });
    planeSelect.addEventListener('change', () => switchPlane(Number(planeSelect.value)));
    drawReports();
    if (!planes.length) { say('This machine has no device registry'); return; }

    $('tree').addEventListener('click', (ev) => {
      const P = planes[state.plane];
      const more = ev.target.closest('.more');
      if (more) { drawChildren(P, Number(more.dataset.parent)); return; }
      const alias = ev.target.closest('.alias');
      if (alias) {
        const at = P.byId.get(alias.dataset.alias.slice(2));
        if (at !== undefined) select(at, { scroll: true });
        return;
      }
      const row = ev.target.closest('.row');
      if (!row) return;
      const i = Number(row.dataset.index);
      if (ev.target.classList.contains('twisty')) setOpen(P, i, !row.parentNode.classList.contains('open'));
      else select(i);
    });
    $('tree').addEventListener('dblclick', (ev) => {
      const row = ev.target.closest('.row');
      if (row) { const i = Number(row.dataset.index); setOpen(planes[state.plane], i, !row.parentNode.classList.contains('open')); }
    });

    let timer = 0;
    const input = $('search');
    input.addEventListener('input', () => { clearTimeout(timer); timer = setTimeout(() => search(input.value, true), 150); });
    input.addEventListener('keydown', (ev) => {
      if (ev.key !== 'Enter') return;
      clearTimeout(timer);
      if (input.value.trim().toLowerCase() !== state.query) search(input.value, true);
      else go(state.current + (ev.shiftKey ? -1 : 1));
    });
    $('next').addEventListener('click', () => go(state.current + 1));
    $('prev').addEventListener('click', () => go(state.current - 1));

    $('copy-path').addEventListener('click', () => copy(ioregPath(planes[state.plane], state.selected)));
    $('copy-link').addEventListener('click', () =>
      copy(location.href.split('#')[0] + '#' + fragmentOf(planes[state.plane], state.selected)));
    $('data-mode').addEventListener('click', () => {
      state.dataMode = (state.dataMode + 1) % DATA_MODES.length;
      $('data-mode').textContent = 'Data: ' + DATA_MODES[state.dataMode];
      showEntry(planes[state.plane], state.selected);
    });

    document.addEventListener('click', (ev) => {
      const a = ev.target.closest('a.entry-link');
      if (!a) return;
      ev.preventDefault();
      openFragment(a.getAttribute('href').slice(1));
    });
    window.addEventListener('hashchange', () => {
      if (location.hash === ignoreHash) { ignoreHash = ''; return; }
      if (location.hash.length > 1) openFragment(location.hash.slice(1));
    });

    drawPlane(0);
    if (location.hash.length > 1) openFragment(location.hash.slice(1));
    else select(planes[0].root, { keepFragment: true });
    // The searched texts are made while nobody types, so that the first search answers at once.
    const warm = () => haystack(planes[state.plane]);
    if (window.requestIdleCallback) requestIdleCallback(warm); else setTimeout(warm, 0);
    document.documentElement.dataset.ready = 'true';
  }

  start();
})();

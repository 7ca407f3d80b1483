// SPDX-License-Identifier: MIT
// How fast the registry page answers in Chromium: from navigation to the drawn tree, and from the
// last key of a search to its count (the page waits for typing to pause before it searches, and
// that wait is counted). Prints the median and the slowest of RUNS fresh pages.
//   node bench/html_page_open.js PAGE QUERY [RUNS]
'use strict';
const path = require('node:path');
const s = require(path.join(__dirname, '..', 'tests', 'html', 'support'));

const [file, query, runsText] = process.argv.slice(2);
const runs = Number(runsText || 5);

function figures(label, ms) {
  const sorted = [...ms].sort((a, b) => a - b);
  console.log(`${label}: median ${sorted[Math.floor(sorted.length / 2)].toFixed(0)} ms, slowest ${sorted[sorted.length - 1].toFixed(0)} ms (${runs} runs)`);
}

(async () => {
  const browser = await s.launchBrowser();
  const open = [];
  const found = [];
  for (let run = 0; run < runs; run++) {
    const start = process.hrtime.bigint();
    const { page } = await s.openPage(browser, file);
    open.push(Number(process.hrtime.bigint() - start) / 1e6);
    await page.$eval('#search', (box, q) => { box.value = q.slice(0, -1); }, query);
    const typed = process.hrtime.bigint();
    await page.type('#search', query.slice(-1));
    await page.waitForFunction((q) => document.getElementById('count').dataset.query === q, {}, query.toLowerCase());
    found.push(Number(process.hrtime.bigint() - typed) / 1e6);
    if (run === 0) console.log(`"${query}": ${await page.$eval('#count', (c) => c.textContent)}`);
    await page.close();
  }
  figures('page open to drawn tree', open);
  figures('last key to first result', found);
  await s.closeBrowser(browser);
})().catch((e) => { console.error(e); process.exit(1); });

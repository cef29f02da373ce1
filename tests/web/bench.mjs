// Figures for the web build (a benchmark, not a check; nothing here fails on a number):
//   - transfer size: every file the page loads, gzip-compressed;
//   - the whole show under node: processor time against the native `--bench` processor time;
//   - real-time play in headless Chromium: processor time of the page's main thread, the worker
//     and the audio worklet (from /proc, so Linux only), with screenshots of the set-up screen and
//     of three parts taken as it plays.
//   node bench.mjs NATIVE_RETRACE SITE_DIR DATA_DIR OUT_DIR [RUNS]
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';

import { openPage, sleep, withChromium } from './chromium.mjs';
import { runModule } from './run_module.mjs';
import { serve } from './static_server.mjs';

const [native, site, data, out, runsText] = process.argv.slice(2);
if (!native || !site || !data || !out) {
  console.error('usage: node bench.mjs NATIVE_RETRACE SITE_DIR DATA_DIR OUT_DIR [RUNS]');
  process.exit(2);
}
const runs = Number(runsText || 3);
mkdirSync(out, { recursive: true });

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kiB = (bytes) => `${(bytes / 1024).toFixed(0)} KiB`;

// ---- Transfer size ----
const kPageFiles = ['index.html', 'page.js', 'worker.js', 'audio_worklet.js', 'retrace.js', 'retrace.wasm', 'FILELINK.LNK'];
let raw = 0;
let compressed = 0;
for (const file of kPageFiles) {
  const bytes = readFileSync(path.join(site, file));
  const gz = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  compressed += gz;
  console.log(`transfer: ${file.padEnd(17)} ${kiB(bytes.length).padStart(9)}  gzip ${kiB(gz).padStart(9)}`);
}
console.log(`transfer: total ${kiB(raw)}, gzip ${kiB(compressed)}`);

// ---- Whole show: node against native ----
const nativeTimes = [];
const webTimes = [];
for (let run = 0; run < runs; ++run) {
  const figures = execFileSync(native, ['--headless', '--bench', '--data', data], { encoding: 'utf8' });
  nativeTimes.push(Number(/processor time: ([\d.]+) s/.exec(figures)[1]));
  webTimes.push((await runModule({ site })).cpuSeconds);
}
console.log(`whole show, native processor time: min ${Math.min(...nativeTimes).toFixed(2)} s, median ${median(nativeTimes).toFixed(2)} s`);
console.log(`whole show, node processor time:   min ${Math.min(...webTimes).toFixed(2)} s, median ${median(webTimes).toFixed(2)} s`);
console.log(`whole show, node / native: ${(Math.min(...webTimes) / Math.min(...nativeTimes)).toFixed(2)}x (min / min), ` +
            `${(median(webTimes) / median(nativeTimes)).toFixed(2)}x (median / median)`);

// ---- Real time in Chromium ----
function threadTimes(pid) {
  const times = {};
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    try {
      const stat = readFileSync(`/proc/${pid}/task/${task}/stat`, 'utf8');
      // The renderer's main thread is the one whose id is the process's.
      const name = task === String(pid) ? 'main' : stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      times[`${name}#${task}`] = (Number(fields[11]) + Number(fields[12])) / 100;  // utime + stime, in ticks of 10 ms
    } catch {
      // the thread ended
    }
  }
  return times;
}

function descendants(pid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(entry, stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    } catch {
      // the process ended
    }
  }
  const found = [];
  const visit = (parent) => {
    for (const [child, ppid] of parents) {
      if (ppid === parent) {
        found.push(child);
        visit(child);
      }
    }
  };
  visit(String(pid));
  return found;
}

function rendererWithWorker(browserPid) {
  for (const pid of descendants(browserPid)) {
    const command = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
    if (!command.includes('--type=renderer')) continue;
    const names = Object.keys(threadTimes(pid));
    if (names.some((name) => name.startsWith('DedicatedWorker'))) return pid;
  }
  return null;
}

const server = await serve(site);
try {
  await withChromium(async (browser) => {
    const page = await openPage(browser, server.url);
    await page.waitForFunction(() => document.getElementById('message').textContent.startsWith('Click'));
    const started = Date.now();
    const at = (seconds) => sleep(Math.max(0, started + seconds * 1000 - Date.now()));
    await page.mouse.click(20, 20);
    await page.waitForFunction(() => (window.retrace.stats().frame || 0) >= 300, { polling: 100 });
    await page.screenshot({ path: path.join(out, 'set-up.png') });
    console.log(`screenshot set-up.png: ${JSON.stringify(await page.evaluate(() => window.retrace.stats()))}`);
    await page.keyboard.press('Enter');
    await at(8);
    const renderer = rendererWithWorker(browser.process().pid);
    const before = threadTimes(renderer);
    const measureStart = Date.now();
    for (const seconds of [12, 26, 42]) {
      await at(seconds);
      const shot = await page.screenshot();
      const now = await page.evaluate(() => window.retrace.stats());
      const name = `part-${now.part}-frame-${now.frame}.png`;
      writeFileSync(path.join(out, name), shot);
      console.log(`screenshot ${name}: ${JSON.stringify(now)}`);
    }
    const after = threadTimes(renderer);
    const wall = (Date.now() - measureStart) / 1000;
    const share = {};
    for (const [key, seconds] of Object.entries(after)) {
      const name = key.split('#')[0];
      share[name] = (share[name] || 0) + (seconds - (before[key] || 0)) / wall;
    }
    const percent = (name) => (100 * (share[name] || 0)).toFixed(1);
    share.main = share.main || 0;
    const worker = Object.keys(share).find((name) => name.startsWith('DedicatedWorker'));
    const worklet = Object.keys(share).filter((name) => /Audio/i.test(name));
    console.log(`real time over ${wall.toFixed(0)} s, share of one core: main thread ${percent('main')} %, ` +
                `worker ${percent(worker)} %, together ${(100 * (share.main + (share[worker] || 0))).toFixed(1)} %`);
    console.log(`real time, other renderer threads: ${Object.entries(share).filter(([, s]) => s >= 0.001)
      .filter(([name]) => name !== 'main' && name !== worker)
      .map(([name, s]) => `${name} ${(100 * s).toFixed(1)} %`).join(', ')} (audio: ${worklet.join(', ')})`);
    console.log(`real time, final stats: ${JSON.stringify(await page.evaluate(() => window.retrace.stats()))}`);
  });
} finally {
  server.close();
}

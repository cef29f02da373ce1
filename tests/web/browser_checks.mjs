// The page in headless Chromium: the check mode's frames equal the native build's pixels; played in
// real time, it starts, Enter reaches the set-up screen and the show plays 20 s with no gap in the
// sound; and it says clearly what is wrong without WebAssembly, without sound, and with the data
// file missing or damaged.
//   node browser_checks.mjs NATIVE_RETRACE SITE_DIR DATA_DIR
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, readdirSync, rmSync, truncateSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { kCheckedFrames } from './checked_frames.mjs';
import { openPage, sleep, withChromium } from './chromium.mjs';
import { decodePng, firstDifference } from './png.mjs';
import { serve } from './static_server.mjs';

// The show's frame rate (125875/1796 Hz) and how long the smoke run plays.
const kFramesPerSecond = 25175000 / (800 * 449);
const kPlaySeconds = 20;

const [native, site, data] = process.argv.slice(2);
if (!native || !site || !data) {
  console.error('usage: node browser_checks.mjs NATIVE_RETRACE SITE_DIR DATA_DIR');
  process.exit(2);
}

const work = mkdtempSync(path.join(os.tmpdir(), 'retrace-browser-'));
let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
  if (!ok) ++failures;
}

const stats = (page) => page.evaluate(() => window.retrace.stats());
const panelText = (page) => page.evaluate(() => document.getElementById('message').textContent);

async function waitFor(page, condition, timeoutMs, ...args) {
  try {
    await page.waitForFunction(condition, { timeout: timeoutMs, polling: 100 }, ...args);
    return true;
  } catch {
    return false;
  }
}

// A copy of the site with the asset file changed by `damage` (null: removed).
function siteVariant(name, damage) {
  const folder = path.join(work, name);
  execFileSync('mkdir', ['-p', folder]);
  for (const file of readdirSync(site)) copyFileSync(path.join(site, file), path.join(folder, file));
  const asset = path.join(folder, 'FILELINK.LNK');
  if (damage === null) rmSync(asset);
  else damage(asset);
  return folder;
}

async function checkFrames(browser, url) {
  const args = ['--headless', '--data', data, '--frames', String(Math.max(...kCheckedFrames) + 1)];
  for (const frame of kCheckedFrames) args.push('--screenshot', `${frame}:${path.join(work, `${frame}.png`)}`);
  execFileSync(native, args, { stdio: ['ignore', 'ignore', 'inherit'] });
  for (const frame of kCheckedFrames) {
    const page = await openPage(browser, `${url}index.html?frame=${frame}`);
    const drawn = await waitFor(page, (title) => document.title === title, 180000, `frame ${frame}`);
    if (!drawn) {
      check(false, `?frame=${frame} sets the title (it is '${await page.title()}': ${await panelText(page)})`);
      continue;
    }
    const expected = decodePng(readFileSync(path.join(work, `${frame}.png`)));
    const shot = decodePng(Buffer.from(await page.screenshot({
      clip: { x: 0, y: 0, width: expected.width, height: expected.height } })));
    const difference = firstDifference(expected, shot);
    check(!difference, `?frame=${frame} shows the native frame${difference ? `: ${difference}` : ''}`);
    await page.close();
  }
}

async function checkRealTime(browser, url) {
  const page = await openPage(browser, url);
  check(await waitFor(page, () => document.getElementById('message').textContent.startsWith('Click'), 60000),
        'the page loads and asks for a click');
  await page.mouse.click(20, 20);
  // The set-up screen waits for a key once it has faded in; the native headless run answers it
  // within about 300 frames of power-on.
  const setUp = await waitFor(page, () => (window.retrace.stats().frame || 0) >= 300, 30000);
  const before = await stats(page);
  check(setUp && before.part === 0 && before.sound, `the set-up screen plays with sound (${JSON.stringify(before)})`);
  await page.keyboard.press('Enter');
  check(await waitFor(page, () => window.retrace.stats().part >= 1, 10000), 'Enter starts the show from the set-up screen');
  const start = await stats(page);
  await sleep(kPlaySeconds * 1000);
  const end = await stats(page);
  const frames = end.frame - start.frame;
  check(frames >= 0.8 * kPlaySeconds * kFramesPerSecond,
        `the show plays in real time (${frames} frames in ${kPlaySeconds} s)`);
  check(end.audioUnderrunFrames === 0, `no sound gap after the first second (${end.audioUnderrunFrames} frames of silence inserted)`);
  check(page.problems.length === 0, `no script errors (${page.problems.join('; ')})`);
  await page.close();
}

async function checkMessages(browser, url) {
  const missing = await serve(siteVariant('missing', null));
  try {
    const page = await openPage(browser, missing.url);
    await waitFor(page, () => document.getElementById('panel').classList.contains('error'), 30000);
    const text = await panelText(page);
    check(/data file FILELINK\.LNK is missing/.test(text), `a missing data file is named: '${text}'`);
    await page.close();
  } finally {
    missing.close();
  }
  const damaged = await serve(siteVariant('damaged', (file) => truncateSync(file, 4096)));
  try {
    const page = await openPage(browser, damaged.url);
    await waitFor(page, () => document.getElementById('message').textContent.startsWith('Click'), 30000);
    await page.mouse.click(20, 20);
    await waitFor(page, () => document.getElementById('panel').classList.contains('error'), 30000);
    const text = await panelText(page);
    check(/data file is damaged: FILELINK\.LNK: too short/.test(text), `a damaged data file is reported: '${text}'`);
    await page.close();
  } finally {
    damaged.close();
  }
  // Without Web Audio the show plays silently and says so.
  const page = await openPage(browser, url, {
    prepare: (p) => p.evaluateOnNewDocument(() => { delete window.AudioContext; }),
  });
  await waitFor(page, () => document.getElementById('message').textContent.startsWith('Click'), 30000);
  await page.mouse.click(20, 20);
  const plays = await waitFor(page, () => (window.retrace.stats().frame || 0) >= 140, 30000);
  const notice = await page.evaluate(() => document.getElementById('notice').textContent);
  check(plays && /^No audio output/.test(notice), `without sound the show plays and says so: '${notice}'`);
  await page.close();

  const bare = await openPage(browser, url, {
    prepare: (p) => p.evaluateOnNewDocument(() => { delete window.WebAssembly; }),
  });
  await waitFor(bare, () => document.getElementById('panel').classList.contains('error'), 30000);
  const text = await panelText(bare);
  check(/no WebAssembly/.test(text), `a browser without WebAssembly is told so: '${text}'`);
  await bare.close();
}

const server = await serve(site);
try {
  await withChromium(async (browser) => {
    await checkFrames(browser, server.url);
    await checkRealTime(browser, server.url);
    await checkMessages(browser, server.url);
  });
} catch (error) {
  // The stack only: node would print the whole line it failed in, and the module is one line.
  console.error(`browser checks: ${error.stack}`);
  ++failures;
} finally {
  server.close();
  rmSync(work, { recursive: true, force: true });
}
if (failures) {
  console.error(`browser checks: ${failures} failed`);
  process.exit(1);
}
console.log('browser checks: passed');

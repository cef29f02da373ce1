// Debian's Chromium, headless, driven over the DevTools protocol.
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import puppeteer from 'puppeteer-core';

export const kViewport = { width: 1280, height: 720 };

// Runs `work(browser)` in a fresh headless Chromium with its own profile, removed afterwards.
export async function withChromium(work, { extraArgs = [] } = {}) {
  const profile = mkdtempSync(path.join(os.tmpdir(), 'retrace-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    defaultViewport: kViewport,
    // As root (CI) Chromium needs --no-sandbox; the rest keeps it off the network and quiet.
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', ...extraArgs],
  });
  try {
    return await work(browser);
  } finally {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

export async function openPage(browser, url, { prepare } = {}) {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  if (prepare) await prepare(page);
  await page.goto(url);
  page.problems = problems;
  return page;
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

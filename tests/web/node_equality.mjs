// The web build under node equals the native build: monitor frames in three parts pixel for pixel,
// and the whole show's sound byte for byte as a WAV, with the run suspended and resumed at every
// frame as in real-time play.
//   node node_equality.mjs NATIVE_RETRACE SITE_DIR DATA_DIR
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { kCheckedFrames } from './checked_frames.mjs';
import { decodePng, firstDifference } from './png.mjs';
import { runModule } from './run_module.mjs';

const [native, site, data] = process.argv.slice(2);
if (!native || !site || !data) {
  console.error('usage: node node_equality.mjs NATIVE_RETRACE SITE_DIR DATA_DIR');
  process.exit(2);
}

const work = mkdtempSync(path.join(os.tmpdir(), 'retrace-web-'));
let failures = 0;
try {
  const args = ['--headless', '--data', data, '--wav', path.join(work, 'native.wav')];
  for (const frame of kCheckedFrames) args.push('--screenshot', `${frame}:${path.join(work, `${frame}.png`)}`);
  execFileSync(native, args, { stdio: ['ignore', 'ignore', 'inherit'] });

  // Suspended at every frame: what the page does in real time must not change what is made.
  const web = await runModule({ site, pictures: kCheckedFrames, wav: true, suspendEveryFrame: true });
  for (const frame of kCheckedFrames) {
    const expected = decodePng(readFileSync(path.join(work, `${frame}.png`)));
    const actual = web.pictures.get(frame);
    const difference = actual ? firstDifference(expected, actual) : 'never delivered';
    console.log(`frame ${frame}: ${difference ? `DIFFERS: ${difference}` : 'equal'}`);
    if (difference) ++failures;
  }
  const nativeWav = readFileSync(path.join(work, 'native.wav'));
  const wavEqual = nativeWav.equals(web.wav);
  console.log(`WAV of the whole show (${nativeWav.length} bytes): ${wavEqual ? 'equal' :
    `DIFFERS (web ${web.wav.length} bytes)`}`);
  if (!wavEqual) ++failures;
} catch (error) {
  // The stack only: node would print the whole line it failed in, and the module is one line.
  console.error(`node equality: ${error.stack}`);
  ++failures;
} finally {
  rmSync(work, { recursive: true, force: true });
}
if (failures) {
  console.error(`node equality: ${failures} check(s) failed`);
  process.exit(1);
}
console.log('node equality: passed');

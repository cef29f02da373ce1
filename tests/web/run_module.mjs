// Runs the web build's module under node the way the page's check mode does: flat out, no keys but
// the Enter a headless native run types on the set-up screen.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

// site: the folder with retrace.js, retrace.wasm and FILELINK.LNK. frameLimit: 0 for the whole
// show. pictures: frame numbers to keep (as RGB). wav: true to get the card's output as a WAV.
// suspendEveryFrame: hold the run at every monitor frame and let it go from the event loop, as
// the page does in real time, so that the whole call stack is unwound and rewound each time.
export async function runModule({ site, frameLimit = 0, pictures = [], wav = false, suspendEveryFrame = false }) {
  const createRetrace = createRequire(import.meta.url)(path.resolve(site, 'retrace.js'));
  const wanted = new Set(pictures);
  const kept = new Map();
  let raster = null;  // RGBA: frames come as the rows changed since the frame sent before
  const module = await createRetrace({
    // Read here: the module's own loader would fetch() a path, which node cannot.
    wasmBinary: readFileSync(path.join(site, 'retrace.wasm')),
    print() {},
    printErr() {},
    webHost: {
      wantsFrame: (number) => wanted.has(number),
      frame(rgba, width, height, firstRow, rows, number) {
        if (!raster || raster.length !== width * height * 4) raster = Buffer.alloc(width * height * 4);
        raster.set(rgba, firstRow * width * 4);
        const rgb = Buffer.alloc(width * height * 3);
        for (let i = 0; i < width * height; ++i) {
          rgb[3 * i] = raster[4 * i];
          rgb[3 * i + 1] = raster[4 * i + 1];
          rgb[3 * i + 2] = raster[4 * i + 2];
        }
        kept.set(number, { width, height, rgb });
      },
      audio() {},
      nextKey: () => -1,
      pause(nowPs, wakeUp) {
        if (suspendEveryFrame) setImmediate(() => wakeUp(nowPs + 1));
        else wakeUp(Infinity);
      },
    },
  });
  module.FS.mkdir('/data');
  module.FS.writeFile('/data/FILELINK.LNK', readFileSync(path.join(site, 'FILELINK.LNK')));
  const problem = module.ccall('retrace_check_data', 'string', [], []);
  if (problem) throw new Error(problem);
  const before = process.cpuUsage();
  const exitCode = await module.ccall('retrace_run', 'number', ['number', 'number', 'string'],
                                      [0, frameLimit, wav ? '/show.wav' : ''], { async: true });
  const used = process.cpuUsage(before);
  if (exitCode < 0) throw new Error(module.ccall('retrace_message', 'string', [], []));
  return {
    exitCode,
    pictures: kept,
    wav: wav ? Buffer.from(module.FS.readFile('/show.wav')) : null,
    cpuSeconds: (used.user + used.system) / 1e6,
  };
}

// Runs the show's module off the page's thread. The page sends the module and the asset file it
// loaded, and a port to the playback clock: the sound worklet, or the page itself when there is no
// sound. The worker sends back monitor frames (their buffers come back for reuse) and passes the
// card's sound straight to the worklet. In real time the machine is held at a monitor frame once
// it is `leadPs` ahead of what the viewer hears, and let go as the clock reports time played.
// The lead is also how late keys arrive, so it starts short and grows only when the sound queued
// runs low (a busy machine, an output device that takes sound in large bursts).
'use strict';

const kPicosecondsPerMillisecond = 1e9;
const kLowWaterPs = 100 * kPicosecondsPerMillisecond;
const kLeadStepPs = 100 * kPicosecondsPerMillisecond;
const kLongestLeadPs = 1000 * kPicosecondsPerMillisecond;
// One step per stretch of low sound: reports come every few milliseconds while it refills.
const kLeadGrowthIntervalPs = 1000 * kPicosecondsPerMillisecond;

let module = null;
let clockPort = null;
let sound = false;
let realTime = false;
let pictureFrame = -1;       // test mode: the one frame the page wants
let leadPs = 0;
let leadGrewAtPs = -Infinity;
let allowedUntilPs = 0;      // the machine may run until this virtual time
let waiting = null;          // wakeUp of a held machine
const keyEvents = [];
const spareBuffers = [];

function allow(untilPs) {
  if (untilPs > allowedUntilPs) allowedUntilPs = untilPs;
  if (waiting) {
    const wakeUp = waiting.wakeUp;
    if (waiting.nowPs < allowedUntilPs) {
      waiting = null;
      wakeUp(allowedUntilPs);
    }
  }
}

const webHost = {
  wantsFrame(number) {
    return realTime || number === pictureFrame;
  },
  frame(rgba, width, height, firstRow, rows, number, part, timePs) {
    const frame = { type: 'frame', buffer: null, width, height, firstRow, rows, number, part, timePs };
    if (rows === 0) {
      postMessage(frame);
      return;
    }
    // Buffers hold a whole raster, so any comes back fit for any frame of that size.
    let buffer = spareBuffers.pop();
    if (!buffer || buffer.byteLength !== width * height * 4) buffer = new ArrayBuffer(width * height * 4);
    new Uint8Array(buffer).set(rgba);
    frame.buffer = buffer;
    postMessage(frame, [buffer]);
  },
  audio(samples, rateHz, startPs) {
    if (!sound) return;
    const copy = new Int16Array(samples);
    clockPort.postMessage({ type: 'audio', samples: copy, rateHz, startPs }, [copy.buffer]);
  },
  nextKey() {
    return keyEvents.length ? keyEvents.shift() : -1;
  },
  pause(nowPs, wakeUp) {
    if (nowPs < allowedUntilPs) {
      wakeUp(allowedUntilPs);
      return;
    }
    waiting = { nowPs, wakeUp };
  },
};

async function start(message) {
  realTime = message.realTime;
  pictureFrame = message.pictureFrame;
  leadPs = message.leadMs * kPicosecondsPerMillisecond;
  allowedUntilPs = realTime ? leadPs : Infinity;
  sound = message.sound;
  clockPort = message.clockPort || null;
  if (clockPort) {
    clockPort.onmessage = (event) => {
      const report = event.data;
      if (report.type !== 'heard') return;
      if (sound && report.settled && report.bufferedPs < kLowWaterPs && leadPs < kLongestLeadPs &&
          report.heardPs >= leadGrewAtPs + kLeadGrowthIntervalPs) {
        leadPs = Math.min(leadPs + kLeadStepPs, kLongestLeadPs);
        leadGrewAtPs = report.heardPs;
      }
      allow(report.heardPs + leadPs);
    };
  }

  importScripts('retrace.js');
  module = await createRetrace({ wasmBinary: message.wasm, webHost, print() {}, printErr() {} });
  module.FS.mkdir('/data');
  module.FS.writeFile('/data/FILELINK.LNK', new Uint8Array(message.data));
  const problem = module.ccall('retrace_check_data', 'string', [], []);
  if (problem) {
    postMessage({ type: 'error', kind: 'data', message: problem.replace('/data/', '') });
    return;
  }
  postMessage({ type: 'started' });
  const frameLimit = pictureFrame >= 0 ? pictureFrame + 1 : 0;
  const exitCode = await module.ccall('retrace_run', 'number', ['number', 'number', 'string'],
                                      [realTime ? 1 : 0, frameLimit, ''], { async: true });
  if (exitCode < 0) {
    postMessage({ type: 'error', kind: 'run', message: module.ccall('retrace_message', 'string', [], []) });
    return;
  }
  if (sound) clockPort.postMessage({ type: 'end' });
  postMessage({ type: 'ended', exitCode });
}

onmessage = (event) => {
  const message = event.data;
  switch (message.type) {
    case 'start':
      start(message).catch((error) => postMessage({ type: 'error', kind: 'run', message: String(error) }));
      break;
    case 'key':
      keyEvents.push(message.event);
      break;
    case 'recycle':
      spareBuffers.push(message.buffer);
      break;
  }
};

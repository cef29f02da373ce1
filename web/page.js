// The page: loads the module and the asset file with a progress display, starts the show on a
// click or key (browsers start sound only then), and plays it: pictures on a canvas at the
// monitor's shape, sound through an audio worklet, keys to the emulated keyboard. The show runs in
// a worker (worker.js); the sound worklet's clock paces it and decides which picture is on screen.
// `?frame=N` is the check mode: no sound, no waiting, frame N drawn 1:1 in the top-left corner.
'use strict';

(() => {
  // A dot of the 25.175 MHz clock is 5/6 as wide as a scan line is tall: 640 dots and 400 lines
  // fill the 4:3 screen.
  const kDotAspectWidth = 5;
  const kDotAspectHeight = 6;
  // How far the machine runs ahead of what is heard: enough sound queued to ride out a busy page.
  const kLeadMs = 200;
  // Sound queued before the worklet starts playing.
  const kPrebufferMs = 150;
  // Without sound, how often the page's clock tells the worker the time.
  const kSilentTickMs = 10;
  const kFiles = { module: 'retrace.wasm', data: 'FILELINK.LNK' };
  // The emulated keys in machine::Key order (Up, Down, Left, Right, Enter, Escape).
  const kKeys = { ArrowUp: 0, ArrowDown: 1, ArrowLeft: 2, ArrowRight: 3, Enter: 4, NumpadEnter: 4, Escape: 5 };
  const kPicosecondsPerSecond = 1e12;

  const stage = document.getElementById('stage');
  const screen = document.getElementById('screen');
  const panel = document.getElementById('panel');
  const message = document.getElementById('message');
  const progress = document.getElementById('progress');
  const notice = document.getElementById('notice');
  const fullscreenButton = document.getElementById('fullscreen');

  const query = new URLSearchParams(location.search);
  const checkFrame = query.has('frame') ? Number(query.get('frame')) : null;

  const state = {
    phase: 'loading',        // loading, ready, starting, playing, ended, failed
    worker: null,
    audio: null,             // {context, node}
    clockPort: null,         // the page's end of the clock channel when there is no sound
    silentClock: null,       // {originPs, originMs, heldAtPs}
    report: null,            // the worklet's last report
    frames: [],              // received, not yet shown, in order
    shown: null,             // {number, part} of the picture on screen
    position: 0,             // virtual time on screen
    raster: null,            // canvas holding the raster at one pixel a dot
    rasterContext: null,
    rasterWidth: 736,
    rasterHeight: 414,
    layoutKey: '',
    held: new Set(),
  };

  function say(text, { error = false, showProgress = false } = {}) {
    message.textContent = text;
    panel.hidden = false;
    panel.classList.toggle('error', error);
    progress.hidden = !showProgress;
  }

  function fail(text) {
    state.phase = 'failed';
    if (state.worker) state.worker.terminate();
    if (state.audio) state.audio.context.close();
    say(text, { error: true });
    document.title = 'RETRACE - error';
  }

  function megabytes(bytes) {
    return (bytes / 1e6).toFixed(1) + ' MB';
  }

  // Fetches both files, showing how much has arrived.
  async function loadFiles() {
    const responses = {};
    for (const [name, url] of Object.entries(kFiles)) {
      let response;
      try {
        response = await fetch(url);
      } catch (error) {
        throw new Error(`${url} could not be loaded (${error.message}).`);
      }
      if (!response.ok) {
        throw new Error(name === 'data'
          ? `The show's data file ${url} is missing (the server answered ${response.status}).`
          : `${url} is missing (the server answered ${response.status}).`);
      }
      responses[name] = response;
    }
    const total = Object.values(responses)
      .map((r) => Number(r.headers.get('Content-Length')) || 0)
      .reduce((a, b) => a + b, 0);
    let received = 0;
    const report = () => {
      if (total > 0) {
        progress.max = total;
        progress.value = Math.min(received, total);
        say(`Loading… ${megabytes(received)} of ${megabytes(total)}`, { showProgress: true });
      } else {
        progress.removeAttribute('value');
        say(`Loading… ${megabytes(received)}`, { showProgress: true });
      }
    };
    const buffers = {};
    for (const [name, response] of Object.entries(responses)) {
      const reader = response.body.getReader();
      const chunks = [];
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        chunks.push(value);
        received += value.length;
        report();
      }
      const bytes = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
      let at = 0;
      for (const chunk of chunks) {
        bytes.set(chunk, at);
        at += chunk.length;
      }
      buffers[name] = bytes.buffer;
    }
    if (!WebAssembly.validate(buffers.module)) throw new Error(`${kFiles.module} is damaged (not a WebAssembly module).`);
    return buffers;
  }

  // ---- Pictures ----

  function screenWidthFor(height, rasterWidth, rasterHeight) {
    const numerator = height * rasterWidth * kDotAspectWidth;
    const denominator = rasterHeight * kDotAspectHeight;
    return Math.floor((2 * numerator + denominator) / (2 * denominator));
  }

  // The picture's size in device pixels within outputWidth × outputHeight: as large as fits at the
  // monitor's shape, taking a whole multiple of the raster's lines when that costs at most a tenth
  // of the height, so scan lines stay crisp.
  function pictureSize(outputWidth, outputHeight, rasterWidth, rasterHeight) {
    const widthLimited = Math.floor(outputWidth * rasterHeight * kDotAspectHeight / (rasterWidth * kDotAspectWidth));
    let height = Math.min(outputHeight, widthLimited);
    while (height < outputHeight && screenWidthFor(height + 1, rasterWidth, rasterHeight) <= outputWidth) ++height;
    const whole = height - (height % rasterHeight);
    if (whole >= rasterHeight && whole * 10 >= height * 9) height = whole;
    height = Math.max(height, 1);
    const width = Math.min(Math.max(screenWidthFor(height, rasterWidth, rasterHeight), 1), outputWidth);
    return { width, height };
  }

  // Sharp scaling: the canvas holds the raster blown up by whole factors with hard edges, and the
  // browser filters that down to the picture's size, so every dot keeps the same width.
  function layOut() {
    if (checkFrame !== null) return;
    const ratio = window.devicePixelRatio || 1;
    const outputWidth = Math.floor(stage.clientWidth * ratio);
    const outputHeight = Math.floor(stage.clientHeight * ratio);
    const key = [outputWidth, outputHeight, ratio, state.rasterWidth, state.rasterHeight].join();
    if (key === state.layoutKey) return;
    state.layoutKey = key;
    const size = pictureSize(outputWidth, outputHeight, state.rasterWidth, state.rasterHeight);
    screen.width = state.rasterWidth * Math.max(1, Math.ceil(size.width / state.rasterWidth));
    screen.height = state.rasterHeight * Math.max(1, Math.ceil(size.height / state.rasterHeight));
    screen.style.width = `${size.width / ratio}px`;
    screen.style.height = `${size.height / ratio}px`;
    drawScreen();
  }

  function drawScreen() {
    const context = screen.getContext('2d');
    context.imageSmoothingEnabled = false;
    if (state.raster) context.drawImage(state.raster, 0, 0, screen.width, screen.height);
    else context.clearRect(0, 0, screen.width, screen.height);
  }

  function putFrame(frame) {
    const image = new ImageData(new Uint8ClampedArray(frame.buffer), frame.width, frame.height);
    if (checkFrame !== null) {
      screen.width = frame.width;
      screen.height = frame.height;
      const ratio = window.devicePixelRatio || 1;
      screen.style.width = `${frame.width / ratio}px`;
      screen.style.height = `${frame.height / ratio}px`;
      screen.getContext('2d').putImageData(image, 0, 0);
      return;
    }
    if (!state.raster || state.raster.width !== frame.width || state.raster.height !== frame.height) {
      state.raster = document.createElement('canvas');
      state.raster.width = frame.width;
      state.raster.height = frame.height;
      state.rasterContext = state.raster.getContext('2d');
      state.rasterWidth = frame.width;
      state.rasterHeight = frame.height;
      layOut();
    }
    state.rasterContext.putImageData(image, 0, 0);
    drawScreen();
  }

  function recycle(frame) {
    state.worker.postMessage({ type: 'recycle', buffer: frame.buffer }, [frame.buffer]);
  }

  // The virtual time the viewer hears now.
  function playbackPosition() {
    if (state.silentClock) return silentPosition();
    const report = state.report;
    if (!report || !report.playing) return null;
    const context = state.audio.context;
    let contextNow;
    const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
    if (stamp && stamp.contextTime > 0) {
      contextNow = stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
    } else {
      contextNow = context.currentTime - (context.outputLatency || 0) - (context.baseLatency || 0);
    }
    // Between reports the clock runs on; never far past the last one (an underrun stops it).
    const since = Math.min(Math.max(contextNow - report.contextTime, -1), 0.1);
    return report.heardPs + since * kPicosecondsPerSecond;
  }

  function showDueFrames() {
    const position = playbackPosition();
    if (position === null) return;
    state.position = Math.max(state.position, position);
    let due = null;
    while (state.frames.length && state.frames[0].timePs <= state.position) {
      if (due) recycle(due);
      due = state.frames.shift();
    }
    if (!due) return;
    putFrame(due);
    state.shown = { number: due.number, part: due.part };
    recycle(due);
  }

  function animate() {
    if (state.phase === 'playing' || state.phase === 'ended') showDueFrames();
    if (state.phase !== 'failed') requestAnimationFrame(animate);
  }

  // ---- Sound and clock ----

  async function openAudio() {
    if (typeof AudioContext !== 'function') throw new Error('this browser has no Web Audio');
    const context = new AudioContext({ latencyHint: 'interactive' });
    try {
      if (!context.audioWorklet) throw new Error('this browser has no audio worklets');
      await context.audioWorklet.addModule('audio_worklet.js');
      const node = new AudioWorkletNode(context, 'retrace-output', {
        numberOfInputs: 0, outputChannelCount: [2], processorOptions: { prebufferMs: kPrebufferMs },
      });
      node.connect(context.destination);
      await Promise.race([
        context.resume(),
        new Promise((_, reject) => setTimeout(() => reject(new Error('the audio output does not start')), 3000)),
      ]);
      if (context.state !== 'running') throw new Error('the audio output does not start');
      node.port.onmessage = (event) => {
        if (event.data.type === 'heard') state.report = event.data;
      };
      return { context, node };
    } catch (error) {
      context.close();
      throw error;
    }
  }

  function silentPosition() {
    const clock = state.silentClock;
    if (clock.heldAtPs !== null) return clock.heldAtPs;
    return clock.originPs + (performance.now() - clock.originMs) * 1e9;
  }

  function startSilentClock() {
    state.silentClock = { originPs: 0, originMs: performance.now(), heldAtPs: null };
    setInterval(() => state.clockPort.postMessage({ type: 'heard', heardPs: silentPosition() }), kSilentTickMs);
  }

  function onVisibilityChange() {
    if (state.phase !== 'playing') return;
    const hidden = document.visibilityState === 'hidden';
    if (state.audio) {
      const { context, node } = state.audio;
      if (hidden) {
        node.port.postMessage({ type: 'fade', gain: 0 });
        setTimeout(() => { if (document.visibilityState === 'hidden') context.suspend(); }, 50);
      } else {
        context.resume();
        node.port.postMessage({ type: 'fade', gain: 1 });
      }
    } else if (state.silentClock) {
      const clock = state.silentClock;
      if (hidden && clock.heldAtPs === null) {
        clock.heldAtPs = silentPosition();
      } else if (!hidden && clock.heldAtPs !== null) {
        clock.originPs = clock.heldAtPs;
        clock.originMs = performance.now();
        clock.heldAtPs = null;
      }
    }
  }

  // ---- The run ----

  function startWorker(files, { realTime, sound }) {
    const worker = new Worker('worker.js');
    state.worker = worker;
    worker.onerror = (event) => fail(`The show stopped: ${event.message || 'the worker failed'}.`);
    worker.onmessage = (event) => {
      const data = event.data;
      switch (data.type) {
        case 'frame':
          if (checkFrame !== null) {
            putFrame(data);
            state.shown = { number: data.number, part: data.part };
            document.title = `frame ${data.number}`;
          } else {
            state.frames.push(data);
          }
          break;
        case 'started':
          if (realTime) {
            state.phase = 'playing';
            panel.hidden = true;
            document.body.classList.add('playing');
          }
          break;
        case 'ended':
          state.phase = 'ended';
          document.body.classList.remove('playing');
          if (state.clockPort) state.clockPort.postMessage({ type: 'end' });
          if (checkFrame !== null && !state.shown) {
            fail(`The show ended before frame ${checkFrame}.`);
          }
          break;
        case 'error':
          fail(data.kind === 'data' ? `The show's data file is damaged: ${data.message}.`
                                    : `The show stopped: ${data.message}.`);
          break;
      }
    };
    const channel = new MessageChannel();
    const transfer = [files.module, files.data];
    const start = {
      type: 'start', wasm: files.module, data: files.data, realTime, sound,
      pictureFrame: checkFrame === null ? -1 : checkFrame, leadMs: kLeadMs,
    };
    if (realTime) {
      start.clockPort = channel.port2;
      transfer.push(channel.port2);
      if (sound) {
        state.audio.node.port.postMessage({ type: 'clockPort', port: channel.port1 }, [channel.port1]);
      } else {
        state.clockPort = channel.port1;
        startSilentClock();
      }
    }
    worker.postMessage(start, transfer);
  }

  async function begin(files) {
    if (state.phase !== 'ready') return;
    state.phase = 'starting';
    say('Starting…');
    let sound = true;
    try {
      state.audio = await openAudio();
    } catch (error) {
      sound = false;
      notice.textContent = `No audio output (${error.message}): playing without sound.`;
    }
    startWorker(files, { realTime: true, sound });
  }

  // ---- Keys and full screen ----

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen().catch(() => {});
  }

  function sendKey(key, press) {
    if (state.worker && state.phase === 'playing') state.worker.postMessage({ type: 'key', event: key * 2 + (press ? 1 : 0) });
  }

  function onKeyDown(event) {
    if (event.key === 'Enter' && event.altKey) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    const key = kKeys[event.code];
    if (key === undefined || event.ctrlKey || event.metaKey || event.altKey) return;
    event.preventDefault();
    // Held keys repeat their make code, as the keyboard's typematic does.
    sendKey(key, true);
    state.held.add(event.code);
  }

  function onKeyUp(event) {
    const key = kKeys[event.code];
    if (key === undefined || !state.held.has(event.code)) return;
    event.preventDefault();
    state.held.delete(event.code);
    sendKey(key, false);
  }

  // ---- Start-up ----

  window.retrace = {
    stats() {
      return {
        phase: state.phase,
        frame: state.shown ? state.shown.number : null,
        part: state.shown ? state.shown.part : null,
        sound: Boolean(state.audio),
        audioUnderrunFrames: state.report ? state.report.underrunFrames : 0,
        audioDroppedFrames: state.report ? state.report.droppedFrames : 0,
        queuedFrames: state.frames.length,
      };
    },
  };

  async function main() {
    if (checkFrame !== null) {
      document.body.classList.add('check');
      if (!Number.isInteger(checkFrame) || checkFrame < 0) {
        fail('frame= needs a frame number (0 or more).');
        return;
      }
    }
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      fail('This browser cannot run the show: it has no WebAssembly.');
      return;
    }
    if (typeof Worker !== 'function') {
      fail('This browser cannot run the show: it has no web workers.');
      return;
    }
    let files;
    try {
      files = await loadFiles();
    } catch (error) {
      fail(error.message);
      return;
    }
    if (checkFrame !== null) {
      state.phase = 'starting';
      startWorker(files, { realTime: false, sound: false });
      return;
    }
    state.phase = 'ready';
    say('Click or press a key to start. Arrows, Enter and Escape go to the show; Alt+Enter or a double-click for full screen.');
    const go = (event) => {
      if (event.type === 'keydown' && (event.altKey || event.ctrlKey || event.metaKey)) return;
      window.removeEventListener('pointerdown', go);
      window.removeEventListener('keydown', go, true);
      begin(files);
    };
    window.addEventListener('pointerdown', go);
    window.addEventListener('keydown', go, true);
  }

  window.addEventListener('resize', layOut);
  document.addEventListener('fullscreenchange', layOut);
  document.addEventListener('visibilitychange', onVisibilityChange);
  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('keyup', onKeyUp);
  screen.addEventListener('dblclick', toggleFullscreen);
  fullscreenButton.addEventListener('click', (event) => {
    event.stopPropagation();
    toggleFullscreen();
  });
  layOut();
  requestAnimationFrame(animate);
  main();
})();

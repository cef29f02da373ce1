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
  // How far the machine runs ahead of what is heard at first (it grows when the sound queued runs
  // low): enough to ride out a busy page and output devices that take sound in bursts of 90 ms.
  const kLeadMs = 500;
  // Sound queued before the worklet starts playing.
  const kPrebufferMs = 300;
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
    painter: null,           // draws the raster on the screen canvas
    image: null,             // the raster as RGBA bytes
    dirty: null,             // {first, last}: rows changed since last painted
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

  // Sharp scaling: each dot is blown up by whole factors with hard edges, then filtered down to
  // the picture's size, so every dot keeps the same width and edges stay sharp. With WebGL a
  // shader does both in one pass; without it the canvas holds the raster blown up by whole
  // factors and the browser filters that down.
  const kSharpShader = `
    precision mediump float;
    uniform sampler2D raster;
    uniform vec2 rasterSize;
    uniform vec2 scale;  // picture pixels per dot, across and down
    varying vec2 where;
    void main() {
      vec2 texel = where * rasterSize;
      vec2 offset = fract(texel) - 0.5;
      vec2 edge = 0.5 - 0.5 / scale;  // the part of a dot that shows its own colour alone
      vec2 blend = (offset - clamp(offset, -edge, edge)) * scale + 0.5;
      gl_FragColor = texture2D(raster, (floor(texel) + blend) / rasterSize);
    }`;
  const kQuadShader = `
    attribute vec2 corner;
    varying vec2 where;
    void main() {
      where = vec2(corner.x, 1.0 - corner.y);
      gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
    }`;

  function glPainter() {
    const gl = screen.getContext('webgl', { alpha: false, antialias: false, depth: false, premultipliedAlpha: false });
    if (!gl) return null;
    const compile = (type, source) => {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      return shader;
    };
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl.VERTEX_SHADER, kQuadShader));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, kSharpShader));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
    gl.useProgram(program);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1, 1, 1]), gl.STATIC_DRAW);
    const corner = gl.getAttribLocation(program, 'corner');
    gl.enableVertexAttribArray(corner);
    gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    const rasterSize = gl.getUniformLocation(program, 'rasterSize');
    const scale = gl.getUniformLocation(program, 'scale');
    let textureWidth = 0;
    let textureHeight = 0;
    const draw = () => {
      gl.viewport(0, 0, screen.width, screen.height);
      gl.uniform2f(rasterSize, textureWidth, textureHeight);
      gl.uniform2f(scale, screen.width / textureWidth, screen.height / textureHeight);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    };
    return {
      kind: 'webgl',
      backingSize: (size) => size,
      resized() {
        if (textureWidth) draw();
      },
      paint(image, width, height, firstRow, lastRow) {
        if (width !== textureWidth || height !== textureHeight) {
          gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, image);
          textureWidth = width;
          textureHeight = height;
        } else {
          gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, firstRow, width, lastRow - firstRow, gl.RGBA, gl.UNSIGNED_BYTE,
                           image.subarray(firstRow * width * 4, lastRow * width * 4));
        }
        draw();
      },
    };
  }

  function canvasPainter() {
    const context = screen.getContext('2d');
    const raster = document.createElement('canvas');
    const rasterContext = raster.getContext('2d');
    let imageData = null;
    const draw = () => {
      context.imageSmoothingEnabled = false;
      context.drawImage(raster, 0, 0, screen.width, screen.height);
    };
    return {
      kind: '2d',
      backingSize: (size) => ({
        width: state.rasterWidth * Math.max(1, Math.ceil(size.width / state.rasterWidth)),
        height: state.rasterHeight * Math.max(1, Math.ceil(size.height / state.rasterHeight)),
      }),
      resized() {
        if (imageData) draw();
      },
      paint(image, width, height, firstRow, lastRow) {
        if (!imageData || imageData.data !== image) {
          raster.width = width;
          raster.height = height;
          imageData = new ImageData(image, width, height);
          firstRow = 0;
          lastRow = height;
        }
        rasterContext.putImageData(imageData, 0, 0, 0, firstRow, width, lastRow - firstRow);
        draw();
      },
    };
  }

  function layOut() {
    if (checkFrame !== null || !state.painter) return;
    const ratio = window.devicePixelRatio || 1;
    const outputWidth = Math.floor(stage.clientWidth * ratio);
    const outputHeight = Math.floor(stage.clientHeight * ratio);
    const key = [outputWidth, outputHeight, ratio, state.rasterWidth, state.rasterHeight].join();
    if (key === state.layoutKey) return;
    state.layoutKey = key;
    const size = pictureSize(outputWidth, outputHeight, state.rasterWidth, state.rasterHeight);
    const backing = state.painter.backingSize(size);
    screen.width = backing.width;
    screen.height = backing.height;
    screen.style.width = `${size.width / ratio}px`;
    screen.style.height = `${size.height / ratio}px`;
    state.painter.resized();
  }

  // Frames carry the rows that changed since the frame before; every frame is applied in order to
  // the raster, whether or not it is shown.
  function applyFrame(frame) {
    if (frame.rows > 0) {
      const size = frame.width * frame.height * 4;
      if (!state.image || state.image.length !== size) {
        state.image = new Uint8ClampedArray(size);
        state.rasterWidth = frame.width;
        state.rasterHeight = frame.height;
        layOut();
      }
      const rowBytes = frame.width * 4;
      state.image.set(new Uint8Array(frame.buffer, 0, frame.rows * rowBytes), frame.firstRow * rowBytes);
      const last = frame.firstRow + frame.rows;
      state.dirty = state.dirty
        ? { first: Math.min(state.dirty.first, frame.firstRow), last: Math.max(state.dirty.last, last) }
        : { first: frame.firstRow, last };
      if (state.worker) state.worker.postMessage({ type: 'recycle', buffer: frame.buffer }, [frame.buffer]);
    }
    state.shown = { number: frame.number, part: frame.part };
  }

  function paintRaster() {
    if (!state.dirty) return;
    if (checkFrame !== null) {
      // One canvas pixel per dot and per screen pixel.
      screen.width = state.rasterWidth;
      screen.height = state.rasterHeight;
      const ratio = window.devicePixelRatio || 1;
      screen.style.width = `${state.rasterWidth / ratio}px`;
      screen.style.height = `${state.rasterHeight / ratio}px`;
      screen.getContext('2d').putImageData(new ImageData(state.image, state.rasterWidth, state.rasterHeight), 0, 0);
    } else {
      state.painter.paint(state.image, state.rasterWidth, state.rasterHeight, state.dirty.first, state.dirty.last);
    }
    state.dirty = null;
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
    while (state.frames.length && state.frames[0].timePs <= state.position) applyFrame(state.frames.shift());
    paintRaster();
  }

  function animate() {
    if (state.phase === 'playing' || state.phase === 'ended') showDueFrames();
    if (state.phase === 'ended' && checkFrame === null && !state.frames.length && panel.hidden) {
      say('The show has ended. Reload the page to watch it again.');
    }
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
            applyFrame(data);
            paintRaster();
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
        painter: state.painter ? state.painter.kind : null,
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
  if (checkFrame === null) state.painter = glPainter() || canvasPainter();
  layOut();
  requestAnimationFrame(animate);
  main();
})();

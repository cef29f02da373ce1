// The sound card's line output at the audio context's rate. The worker sends the card's 16-bit
// stereo as it is made, at the card's own rate (617,400 / voices Hz, which changes during the
// show), each run stamped with the virtual time of its first frame. The processor keeps them in a
// ring, resamples (linear interpolation between neighbouring card frames) to the context's rate,
// and reports which virtual time is being played: the worker paces the machine by it and the page
// shows pictures by it.
'use strict';

const kPicosecondsPerSecond = 1e12;
const kRingFrames = 1 << 17;          // about 3 s at the card's highest rate
const kReportEveryQuanta = 4;         // about 11 ms at 48 kHz
const kFadeSeconds = 0.02;            // starts and stops ramp the gain instead of clicking
const kUncountedSeconds = 1;          // silence inserted in the first second is not an underrun

class RetraceOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.prebufferPs = options.processorOptions.prebufferMs * 1e9;
    this.left = new Float32Array(kRingFrames);
    this.right = new Float32Array(kRingFrames);
    this.written = 0;        // card frames received (absolute count)
    this.read = 0;           // position in card frames (fractional, absolute)
    this.segments = [];      // {index, rateHz, startPs}: where a run at one rate begins
    this.expectedPs = null;  // virtual time just after the last frame received
    this.playing = false;
    this.ended = false;
    this.playedFrames = 0;
    this.underrunFrames = 0;
    this.droppedFrames = 0;
    this.gain = 0;
    this.targetGain = 1;
    this.quanta = 0;
    this.clockPort = null;
    this.port.onmessage = (event) => this.onPageMessage(event.data);
  }

  onPageMessage(message) {
    if (message.type === 'clockPort') {
      this.clockPort = message.port;
      this.clockPort.onmessage = (event) => this.onWorkerMessage(event.data);
    } else if (message.type === 'fade') {
      this.targetGain = message.gain;
    }
  }

  onWorkerMessage(message) {
    if (message.type === 'audio') this.receive(message.samples, message.rateHz, message.startPs);
    else if (message.type === 'end') this.ended = true;
  }

  receive(samples, rateHz, startPs) {
    const frames = samples.length / 2;
    const segment = this.segments[this.segments.length - 1];
    if (!segment || segment.rateHz !== rateHz) {
      this.segments.push({ index: this.written, rateHz, startPs });
    } else if (this.expectedPs !== null && startPs > this.expectedPs) {
      // The card's output is continuous; a gap would be silence on the virtual clock.
      this.appendSilence(Math.round((startPs - this.expectedPs) * rateHz / kPicosecondsPerSecond));
    }
    if (this.written + frames - this.read > kRingFrames) {
      this.droppedFrames += frames;  // the worker may never run this far ahead
      return;
    }
    for (let i = 0; i < frames; ++i) {
      const at = (this.written + i) % kRingFrames;
      this.left[at] = samples[2 * i] / 32768;
      this.right[at] = samples[2 * i + 1] / 32768;
    }
    this.written += frames;
    this.expectedPs = startPs + frames * kPicosecondsPerSecond / rateHz;
    while (this.segments.length > 1 && this.segments[1].index <= Math.floor(this.read)) this.segments.shift();
  }

  appendSilence(frames) {
    for (let i = 0; i < frames && this.written - this.read < kRingFrames; ++i) {
      const at = this.written % kRingFrames;
      this.left[at] = 0;
      this.right[at] = 0;
      ++this.written;
    }
  }

  segmentAt(position) {
    let found = this.segments[0];
    for (const segment of this.segments) {
      if (segment.index <= position) found = segment;
      else break;
    }
    return found;
  }

  timeAt(position) {
    const segment = this.segmentAt(position);
    if (!segment) return 0;
    return segment.startPs + (position - segment.index) * kPicosecondsPerSecond / segment.rateHz;
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || outputs[0][0];
    const frames = left.length;
    if (!this.playing && this.segments.length &&
        this.timeAt(this.written) - this.timeAt(this.read) >= this.prebufferPs) {
      this.playing = true;
    }
    const fadeStep = 1 / (kFadeSeconds * sampleRate);
    for (let i = 0; i < frames; ++i) {
      if (this.gain < this.targetGain) this.gain = Math.min(this.targetGain, this.gain + fadeStep);
      else if (this.gain > this.targetGain) this.gain = Math.max(this.targetGain, this.gain - fadeStep);
      const whole = Math.floor(this.read);
      if (!this.playing || whole + 1 >= this.written) {
        left[i] = 0;
        right[i] = 0;
        if (this.playing && !this.ended && this.playedFrames >= kUncountedSeconds * sampleRate) ++this.underrunFrames;
        continue;
      }
      const fraction = this.read - whole;
      const a = whole % kRingFrames;
      const b = (whole + 1) % kRingFrames;
      left[i] = this.gain * (this.left[a] + (this.left[b] - this.left[a]) * fraction);
      right[i] = this.gain * (this.right[a] + (this.right[b] - this.right[a]) * fraction);
      this.read += this.segmentAt(whole).rateHz / sampleRate;
      ++this.playedFrames;
    }
    if (++this.quanta % kReportEveryQuanta === 0 && this.segments.length) {
      const heardPs = this.timeAt(this.read);
      // The frame after this quantum plays at currentTime + frames / sampleRate.
      const contextTime = currentTime + frames / sampleRate;
      const bufferedPs = this.timeAt(this.written) - heardPs;
      const settled = this.playing && this.playedFrames >= kUncountedSeconds * sampleRate;
      if (this.clockPort) this.clockPort.postMessage({ type: 'heard', heardPs, bufferedPs, settled });
      this.port.postMessage({ type: 'heard', heardPs, contextTime, playing: this.playing,
                              underrunFrames: this.underrunFrames, droppedFrames: this.droppedFrames });
    }
    return true;
  }
}

registerProcessor('retrace-output', RetraceOutput);

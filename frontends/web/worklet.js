// The speaker's output: plays the 48 kHz samples that the page hands it, in order, and
// reports how many it has received and holds as of which moment of the audio clock, and how
// often it ran dry while playing.
class MarqueeSpeaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];  // Int16Array pieces, oldest first
    this.offset = 0;   // samples of chunks[0] already played
    this.step = 48000 / sampleRate;  // 1 when the output runs at 48 kHz
    this.phase = 0;
    this.current = 0;
    this.generation = 0;
    this.received = 0;  // since the last flush
    this.queued = 0;
    this.underruns = 0;
    this.playing = false;  // between the first samples and the next flush
    this.quanta = 0;
    this.reportNow = false;  // the queue has just started again or run dry
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m.flush) {
        this.chunks = [];
        this.offset = 0;
        this.playing = false;
        this.generation = m.generation;
        this.received = 0;
        this.queued = 0;
        return;
      }
      if (m.silence > 0) this.chunks.push(new Int16Array(m.silence));
      if (m.samples.length > 0) this.chunks.push(m.samples);
      this.received += m.silence + m.samples.length;
      this.queued += m.silence + m.samples.length;
      if (!this.playing) this.reportNow = true;
      this.playing = true;
    };
  }

  // The next sample, or null when none is waiting.
  next() {
    while (this.chunks.length > 0 && this.offset >= this.chunks[0].length) {
      this.chunks.shift();
      this.offset = 0;
    }
    if (this.chunks.length === 0) return null;
    --this.queued;
    return this.chunks[0][this.offset++];
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    let dry = false;
    for (let i = 0; i < out.length; ++i) {
      // At another output rate the nearest earlier sample is held (the page asks for 48 kHz,
      // which every current browser grants).
      let s = this.current;
      this.phase += this.step;
      while (this.phase >= 1) {
        this.phase -= 1;
        const n = this.next();
        if (n === null) {
          dry = true;
          this.phase = 0;
          s = 0;
          break;
        }
        s = n;
      }
      this.current = dry ? 0 : s;
      out[i] = this.current / 32768;
    }
    if (dry && this.playing) {
      ++this.underruns;
      this.playing = false;  // counted once; the next samples start it again
      this.reportNow = true;
    }
    // Every 85 ms, as each report is a task on the page's thread (a slow one's dearest, about
    // a sixth of it at 21 ms), and at once when the queue starts or runs dry: between reports
    // the page counts the samples played by the audio clock, which holds while it plays on.
    if ((++this.quanta & 31) === 0 || this.reportNow) {
      this.reportNow = false;
      const end = currentTime + out.length / sampleRate;  // the audio clock after this block
      this.port.postMessage([this.generation, this.received, this.queued, this.underruns, end]);
    }
    return true;
  }
}
registerProcessor('marquee-speaker', MarqueeSpeaker);

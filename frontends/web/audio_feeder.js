// The speaker's samples to the audio worklet (worklet.js) at 48 kHz, for the web page and the
// studio's preview alike: the web host asks how much it holds and hands it the samples by the
// shared queue policy. `generation` tells a flushed queue's reports from the new one's. The
// page's script carries this file as it stands (assemble.mjs); the studio bundles it.

/**
 * @param {string} worklet the worklet's source
 */
export function createAudioFeeder(worklet) {
  return {
    /** @type {AudioContext | null} */ context: null,
    /** @type {AudioWorkletNode | null} */ node: null,
    generation: 0,
    sent: 0,             // samples sent since the last flush
    reportedReceived: 0,
    reportedQueued: 0,
    reportedAt: 0,       // the audio clock when the worklet reported
    underruns: 0,        // the times the output ran dry, over every run
    async open() {
      if (this.context || !window.AudioContext || !window.AudioWorkletNode) return;
      let ctx;
      try {
        ctx = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
      } catch {
        ctx = new AudioContext({ latencyHint: 'interactive' });
      }
      // A data address: a page opened from a file may not load worklets from blob addresses.
      await ctx.audioWorklet.addModule(`data:text/javascript,${encodeURIComponent(worklet)}`);
      const node = new AudioWorkletNode(ctx, 'marquee-speaker', { numberOfInputs: 0, outputChannelCount: [1] });
      node.port.onmessage = (e) => {
        const [generation, received, queued, underruns, at] = e.data;
        this.underruns = underruns;
        if (generation !== this.generation) return;
        this.reportedReceived = received;
        this.reportedQueued = queued;
        this.reportedAt = at;
      };
      node.connect(ctx.destination);
      this.context = ctx;
      this.node = node;
    },
    // Called within a gesture: the browser allows sound from here on. A browser that keeps it
    // suspended does not hold the caller up past `wait` ms.
    async resume(wait = 250) {
      if (!this.context || this.context.state === 'running') return;
      const resumed = this.context.resume();
      await Promise.race([resumed, new Promise((r) => setTimeout(r, wait))]);
    },
    // A gesture while playing: sound that the browser held back starts now.
    allow() {
      if (this.context && this.context.state === 'suspended') this.context.resume();
    },
    flush() {
      if (!this.node || !this.context) return;
      ++this.generation;
      this.sent = 0;
      this.reportedReceived = 0;
      this.reportedQueued = 0;
      this.reportedAt = this.context.currentTime;
      this.node.port.postMessage({ flush: true, generation: this.generation });
    },
    // The samples waiting in the output, or -1 while it does not play.
    queued() {
      if (!this.node || !this.context || this.context.state !== 'running') return -1;
      // What the worklet has played since its report, by the audio clock: a report that waited
      // behind a busy moment of the page does not make the queue look longer than it is.
      const played = Math.max(0, (this.context.currentTime - this.reportedAt) * 48000);
      const held = Math.max(0, this.reportedQueued - Math.floor(played));
      return held + (this.sent - this.reportedReceived);
    },
    /** @param {number} silence @param {Int16Array} samples */
    queue(silence, samples) {
      if (!this.node) return;
      const copy = samples.slice();
      this.node.port.postMessage({ silence, samples: copy }, [copy.buffer]);
      this.sent += silence + samples.length;
    },
  };
}

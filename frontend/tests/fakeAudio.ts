// A recording stand-in for the Web Audio API, enough for the chime.

export interface ParamCall {
  method: string;
  value: number;
  time: number;
}

class FakeParam {
  value = 1;
  readonly calls: ParamCall[] = [];
  setValueAtTime(value: number, time: number) {
    this.calls.push({ method: 'set', value, time });
  }
  linearRampToValueAtTime(value: number, time: number) {
    this.calls.push({ method: 'linear', value, time });
  }
  exponentialRampToValueAtTime(value: number, time: number) {
    this.calls.push({ method: 'exponential', value, time });
  }
}

class FakeNode {
  readonly outputs: unknown[] = [];
  connect(target: unknown) {
    this.outputs.push(target);
    return target;
  }
}

export class FakeGain extends FakeNode {
  readonly gain = new FakeParam();
}

export class FakeOscillator extends FakeNode {
  type = 'sine';
  readonly frequency = new FakeParam();
  startAt: number | null = null;
  stopAt: number | null = null;
  onended: (() => void) | null = null;
  start(t: number) {
    this.startAt = t;
  }
  stop(t: number) {
    this.stopAt = t;
  }
  /** Fires the end of this tone once. */
  end() {
    const fn = this.onended;
    this.onended = null;
    fn?.();
  }
}

export const audio = {
  contexts: [] as FakeAudioContext[],
  /** Every gain connected straight to the output: one per chime. */
  masters: [] as FakeGain[],
  oscillators: [] as FakeOscillator[],
  /** When true, constructing a context fails as it does without a device. */
  refuse: false,
  reset() {
    this.masters.length = 0;
    this.oscillators.length = 0;
    this.refuse = false;
  },
  /** Lets every scheduled tone end, as the audio clock passing their stop time does. */
  endAll() {
    for (const osc of this.oscillators) osc.end();
  },
};

export class FakeAudioContext {
  state: 'running' | 'suspended' = 'suspended';
  currentTime = 10;
  readonly destination = { kind: 'destination' };
  resumed = 0;

  constructor() {
    if (audio.refuse) throw new Error('no audio device');
    audio.contexts.push(this);
  }

  suspended = 0;

  async resume() {
    this.resumed++;
    this.state = 'running';
  }

  // Like a real context, the state changes only when the suspension lands.
  async suspend() {
    this.suspended++;
    await Promise.resolve();
    this.state = 'suspended';
  }

  createGain(): FakeGain {
    const destination = this.destination;
    const gain = new FakeGain();
    const connect = gain.connect.bind(gain);
    gain.connect = (target: unknown) => {
      if (target === destination) audio.masters.push(gain);
      return connect(target);
    };
    return gain;
  }

  createOscillator(): FakeOscillator {
    const osc = new FakeOscillator();
    audio.oscillators.push(osc);
    return osc;
  }
}

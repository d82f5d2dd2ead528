// The program's only sound: two soft sine tones, synthesised on the spot.

const TONES: ReadonlyArray<{ freq: number; offset: number }> = [
  { freq: 880, offset: 0 },
  { freq: 1318.5, offset: 0.12 },
];
const MASTER = 0.22;
const ATTACK = 0.015;
const DECAY_END = 1.1;
const STOP = 1.2;

type AudioContextClass = typeof AudioContext;

let context: AudioContext | null = null;
/** Chimes scheduled whose last tone has not ended yet. */
let playing = 0;
/** The suspension under way after the last chime, if any. */
let suspending: Promise<void> | null = null;

function audioContextClass(): AudioContextClass | undefined {
  const w = window as unknown as { AudioContext?: AudioContextClass; webkitAudioContext?: AudioContextClass };
  return w.AudioContext ?? w.webkitAudioContext;
}

/**
 * After the last chime's last tone the context is suspended: a running
 * context renders silence through the audio pipeline for as long as the page
 * lives, which is all day for the notification page.
 */
function settle(ctx: AudioContext): void {
  playing = Math.max(0, playing - 1);
  if (playing > 0 || ctx.state !== 'running') return;
  const pending: Promise<void> = ctx
    .suspend()
    .catch(() => {})
    .finally(() => {
      if (suspending === pending) suspending = null;
    });
  suspending = pending;
}

/** Plays the chime at a volume from 0 to 1. Never fails: a page without sound stays silent. */
export async function playChime(volume: number): Promise<void> {
  try {
    if (!context) {
      const Ctor = audioContextClass();
      if (!Ctor) return;
      context = new Ctor();
    }
    const ctx = context;
    // A suspension still under way would silence this chime once it lands.
    if (suspending) await suspending;
    if (ctx.state === 'suspended') await ctx.resume();
    const level = Number.isFinite(volume) ? Math.min(1, Math.max(0, volume)) : 0;
    const t = ctx.currentTime;
    const master = ctx.createGain();
    master.gain.value = level * MASTER;
    master.connect(ctx.destination);
    let last: OscillatorNode | null = null;
    for (const { freq, offset } of TONES) {
      const start = t + offset;
      const osc = ctx.createOscillator();
      osc.type = 'sine';
      osc.frequency.value = freq;
      const env = ctx.createGain();
      env.gain.setValueAtTime(0, start);
      env.gain.linearRampToValueAtTime(1, start + ATTACK);
      env.gain.exponentialRampToValueAtTime(0.001, start + DECAY_END);
      osc.connect(env);
      env.connect(master);
      osc.start(start);
      osc.stop(start + STOP);
      last = osc;
    }
    if (last) {
      playing++;
      last.onended = () => settle(ctx);
    }
  } catch {
    // No audio device, or the context was refused: stay quiet.
  }
}


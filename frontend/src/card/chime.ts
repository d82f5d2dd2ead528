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
  rest(ctx);
}

/** Suspends the context unless a chime still sounds in it. */
function rest(ctx: AudioContext): void {
  if (playing > 0 || ctx.state !== 'running') return;
  const pending: Promise<void> = ctx
    .suspend()
    .catch(() => {})
    .finally(() => {
      if (suspending === pending) suspending = null;
    });
  suspending = pending;
}

/**
 * A volume from 0 to 1, or a way to read the sound settings as the chime
 * starts, which answers null while the sound is off.
 */
export type ChimeVolume = number | (() => number | null);

/**
 * Plays the chime. Never fails: a page without sound stays silent. Opening
 * the audio output may take a while; a volume given as a way to read it is
 * read once more when the output is ready, so a chime never sounds after
 * the sound was switched off, nor louder than asked.
 */
export async function playChime(volume: ChimeVolume): Promise<void> {
  const read = () => (typeof volume === 'function' ? volume() : volume);
  try {
    if (read() === null) return;
    if (!context) {
      const Ctor = audioContextClass();
      if (!Ctor) return;
      context = new Ctor();
    }
    const ctx = context;
    // A suspension still under way would silence this chime once it lands.
    if (suspending) await suspending;
    if (ctx.state === 'suspended') await ctx.resume();
    const wanted = read();
    if (wanted === null) {
      rest(ctx);
      return;
    }
    const level = Number.isFinite(wanted) ? Math.min(1, Math.max(0, wanted)) : 0;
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


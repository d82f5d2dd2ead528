// The hook that keeps one back-end value current and drops stale answers.
import { act, render, screen } from '@testing-library/react';
import { useLayoutEffect } from 'react';
import { describe, expect, it } from 'vitest';
import { invoke } from '../src/lib/bridge';
import { useBackendValue, type BackendValue } from '../src/lib/useBackendValue';
import { installShell } from './fakeShell';

// The hook's result as last drawn, for the test to call into.
const probe: { handle?: BackendValue<string> } = {};

function Probe() {
  const value = useBackendValue(() => invoke<string>('first'), ['x://changed'], { refresh: () => invoke<string>('again') });
  useLayoutEffect(() => {
    probe.handle = value;
  });
  return <span data-testid="value">{value.value ?? 'none'}</span>;
}
const handle = {
  read: () => probe.handle!.read(),
  push: (v: string) => probe.handle!.push(v),
};

const shown = () => screen.getByTestId('value').textContent;
const flush = () => act(async () => {});

/** Mounted on a first answer of "start", with every later read held for the test. */
async function mountHeld() {
  const shell = installShell();
  shell.on('first', () => 'start');
  const held = shell.hold('again');
  render(<Probe />);
  await flush();
  return held;
}

describe('useBackendValue', () => {
  it('listens before the first read, and reads again on the event', async () => {
    const shell = installShell();
    shell.on('first', () => 'one').on('again', () => 'two');
    render(<Probe />);
    await flush();
    expect(shell.commands()).toEqual(['first']);
    expect(shown()).toBe('one');
    act(() => shell.emit('x://changed'));
    await flush();
    expect(shown()).toBe('two');
  });

  it('never lets an older answer replace a newer one', async () => {
    const held = await mountHeld();
    act(() => {
      handle.read();
      handle.read();
    });
    held[1].resolve('newer');
    await flush();
    held[0].resolve('older');
    await flush();
    expect(shown()).toBe('newer');
  });

  it('keeps the value when a read fails, and a pushed value beats reads still out', async () => {
    const held = await mountHeld();
    act(() => {
      handle.read();
    });
    held[0].reject('broken');
    await flush();
    expect(shown()).toBe('start');
    act(() => {
      handle.read();
    });
    act(() => handle.push('pushed'));
    held[1].resolve('late');
    await flush();
    expect(shown()).toBe('pushed');
  });

  it('releases its listeners and ignores answers after it is gone', async () => {
    const shell = installShell();
    const held = shell.hold('first');
    const view = render(<Probe />);
    await flush();
    view.unmount();
    held[0].resolve('late');
    await flush();
    expect(shell.listeners.size).toBe(0);
  });
});

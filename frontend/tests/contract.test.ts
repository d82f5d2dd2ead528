// Holds the page bridge against the back end: the C++ tests write the
// program's command names, the argument keys each command reads, event names
// and the commands each small window may call
// (build/<dir>/contract/backend.json); this test reads that file.
// Without it (the C++ tests have not run in this checkout) the test is
// skipped, unless IVLORA_CONTRACT_REQUIRED is set, as the full test run does.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { eventNames, ipcCommands } from '../src/lib/bridge';
import { installShell } from './fakeShell';

interface ArgSpec {
  key: string;
  type: string;
  required: boolean;
}

interface Contract {
  commands: string[];
  args: Record<string, ArgSpec[]>;
  events: string[];
  windows: Record<string, string[]>;
}

const here = dirname(fileURLToPath(import.meta.url));
const contractFile =
  process.env.IVLORA_CONTRACT_FILE ?? resolve(here, '../../build/test/contract/backend.json');
const required = Boolean(process.env.IVLORA_CONTRACT_REQUIRED);
const present = existsSync(contractFile);

function load(): Contract {
  return JSON.parse(readFileSync(contractFile, 'utf8')) as Contract;
}

/** The command each wrapper sends, found by calling it against a fake shell. */
async function wrapperCommands(): Promise<Map<string, string[]>> {
  const shell = installShell('main');
  const sent = new Map<string, string[]>();
  for (const [name, wrapper] of Object.entries(ipcCommands)) {
    const before = shell.calls.length;
    try {
      await (wrapper as (...a: unknown[]) => Promise<unknown>)();
    } catch {
      // Only the name matters; a wrapper may refuse missing arguments.
    }
    sent.set(name, shell.calls.slice(before).map((c) => c.command));
  }
  return sent;
}

/**
 * The argument keys each wrapper sends when every parameter is given, so
 * that optional ones are not left out: more placeholders than any wrapper
 * takes (its `length` stops at a defaulted parameter).
 */
async function wrapperArgKeys(): Promise<Map<string, { command: string; keys: string[] }>> {
  const shell = installShell('main');
  const placeholders = Array.from({ length: 8 }, (_, i) => `value ${i}`);
  const sent = new Map<string, { command: string; keys: string[] }>();
  for (const [name, wrapper] of Object.entries(ipcCommands)) {
    const before = shell.calls.length;
    await (wrapper as (...a: unknown[]) => Promise<unknown>)(...placeholders).catch(() => {});
    for (const call of shell.calls.slice(before)) {
      sent.set(name, { command: call.command, keys: Object.keys(call.args).sort() });
    }
  }
  return sent;
}

function sourcesUnder(dir: string): string[] {
  const out: string[] = [];
  for (const entry of readdirSync(dir)) {
    const path = join(dir, entry);
    if (statSync(path).isDirectory()) out.push(...sourcesUnder(path));
    else if (/\.tsx?$/.test(entry)) out.push(readFileSync(path, 'utf8'));
  }
  return out;
}

describe.skipIf(!present && !required)('bridge against the back end', () => {
  it('finds the file the C++ tests write', () => {
    expect(present, `${contractFile} is missing: run the C++ tests first`).toBe(true);
  });

  it('names only commands the back end answers', async () => {
    const backend = new Set(load().commands);
    const sent = await wrapperCommands();
    expect(sent.size).toBeGreaterThan(0);
    for (const [wrapper, commands] of sent) {
      expect(commands, `${wrapper} sent no command`).toHaveLength(1);
      const [command] = commands;
      expect(backend.has(command), `${wrapper} calls ${command}, which the back end lacks`).toBe(
        true,
      );
    }
  });

  it('sends each command exactly the argument keys its handler reads', async () => {
    const declared = load().args;
    expect(declared, 'the contract file lists no argument keys').toBeTypeOf('object');
    const sent = await wrapperArgKeys();
    expect(sent.size).toBe(Object.keys(ipcCommands).length);
    for (const [wrapper, { command, keys }] of sent) {
      const backend = declared[command];
      expect(backend, `${command} has no declared arguments`).toBeDefined();
      const expected = backend.map((a) => a.key).sort();
      expect(keys, `${wrapper} (${command}) sends other keys than the back end reads`).toEqual(
        expected,
      );
    }
  });

  it('listens for exactly the events the back end sends', () => {
    expect(new Set(Object.values(eventNames))).toEqual(new Set(load().events));
  });

  it('lets the small pages call only what their windows may', async () => {
    const contract = load();
    const backend = new Set(contract.commands);
    const pages: Array<[string, string[]]> = [
      ['notify', ['../src/notify', '../src/card']],
      ['timer', ['../src/timer']],
    ];
    // The pages call through the wrappers: a wrapper named in a page's
    // source counts as a call of its command.
    const byWrapper = await wrapperCommands();
    for (const [window, dirs] of pages) {
      const allowed = new Set(contract.windows[window]);
      expect(allowed.size, window).toBeGreaterThan(0);
      for (const text of dirs.flatMap((d) => sourcesUnder(resolve(here, d)))) {
        const named = [...text.matchAll(/['"`]([a-z]+(?:_[a-z]+)+)['"`]/g)].map((m) => m[1]);
        const wrapped = [...text.matchAll(/ipcCommands\.(\w+)/g)].flatMap((m) => byWrapper.get(m[1]) ?? []);
        for (const name of [...named, ...wrapped]) {
          if (!backend.has(name)) continue;
          expect(allowed.has(name), `the ${window} page calls ${name}`).toBe(true);
        }
      }
    }
  });
});

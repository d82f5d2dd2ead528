import { describe, expect, it } from 'vitest';
import { checkBackupFile, MAX_BACKUP_BYTES, NOT_A_BACKUP, TOO_BIG, UNREADABLE } from '../src/main/settings/backupCheck';

function file(text: string, size = text.length) {
  let reads = 0;
  return {
    name: 'ivlora-backup.json',
    size,
    reads: () => reads,
    text: async () => {
      reads++;
      return text;
    },
  };
}

describe('backup pre-checks', () => {
  it.each([
    ['not JSON', 'hello'],
    ['JSON but null', 'null'],
    ['a list', '[1,2]'],
    ['a number', '3'],
    ['another app', '{"app":"Other","schemaVersion":3}'],
    ['no app', '{"schemaVersion":3}'],
    ['version as text', '{"app":"Ivlora","schemaVersion":"3"}'],
    ['version missing', '{"app":"Ivlora"}'],
    ['version null', '{"app":"Ivlora","schemaVersion":null}'],
  ])('%s is refused as not a backup', async (_n, text) => {
    expect(await checkBackupFile(file(text))).toEqual({ ok: false, error: NOT_A_BACKUP });
  });

  it('a file over 64 MiB is refused before it is read', async () => {
    const f = file('{}', 70 * 1000 * 1000);
    expect(await checkBackupFile(f)).toEqual({ ok: false, error: TOO_BIG });
    expect(f.reads()).toBe(0);
  });

  it('exactly 64 MiB is still read', async () => {
    const text = '{"app":"Ivlora","schemaVersion":3}';
    expect(await checkBackupFile(file(text, MAX_BACKUP_BYTES))).toEqual({ ok: true, name: 'ivlora-backup.json', text });
  });

  it('an unreadable file', async () => {
    const f = { name: 'x.json', size: 10, text: () => Promise.reject(new Error('gone')) };
    expect(await checkBackupFile(f)).toEqual({ ok: false, error: UNREADABLE });
  });

  it('passes our backup with its text and name, whatever else it holds', async () => {
    const text = '{"app":"Ivlora","schemaVersion":7,"reminders":[]}';
    expect(await checkBackupFile(file(text))).toEqual({ ok: true, name: 'ivlora-backup.json', text });
  });
});

// The page's own look at a chosen backup file before anything is sent. The
// back end checks far more; this only spares it files that cannot be ours.

export const MAX_BACKUP_BYTES = 67108864;

export const TOO_BIG = 'That file is too big to be an Ivlora backup.';
export const UNREADABLE = "Couldn't open that file.";
export const NOT_A_BACKUP = "That doesn't look like an Ivlora backup. Nothing was changed.";

/** What the check needs of a chosen file (a browser File has all of it). */
export interface BackupFile {
  name: string;
  size: number;
  text(): Promise<string>;
}

export type BackupCheck = { ok: true; name: string; text: string } | { ok: false; error: string };

export async function checkBackupFile(file: BackupFile): Promise<BackupCheck> {
  if (file.size > MAX_BACKUP_BYTES) return { ok: false, error: TOO_BIG };
  let text: string;
  try {
    text = await file.text();
  } catch {
    return { ok: false, error: UNREADABLE };
  }
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch {
    return { ok: false, error: NOT_A_BACKUP };
  }
  if (doc === null || typeof doc !== 'object' || Array.isArray(doc)) {
    return { ok: false, error: NOT_A_BACKUP };
  }
  const { app, schemaVersion } = doc as { app?: unknown; schemaVersion?: unknown };
  if (app !== 'Ivlora' || typeof schemaVersion !== 'number') {
    return { ok: false, error: NOT_A_BACKUP };
  }
  return { ok: true, name: file.name, text };
}

// Replies to overlapping reads may come back in any order. Each read takes a
// ticket; a reply is taken only when no later read has been taken already,
// so an older answer never overwrites a newer one.
export interface Latest {
  /** A ticket for a read about to be sent. */
  issue(): number;
  /** Whether the reply for this ticket may be applied; marks it applied. */
  accept(ticket: number): boolean;
}

export function createLatest(): Latest {
  let issued = 0;
  let applied = 0;
  return {
    issue: () => ++issued,
    accept(ticket) {
      if (ticket <= applied) return false;
      applied = ticket;
      return true;
    },
  };
}

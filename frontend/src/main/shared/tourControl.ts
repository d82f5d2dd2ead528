// How a screen asks the tour to start: the tour host registers its opener
// here while it is mounted, and Settings' "Take the tour" calls it.
let opener: (() => void) | null = null;

export function registerTourOpener(open: () => void): () => void {
  opener = open;
  return () => {
    if (opener === open) opener = null;
  };
}

export function startTour(): void {
  opener?.();
}

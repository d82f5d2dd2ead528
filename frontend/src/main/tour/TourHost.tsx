// The guided tour's host. A placeholder until the tour itself is built.
import type { Nav } from '../frame/nav';

export interface TourHostProps {
  nav: Nav;
  /** The chooser or the editor is open; the tour waits. */
  blocked: boolean;
}

export function TourHost(_props: TourHostProps) {
  return null;
}

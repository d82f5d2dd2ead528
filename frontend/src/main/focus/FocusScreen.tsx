// The Focus screen. A placeholder until the screen itself is built.
import type { ScreenProps } from '../frame/nav';

export function FocusScreen(_props: ScreenProps) {
  return (
    <section className="screen-placeholder">
      <h1>Focus</h1>
    </section>
  );
}

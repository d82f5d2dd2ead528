// The Progress screen. A placeholder until the screen itself is built.
import type { ScreenProps } from '../frame/nav';

export function ProgressScreen(_props: ScreenProps) {
  return (
    <section className="screen-placeholder">
      <h1>Progress</h1>
    </section>
  );
}

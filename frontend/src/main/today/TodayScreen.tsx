// The Today screen. A placeholder until the screen itself is built.
import type { ScreenProps } from '../frame/nav';

export function TodayScreen(_props: ScreenProps) {
  return (
    <section className="screen-placeholder">
      <h1>Today</h1>
    </section>
  );
}

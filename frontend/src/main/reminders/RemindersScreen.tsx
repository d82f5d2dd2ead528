// The Reminders screen. A placeholder until the screen itself is built.
import type { ScreenProps } from '../frame/nav';

export function RemindersScreen(_props: ScreenProps) {
  return (
    <section className="screen-placeholder">
      <h1>Reminders</h1>
    </section>
  );
}

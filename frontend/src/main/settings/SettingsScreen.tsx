// The Settings screen. A placeholder until the screen itself is built.
import type { ScreenProps } from '../frame/nav';

export function SettingsScreen(_props: ScreenProps) {
  return (
    <section className="screen-placeholder">
      <h1>Settings</h1>
    </section>
  );
}

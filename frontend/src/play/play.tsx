// The play and pause icons, shared by the focus screen and the timer widget.
import { Pause, Play } from 'lucide-react';

export function PlayIcon({ size = 14 }: { size?: number }) {
  return <Play size={size} strokeWidth={2.4} fill="currentColor" aria-hidden="true" />;
}

export function PauseIcon({ size = 14 }: { size?: number }) {
  return <Pause size={size} strokeWidth={2.4} fill="currentColor" aria-hidden="true" />;
}

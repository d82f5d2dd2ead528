// Icons of reminders and categories: line icons for every id, pictures for
// the ids that have one, and the decorative pictures of the screens.
import {
  Armchair,
  Bell,
  BookOpen,
  Brain,
  Briefcase,
  Car,
  Coffee,
  Dog,
  Droplet,
  Dumbbell,
  EighthNotes,
  Eye,
  Footprints,
  Gift,
  GraduationCap,
  Heart,
  Leaf,
  Moon,
  PersonStanding,
  Phone,
  Pill,
  Receipt,
  ShoppingBag,
  Sparkles,
  Sprout,
  Sun,
  Sunrise,
  Target,
  Utensils,
  Wind,
  type LucideIcon,
} from 'lucide-react';
import { artIconUrl, illustrationUrl } from '../lib/pictures';

export const LINE_ICON_STROKE = 1.9;

/** The icon ids in the order the pickers show them. */
export const lineIcons: Readonly<Record<string, LucideIcon>> = {
  'person-standing': PersonStanding,
  droplet: Droplet,
  utensils: Utensils,
  leaf: Leaf,
  target: Target,
  heart: Heart,
  sparkles: Sparkles,
  bell: Bell,
  coffee: Coffee,
  eye: Eye,
  footprints: Footprints,
  brain: Brain,
  wind: Wind,
  armchair: Armchair,
  dumbbell: Dumbbell,
  pill: Pill,
  moon: Moon,
  sun: Sun,
  sunrise: Sunrise,
  phone: Phone,
  receipt: Receipt,
  book: BookOpen,
  music: EighthNotes,
  sprout: Sprout,
  briefcase: Briefcase,
  'graduation-cap': GraduationCap,
  'shopping-bag': ShoppingBag,
  gift: Gift,
  dog: Dog,
  car: Car,
};

/** Icon ids that also have a picture "icon-<id>". */
export const artIcons: readonly string[] = [
  'bell',
  'coffee',
  'droplet',
  'eye',
  'footprints',
  'heart',
  'leaf',
  'person-standing',
  'phone',
  'receipt',
  'sparkles',
  'target',
  'utensils',
];

/** The id drawn as a line icon: the name itself when it has one, else "bell". */
function lineIconId(name: string | null | undefined): string {
  return name && Object.prototype.hasOwnProperty.call(lineIcons, name) ? name : 'bell';
}

export interface CategoryIconProps {
  name: string | null | undefined;
  size?: number;
  /** Prefer the picture when the icon has one. */
  art?: boolean;
  className?: string;
}

export function CategoryIcon({ name, size = 18, art = false, className }: CategoryIconProps) {
  if (art) {
    const url = artIconUrl(name || 'bell');
    if (url) {
      return (
        <img
          className={className ? `c3d ${className}` : 'c3d'}
          src={url}
          width={size}
          height={size}
          alt=""
          aria-hidden="true"
          draggable={false}
        />
      );
    }
  }
  const id = lineIconId(name);
  const Icon = lineIcons[id];
  return (
    <Icon
      className={className}
      size={size}
      strokeWidth={LINE_ICON_STROKE}
      aria-hidden="true"
      data-icon={id}
    />
  );
}

interface PictureProps {
  name: string;
  className: string;
  width: number;
  height: number;
  decoding?: 'async';
}

function Picture({ name, className, width, height, decoding }: PictureProps) {
  const url = illustrationUrl(name);
  if (!url) return null;
  return (
    <img
      className={className}
      src={url}
      width={width}
      height={height}
      alt=""
      aria-hidden="true"
      draggable={false}
      decoding={decoding}
    />
  );
}

export function Illustration({ name }: { name: string }) {
  return <Picture name={name} className="illo" width={150} height={120} decoding="async" />;
}

export function FocusArt({ name }: { name: string }) {
  return <Picture name={name} className="focusart" width={64} height={56} />;
}

export function ArtIcon({ name, size = 28 }: { name: string; size?: number }) {
  return <Picture name={name} className="art3d" width={size} height={size} />;
}

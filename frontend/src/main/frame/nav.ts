// Where the window is: the route, the Reminders type filter and the openers
// the screens and the top bar reach.
export const routes = ['today', 'reminders', 'focus', 'progress', 'settings'] as const;
export type Route = (typeof routes)[number];

/** "all" or a category id. */
export type TypeFilter = 'all' | number;

export interface Nav {
  route: Route;
  go: (route: Route) => void;
  filter: TypeFilter;
  setFilter: (filter: TypeFilter) => void;
  /** Opens the reminder chooser. */
  openChooser: () => void;
  chooserOpen: boolean;
}

/** The main area's label: "Today", "Reminders", … */
export function routeLabel(route: Route): string {
  return route.charAt(0).toUpperCase() + route.slice(1);
}

/** Props every screen gets from the shell. */
export interface ScreenProps {
  nav: Nav;
}

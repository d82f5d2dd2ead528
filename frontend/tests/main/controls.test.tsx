// Shared controls whose behaviour lives in the component: the dialog's focus
// rules, the switch, the radio group, the swatches and the progress ring.
import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { GradientSwatches, ProgressRing, RadioGroup, Switch, WeekdayChips, type RadioChoice } from '../../src/main/shared/controls';
import { Modal } from '../../src/main/shared/Modal';

// jsdom lays nothing out; every element counts as visible here.
Object.defineProperty(HTMLElement.prototype, 'getClientRects', {
  configurable: true,
  value() {
    return [{}];
  },
});

function Opener({ required = false, nested = false }: { required?: boolean; nested?: boolean }) {
  const [open, setOpen] = useState(false);
  const [inner, setInner] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        open
      </button>
      {open ? (
        <Modal title="Outer" required={required} onClose={() => setOpen(false)}>
          <input aria-label="first" />
          <button type="button" disabled>
            off
          </button>
          <button type="button" onClick={() => setInner(true)}>
            last
          </button>
          {nested && inner ? (
            <Modal title="Inner" onClose={() => setInner(false)}>
              <button type="button">inner button</button>
            </Modal>
          ) : null}
        </Modal>
      ) : null}
    </>
  );
}

const tab = (shift = false) => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Tab', shiftKey: shift });

describe('Modal', () => {
  it('focuses the first control, cycles Tab inside, and gives the focus back', () => {
    render(<Opener />);
    const opener = screen.getByRole('button', { name: 'open' });
    opener.focus();
    fireEvent.click(opener);
    const dialog = screen.getByRole('dialog', { name: 'Outer' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(document.activeElement).toBe(screen.getByLabelText('first'));
    tab();
    // Tab from the first control is the browser's; from the last it wraps.
    screen.getByRole('button', { name: 'last' }).focus();
    tab();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close' }));
    tab(true);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'last' }));
    // A focus that strayed outside comes back in.
    opener.focus();
    tab();
    expect(dialog.contains(document.activeElement)).toBe(true);

    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('closes on a press on the backdrop, not on one inside', () => {
    render(<Opener />);
    fireEvent.click(screen.getByRole('button', { name: 'open' }));
    const dialog = screen.getByRole('dialog');
    fireEvent.mouseDown(dialog);
    expect(screen.queryByRole('dialog')).not.toBeNull();
    fireEvent.mouseDown(dialog.parentElement!);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('keeps a required dialog open and takes the focus itself', () => {
    render(<Opener required />);
    fireEvent.click(screen.getByRole('button', { name: 'open' }));
    const dialog = screen.getByRole('dialog');
    expect(document.activeElement).toBe(dialog);
    expect(screen.queryByRole('button', { name: 'Close' })).toBeNull();
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.mouseDown(dialog.parentElement!);
    expect(screen.queryByRole('dialog')).not.toBeNull();
  });

  it('lets Escape close only the dialog on top', () => {
    render(<Opener nested />);
    fireEvent.click(screen.getByRole('button', { name: 'open' }));
    fireEvent.click(screen.getByRole('button', { name: 'last' }));
    expect(screen.getAllByRole('dialog')).toHaveLength(2);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: 'Inner' })).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Outer' })).toBeTruthy();
  });
});

const sizes: RadioChoice<string>[] = [
  { value: 's', label: 'Small', text: 'Fits a corner.' },
  { value: 'm', label: 'Medium', text: 'The usual.' },
  { value: 'l', label: 'Large', text: 'Hard to miss.' },
];

/** A radio group that keeps its own value, as the screens do with theirs. */
function Sizes({ start, inDialog = false }: { start: string | null; inDialog?: boolean }) {
  const [value, setValue] = useState(start);
  const group = <RadioGroup label="Size" value={value} onChange={setValue} options={sizes} />;
  return inDialog ? (
    <Modal title="Pick" onClose={() => {}}>
      <input aria-label="name" />
      {group}
    </Modal>
  ) : (
    group
  );
}

const stops = () => screen.getAllByRole('radio').map((r) => r.tabIndex);
const checkedName = () =>
  screen
    .getAllByRole('radio')
    .filter((r) => r.getAttribute('aria-checked') === 'true')
    .map((r) => r.getAttribute('aria-label'));

describe('RadioGroup', () => {
  it('is one Tab stop, on the chosen option, else on the first', () => {
    const { unmount } = render(<Sizes start="m" />);
    expect(stops()).toEqual([-1, 0, -1]);
    unmount();
    render(<Sizes start={null} />);
    expect(stops()).toEqual([0, -1, -1]);
    expect(checkedName()).toEqual([]);
  });

  it.each([
    ['ArrowRight', 'm', 'Large'],
    ['ArrowDown', 'm', 'Large'],
    ['ArrowLeft', 'm', 'Small'],
    ['ArrowUp', 'm', 'Small'],
    ['ArrowRight', 'l', 'Small'],
    ['ArrowLeft', 's', 'Large'],
    ['Home', 'l', 'Small'],
    ['End', 's', 'Large'],
  ])('%s from %s chooses %s and moves the focus and the Tab stop there', (key, start, name) => {
    render(<Sizes start={start} />);
    const from = screen.getAllByRole('radio').find((r) => r.tabIndex === 0)!;
    from.focus();
    fireEvent.keyDown(from, { key });
    const to = screen.getByRole('radio', { name });
    expect(checkedName()).toEqual([name]);
    expect(document.activeElement).toBe(to);
    expect(to.tabIndex).toBe(0);
  });

  it('leaves keys with Ctrl, Alt or Meta to others', () => {
    render(<Sizes start="m" />);
    const medium = screen.getByRole('radio', { name: 'Medium' });
    medium.focus();
    for (const mod of ['ctrlKey', 'altKey', 'metaKey']) fireEvent.keyDown(medium, { key: 'ArrowRight', [mod]: true });
    expect(checkedName()).toEqual(['Medium']);
  });

  it('names an option by its label and describes it by its text', () => {
    render(<Sizes start="m" />);
    const large = screen.getByRole('radio', { name: 'Large' });
    const described = large.getAttribute('aria-describedby');
    expect(described).toBeTruthy();
    expect(document.getElementById(described!)!.textContent).toBe('Hard to miss.');
    expect(screen.getByRole('radiogroup', { name: 'Size' })).toBeTruthy();
  });

  it('in a dialog, Tab leaves the group for the next control rather than the next option', () => {
    render(<Sizes start="s" inDialog />);
    const small = screen.getByRole('radio', { name: 'Small' });
    small.focus();
    fireEvent.keyDown(small, { key: 'Tab' });
    // The chosen option is the dialog's last Tab stop: Tab wraps to the first.
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close' }));
  });
});

describe('small controls', () => {
  it('Switch flips without the click reaching the row behind it', () => {
    const change = vi.fn();
    const row = vi.fn();
    render(
      <div onClick={row}>
        <Switch checked={false} onChange={change} label="Sound" />
      </div>,
    );
    fireEvent.click(screen.getByRole('switch', { name: 'Sound' }));
    expect(change).toHaveBeenCalledWith(true);
    expect(row).not.toHaveBeenCalled();
  });

  it.each([
    ['lilac', 'Lilac'],
    ['cosmic-blue', 'Periwinkle'],
    ['no-such-colour', 'Lilac'],
    ['', null],
  ])('GradientSwatches marks %j as %s', (value, name) => {
    render(<GradientSwatches value={value} onChange={() => {}} label="Colour" />);
    const radios = screen.getAllByRole('radio');
    expect(radios).toHaveLength(12);
    const checked = radios.filter((r) => r.getAttribute('aria-checked') === 'true').map((r) => r.getAttribute('aria-label'));
    expect(checked).toEqual(name ? [name] : []);
    // One Tab stop: the marked swatch, else the first.
    expect(radios.filter((r) => r.tabIndex === 0).map((r) => r.getAttribute('aria-label'))).toEqual([name ?? radios[0].getAttribute('aria-label')]);
  });

  it.each([
    [0.25, 0.75],
    [-1, 1],
    [3, 0],
    [Number.NaN, 1],
  ])('ProgressRing at %d leaves %d of the arc open', (value, open) => {
    const { container } = render(<ProgressRing value={value} label="Today" size={100} stroke={10} />);
    const arc = container.querySelector('.progress-ring-arc')!;
    const length = 2 * Math.PI * 45;
    expect(Number(arc.getAttribute('r'))).toBe(45);
    expect(Number(arc.getAttribute('stroke-dashoffset'))).toBeCloseTo(length * open);
    expect(screen.getByRole('img', { name: 'Today' })).toBeTruthy();
  });

  it('WeekdayChips toggles a day into a sorted list', () => {
    const change = vi.fn();
    render(<WeekdayChips value={[4, 0]} onChange={change} />);
    expect(screen.getByRole('group', { name: 'Days of the week' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Wed' }));
    expect(change).toHaveBeenCalledWith([0, 2, 4]);
    expect(screen.getByRole('button', { name: 'Fri' }).getAttribute('aria-pressed')).toBe('true');
  });
});

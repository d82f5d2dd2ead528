import { describe, expect, it } from 'vitest';
import { keepSame, sameJson } from '../src/lib/sameJson';

describe('sameJson', () => {
  it.each([
    ['equal scalars', 1, 1, true],
    ['different scalars', 1, 2, false],
    ['a number and its text', 1, '1', false],
    ['null and an empty object', null, {}, false],
    ['null and null', null, null, true],
    ['key order does not count', { a: 1, b: [1, { c: 'x' }] }, { b: [1, { c: 'x' }], a: 1 }, true],
    ['a deep difference', { a: [{ b: 1 }] }, { a: [{ b: 2 }] }, false],
    ['a key more', { a: 1 }, { a: 1, b: 2 }, false],
    ['a key fewer', { a: 1, b: 2 }, { a: 1 }, false],
    ['a key with undefined against a missing one', { a: 1, b: undefined }, { a: 1, c: undefined }, false],
    ['arrays of other lengths', [1, 2], [1, 2, 3], false],
    ['an array and an object with its indices', [1], { 0: 1 }, false],
    ['an object and an array', { 0: 1 }, [1], false],
    ['empty lists', [], [], true],
  ])('%s', (_name, a, b, same) => {
    expect(sameJson(a, b)).toBe(same);
    expect(sameJson(b, a)).toBe(same);
  });

  it('keeps the earlier value when the data is the same', () => {
    const prev = { items: [{ key: 'a' }] };
    expect(keepSame(prev, { items: [{ key: 'a' }] })).toBe(prev);
    const next = { items: [{ key: 'b' }] };
    expect(keepSame(prev, next)).toBe(next);
  });
});

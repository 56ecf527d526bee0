import { describe, expect, it } from 'vitest';
import { sameData } from '../src/sameData';

describe('sameData', () => {
  const node = { id: 'n1', name: '周报.txt', size: 12, tags: [{ id: 't', color: 'red' }], folder: null };
  it.each([
    ['the same record built anew', node, JSON.parse(JSON.stringify(node)), true],
    ['keys in another order', { a: 1, b: [1, 2] }, { b: [1, 2], a: 1 }, true],
    ['NaN and NaN', NaN, NaN, true],
    ['a changed nested value', node, { ...node, tags: [{ id: 't', color: 'blue' }] }, false],
    ['a key more', { a: 1 }, { a: 1, b: undefined }, false],
    ['a key missing on the other side', { a: 1, b: undefined }, { a: 1, c: undefined }, false],
    ['an array against a record with its indexes', [1], { 0: 1 }, false],
    ['arrays of other lengths', [1, 2], [1, 2, 3], false],
    ['null against an empty record', null, {}, false],
    ['two dates of the same instant', new Date(5), new Date(5), false],
  ])('%s', (_what, a, b, same) => {
    expect(sameData(a, b)).toBe(same);
    expect(sameData(b, a)).toBe(same);
  });
});

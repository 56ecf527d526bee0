import { createHash, randomBytes } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { MD5, md5Hex } from '../src/md5';

const reference = (data: Uint8Array | string) => createHash('md5').update(data).digest('hex');

describe('MD5', () => {
  it('matches RFC 1321 for every length from 0 to 130 bytes', () => {
    const data = randomBytes(130);
    for (let n = 0; n <= 130; n++) expect(md5Hex(data.subarray(0, n))).toBe(reference(data.subarray(0, n)));
  });

  it('encodes text as UTF-8', () => {
    expect(md5Hex('')).toBe('d41d8cd98f00b204e9800998ecf8427e');
    expect(md5Hex('汀岚云盘')).toBe(reference('汀岚云盘'));
  });

  it('gives the same digest for any split of the input', () => {
    const data = randomBytes(5000);
    for (let round = 0; round < 20; round++) {
      const md5 = new MD5();
      let at = 0;
      while (at < data.length) {
        const step = Math.min(data.length - at, Math.floor(Math.random() * 200));
        md5.append(data.subarray(at, at + step));
        at += step;
      }
      expect(md5.digest()).toBe(reference(data));
    }
  });

  it.each([
    ['nothing carried', 0, 0, 0],
    ['the same bytes carried', 10, 10, 0],
    ['other bytes carried, as many', 10, 10, 1],
    ['different amounts carried', 10, 30, 0],
    ['input at an odd offset', 0, 0, 0, 3],
  ])('feeds two digests at once with %s', (_, firstCarry, secondCarry, otherSeed, offset = 0) => {
    const data = randomBytes(offset + 1000);
    const head = randomBytes(64);
    const other = otherSeed ? randomBytes(64) : head;
    const first = new MD5().append(head.subarray(0, firstCarry));
    const second = new MD5().append(other.subarray(0, secondCarry));
    for (let at = offset; at < data.length; at += 300) MD5.appendBoth(first, second, data.subarray(at, at + 300));
    expect(first.digest()).toBe(reference(Buffer.concat([head.subarray(0, firstCarry), data.subarray(offset)])));
    expect(second.digest()).toBe(reference(Buffer.concat([other.subarray(0, secondCarry), data.subarray(offset)])));
  });

  it('keeps going after a digest', () => {
    const md5 = new MD5().append(new Uint8Array(63).fill(1));
    expect(md5.digest()).toBe(reference(new Uint8Array(63).fill(1)));
    md5.append(new Uint8Array(2).fill(1).buffer);
    expect(md5.digest()).toBe(reference(new Uint8Array(65).fill(1)));
    expect(md5.digest()).toBe(reference(new Uint8Array(65).fill(1)));
  });
});

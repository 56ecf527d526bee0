// The benchmark's bytes, the same in the page and in node: a cheap generator keyed by offset.

/** Fills `block` with the bytes that start at `offset` of the stream. */
export function fillBlock(block, offset) {
  const words = new Uint32Array(block.buffer, block.byteOffset, block.byteLength >>> 2);
  let x = (offset / 4 + 0x9e3779b9) >>> 0 || 1;
  for (let i = 0; i < words.length; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    words[i] = x >>> 0;
  }
}

// MD5 (RFC 1321), incremental. The platform's cryptography offers none, and the service addresses
// stored content by MD5. Used as a content fingerprint only, never for security.

const INITIAL = [0x67452301, 0xefcdab89 | 0, 0x98badcfe | 0, 0x10325476];

/** MD5 reads little-endian words; typed arrays use the platform's order. */
const LITTLE_ENDIAN = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

/** The second lane of a block when only one digest is fed; what it computes is dropped. */
const SPARE_LANE = new Int32Array(4);

function bytesOf(data: ArrayBuffer | ArrayBufferView | string): Uint8Array {
  if (typeof data === 'string') return new TextEncoder().encode(data);
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
}

export class MD5 {
  private readonly state = Int32Array.from(INITIAL);
  private readonly buffer = new Uint8Array(64);
  private readonly bufferWords = new Int32Array(this.buffer.buffer);
  private buffered = 0;
  private length = 0;

  /** Any number of calls of any length; carries up to 63 bytes between calls. */
  append(data: ArrayBuffer | ArrayBufferView | string): this {
    MD5.feed(this, null, bytesOf(data));
    return this;
  }

  /**
   * The same bytes appended to two digests, such as a file's and its part's. MD5 is one chain of
   * dependent steps, so two chains run side by side take little longer than one.
   */
  static appendBoth(first: MD5, second: MD5, data: ArrayBuffer | ArrayBufferView | string): void {
    const bytes = bytesOf(data);
    if (first === second || first.buffered !== second.buffered) {
      first.append(bytes);
      second.append(bytes);
      return;
    }
    MD5.feed(first, second, bytes);
  }

  // `two`, when given, carries as many bytes as `one`, so the whole blocks that follow the
  // carried ones are the same for both and run through both lanes at once.
  private static feed(one: MD5, two: MD5 | null, bytes: Uint8Array): void {
    one.length += bytes.length;
    if (two) two.length += bytes.length;
    let offset = 0;
    if (one.buffered > 0) {
      offset = Math.min(64 - one.buffered, bytes.length);
      one.carry(bytes.subarray(0, offset));
      two?.carry(bytes.subarray(0, offset));
      if (one.buffered > 0) return;
    }
    const lane = two ? two.state : SPARE_LANE;
    const whole = (bytes.length - offset) >> 6;
    if (whole > 0) {
      const start = bytes.byteOffset + offset;
      if (LITTLE_ENDIAN && start % 4 === 0) {
        const words = new Int32Array(bytes.buffer, start, whole * 16);
        for (let at = 0; at < words.length; at += 16) block(words, at, one.state, lane);
      } else {
        for (let i = 0; i < whole; i++) {
          one.buffer.set(bytes.subarray(offset + i * 64, offset + i * 64 + 64));
          block(one.bufferedWords(), 0, one.state, lane);
        }
      }
      offset += whole * 64;
    }
    if (offset < bytes.length) {
      one.carry(bytes.subarray(offset));
      two?.carry(bytes.subarray(offset));
    }
  }

  /** Adds at most the bytes that fill the carried block, and runs it once it is full. */
  private carry(bytes: Uint8Array): void {
    this.buffer.set(bytes, this.buffered);
    this.buffered += bytes.length;
    if (this.buffered < 64) return;
    block(this.bufferedWords(), 0, this.state, SPARE_LANE);
    this.buffered = 0;
  }

  private bufferedWords(): Int32Array {
    if (LITTLE_ENDIAN) return this.bufferWords;
    const b = this.buffer;
    const words = new Int32Array(16);
    for (let i = 0; i < 16; i++) words[i] = b[i * 4] | (b[i * 4 + 1] << 8) | (b[i * 4 + 2] << 16) | (b[i * 4 + 3] << 24);
    return words;
  }

  /** 32 lower-case hex characters; the computation goes on, so more may be appended after. */
  digest(): string {
    const saved = { state: Int32Array.from(this.state), buffer: this.buffer.slice(), buffered: this.buffered, length: this.length };
    const bits = this.length * 8;
    const tail = new Uint8Array(((this.buffered < 56 ? 56 : 120) - this.buffered) + 8);
    tail[0] = 0x80;
    const view = new DataView(tail.buffer);
    view.setUint32(tail.length - 8, bits >>> 0, true);
    view.setUint32(tail.length - 4, Math.floor(bits / 2 ** 32), true);
    this.append(tail);
    let hex = '';
    for (let i = 0; i < 4; i++) {
      const word = this.state[i];
      for (let b = 0; b < 4; b++) hex += ((word >>> (b * 8)) & 0xff).toString(16).padStart(2, '0');
    }
    this.state.set(saved.state);
    this.buffer.set(saved.buffer);
    this.buffered = saved.buffered;
    this.length = saved.length;
    return hex;
  }
}

// One 64-byte block of little-endian words into two states: lane (a, b, c, d) into `st`, lane
// (e, f, g, h) into `su`. Unrolled: the branchy loop form runs at well under half the speed.
// The lanes' steps alternate, so that each lane's step waits on its own previous step only.
function block(words: Int32Array, at: number, st: Int32Array, su: Int32Array): void {
  const x0 = words[at], x1 = words[at + 1], x2 = words[at + 2], x3 = words[at + 3];
  const x4 = words[at + 4], x5 = words[at + 5], x6 = words[at + 6], x7 = words[at + 7];
  const x8 = words[at + 8], x9 = words[at + 9], x10 = words[at + 10], x11 = words[at + 11];
  const x12 = words[at + 12], x13 = words[at + 13], x14 = words[at + 14], x15 = words[at + 15];
  let a = st[0];
  let b = st[1];
  let c = st[2];
  let d = st[3];
  let e = su[0];
  let f = su[1];
  let g = su[2];
  let h = su[3];
  a = (a + ((b & c) | (~b & d)) + x0 + -680876936) | 0;
  e = (e + ((f & g) | (~f & h)) + x0 + -680876936) | 0;
  a = (((a << 7) | (a >>> 25)) + b) | 0;
  e = (((e << 7) | (e >>> 25)) + f) | 0;
  d = (d + ((a & b) | (~a & c)) + x1 + -389564586) | 0;
  h = (h + ((e & f) | (~e & g)) + x1 + -389564586) | 0;
  d = (((d << 12) | (d >>> 20)) + a) | 0;
  h = (((h << 12) | (h >>> 20)) + e) | 0;
  c = (c + ((d & a) | (~d & b)) + x2 + 606105819) | 0;
  g = (g + ((h & e) | (~h & f)) + x2 + 606105819) | 0;
  c = (((c << 17) | (c >>> 15)) + d) | 0;
  g = (((g << 17) | (g >>> 15)) + h) | 0;
  b = (b + ((c & d) | (~c & a)) + x3 + -1044525330) | 0;
  f = (f + ((g & h) | (~g & e)) + x3 + -1044525330) | 0;
  b = (((b << 22) | (b >>> 10)) + c) | 0;
  f = (((f << 22) | (f >>> 10)) + g) | 0;
  a = (a + ((b & c) | (~b & d)) + x4 + -176418897) | 0;
  e = (e + ((f & g) | (~f & h)) + x4 + -176418897) | 0;
  a = (((a << 7) | (a >>> 25)) + b) | 0;
  e = (((e << 7) | (e >>> 25)) + f) | 0;
  d = (d + ((a & b) | (~a & c)) + x5 + 1200080426) | 0;
  h = (h + ((e & f) | (~e & g)) + x5 + 1200080426) | 0;
  d = (((d << 12) | (d >>> 20)) + a) | 0;
  h = (((h << 12) | (h >>> 20)) + e) | 0;
  c = (c + ((d & a) | (~d & b)) + x6 + -1473231341) | 0;
  g = (g + ((h & e) | (~h & f)) + x6 + -1473231341) | 0;
  c = (((c << 17) | (c >>> 15)) + d) | 0;
  g = (((g << 17) | (g >>> 15)) + h) | 0;
  b = (b + ((c & d) | (~c & a)) + x7 + -45705983) | 0;
  f = (f + ((g & h) | (~g & e)) + x7 + -45705983) | 0;
  b = (((b << 22) | (b >>> 10)) + c) | 0;
  f = (((f << 22) | (f >>> 10)) + g) | 0;
  a = (a + ((b & c) | (~b & d)) + x8 + 1770035416) | 0;
  e = (e + ((f & g) | (~f & h)) + x8 + 1770035416) | 0;
  a = (((a << 7) | (a >>> 25)) + b) | 0;
  e = (((e << 7) | (e >>> 25)) + f) | 0;
  d = (d + ((a & b) | (~a & c)) + x9 + -1958414417) | 0;
  h = (h + ((e & f) | (~e & g)) + x9 + -1958414417) | 0;
  d = (((d << 12) | (d >>> 20)) + a) | 0;
  h = (((h << 12) | (h >>> 20)) + e) | 0;
  c = (c + ((d & a) | (~d & b)) + x10 + -42063) | 0;
  g = (g + ((h & e) | (~h & f)) + x10 + -42063) | 0;
  c = (((c << 17) | (c >>> 15)) + d) | 0;
  g = (((g << 17) | (g >>> 15)) + h) | 0;
  b = (b + ((c & d) | (~c & a)) + x11 + -1990404162) | 0;
  f = (f + ((g & h) | (~g & e)) + x11 + -1990404162) | 0;
  b = (((b << 22) | (b >>> 10)) + c) | 0;
  f = (((f << 22) | (f >>> 10)) + g) | 0;
  a = (a + ((b & c) | (~b & d)) + x12 + 1804603682) | 0;
  e = (e + ((f & g) | (~f & h)) + x12 + 1804603682) | 0;
  a = (((a << 7) | (a >>> 25)) + b) | 0;
  e = (((e << 7) | (e >>> 25)) + f) | 0;
  d = (d + ((a & b) | (~a & c)) + x13 + -40341101) | 0;
  h = (h + ((e & f) | (~e & g)) + x13 + -40341101) | 0;
  d = (((d << 12) | (d >>> 20)) + a) | 0;
  h = (((h << 12) | (h >>> 20)) + e) | 0;
  c = (c + ((d & a) | (~d & b)) + x14 + -1502002290) | 0;
  g = (g + ((h & e) | (~h & f)) + x14 + -1502002290) | 0;
  c = (((c << 17) | (c >>> 15)) + d) | 0;
  g = (((g << 17) | (g >>> 15)) + h) | 0;
  b = (b + ((c & d) | (~c & a)) + x15 + 1236535329) | 0;
  f = (f + ((g & h) | (~g & e)) + x15 + 1236535329) | 0;
  b = (((b << 22) | (b >>> 10)) + c) | 0;
  f = (((f << 22) | (f >>> 10)) + g) | 0;
  a = (a + ((d & b) | (~d & c)) + x1 + -165796510) | 0;
  e = (e + ((h & f) | (~h & g)) + x1 + -165796510) | 0;
  a = (((a << 5) | (a >>> 27)) + b) | 0;
  e = (((e << 5) | (e >>> 27)) + f) | 0;
  d = (d + ((c & a) | (~c & b)) + x6 + -1069501632) | 0;
  h = (h + ((g & e) | (~g & f)) + x6 + -1069501632) | 0;
  d = (((d << 9) | (d >>> 23)) + a) | 0;
  h = (((h << 9) | (h >>> 23)) + e) | 0;
  c = (c + ((b & d) | (~b & a)) + x11 + 643717713) | 0;
  g = (g + ((f & h) | (~f & e)) + x11 + 643717713) | 0;
  c = (((c << 14) | (c >>> 18)) + d) | 0;
  g = (((g << 14) | (g >>> 18)) + h) | 0;
  b = (b + ((a & c) | (~a & d)) + x0 + -373897302) | 0;
  f = (f + ((e & g) | (~e & h)) + x0 + -373897302) | 0;
  b = (((b << 20) | (b >>> 12)) + c) | 0;
  f = (((f << 20) | (f >>> 12)) + g) | 0;
  a = (a + ((d & b) | (~d & c)) + x5 + -701558691) | 0;
  e = (e + ((h & f) | (~h & g)) + x5 + -701558691) | 0;
  a = (((a << 5) | (a >>> 27)) + b) | 0;
  e = (((e << 5) | (e >>> 27)) + f) | 0;
  d = (d + ((c & a) | (~c & b)) + x10 + 38016083) | 0;
  h = (h + ((g & e) | (~g & f)) + x10 + 38016083) | 0;
  d = (((d << 9) | (d >>> 23)) + a) | 0;
  h = (((h << 9) | (h >>> 23)) + e) | 0;
  c = (c + ((b & d) | (~b & a)) + x15 + -660478335) | 0;
  g = (g + ((f & h) | (~f & e)) + x15 + -660478335) | 0;
  c = (((c << 14) | (c >>> 18)) + d) | 0;
  g = (((g << 14) | (g >>> 18)) + h) | 0;
  b = (b + ((a & c) | (~a & d)) + x4 + -405537848) | 0;
  f = (f + ((e & g) | (~e & h)) + x4 + -405537848) | 0;
  b = (((b << 20) | (b >>> 12)) + c) | 0;
  f = (((f << 20) | (f >>> 12)) + g) | 0;
  a = (a + ((d & b) | (~d & c)) + x9 + 568446438) | 0;
  e = (e + ((h & f) | (~h & g)) + x9 + 568446438) | 0;
  a = (((a << 5) | (a >>> 27)) + b) | 0;
  e = (((e << 5) | (e >>> 27)) + f) | 0;
  d = (d + ((c & a) | (~c & b)) + x14 + -1019803690) | 0;
  h = (h + ((g & e) | (~g & f)) + x14 + -1019803690) | 0;
  d = (((d << 9) | (d >>> 23)) + a) | 0;
  h = (((h << 9) | (h >>> 23)) + e) | 0;
  c = (c + ((b & d) | (~b & a)) + x3 + -187363961) | 0;
  g = (g + ((f & h) | (~f & e)) + x3 + -187363961) | 0;
  c = (((c << 14) | (c >>> 18)) + d) | 0;
  g = (((g << 14) | (g >>> 18)) + h) | 0;
  b = (b + ((a & c) | (~a & d)) + x8 + 1163531501) | 0;
  f = (f + ((e & g) | (~e & h)) + x8 + 1163531501) | 0;
  b = (((b << 20) | (b >>> 12)) + c) | 0;
  f = (((f << 20) | (f >>> 12)) + g) | 0;
  a = (a + ((d & b) | (~d & c)) + x13 + -1444681467) | 0;
  e = (e + ((h & f) | (~h & g)) + x13 + -1444681467) | 0;
  a = (((a << 5) | (a >>> 27)) + b) | 0;
  e = (((e << 5) | (e >>> 27)) + f) | 0;
  d = (d + ((c & a) | (~c & b)) + x2 + -51403784) | 0;
  h = (h + ((g & e) | (~g & f)) + x2 + -51403784) | 0;
  d = (((d << 9) | (d >>> 23)) + a) | 0;
  h = (((h << 9) | (h >>> 23)) + e) | 0;
  c = (c + ((b & d) | (~b & a)) + x7 + 1735328473) | 0;
  g = (g + ((f & h) | (~f & e)) + x7 + 1735328473) | 0;
  c = (((c << 14) | (c >>> 18)) + d) | 0;
  g = (((g << 14) | (g >>> 18)) + h) | 0;
  b = (b + ((a & c) | (~a & d)) + x12 + -1926607734) | 0;
  f = (f + ((e & g) | (~e & h)) + x12 + -1926607734) | 0;
  b = (((b << 20) | (b >>> 12)) + c) | 0;
  f = (((f << 20) | (f >>> 12)) + g) | 0;
  a = (a + (b ^ c ^ d) + x5 + -378558) | 0;
  e = (e + (f ^ g ^ h) + x5 + -378558) | 0;
  a = (((a << 4) | (a >>> 28)) + b) | 0;
  e = (((e << 4) | (e >>> 28)) + f) | 0;
  d = (d + (a ^ b ^ c) + x8 + -2022574463) | 0;
  h = (h + (e ^ f ^ g) + x8 + -2022574463) | 0;
  d = (((d << 11) | (d >>> 21)) + a) | 0;
  h = (((h << 11) | (h >>> 21)) + e) | 0;
  c = (c + (d ^ a ^ b) + x11 + 1839030562) | 0;
  g = (g + (h ^ e ^ f) + x11 + 1839030562) | 0;
  c = (((c << 16) | (c >>> 16)) + d) | 0;
  g = (((g << 16) | (g >>> 16)) + h) | 0;
  b = (b + (c ^ d ^ a) + x14 + -35309556) | 0;
  f = (f + (g ^ h ^ e) + x14 + -35309556) | 0;
  b = (((b << 23) | (b >>> 9)) + c) | 0;
  f = (((f << 23) | (f >>> 9)) + g) | 0;
  a = (a + (b ^ c ^ d) + x1 + -1530992060) | 0;
  e = (e + (f ^ g ^ h) + x1 + -1530992060) | 0;
  a = (((a << 4) | (a >>> 28)) + b) | 0;
  e = (((e << 4) | (e >>> 28)) + f) | 0;
  d = (d + (a ^ b ^ c) + x4 + 1272893353) | 0;
  h = (h + (e ^ f ^ g) + x4 + 1272893353) | 0;
  d = (((d << 11) | (d >>> 21)) + a) | 0;
  h = (((h << 11) | (h >>> 21)) + e) | 0;
  c = (c + (d ^ a ^ b) + x7 + -155497632) | 0;
  g = (g + (h ^ e ^ f) + x7 + -155497632) | 0;
  c = (((c << 16) | (c >>> 16)) + d) | 0;
  g = (((g << 16) | (g >>> 16)) + h) | 0;
  b = (b + (c ^ d ^ a) + x10 + -1094730640) | 0;
  f = (f + (g ^ h ^ e) + x10 + -1094730640) | 0;
  b = (((b << 23) | (b >>> 9)) + c) | 0;
  f = (((f << 23) | (f >>> 9)) + g) | 0;
  a = (a + (b ^ c ^ d) + x13 + 681279174) | 0;
  e = (e + (f ^ g ^ h) + x13 + 681279174) | 0;
  a = (((a << 4) | (a >>> 28)) + b) | 0;
  e = (((e << 4) | (e >>> 28)) + f) | 0;
  d = (d + (a ^ b ^ c) + x0 + -358537222) | 0;
  h = (h + (e ^ f ^ g) + x0 + -358537222) | 0;
  d = (((d << 11) | (d >>> 21)) + a) | 0;
  h = (((h << 11) | (h >>> 21)) + e) | 0;
  c = (c + (d ^ a ^ b) + x3 + -722521979) | 0;
  g = (g + (h ^ e ^ f) + x3 + -722521979) | 0;
  c = (((c << 16) | (c >>> 16)) + d) | 0;
  g = (((g << 16) | (g >>> 16)) + h) | 0;
  b = (b + (c ^ d ^ a) + x6 + 76029189) | 0;
  f = (f + (g ^ h ^ e) + x6 + 76029189) | 0;
  b = (((b << 23) | (b >>> 9)) + c) | 0;
  f = (((f << 23) | (f >>> 9)) + g) | 0;
  a = (a + (b ^ c ^ d) + x9 + -640364487) | 0;
  e = (e + (f ^ g ^ h) + x9 + -640364487) | 0;
  a = (((a << 4) | (a >>> 28)) + b) | 0;
  e = (((e << 4) | (e >>> 28)) + f) | 0;
  d = (d + (a ^ b ^ c) + x12 + -421815835) | 0;
  h = (h + (e ^ f ^ g) + x12 + -421815835) | 0;
  d = (((d << 11) | (d >>> 21)) + a) | 0;
  h = (((h << 11) | (h >>> 21)) + e) | 0;
  c = (c + (d ^ a ^ b) + x15 + 530742520) | 0;
  g = (g + (h ^ e ^ f) + x15 + 530742520) | 0;
  c = (((c << 16) | (c >>> 16)) + d) | 0;
  g = (((g << 16) | (g >>> 16)) + h) | 0;
  b = (b + (c ^ d ^ a) + x2 + -995338651) | 0;
  f = (f + (g ^ h ^ e) + x2 + -995338651) | 0;
  b = (((b << 23) | (b >>> 9)) + c) | 0;
  f = (((f << 23) | (f >>> 9)) + g) | 0;
  a = (a + (c ^ (b | ~d)) + x0 + -198630844) | 0;
  e = (e + (g ^ (f | ~h)) + x0 + -198630844) | 0;
  a = (((a << 6) | (a >>> 26)) + b) | 0;
  e = (((e << 6) | (e >>> 26)) + f) | 0;
  d = (d + (b ^ (a | ~c)) + x7 + 1126891415) | 0;
  h = (h + (f ^ (e | ~g)) + x7 + 1126891415) | 0;
  d = (((d << 10) | (d >>> 22)) + a) | 0;
  h = (((h << 10) | (h >>> 22)) + e) | 0;
  c = (c + (a ^ (d | ~b)) + x14 + -1416354905) | 0;
  g = (g + (e ^ (h | ~f)) + x14 + -1416354905) | 0;
  c = (((c << 15) | (c >>> 17)) + d) | 0;
  g = (((g << 15) | (g >>> 17)) + h) | 0;
  b = (b + (d ^ (c | ~a)) + x5 + -57434055) | 0;
  f = (f + (h ^ (g | ~e)) + x5 + -57434055) | 0;
  b = (((b << 21) | (b >>> 11)) + c) | 0;
  f = (((f << 21) | (f >>> 11)) + g) | 0;
  a = (a + (c ^ (b | ~d)) + x12 + 1700485571) | 0;
  e = (e + (g ^ (f | ~h)) + x12 + 1700485571) | 0;
  a = (((a << 6) | (a >>> 26)) + b) | 0;
  e = (((e << 6) | (e >>> 26)) + f) | 0;
  d = (d + (b ^ (a | ~c)) + x3 + -1894986606) | 0;
  h = (h + (f ^ (e | ~g)) + x3 + -1894986606) | 0;
  d = (((d << 10) | (d >>> 22)) + a) | 0;
  h = (((h << 10) | (h >>> 22)) + e) | 0;
  c = (c + (a ^ (d | ~b)) + x10 + -1051523) | 0;
  g = (g + (e ^ (h | ~f)) + x10 + -1051523) | 0;
  c = (((c << 15) | (c >>> 17)) + d) | 0;
  g = (((g << 15) | (g >>> 17)) + h) | 0;
  b = (b + (d ^ (c | ~a)) + x1 + -2054922799) | 0;
  f = (f + (h ^ (g | ~e)) + x1 + -2054922799) | 0;
  b = (((b << 21) | (b >>> 11)) + c) | 0;
  f = (((f << 21) | (f >>> 11)) + g) | 0;
  a = (a + (c ^ (b | ~d)) + x8 + 1873313359) | 0;
  e = (e + (g ^ (f | ~h)) + x8 + 1873313359) | 0;
  a = (((a << 6) | (a >>> 26)) + b) | 0;
  e = (((e << 6) | (e >>> 26)) + f) | 0;
  d = (d + (b ^ (a | ~c)) + x15 + -30611744) | 0;
  h = (h + (f ^ (e | ~g)) + x15 + -30611744) | 0;
  d = (((d << 10) | (d >>> 22)) + a) | 0;
  h = (((h << 10) | (h >>> 22)) + e) | 0;
  c = (c + (a ^ (d | ~b)) + x6 + -1560198380) | 0;
  g = (g + (e ^ (h | ~f)) + x6 + -1560198380) | 0;
  c = (((c << 15) | (c >>> 17)) + d) | 0;
  g = (((g << 15) | (g >>> 17)) + h) | 0;
  b = (b + (d ^ (c | ~a)) + x13 + 1309151649) | 0;
  f = (f + (h ^ (g | ~e)) + x13 + 1309151649) | 0;
  b = (((b << 21) | (b >>> 11)) + c) | 0;
  f = (((f << 21) | (f >>> 11)) + g) | 0;
  a = (a + (c ^ (b | ~d)) + x4 + -145523070) | 0;
  e = (e + (g ^ (f | ~h)) + x4 + -145523070) | 0;
  a = (((a << 6) | (a >>> 26)) + b) | 0;
  e = (((e << 6) | (e >>> 26)) + f) | 0;
  d = (d + (b ^ (a | ~c)) + x11 + -1120210379) | 0;
  h = (h + (f ^ (e | ~g)) + x11 + -1120210379) | 0;
  d = (((d << 10) | (d >>> 22)) + a) | 0;
  h = (((h << 10) | (h >>> 22)) + e) | 0;
  c = (c + (a ^ (d | ~b)) + x2 + 718787259) | 0;
  g = (g + (e ^ (h | ~f)) + x2 + 718787259) | 0;
  c = (((c << 15) | (c >>> 17)) + d) | 0;
  g = (((g << 15) | (g >>> 17)) + h) | 0;
  b = (b + (d ^ (c | ~a)) + x9 + -343485551) | 0;
  f = (f + (h ^ (g | ~e)) + x9 + -343485551) | 0;
  b = (((b << 21) | (b >>> 11)) + c) | 0;
  f = (((f << 21) | (f >>> 11)) + g) | 0;
  st[0] = (st[0] + a) | 0;
  st[1] = (st[1] + b) | 0;
  st[2] = (st[2] + c) | 0;
  st[3] = (st[3] + d) | 0;
  su[0] = (su[0] + e) | 0;
  su[1] = (su[1] + f) | 0;
  su[2] = (su[2] + g) | 0;
  su[3] = (su[3] + h) | 0;
}

/** One shot; text is encoded as UTF-8. */
export function md5Hex(data: ArrayBuffer | ArrayBufferView | string): string {
  return new MD5().append(data).digest();
}

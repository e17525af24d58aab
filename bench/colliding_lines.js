'use strict';
// The colliding-hash case: 200,000 printable 8-byte lines whose hashes under the line hash
// that interning used before it was keyed (fixed, with every step invertible) share their low
// 20 bits, so that every one of them lands in one probe run of the identity map. The lines are
// made here by running that hash backwards, never stored as a file.
//
// That hash of an 8-byte line with bytes c (a little-endian word):
//   t = ((9 * G) ^ c) * C;  s = t ^ (t >> 29);  y = s ^ (s >> 32);  x = y * G;
//   h = x ^ (x >> 31)
// with G = 0x9E3779B97F4A7C15 and C = 0xD6E8FEB86659FD93, all modulo 2^64; the map's slot is
// the low bits of h. The low 20 bits of h are x[0..19] ^ x[31..50], which depend on the low 51
// bits of y alone (multiplication carries only upwards). So each x whose bits 0..19 equal its
// bits 31..50 gives the low 51 bits of y, the top 13 bits of y are free, and every such y
// runs back through the invertible steps to one word c; the words whose 8 bytes are all
// printable are the lines. About 1 word in 2,800 is printable, so about 0.5 G candidates
// are tried, each with a few 32-bit operations.

const MASK64 = (1n << 64n) - 1n;
const G = 0x9e3779b97f4a7c15n;
const C = 0xd6e8feb86659fd93n;
const S0 = (9n * G) & MASK64;

// The inverse of an odd number modulo 2^64, by Newton's iteration (each step doubles the
// correct low bits; 3 bits are right from the start).
function inverse64(a) {
  let x = a;
  for (let i = 0; i < 5; i++) x = (x * (2n - a * x)) & MASK64;
  return x;
}

const G_INVERSE = inverse64(G);
const C_INVERSE = inverse64(C);
const lo32 = (v) => Number(v & 0xffffffffn) | 0;
const hi32 = (v) => Number((v >> 32n) & 0xffffffffn) | 0;

// The old hash, forwards, on one 8-byte line: the check that the inversion is right.
function oldHash(line) {
  let c = 0n;
  for (let i = 7; i >= 0; i--) c = (c << 8n) | BigInt(line.charCodeAt(i));
  let t = ((S0 ^ c) * C) & MASK64;
  t ^= t >> 29n;
  t ^= t >> 32n;
  t = (t * G) & MASK64;
  return t ^ (t >> 31n);
}

// High 32 bits of the 64-bit product of two unsigned 32-bit numbers.
function mulHigh32(a, b) {
  const a0 = a & 0xffff;
  const a1 = a >>> 16;
  const b0 = b & 0xffff;
  const b1 = b >>> 16;
  const low = a0 * b0;
  const middle = a1 * b0 + (low >>> 16);
  const middle2 = a0 * b1 + (middle & 0xffff);
  return (a1 * b1 + Math.floor(middle / 65536) + Math.floor(middle2 / 65536)) | 0;
}

// Whether the 4 bytes of a 32-bit word are printable ASCII, 0x20 to 0x7e, all at once: with
// every top bit clear, adding 0x60 to each byte sets its top bit exactly when it is at least
// 0x20, and adding 1 exactly when it is 0x7f, and neither carries into the next byte.
const printable = (word) =>
  (word & 0x80808080) === 0 &&
  ((word + 0x60606060) & 0x80808080) === (0x80808080 | 0) &&
  ((word + 0x01010101) & 0x80808080) === 0;

const wordBytes = (word) =>
  String.fromCharCode(word & 0xff, (word >>> 8) & 0xff, (word >>> 16) & 0xff, word >>> 24);

const C_INVERSE_LO = lo32(C_INVERSE);
const C_INVERSE_HI = hi32(C_INVERSE);
const S0_LO = lo32(S0);
const S0_HI = hi32(S0);

// Appends to `lines` the printable lines of the 8,192 words whose y has the low 51 bits
// (yLo, the low 19 bits of yHi) and any top 13 bits.
function printableWords(yLo, yHi, lines) {
  for (let top = 0; top < 8192; top++) {
    const sHi = yHi | (top << 19);
    const sLo = yLo ^ sHi;
    // t = s ^ (s >> 29) ^ (s >> 58), the inverse of s = t ^ (t >> 29).
    const tLo = sLo ^ ((sLo >>> 29) | (sHi << 3)) ^ (sHi >>> 26);
    const cLo = Math.imul(tLo, C_INVERSE_LO) ^ S0_LO;
    if ((cLo & 0x80808080) !== 0 || ((cLo + 0x60606060) & 0x80808080) !== (0x80808080 | 0)) {
      continue;
    }
    if (((cLo + 0x01010101) & 0x80808080) !== 0) continue;
    const tHi = sHi ^ (sHi >>> 29);
    const cHi =
      (mulHigh32(tLo, C_INVERSE_LO) + Math.imul(tLo, C_INVERSE_HI) + Math.imul(tHi, C_INVERSE_LO)) ^
      S0_HI;
    if (printable(cHi)) lines.push(wordBytes(cLo) + wordBytes(cHi));
  }
}

// `count` distinct printable 8-byte lines whose old hashes all end in the 20 bits `target`,
// the same lines on every run.
function collidingLines(count, target = 0) {
  const lines = [];
  for (let u = 0n; lines.length < count; u++) {
    // x: bits 20..50 from u, bits 0..19 equal to bits 31..50 xor the target.
    const x = (u << 20n) | (((u >> 11n) & 0xfffffn) ^ BigInt(target));
    const y = (x * G_INVERSE) & ((1n << 51n) - 1n);
    printableWords(lo32(y), hi32(y), lines);
  }
  lines.length = count;
  // A sample checked forwards: a slip in the inversion would make an ordinary case of this.
  for (let i = 0; i < lines.length; i += 997) {
    if ((oldHash(lines[i]) & 0xfffffn) !== BigInt(target)) {
      throw new Error(`colliding_lines: line ${i} does not collide`);
    }
  }
  return lines;
}

const LINE_COUNT = 200000;

// The case: the lines against themselves with the first and the last line changed, so that
// no common prefix or suffix trims them away before interning.
const COLLIDING_CASE = {
  name: 'h1',
  about: '200,000 lines crafted to collide in the old line hash, 2 changed',
  build: () => {
    const lines = collidingLines(LINE_COUNT + 2);
    const changed = lines.slice(0, LINE_COUNT);
    changed[0] = lines[LINE_COUNT];
    changed[LINE_COUNT - 1] = lines[LINE_COUNT + 1];
    const text = (l) => l.join('\n') + '\n';
    return [text(lines.slice(0, LINE_COUNT)), text(changed)];
  },
};

module.exports = { collidingLines, oldHash, COLLIDING_CASE };

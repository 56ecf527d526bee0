// Stored file contents, addressed by MD5 as the service addresses them. A blob keeps the pieces it
// was stored in (no copy into one large buffer): buffers for content made in memory, files for
// uploaded parts (see parts.js). Ranges are cut across the pieces.

import { createHash } from 'node:crypto';
import { createReadStream } from 'node:fs';

export function md5Hex(buffer) {
  return createHash('md5').update(buffer).digest('hex');
}

/** A piece is `{ size, bytes }` in memory or `{ size, file }` on disk. */
export function memoryPiece(bytes) {
  return { size: bytes.length, bytes };
}

export function makeBlob(chunks) {
  const hash = createHash('md5');
  let size = 0;
  for (const chunk of chunks) {
    hash.update(chunk);
    size += chunk.length;
  }
  return { md5: hash.digest('hex'), size, pieces: chunks.map(memoryPiece) };
}

// The bytes [start, end) of a list of pieces, as buffers in order.
export async function* piecesRange(pieces, start, end) {
  let offset = 0;
  for (const piece of pieces) {
    if (offset >= end) break;
    const from = Math.max(start, offset);
    const to = Math.min(end, offset + piece.size);
    if (from < to) {
      if (piece.bytes) yield piece.bytes.subarray(from - offset, to - offset);
      else yield* createReadStream(piece.file, { start: from - offset, end: to - offset - 1 });
    }
    offset += piece.size;
  }
}

export function blobRange(blob, start, end) {
  return piecesRange(blob.pieces, start, end);
}

export async function blobBytes(blob) {
  const chunks = [];
  for await (const chunk of blobRange(blob, 0, blob.size)) chunks.push(chunk);
  return Buffer.concat(chunks);
}

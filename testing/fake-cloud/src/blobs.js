// Stored file contents, addressed by MD5 as the service addresses them. A blob keeps the parts it
// was uploaded in (no copy into one large buffer), and ranges are cut across those parts.

import { createHash } from 'node:crypto';

export function md5Hex(buffer) {
  return createHash('md5').update(buffer).digest('hex');
}

export function makeBlob(chunks) {
  const hash = createHash('md5');
  let size = 0;
  for (const chunk of chunks) {
    hash.update(chunk);
    size += chunk.length;
  }
  return { md5: hash.digest('hex'), size, chunks };
}

// The bytes [start, end) of a blob as a list of buffer views.
export function blobRange(blob, start, end) {
  const pieces = [];
  let offset = 0;
  for (const chunk of blob.chunks) {
    const from = Math.max(start, offset);
    const to = Math.min(end, offset + chunk.length);
    if (from < to) pieces.push(chunk.subarray(from - offset, to - offset));
    offset += chunk.length;
    if (offset >= end) break;
  }
  return pieces;
}

export function blobBytes(blob) {
  return Buffer.concat(blob.chunks);
}

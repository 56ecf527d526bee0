// Reading a file for the service: the MD5 of the whole file and of every part, read in blocks so
// that no file is ever held in the page whole, and parts as Base64 text for the JSON route.

import { MD5 } from '../md5';

export interface ContentHashes {
  md5: string;
  /** One digest per part of `partSize` bytes; a single digest of nothing for an empty file. */
  parts: string[];
}

/**
 * One pass over the file in `block`-sized reads feeds the whole-file digest and the digest of
 * the part each byte belongs to, so the bytes cross the gateway once instead of twice.
 * `checkpoint` runs before every read and before the digest; it throws to stop.
 */
export async function hashContent(file: Blob, partSize: number, block: number, checkpoint: () => void): Promise<ContentHashes> {
  const whole = new MD5();
  const parts: string[] = [];
  let part = new MD5();
  let partFill = 0;
  for (let at = 0; at < file.size; ) {
    checkpoint();
    const end = Math.min(file.size, at + block);
    const bytes = new Uint8Array(await file.slice(at, end).arrayBuffer());
    whole.append(bytes);
    for (let offset = 0; offset < bytes.length; ) {
      const take = Math.min(partSize - partFill, bytes.length - offset);
      part.append(bytes.subarray(offset, offset + take));
      partFill += take;
      offset += take;
      if (partFill === partSize) {
        parts.push(part.digest());
        part = new MD5();
        partFill = 0;
      }
    }
    at = end;
  }
  checkpoint();
  if (partFill > 0 || parts.length === 0) parts.push(part.digest());
  return { md5: whole.digest(), parts };
}

/** The MD5 of one slice, read in blocks. */
export async function hashSlice(file: Blob, from: number, to: number, block: number, checkpoint: () => void): Promise<string> {
  const md5 = new MD5();
  for (let at = from; at < to; ) {
    checkpoint();
    const end = Math.min(to, at + block);
    md5.append(new Uint8Array(await file.slice(at, end).arrayBuffer()));
    at = end;
  }
  return md5.digest();
}

/** The binary text is built 32 KiB at a time: one call with every byte as an argument overflows. */
const BASE64_PIECE = 32768;

/** Standard Base64 (RFC 4648). */
export function toBase64(data: ArrayBuffer | Uint8Array): string {
  const bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
  let binary = '';
  for (let at = 0; at < bytes.length; at += BASE64_PIECE) {
    binary += String.fromCharCode.apply(null, bytes.subarray(at, at + BASE64_PIECE) as unknown as number[]);
  }
  return btoa(binary);
}

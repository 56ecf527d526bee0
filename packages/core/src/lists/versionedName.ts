// The name a downloaded version is saved under: "demo(v3).txt". The mark goes before the last dot
// unless that dot leads the name (a hidden file), in which case it goes at the end.

export function versionedName(name: string, no: number): string {
  const mark = `(v${no})`;
  const dot = name.lastIndexOf('.');
  return dot > 0 ? `${name.slice(0, dot)}${mark}${name.slice(dot)}` : `${name}${mark}`;
}

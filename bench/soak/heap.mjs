// Heap snapshots of V8 (the DevTools format) boiled down to counts and bytes per kind of object,
// and the kinds that grew from one snapshot to another.

/** Map of "type name" to { count, size } over every node of the snapshot's JSON text. */
export function summarize(text) {
  const snap = JSON.parse(text);
  const fields = snap.snapshot.meta.node_fields;
  const types = snap.snapshot.meta.node_types[0];
  const width = fields.length;
  const at = (name) => fields.indexOf(name);
  const [iType, iName, iSize] = [at('type'), at('name'), at('self_size')];
  const detachedAt = at('detachedness');
  const kinds = new Map();
  const { nodes, strings } = snap;
  for (let i = 0; i < nodes.length; i += width) {
    const type = types[nodes[i + iType]];
    let name = type === 'string' || type === 'concatenated string' || type === 'sliced string' ? '(string)' : strings[nodes[i + iName]];
    if (name.length > 80) name = `${name.slice(0, 77)}...`;
    if (detachedAt >= 0 && nodes[i + detachedAt] === 2) name = `Detached ${name}`;
    const key = `${type} ${name}`;
    const k = kinds.get(key) ?? { count: 0, size: 0 };
    k.count += 1;
    k.size += nodes[i + iSize];
    kinds.set(key, k);
  }
  return kinds;
}

/** The kinds that grew from `before` to `after`, most added bytes first. */
export function growth(before, after) {
  const out = [];
  for (const [key, k] of after) {
    const b = before.get(key) ?? { count: 0, size: 0 };
    if (k.size > b.size || k.count > b.count) out.push({ key, count: k.count, dCount: k.count - b.count, dSize: k.size - b.size });
  }
  return out.sort((x, y) => y.dSize - x.dSize);
}

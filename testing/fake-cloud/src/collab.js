// Collaborators: people given one file or folder by hand, with the permission bits they hold.
// A grant covers the node and everything below it; the nearest grant on the way up wins, so a
// folder's collaborator can be given less (or more) on one file inside it.

export function grantsOf(node) {
  return Object.entries(node.grants ?? {}).filter(([, perm]) => perm > 0);
}

// The nearest node, from `node` upwards, that holds a grant for the user, with its bits.
export function nearestGrant(state, node, userId) {
  for (let at = node; at && !at.virtual; at = at.parent_id && at.parent_id !== '0' ? state.nodes.get(at.parent_id) : null) {
    const perm = at.grants?.[userId];
    if (perm !== undefined) return { node: at, perm };
  }
  return null;
}

// The nearest strict ancestor that has collaborators of its own.
export function collabAncestor(state, node) {
  for (let at = node.parent_id && node.parent_id !== '0' ? state.nodes.get(node.parent_id) : null; at; ) {
    if (grantsOf(at).length > 0) return at;
    at = at.parent_id && at.parent_id !== '0' ? state.nodes.get(at.parent_id) : null;
  }
  return null;
}

export function collaboratorRows(state, node) {
  return grantsOf(node).map(([userId, perm]) => ({
    user_id: userId,
    name: state.users.get(userId)?.name ?? '',
    perm,
    created_at: node.grantedAt?.[userId] ?? node.ctime,
  }));
}

// What a node view says about its collaboration to this viewer: the names of its own
// collaborators, who started the collaboration the viewer is part of, and whether it is only
// inherited from a folder above.
export function collabFacts(state, user, node) {
  if (node.virtual) return { collaborators: [], collab_by: '', collab_inherited: false };
  const own = grantsOf(node);
  const above = own.length === 0 ? collabAncestor(state, node) : null;
  const mine = node.owner_id !== user.id ? nearestGrant(state, node, user.id) : null;
  const by = mine && mine.perm > 0 ? (state.users.get(mine.node.owner_id)?.name ?? '') : '';
  return {
    collaborators: own.map(([userId]) => state.users.get(userId)?.name ?? '').filter((name) => name !== ''),
    collab_by: by,
    collab_inherited: !!above || (!!mine && mine.node !== node),
  };
}

import { describe, expect, it } from 'vitest';
import { canTrashNode, formFactorOf, hasPerm, isPersonalSpaceId, isViewOnly, quotaAllowsUpload, isRefreshEvent, WS_EVENT } from '../src';

describe('permission bits', () => {
  it('tests every bit asked for', () => {
    expect(hasPerm(3, 1)).toBe(true);
    expect(hasPerm(3, 4)).toBe(false);
    expect(hasPerm(31, 8 | 16)).toBe(true);
    expect(hasPerm(8, 8 | 16)).toBe(false);
    expect(isViewOnly(3)).toBe(true);
    expect(isViewOnly(5)).toBe(false);
  });

  it.each([
    [{ perm: 8, space_id: '7', creator_id: 'u1' }, 'u1', true],
    [{ perm: 8, creator_id: 'u1' }, 'u1', false],
    [{ perm: 8, space_id: '0', creator_id: 'u1' }, 'u1', false],
    [{ perm: 8, space_id: '7', creator_id: 'u2' }, 'u1', false],
    [{ perm: 8, space_id: '7', creator_id: 'u1' }, undefined, false],
    [{ perm: 1, space_id: '7', creator_id: 'u1' }, 'u1', false],
    [{ perm: 16 }, undefined, true],
  ])('canTrashNode(%j, %s) = %s', (node, viewer, expected) => {
    expect(canTrashNode(node, viewer)).toBe(expected);
  });

  it('reads personal nodes and quotas as the service means them', () => {
    expect([undefined, null, '', '0'].every((id) => isPersonalSpaceId(id))).toBe(true);
    expect(isPersonalSpaceId('12')).toBe(false);
    expect(quotaAllowsUpload({ limit: 0, status: 0 })).toBe(false);
    expect(quotaAllowsUpload({ limit: 100, status: 2 })).toBe(false);
    expect(quotaAllowsUpload({ limit: 100, status: 0 })).toBe(true);
    expect(formFactorOf('ios')).toBe('mobile');
    expect(formFactorOf('desktop')).toBe('wide');
  });

  it('names the events that make lists reload', () => {
    expect(Object.keys(WS_EVENT)).toHaveLength(13);
    const refresh = Object.values(WS_EVENT).filter(isRefreshEvent);
    expect(refresh.sort()).toEqual(
      ['node.acl_changed', 'node.created', 'node.deleted', 'node.restored', 'node.updated', 'share.inbox', 'trash.changed'].sort(),
    );
  });
});

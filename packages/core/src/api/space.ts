// Team spaces, their members and department grants.

import type { SpaceRole } from '@harbex/shared';
import type { HttpClient } from '../http';
import type { DeptGrant, EntityId, ListData, Space, SpaceMember } from '../types';
import { compact, listOf, seg } from './util';

export class SpaceApi {
  constructor(private readonly http: HttpClient) {}

  list(page: number = 1, page_size: number = 20): Promise<ListData<Space>> {
    return this.http.get('/spaces', { page, page_size });
  }

  /** `quota_limit` absent or 0: no own limit, the common pool applies. */
  create(body: { name: string; quota_limit?: number }): Promise<Space> {
    return this.http.post('/spaces', compact({ name: body.name, quota_limit: body.quota_limit }));
  }

  get(id: EntityId): Promise<Space> {
    return this.http.get(`/spaces/${seg(id)}`);
  }

  update(id: EntityId, body: { name?: string; quota_limit?: number }): Promise<Space> {
    return this.http.patch(`/spaces/${seg(id)}`, compact({ name: body.name, quota_limit: body.quota_limit }));
  }

  remove(id: EntityId): Promise<void> {
    return this.http.del(`/spaces/${seg(id)}`);
  }

  members(id: EntityId, page: number = 1, page_size: number = 50): Promise<ListData<SpaceMember>> {
    return this.http.get(`/spaces/${seg(id)}/members`, { page, page_size });
  }

  addMembers(id: EntityId, body: { user_ids: EntityId[]; role: SpaceRole }): Promise<void> {
    return this.http.post(`/spaces/${seg(id)}/members`, { user_ids: body.user_ids, role: body.role });
  }

  updateMemberRole(id: EntityId, uid: EntityId, role: SpaceRole): Promise<void> {
    return this.http.patch(`/spaces/${seg(id)}/members/${seg(uid)}`, { role });
  }

  removeMember(id: EntityId, uid: EntityId): Promise<void> {
    return this.http.del(`/spaces/${seg(id)}/members/${seg(uid)}`);
  }

  async deptGrants(id: EntityId): Promise<DeptGrant[]> {
    return listOf(await this.http.get(`/spaces/${seg(id)}/dept-grants`));
  }

  /** The client brings the department's name from its directory; the service cannot look it up. */
  addDeptGrant(id: EntityId, body: { dept_ext_id: string; role: SpaceRole; dept_name?: string }): Promise<DeptGrant> {
    return this.http.post(
      `/spaces/${seg(id)}/dept-grants`,
      compact({ dept_ext_id: body.dept_ext_id, role: body.role, dept_name: body.dept_name }),
    );
  }

  removeDeptGrant(id: EntityId, deptExtId: string): Promise<void> {
    return this.http.del(`/spaces/${seg(id)}/dept-grants/${seg(deptExtId)}`);
  }
}

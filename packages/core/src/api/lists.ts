// Search, recent items, trash, notifications, tasks, preferences and people.

import { TASK_STATUS } from '@harbex/shared';
import type { HttpClient } from '../http';
import type {
  ContentSearchItem,
  EntityId,
  ListData,
  Node,
  NotificationListData,
  OrgDepartment,
  OrgTreeData,
  Preferences,
  SearchResultItem,
  Task,
  UserBrief,
} from '../types';
import { pick, seg } from './util';

export interface SearchFilesQuery {
  q: string;
  scope?: string;
  type?: string;
  sort?: string;
  page?: number;
  page_size?: number;
}

export class SearchApi {
  constructor(private readonly http: HttpClient) {}

  files(query: SearchFilesQuery): Promise<ListData<SearchResultItem>> {
    return this.http.get('/search/files', pick(query, ['q', 'scope', 'type', 'sort', 'page', 'page_size']));
  }

  content(query: { q: string; page?: number; page_size?: number }): Promise<ListData<ContentSearchItem>> {
    return this.http.get('/search/content', pick(query, ['q', 'page', 'page_size']));
  }
}

export class RecentApi {
  constructor(private readonly http: HttpClient) {}

  list(query?: { limit?: number }): Promise<ListData<Node>> {
    return this.http.get('/recent', pick(query, ['limit']));
  }

  clear(): Promise<null> {
    return this.http.del('/recent');
  }
}

export class TrashApi {
  constructor(private readonly http: HttpClient) {}

  /** Only top-level items; children of a deleted folder follow it. */
  list(page: number = 1, pageSize: number = 50): Promise<ListData<Node>> {
    return this.http.get('/trash', { page, page_size: pageSize });
  }

  purge(id: EntityId): Promise<null> {
    return this.http.del(`/trash/${seg(id)}`);
  }

  empty(): Promise<Task> {
    return this.http.postEmpty('/trash/empty');
  }
}

export class NotificationApi {
  constructor(private readonly http: HttpClient) {}

  list(query?: { page?: number; page_size?: number; unread_only?: boolean; type?: string }): Promise<NotificationListData> {
    return this.http.get('/notifications', pick(query, ['page', 'page_size', 'unread_only', 'type']));
  }

  read(id: EntityId): Promise<null> {
    return this.http.post(`/notifications/${seg(id)}/read`, {});
  }

  readAll(): Promise<{ updated: number }> {
    return this.http.post('/notifications/read-all', {});
  }

  remove(id: EntityId): Promise<null> {
    return this.http.del(`/notifications/${seg(id)}`);
  }

  clearRead(): Promise<{ deleted: number }> {
    return this.http.post('/notifications/clear-read', {});
  }
}

export class TaskApi {
  constructor(private readonly http: HttpClient) {}

  list(query?: { page?: number; page_size?: number; type?: string; status?: string }): Promise<ListData<Task>> {
    return this.http.get('/tasks', pick(query, ['page', 'page_size', 'type', 'status']));
  }

  /** Only finished tasks may be deleted (409 otherwise). */
  remove(taskId: EntityId): Promise<{ deleted: boolean }> {
    return this.http.del(`/tasks/${seg(taskId)}`);
  }

  clearFinished(): Promise<{ deleted: number }> {
    return this.http.del('/tasks');
  }

  settled(task: Pick<Task, 'status'> | null | undefined): boolean {
    return task?.status === TASK_STATUS.DONE || task?.status === TASK_STATUS.FAILED;
  }
}

export class MeApi {
  constructor(private readonly http: HttpClient) {}

  async getPreferences(): Promise<Preferences> {
    return (await this.http.get<Preferences | null>('/me/preferences')) ?? {};
  }

  /** The reply is the complete set, which replaces the caller's copy: no local merging. */
  async updatePreferences(patch: Partial<Preferences>): Promise<Preferences> {
    return (await this.http.patch<Preferences | null>('/me/preferences', patch)) ?? {};
  }
}

export class UserApi {
  constructor(private readonly http: HttpClient) {}

  search(q: string, limit: number = 20): Promise<{ list: UserBrief[] }> {
    return this.http.get('/users/search', { q, limit });
  }

  departments(): Promise<{ list: OrgDepartment[] }> {
    return this.http.get('/org/departments');
  }

  orgTree(): Promise<OrgTreeData> {
    return this.http.get('/org/tree');
  }
}

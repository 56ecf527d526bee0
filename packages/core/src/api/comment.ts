// Comments on a node.

import type { HttpClient } from '../http';
import type { Comment, CommentListData, EntityId } from '../types';
import { compact, pick, seg } from './util';
import type { PageQuery } from './node';

export class CommentApi {
  constructor(private readonly http: HttpClient) {}

  list(nodeId: EntityId, query?: PageQuery): Promise<CommentListData> {
    return this.http.get(`/nodes/${seg(nodeId)}/comments`, pick(query, ['page', 'page_size']));
  }

  create(nodeId: EntityId, req: { content: string; parent_id?: EntityId; mentions?: EntityId[] }): Promise<Comment> {
    return this.http.post(
      `/nodes/${seg(nodeId)}/comments`,
      compact({ content: req.content, parent_id: req.parent_id, mentions: req.mentions }),
    );
  }

  remove(id: EntityId): Promise<null> {
    return this.http.del(`/comments/${seg(id)}`);
  }
}

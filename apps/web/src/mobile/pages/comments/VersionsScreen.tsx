// The version history of a file on a phone; restoring writes the chosen version as the new
// current one, so what is current now stays in the history.

import { formatBytes, formatRelative, messageOf, nodeApi, type Node, type Version } from '@harbex/core';
import { useLoader } from '@harbex/ui';
import { useMobile } from '../../frame/MobileContext';
import type { ScreenOf } from '../../frame/types';
import { canEdit, EmptyState, FailState, Page, SkeletonList } from '../../ui';
import './comments.css';

export const VERSIONS_PAGE_SIZE = 50;
const NONE: Version[] = [];

export type VersionsApi = Pick<typeof nodeApi, 'versions' | 'restoreVersion'>;

export interface VersionsScreenProps {
  node: Node;
  onBack: () => void;
  api?: VersionsApi;
}

function versionLine(v: Version): string {
  const parts = [formatBytes(v.size), formatRelative(v.mtime)];
  if (v.creator_name) parts.push(v.creator_name);
  return parts.join(' · ');
}

export function VersionsScreen({ node, onBack, api = nodeApi }: VersionsScreenProps) {
  const { toast, confirm, refreshFiles } = useMobile();
  const versions = useLoader(async () => (await api.versions(node.id, { page: 1, page_size: VERSIONS_PAGE_SIZE }))?.list ?? [], [node.id], { initial: NONE });
  const mayRestore = canEdit(node);

  const restore = async (v: Version) => {
    if (!(await confirm(`恢复版本 ${v.no}`, '会把这一版写成新的当前版本，现在的内容仍留在历史里。', '恢复'))) return;
    try {
      await api.restoreVersion(node.id, v.no);
    } catch (error) {
      toast(messageOf(error) || '恢复失败', 'err');
      return;
    }
    toast('已恢复为新版本', 'ok');
    refreshFiles();
    void versions.reload();
  };

  let body;
  if (versions.error) body = <FailState text={versions.error} onRetry={() => void versions.reload()} />;
  else if (versions.loading && versions.data.length === 0) body = <SkeletonList rows={4} />;
  else if (versions.data.length === 0) body = <EmptyState text="没有更早的版本" />;
  else {
    body = (
      <ul className="m-versions">
        {versions.data.map((v) => (
          <li key={v.no} className="m-version">
            <span className="m-version-text">
              <span className="m-version-no">{`版本 ${v.no}`}</span>
              <span className="m-version-line">{versionLine(v)}</span>
            </span>
            {mayRestore && (
              <button type="button" className="m-btn m-version-restore" onClick={() => void restore(v)}>
                恢复
              </button>
            )}
          </li>
        ))}
      </ul>
    );
  }

  return (
    <Page title={node.name} onBack={onBack}>
      {body}
    </Page>
  );
}

export function VersionsScreenView({ screen }: { screen: ScreenOf<'versions'> }) {
  const { pop } = useMobile();
  return <VersionsScreen node={screen.node} onBack={pop} />;
}

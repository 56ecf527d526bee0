// The file-control dialogs: follow, edit mode, exclusive lock, classification and urge. Each is
// one dialog that sends one request; a failure keeps it open with the service's message.

import { useState, type ReactNode } from 'react';
import { messageOf, nodeApi, type ClassificationLevel, type Node, type UrgeCandidate } from '@harbex/core';
import { dateTimeLabel, DateTimeField, Modal, parseLocalDateTime, useLoader, type ControlAction, type ToastKind } from '@harbex/ui';

const NO_CANDIDATES: UrgeCandidate[] = [];

export const URGE_MAX_RECIPIENTS = 20;
export const URGE_MIN_AHEAD_MS = 60_000;
export const URGE_MAX_AHEAD_MS = 90 * 24 * 3600_000;
const REASON_MAX = 200;
const NOTE_MAX = 500;

export interface FileControlProps {
  action: ControlAction;
  node: Node;
  clearance: number;
  levels: readonly ClassificationLevel[];
  onClose: () => void;
  onChanged: () => void;
  onToast: (text: string, kind: ToastKind) => void;
}

type Api = Pick<typeof nodeApi, 'follow' | 'setEditMode' | 'lock' | 'unlock' | 'setClassification' | 'createUrge' | 'urgeCandidates'>;

interface Shared {
  busy: boolean;
  run: (request: () => Promise<unknown>, success: string, changed?: boolean) => Promise<void>;
  close: () => void;
}

function useRunner(p: FileControlProps): Shared {
  const [busy, setBusy] = useState(false);
  const run = async (request: () => Promise<unknown>, success: string, changed = true) => {
    setBusy(true);
    try {
      await request();
    } catch (e) {
      p.onToast(messageOf(e), 'err');
      setBusy(false);
      return;
    }
    p.onToast(success, 'ok');
    if (changed) p.onChanged();
    p.onClose();
  };
  return { busy, run, close: () => (busy ? undefined : p.onClose()) };
}

function Buttons({ cancel, ok, okBusy, busy, disabled, onCancel, onOk }: {
  cancel: string;
  ok: string;
  okBusy?: string;
  busy: boolean;
  disabled?: boolean;
  onCancel: () => void;
  onOk: () => void;
}) {
  return (
    <>
      <button type="button" className="btn" onClick={onCancel} disabled={busy}>
        {cancel}
      </button>
      <button type="button" className="btn primary" onClick={onOk} disabled={busy || disabled}>
        {busy && okBusy ? okBusy : ok}
      </button>
    </>
  );
}

/** One sentence and two buttons: the plain dialogs that send a single request. */
function Simple({ title, body, shared, cancel = '取消', ok = '确定', okBusy, onOk }: {
  title: string;
  body: ReactNode;
  shared: Shared;
  cancel?: string;
  ok?: string;
  okBusy?: string;
  onOk: () => void;
}) {
  const footer = <Buttons cancel={cancel} ok={ok} okBusy={okBusy} busy={shared.busy} onCancel={shared.close} onOk={onOk} />;
  return (
    <Modal title={title} onClose={shared.close} footer={footer}>
      <p className="control-text">{body}</p>
    </Modal>
  );
}

function FollowDialog({ p, api }: { p: FileControlProps; api: Api }) {
  const shared = useRunner(p);
  const followed = !!p.node.followed;
  return (
    <Simple
      title={followed ? '取消关注' : '关注'}
      shared={shared}
      body={
        followed
          ? '取消后不再接收这份文件的变更提醒。已经收到的通知还在。'
          : '关注后，这份文件的新版本、新评论和新分享会发到通知中心。收藏仍然只是星标，不会提醒。'
      }
      okBusy="保存中…"
      onOk={() =>
        void shared.run(() => api.follow(p.node.id, !followed), followed ? '已取消关注' : '已关注。内容、评论和新分享会通知你，这不是收藏。')
      }
    />
  );
}

function ModeDialog({ p, api }: { p: FileControlProps; api: Api }) {
  const shared = useRunner(p);
  const next = p.node.edit_mode === 'exclusive' ? 'collab' : 'exclusive';
  return (
    <Simple
      title="编辑方式"
      shared={shared}
      body={next === 'exclusive' ? '独占和协同是两种模式。切换前不能有人正在协同，也不能有未放开的独占锁。' : '改回协同后，不再要求先取得独占锁。'}
      okBusy="保存中…"
      onOk={() =>
        void shared.run(
          () => api.setEditMode(p.node.id, next),
          next === 'exclusive' ? '已改为独占。其他人要等你取得并放开锁。' : '已改为协同。在线编辑可以同时进行。',
        )
      }
    />
  );
}

function LockDialog({ p, api }: { p: FileControlProps; api: Api }) {
  const shared = useRunner(p);
  const holder = p.node.lock?.holder_name ?? '';
  return (
    <Simple
      title="独占编辑锁"
      shared={shared}
      body={holder ? `当前由${holder}持有。只有持有人能放开。管理员强制解开要在后台填写原因。` : '取得后只有你能在线编辑或覆盖上传。其他人仍可预览和下载。'}
      cancel="关闭"
      ok={holder ? '放开锁' : '取得锁'}
      onOk={() =>
        void shared.run(
          () => (holder ? api.unlock(p.node.id) : api.lock(p.node.id)),
          holder ? '已放开编辑锁' : '已取得编辑锁。空闲 30 分钟后自动失效。',
        )
      }
    />
  );
}

function ClassDialog({ p, api }: { p: FileControlProps; api: Api }) {
  const shared = useRunner(p);
  const current = p.node.classification ?? 0;
  const [level, setLevel] = useState(current);
  const [reason, setReason] = useState('');
  const mine = p.levels.find((l) => l.level === p.clearance)?.name ?? '未设置';
  const choices = [{ level: 0, name: '不标密', color: '' }, ...p.levels.filter((l) => l.level <= p.clearance)];
  const lowering = level < current;

  const save = () => {
    if (lowering && !reason.trim()) {
      p.onToast('降低密级需要填写原因', 'warn');
      return;
    }
    void shared.run(
      () => api.setClassification(p.node.id, level, reason.trim(), false),
      level > 0 ? '密级已更新。级别不够的人会把它当成不存在，外部链接也会失效。' : '已取消密级。之前失效的外部链接不会自动恢复。',
    );
  };

  return (
    <Modal title="密级" onClose={shared.close} footer={<Buttons cancel="取消" ok="保存" busy={shared.busy} onCancel={shared.close} onOk={save} />}>
      <p className="control-hint">你的密级是{mine}。不能标成比自己更高的档。标密后只能分享给本租户里级别够的成员。</p>
      <div className="class-choices" role="radiogroup" aria-label="密级">
        {choices.map((c) => (
          <label key={c.level} className={`class-choice${c.level === level ? ' on' : ''}`}>
            <input type="radio" name="classification" checked={c.level === level} onChange={() => setLevel(c.level)} />
            {c.color && <span className="dot" style={{ background: c.color }} aria-hidden="true" />}
            {c.name}
          </label>
        ))}
      </div>
      <label className="field">
        <span className="field-label">原因{lowering ? '（降低时必填）' : '（可选）'}</span>
        <textarea maxLength={REASON_MAX} placeholder={lowering ? '请填写降低原因' : '可不填'} value={reason} onChange={(e) => setReason(e.target.value)} />
      </label>
    </Modal>
  );
}

function UrgeDialog({ p, api }: { p: FileControlProps; api: Api }) {
  const shared = useRunner(p);
  const [bounds] = useState(() => {
    const now = Date.now();
    return { min: new Date(now + URGE_MIN_AHEAD_MS), max: new Date(now + URGE_MAX_AHEAD_MS) };
  });
  const [page, setPage] = useState<'form' | 'time'>('form');
  const [note, setNote] = useState('');
  const [deadline, setDeadline] = useState('');
  const [picking, setPicking] = useState('');
  const [picked, setPicked] = useState<string[]>([]);
  const found = useLoader(
    async () => {
      const r = await api.urgeCandidates(p.node.id);
      return Array.isArray(r?.list) ? r.list : NO_CANDIDATES;
    },
    [p.node.id],
    { initial: NO_CANDIDATES },
  );
  const candidates = found.current && !found.loading ? found.data : null;
  const loadError = found.error ?? '';

  const toggle = (id: string) => {
    if (picked.includes(id)) {
      setPicked(picked.filter((x) => x !== id));
      return;
    }
    if (picked.length >= URGE_MAX_RECIPIENTS) {
      p.onToast('最多选择 20 名同事', 'warn');
      return;
    }
    setPicked([...picked, id]);
  };

  const send = () => {
    const when = parseLocalDateTime(deadline);
    if (!note.trim() || !when || picked.length === 0) {
      p.onToast('请填写说明、截止时间，并选择同事', 'warn');
      return;
    }
    void shared.run(
      () => api.createUrge(p.node.id, { note: note.trim(), deadline: when.toISOString(), recipients: picked }),
      '已发出催办。这不会锁文件，也不是审批。',
      false,
    );
  };

  if (page === 'time') {
    return (
      <Modal
        title="截止时间"
        onClose={shared.close}
        footer={
          <Buttons
            cancel="返回"
            ok="确定"
            busy={false}
            onCancel={() => setPage('form')}
            onOk={() => {
              if (!picking) {
                p.onToast('请选择截止时间', 'warn');
                return;
              }
              setDeadline(picking);
              setPage('form');
            }}
          />
        }
      >
        <DateTimeField value={picking} min={bounds.min} max={bounds.max} onChange={setPicking} />
      </Modal>
    );
  }

  const loading = candidates === null;
  return (
    <Modal
      title="催办"
      onClose={shared.close}
      footer={
        <Buttons
          cancel="取消"
          ok="发送"
          okBusy="发送中…"
          busy={shared.busy}
          disabled={loading || candidates.length === 0}
          onCancel={shared.close}
          onOk={send}
        />
      }
    >
      <p className="control-hint">只能发给协作或团队空间里还能看到这份文件的同事。催办不会锁文件，也不是审批。截止时间须晚于现在，最长 90 天。</p>
      <label className="field">
        <span className="field-label">说明</span>
        <textarea maxLength={NOTE_MAX} placeholder="需要对方做什么" value={note} onChange={(e) => setNote(e.target.value)} />
      </label>
      <button
        type="button"
        className="btn"
        onClick={() => {
          setPicking(deadline);
          setPage('time');
        }}
      >
        截止时间：{deadline ? dateTimeLabel(deadline) : '请选择截止时间'}
      </button>
      <div className="field">
        <span className="field-label">
          接收人{candidates && candidates.length > 0 ? `（已选 ${picked.length} / 20）` : ''}
        </span>
        {loading ? (
          <p>正在查找能看到这份文件的人…</p>
        ) : loadError ? (
          <p className="field-hint err">{loadError}</p>
        ) : candidates.length === 0 ? (
          <p>没有其他能看到这份文件的人</p>
        ) : (
          <div className="urge-people">
            {candidates.map((c) => (
              <label key={c.user_id}>
                <input type="checkbox" checked={picked.includes(c.user_id)} onChange={() => toggle(c.user_id)} />
                {c.name || '未命名'}
              </label>
            ))}
          </div>
        )}
      </div>
    </Modal>
  );
}

export function FileControl(props: FileControlProps & { api?: Api }) {
  const api = props.api ?? nodeApi;
  switch (props.action) {
    case 'follow':
      return <FollowDialog p={props} api={api} />;
    case 'mode':
      return <ModeDialog p={props} api={api} />;
    case 'lock':
      return <LockDialog p={props} api={api} />;
    case 'class':
      return <ClassDialog p={props} api={api} />;
    case 'urge':
      return <UrgeDialog p={props} api={api} />;
  }
}

// Creating a share of a file or folder, or editing one: the audience (a public link, or people
// and departments of the organisation), expiry, password, download and watermark; after a
// create, the result view with the link to copy.

import { useState } from 'react';
import { messageOf, shareExpiryOptions, sharePageUrl, type Node, type Share, type ShareExpiryChoice, type ShareTarget } from '@harbex/core';
import { Modal, NameText, Select, visibleName, type ToastKind } from '@harbex/ui';
import { missingTargets, saveShare, startsEveryone, startsInternal, type ShareMode } from '../../app/share/shareRequest';
import { OrgPickerDialog, PersonPickerDialog } from '../pickers/org';
import { copyShareLink } from './copyLink';
import './share.css';

export interface ShareDialogProps {
  node?: Node | null;
  share?: Share | null;
  hasOrg?: boolean;
  fileWatermark?: boolean;
  onClose: () => void;
  onCreated?: (share: Share) => void;
  onToast: (text: string, kind?: ToastKind) => void;
}

type Mode = ShareMode;
const REMARK_MAX = 500;

export function ShareDialog({ node, share, hasOrg = true, fileWatermark = false, onClose, onCreated, onToast }: ShareDialogProps) {
  const editing = !!share;
  const [expire, setExpire] = useState<ShareExpiryChoice>(editing ? 'keep' : '7d');
  const [password, setPassword] = useState('');
  const [downloadable, setDownloadable] = useState(share ? share.allow_download : true);
  const [copyOnly, setCopyOnly] = useState(fileWatermark || !!share?.watermark);
  const [remark, setRemark] = useState(share?.remark ?? '');
  const [mode, setMode] = useState<Mode>(startsInternal(share) ? 'internal' : 'public');
  const [everyone, setEveryone] = useState(() => startsEveryone(share, hasOrg));
  const [people, setPeople] = useState<ShareTarget[]>(() => (share?.targets ?? []).filter((t) => t.kind === 'user'));
  const [depts, setDepts] = useState<ShareTarget[]>(() => (share?.targets ?? []).filter((t) => t.kind === 'dept'));
  const [picker, setPicker] = useState(false);
  const [busy, setBusy] = useState(false);
  const [created, setCreated] = useState<{ share: Share; password: string } | null>(null);
  const watermark = fileWatermark || copyOnly;
  const name = share?.node_name || node?.name || '文件';

  const submit = async () => {
    const values = { mode, everyone, people, depts, downloadable, watermark, remark, expire, password };
    const missing = missingTargets(values, hasOrg);
    if (missing) {
      onToast(missing, 'warn');
      return;
    }
    setBusy(true);
    try {
      const saved = await saveShare(values, { node, share });
      onCreated?.(saved.share);
      if (!saved.created) {
        onToast('分享已更新', 'ok');
        onClose();
        return;
      }
      setCreated({ share: saved.share, password: saved.password });
      onToast(mode === 'internal' ? '已共享给选定范围' : '分享已创建', 'ok');
    } catch (error) {
      onToast(messageOf(error), 'err');
    } finally {
      setBusy(false);
    }
  };

  if (created) {
    const link = sharePageUrl(created.share);
    return (
      <Modal
        title="分享"
        onClose={onClose}
        className="share-dialog"
        footer={
          <button type="button" className="btn primary" onClick={onClose}>
            完成
          </button>
        }
      >
        <div className="share-name" title={visibleName(name)}>
          <NameText name={name} wrap />
        </div>
        <div className="share-field">
          <span className="share-label">链接</span>
          {/* The link takes the focus from 创建链接, which is gone: selected, it is ready to copy. */}
          <input className="input share-link" readOnly aria-label="分享链接" value={link} autoFocus onFocus={(e) => e.currentTarget.select()} />
          <button type="button" className="btn" onClick={() => void copyShareLink(link, onToast)}>
            复制
          </button>
        </div>
        {created.password && (
          <div className="share-field">
            <span className="share-label">提取密码</span>
            <span className="share-password">{created.password}</span>
          </div>
        )}
        <p className="share-hint">{created.share.internal_only ? '仅企业内选定范围可以打开。' : '获得链接的人可以打开。'}</p>
      </Modal>
    );
  }

  const chips = (
    <div className="share-chips">
      {people.length + depts.length === 0 ? (
        <span className="share-hint">还没有选择</span>
      ) : (
        <>
          {depts.map((d) => (
            <button key={`d:${d.dept_ext_id}`} type="button" className="org-chip" onClick={() => setDepts((l) => l.filter((x) => x !== d))}>
              {d.name || d.dept_ext_id} ×
            </button>
          ))}
          {people.map((p) => (
            <button key={`u:${p.user_id}`} type="button" className="org-chip" onClick={() => setPeople((l) => l.filter((x) => x !== p))}>
              {p.name || p.user_id} ×
            </button>
          ))}
        </>
      )}
    </div>
  );

  return (
    <Modal
      title={editing ? '修改分享' : '分享'}
      onClose={onClose}
      className="share-dialog"
      footer={
        <>
          <button type="button" className="btn" onClick={onClose}>
            取消
          </button>
          <button type="button" className="btn primary" disabled={busy} onClick={() => void submit()}>
            {busy ? '保存中…' : editing ? '保存' : '创建链接'}
          </button>
        </>
      }
    >
      <div className="share-name" title={visibleName(name)}>
        <NameText name={name} wrap />
      </div>
      <div className="share-field">
        <span className="share-label" id="share-mode">
          分享范围
        </span>
        <div className="seg" role="radiogroup" aria-labelledby="share-mode">
          <button type="button" role="radio" aria-checked={mode === 'public'} className={mode === 'public' ? 'on' : ''} onClick={() => setMode('public')}>
            公开链接
          </button>
          <button type="button" role="radio" aria-checked={mode === 'internal'} className={mode === 'internal' ? 'on' : ''} onClick={() => setMode('internal')}>
            {hasOrg ? '企业内' : '指定的人'}
          </button>
        </div>
      </div>
      {mode === 'public' && <p className="share-hint">获得链接的人可以打开，无需登录。跨组织只能用这种方式。</p>}
      {mode === 'internal' && hasOrg && (
        <>
          <div className="share-field">
            <span className="share-label" id="share-audience">
              接收范围
            </span>
            <div className="seg" role="radiogroup" aria-labelledby="share-audience">
              <button type="button" role="radio" aria-checked={everyone} className={everyone ? 'on' : ''} onClick={() => setEveryone(true)}>
                全员
              </button>
              <button
                type="button"
                role="radio"
                aria-checked={!everyone}
                className={!everyone ? 'on' : ''}
                onClick={() => {
                  setEveryone(false);
                  if (people.length + depts.length === 0) setPicker(true);
                }}
              >
                指定范围
              </button>
            </div>
          </div>
          {everyone ? (
            <p className="share-hint">企业内所有在职成员都可以打开。</p>
          ) : (
            <div className="share-targets">
              <button type="button" className="btn" onClick={() => setPicker(true)}>
                添加成员或部门
              </button>
              {chips}
            </div>
          )}
        </>
      )}
      {mode === 'internal' && !hasOrg && (
        <>
          <p className="share-hint">搜索姓名，或对方已验证的邮箱。</p>
          {everyone ? (
            <div className="share-targets">
              <p className="share-hint">当前仍是企业全员。改成指定的人之后，全员范围会被替换。</p>
              <button type="button" className="btn" onClick={() => setPicker(true)}>
                改为指定的人
              </button>
            </div>
          ) : (
            <div className="share-targets">
              <button type="button" className="btn" onClick={() => setPicker(true)}>
                添加成员
              </button>
              {chips}
            </div>
          )}
        </>
      )}
      <div className="share-field">
        <span className="share-label">有效期</span>
        <Select
          ariaLabel="有效期"
          value={expire}
          options={shareExpiryOptions(editing).map((o) => ({ value: o.key, label: o.label }))}
          onChange={(v) => setExpire(v as ShareExpiryChoice)}
        />
      </div>
      {!editing && (
        <label className="share-field">
          <span className="share-label">提取密码</span>
          <input className="input" type="text" placeholder="可不填" value={password} onChange={(e) => setPassword(e.target.value)} />
        </label>
      )}
      <label className="share-check">
        <input type="checkbox" checked={downloadable} onChange={(e) => setDownloadable(e.target.checked)} />
        允许下载
      </label>
      <label className="share-check">
        <input type="checkbox" checked={watermark} disabled={fileWatermark} onChange={(e) => setCopyOnly(e.target.checked)} />
        访问时只提供带水印副本
      </label>
      <label className="share-field">
        <span className="share-label">说明</span>
        <input
          className="input"
          type="text"
          maxLength={REMARK_MAX}
          placeholder="可不填。命中敏感词时这次分享不会创建"
          value={remark}
          onChange={(e) => setRemark(e.target.value.slice(0, REMARK_MAX))}
        />
      </label>
      {fileWatermark && <p className="share-hint">管理员已要求预览和下载使用带身份的副本，这条链接不能单独关闭。</p>}
      {picker &&
        (hasOrg ? (
          <OrgPickerDialog
            people={people}
            depts={depts}
            onClose={() => setPicker(false)}
            onToast={onToast}
            onConfirm={(picked) => {
              setPeople(picked.people);
              setDepts(picked.depts);
              setEveryone(false);
              setPicker(false);
            }}
          />
        ) : (
          <PersonPickerDialog
            people={people}
            onClose={() => setPicker(false)}
            onConfirm={(picked) => {
              setPeople(picked);
              setEveryone(false);
              setPicker(false);
            }}
          />
        ))}
    </Modal>
  );
}

// A new share of a file or folder, or a sent share edited: the audience (a public link, the whole
// organisation, or chosen people and departments), three expiry choices, a password when
// creating, the download and watermark switches and a remark; after a create, the link to copy.

import { useState } from 'react';
import { NameText } from '@harbex/ui';
import { formatDateTime, messageOf, publicShareUrl, type Node, type Share, type ShareExpiryChoice, type ShareTarget } from '@harbex/core';
import { missingTargets, saveShare, startsEveryone, startsInternal, type ShareMode } from '../../../app/share/shareRequest';
import { useMobile } from '../../frame/MobileContext';
import { useHeldBack } from '../../frame/useHeldBack';
import { OrgPickerScreen, PersonPickerScreen } from '../people';
import { copyText, Field, Page, Seg, Sheet, SwitchRow } from '../../ui';
import { expiryDetail, EXPIRY_SHEET } from './expiry';
import './share.css';

export interface ShareFormScreenProps {
  node?: Node;
  share?: Share;
  onBack: () => void;
}

const WATERMARK_FORCED_HINT = '管理员已要求使用带身份的副本，这条链接不能单独关闭。';

export function ShareFormScreen({ node, share, onBack }: ShareFormScreenProps) {
  const { me, toast, bumpLists } = useMobile();
  const hasOrg = me.has_org !== false;
  const forcedWatermark = !!me.file_watermark;
  const editing = !!share;
  const [mode, setMode] = useState<ShareMode>(startsInternal(share) ? 'internal' : 'public');
  const [downloadable, setDownloadable] = useState(share ? share.allow_download : true);
  const [expire, setExpire] = useState<ShareExpiryChoice>(editing ? 'keep' : '7d');
  const [password, setPassword] = useState('');
  const [copyOnly, setCopyOnly] = useState(forcedWatermark || !!share?.watermark);
  const [remark, setRemark] = useState(share?.remark ?? '');
  const [everyone, setEveryone] = useState(() => startsEveryone(share, hasOrg));
  const [people, setPeople] = useState<ShareTarget[]>(() => (share?.targets ?? []).filter((t) => t.kind === 'user'));
  const [depts, setDepts] = useState<ShareTarget[]>(() => (share?.targets ?? []).filter((t) => t.kind === 'dept'));
  const [picker, setPicker] = useState<'org' | 'people' | 'expiry' | null>(null);
  useHeldBack(picker !== null, () => setPicker(null));
  const [busy, setBusy] = useState(false);
  const [created, setCreated] = useState<{ share: Share; password: string } | null>(null);
  const name = share?.node_name || node?.name || '文件';
  const watermark = forcedWatermark || copyOnly;

  const submit = async () => {
    const values = { mode, everyone, people, depts, downloadable, watermark, remark, expire, password };
    const missing = missingTargets(values, hasOrg);
    if (missing) {
      toast(missing, 'warn');
      return;
    }
    setBusy(true);
    try {
      const saved = await saveShare(values, { node, share });
      bumpLists();
      if (!saved.created) {
        toast('分享已更新');
        onBack();
        return;
      }
      toast(mode === 'internal' ? '已共享给选定范围' : '分享已创建');
      setCreated({ share: saved.share, password: saved.password });
    } catch (error) {
      toast(messageOf(error), 'err');
    } finally {
      setBusy(false);
    }
  };

  if (picker === 'org')
    return (
      <OrgPickerScreen
        people={people}
        depts={depts}
        onBack={() => setPicker(null)}
        onConfirm={(picked) => {
          setPeople(picked.people);
          setDepts(picked.depts);
          setEveryone(false);
          setPicker(null);
        }}
      />
    );
  if (picker === 'people')
    return (
      <PersonPickerScreen
        people={people}
        title="选择成员"
        onBack={() => setPicker(null)}
        onConfirm={(picked) => {
          setPeople(picked);
          setEveryone(false);
          setPicker(null);
        }}
      />
    );

  if (created) {
    const link = publicShareUrl(created.share.token);
    return (
      <Page title="分享" onBack={onBack}>
        <div className="m-share-form">
          <div className="m-share-file">
            <NameText name={name} wrap />
          </div>
          <div className="m-share-card">
            <div className="m-share-label">链接</div>
            <div className="m-share-link" data-share-link={link}>
              {link}
            </div>
            {/* It takes the focus from 创建链接, which is gone. */}
            <button
              type="button"
              className="m-btn primary block"
              autoFocus
              onClick={() => void copyText(link).then((copied) => (copied ? toast('链接已复制') : toast(link, 'warn')))}
            >
              复制链接
            </button>
            {created.password && (
              <div className="m-share-line">
                <span className="m-share-label">提取密码</span>
                <b className="m-share-password">{created.password}</b>
              </div>
            )}
            <p className="m-share-hint">{created.share.internal_only ? '仅企业内选定范围可以打开。' : '获得链接的人可以打开。'}</p>
          </div>
          <button type="button" className="m-btn block" onClick={onBack}>
            完成
          </button>
        </div>
      </Page>
    );
  }

  const chosen = people.length + depts.length;
  const chips = (
    <div className="m-share-chips">
      {chosen === 0 ? (
        <span className="m-share-hint">还没有选择</span>
      ) : (
        <>
          {depts.map((d) => (
            <button key={`d:${d.dept_ext_id}`} type="button" className="m-chip" onClick={() => setDepts((list) => list.filter((x) => x !== d))}>
              {d.name || d.dept_ext_id} ×
            </button>
          ))}
          {people.map((p) => (
            <button key={`u:${p.user_id}`} type="button" className="m-chip" onClick={() => setPeople((list) => list.filter((x) => x !== p))}>
              {p.name || p.user_id} ×
            </button>
          ))}
        </>
      )}
    </div>
  );

  let audience;
  if (mode === 'public') audience = <p className="m-share-hint">获得链接的人可以打开，无需登录。跨组织只能用这种方式。</p>;
  else if (hasOrg)
    audience = (
      <>
        <div className="m-share-choices" role="radiogroup" aria-label="企业内范围">
          <button type="button" role="radio" aria-checked={everyone} className={everyone ? 'm-share-choice on' : 'm-share-choice'} onClick={() => setEveryone(true)}>
            全员
          </button>
          <button
            type="button"
            role="radio"
            aria-checked={!everyone}
            className={everyone ? 'm-share-choice' : 'm-share-choice on'}
            onClick={() => {
              setEveryone(false);
              if (chosen === 0) setPicker('org');
            }}
          >
            指定范围
            <span className="m-share-count">
              {people.length} 人{depts.length > 0 ? ` · ${depts.length} 个部门` : ''}
            </span>
          </button>
        </div>
        {everyone ? (
          <p className="m-share-hint">企业内所有在职成员都可以打开。</p>
        ) : (
          <>
            {chips}
            <button type="button" className="m-share-row-btn" onClick={() => setPicker('org')}>
              从组织架构选择
            </button>
          </>
        )}
      </>
    );
  else
    audience = (
      <>
        <p className="m-share-hint">搜索姓名，或对方已验证的邮箱。</p>
        {everyone ? (
          <>
            <p className="m-share-hint">当前仍是企业全员。改成指定的人之后，全员范围会被替换。</p>
            <button type="button" className="m-share-row-btn" onClick={() => setPicker('people')}>
              改为指定的人
            </button>
          </>
        ) : (
          <>
            {chips}
            <button type="button" className="m-share-row-btn" onClick={() => setPicker('people')}>
              搜索姓名或邮箱
            </button>
          </>
        )}
      </>
    );

  const shownExpiry = EXPIRY_SHEET.find((c) => c.key === expire);
  return (
    <Page title={editing ? '修改分享' : '分享'} onBack={onBack}>
      <form
        className="m-share-form"
        onSubmit={(e) => {
          e.preventDefault();
          if (!busy) void submit();
        }}
      >
        <div className="m-share-file">
          <NameText name={name} wrap />
        </div>
        <Seg
          value={mode}
          label="分享范围"
          options={[
            { id: 'public', label: '公开链接' },
            { id: 'internal', label: hasOrg ? '企业内' : '指定的人' },
          ]}
          onChange={setMode}
        />
        {audience}
        <button type="button" className="m-share-row-btn m-share-expiry" onClick={() => setPicker('expiry')}>
          <span>有效期</span>
          <span className="m-share-expiry-value">
            {shownExpiry?.label}
            <small>{expiryDetail(expire, share?.expire_at)}</small>
          </span>
        </button>
        {!editing && <Field label="提取密码" placeholder="可不填" value={password} onChange={setPassword} autoComplete="off" />}
        <SwitchRow label="允许下载" on={downloadable} onChange={setDownloadable} />
        <SwitchRow
          label="访问时只提供带水印副本"
          on={watermark}
          onChange={setCopyOnly}
          disabled={forcedWatermark}
          hint={forcedWatermark ? WATERMARK_FORCED_HINT : undefined}
        />
        <Field label="说明" placeholder="可不填。命中敏感词时不会创建" value={remark} onChange={setRemark} />
        <button type="submit" className="m-btn primary block" disabled={busy}>
          {busy ? '保存中' : editing ? '保存' : '创建链接'}
        </button>
      </form>
      {picker === 'expiry' && (
        <Sheet title="有效期" onClose={() => setPicker(null)}>
          <div className="m-share-sheet-list">
            {EXPIRY_SHEET.filter((c) => editing || c.key !== 'keep').map((c) => (
              <button
                key={c.key}
                type="button"
                className={c.key === expire ? 'm-share-sheet-item on' : 'm-share-sheet-item'}
                onClick={() => {
                  setExpire(c.key);
                  setPicker(null);
                }}
              >
                <span>{c.label}</span>
                <small>{c.key === 'keep' ? (share?.expire_at ? formatDateTime(share.expire_at) : '长期有效') : c.hint}</small>
              </button>
            ))}
          </div>
        </Sheet>
      )}
    </Page>
  );
}

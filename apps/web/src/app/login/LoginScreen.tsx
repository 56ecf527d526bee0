// The sign-in card for browsers and the desktop shell: sign-in, registration and password reset
// on one card, with the brand panel beside it on wide windows.

import { useState } from 'react';
import { AppMark, OtpInput, passwordChecks } from '@harbex/ui';
import { useProductName } from '../../productName';
import { describeAuthError, MODE_COPY, PWD_RULE_TEXT } from './loginRules';
import { useLoginForm, type LoginForm } from './useLoginForm';
import './login.css';

export interface LoginScreenProps {
  authError?: string | null;
  onLoggedIn: () => void;
  /** The gate passes these for the IM host; this card never starts an IM login itself. */
  imWebview?: boolean;
  onLogin?: () => void;
}

const SUBMIT_TEXT = { login: ['登录', '登录中…'], register: ['注册并进入', '注册中…'], reset: ['重置密码', '提交中…'] } as const;

const FEATURES: readonly [string, string][] = [
  ['团队空间', '部门与项目文件集中沉淀'],
  ['组织同步', 'IM 组织架构自动同步成员'],
  ['权限管控', '分享与协作权限随时回收'],
  ['操作审计', '全链路留痕，管理员可查'],
];

function BrandPanel({ name }: { name: string }) {
  return (
    <aside className="login-brand" aria-hidden="true">
      <div className="login-brand-head">
        <span className="login-mark">
          <AppMark size={20} />
        </span>
        <span className="login-brand-name">{name}</span>
      </div>
      <h2 className="login-slogan">
        企业文件
        <br />
        安全协作
      </h2>
      <p className="login-lead">
        组织架构自动同步，团队空间集中管理，
        <br />
        每一步操作都可追溯。
      </p>
      <div className="login-cards">
        <span className="login-card-shape a" />
        <span className="login-card-shape b" />
        <span className="login-card-shape c" />
      </div>
      <ul className="login-features">
        {FEATURES.map(([title, text]) => (
          <li key={title}>
            <b>{title}</b>
            <span>{text}</span>
          </li>
        ))}
      </ul>
    </aside>
  );
}

function PasswordField({ form }: { form: LoginForm }) {
  const [shown, setShown] = useState(false);
  const [caps, setCaps] = useState(false);
  const fresh = form.mode !== 'login';
  return (
    <label className="field">
      <span className="field-label">{fresh ? '设置新密码' : '密码'}</span>
      <span className="field-pass">
        <input
          type={shown ? 'text' : 'password'}
          value={form.password}
          placeholder={fresh ? '至少 8 位，包含字母和数字' : '输入密码'}
          autoComplete={fresh ? 'new-password' : 'current-password'}
          onChange={(e) => form.setPassword(e.target.value)}
          onKeyUp={(e) => setCaps(e.getModifierState('CapsLock'))}
          onBlur={() => setCaps(false)}
        />
        <button type="button" className="field-eye" aria-label={shown ? '隐藏密码' : '显示密码'} onClick={() => setShown((s) => !s)}>
          {shown ? '隐藏' : '显示'}
        </button>
      </span>
      {caps && <span className="field-hint warn">大写锁定已开启</span>}
    </label>
  );
}

function CodeField({ form }: { form: LoginForm }) {
  const label = form.sending ? '发送中…' : form.left > 0 ? `${form.left}s 后可重发` : '获取验证码';
  return (
    <div className="field">
      <span className="field-label">邮箱验证码</span>
      <div className="field-code">
        <OtpInput value={form.code} onChange={form.setCode} disabled={form.busy} />
        <button
          type="button"
          className="btn"
          disabled={form.sending || form.left > 0 || !form.mailReady}
          onClick={() => void form.sendCode()}
        >
          {label}
        </button>
      </div>
    </div>
  );
}

function CaptchaField({ form }: { form: LoginForm }) {
  if (!form.captcha) return null;
  return (
    <div className="field">
      <span className="field-label">图形验证码</span>
      <div className="field-captcha">
        <img
          src={form.captcha.image}
          width={104}
          height={38}
          alt="图形验证码"
          title="点击刷新"
          onClick={() => void form.refreshCaptcha()}
        />
        <input value={form.answer} placeholder="图中字符" autoComplete="off" aria-label="图中字符" onChange={(e) => form.setAnswer(e.target.value)} />
        <button type="button" className="btn" aria-label="换一张" onClick={() => void form.refreshCaptcha()}>
          换一张
        </button>
      </div>
    </div>
  );
}

export function LoginScreen({ authError, onLoggedIn }: LoginScreenProps) {
  const form = useLoginForm(onLoggedIn);
  const productName = useProductName();
  const reason = describeAuthError(authError);
  const copy = MODE_COPY[form.mode];
  const [idle, working] = SUBMIT_TEXT[form.mode];

  return (
    <div className="login-screen">
      <BrandPanel name={productName} />
      <main className="login-form">
        <div className="login-box">
          <div className="login-head">
            <h1>{copy.title}</h1>
            <p>{copy.sub}</p>
          </div>
          {reason && <div className="login-line warn">{reason}</div>}
          {form.notice && <div className="login-line ok">{form.notice}</div>}
          <form key={form.mode} onSubmit={(e) => void form.submit(e)} noValidate>
            <label className="field">
              <span className="field-label">邮箱</span>
              <input
                ref={form.emailRef}
                // Not type=email: its value sanitising trims, and the address goes out as typed.
                type="text"
                inputMode="email"
                autoComplete="username"
                placeholder="name@company.com"
                required
                value={form.email}
                onChange={(e) => form.setEmail(e.target.value)}
              />
            </label>
            {form.mode === 'register' && (
              <label className="field">
                <span className="field-label">姓名（选填）</span>
                <input value={form.name} placeholder="怎么称呼你" onChange={(e) => form.setName(e.target.value)} />
              </label>
            )}
            {form.needCode && <CodeField form={form} />}
            <PasswordField form={form} />
            {form.needCode && (
              <div className="rule-chips" role="list" aria-label="密码规则" title={PWD_RULE_TEXT}>
                {passwordChecks(form.password).map((c) => (
                  <span key={c.key} role="listitem" className={`chip${form.password && c.pass ? ' ok' : ''}`}>
                    {c.label}
                  </span>
                ))}
              </div>
            )}
            <CaptchaField form={form} />
            {form.error && (
              <div className="login-line err" role="alert">
                {form.error}
              </div>
            )}
            <button type="submit" className="btn primary login-submit" disabled={form.busy}>
              {form.busy && <span className="spinner" aria-hidden="true" />}
              {form.busy ? working : idle}
            </button>
          </form>
          <div className="login-links">
            {form.mode === 'login' ? (
              <>
                {form.canRegister ? (
                  <button type="button" className="link" onClick={() => form.setMode('register')}>
                    注册账号
                  </button>
                ) : (
                  <span />
                )}
                {form.mailReady && (
                  <button type="button" className="link" onClick={() => form.setMode('reset')}>
                    忘记密码？
                  </button>
                )}
              </>
            ) : (
              <button type="button" className="link" onClick={() => form.setMode('login')}>
                返回登录
              </button>
            )}
          </div>
          {form.mode === 'login' && !form.mailReady && <p className="login-note">邮件未配置时不能注册或绑定。已有密码的账号仍可登录。</p>}
        </div>
        <footer className="login-foot">{productName}</footer>
      </main>
    </div>
  );
}

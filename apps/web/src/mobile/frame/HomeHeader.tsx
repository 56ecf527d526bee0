// The frame's one header, drawn from what the visible pane asks for: the title (a button, a
// space switcher), selection mode, a sort button or the tools, and a one-line note.

import { bellLabel, NameText } from '@harbex/ui';
import { BellIcon, ExitButton, SearchIcon, TransferIcon } from '../ui';
import { badgeText } from './counts';
import type { Chrome, Screen } from './types';

export interface HomeHeaderProps {
  chrome: Chrome;
  /** Any upload or background task still running. */
  transfersBusy: boolean;
  unreadNotes: number;
  push: (screen: Screen) => void;
}

function Title({ chrome }: { chrome: Chrome }) {
  const text = (
    <>
      <span className="m-head-title-text">
        <NameText name={chrome.title} />
      </span>
      {chrome.switcher && <span className="m-head-caret" aria-hidden="true">▼</span>}
    </>
  );
  if (!chrome.onTitle) return <h1 className="m-head-title">{text}</h1>;
  return (
    <button type="button" className="m-head-title button" onClick={chrome.onTitle}>
      {text}
    </button>
  );
}

export function HomeHeader({ chrome, transfersBusy, unreadNotes, push }: HomeHeaderProps) {
  const { select, sort, note } = chrome;
  return (
    <header className="m-head">
      {select ? (
        <button type="button" className="m-head-text" onClick={select.onCancel}>
          取消
        </button>
      ) : (
        <Title chrome={chrome} />
      )}
      {select ? (
        // The cancel button takes the title's place, so the count the pane names stands between.
        <span className="m-head-count" aria-live="polite">
          {chrome.title}
        </span>
      ) : note ? (
        <span className={`m-head-note ${chrome.noteTone === 'me' ? 'me' : 'other'}`}>{note}</span>
      ) : (
        <span className="m-head-gap" />
      )}
      {select ? (
        <button type="button" className="m-head-text" onClick={select.onAll}>
          {select.allOn ? '取消全选' : '全选'}
        </button>
      ) : sort ? (
        <button type="button" className="m-head-text" onClick={sort.onOpen}>
          {sort.label}
        </button>
      ) : (
        <div className="m-head-tools">
          <button type="button" className="m-icon-btn" aria-label="搜索" onClick={() => push({ id: 'search' })}>
            <SearchIcon />
          </button>
          <button type="button" className="m-icon-btn m-head-tool" aria-label="传输" onClick={() => push({ id: 'transfers' })}>
            <TransferIcon />
            {transfersBusy && <span className="m-dot" data-testid="transfers-dot" />}
          </button>
          <button type="button" className="m-icon-btn m-head-tool" aria-label={bellLabel(unreadNotes)} onClick={() => push({ id: 'notes' })}>
            <BellIcon />
            {unreadNotes > 0 && <span className="m-count">{badgeText(unreadNotes)}</span>}
          </button>
          <ExitButton />
        </div>
      )}
    </header>
  );
}

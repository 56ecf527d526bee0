// A full screen: its header (a back title or the bold title, the extra tools, the exit button)
// over a scrolling body.

import type { ReactNode } from 'react';
import { NameText, visibleName } from '@harbex/ui';
import { ExitButton } from './ExitButton';
import { BackIcon } from './icons';
import './ui.css';

export interface BackTitleProps {
  title: ReactNode;
  onBack: () => void;
}

/** The screen's title as its back button; the heading of the screen, which draws no other. */
export function BackTitle({ title, onBack }: BackTitleProps) {
  return (
    <h1 className="m-back-heading">
      <button type="button" className="m-back-title" onClick={onBack} aria-label={typeof title === 'string' ? `返回 ${visibleName(title)}` : '返回'}>
        <BackIcon />
        <span className="m-title-text">{typeof title === 'string' ? <NameText name={title} /> : title}</span>
      </button>
    </h1>
  );
}

export interface PageProps {
  title: ReactNode;
  onBack?: () => void;
  /** Tools at the header's right end, before the exit button. */
  extra?: ReactNode;
  /** The IM web view's exit button (default on; shown only inside that host). */
  exit?: boolean;
  /** The body fills the height instead of scrolling its content. */
  fill?: boolean;
  className?: string;
  children?: ReactNode;
}

export function Page({ title, onBack, extra, exit = true, fill = false, className, children }: PageProps) {
  return (
    <section className={className ? `m-page ${className}` : 'm-page'}>
      <header className="m-page-head">
        {onBack ? <BackTitle title={title} onBack={onBack} /> : <h1 className="m-page-title">{title}</h1>}
        <div className="m-page-tools">
          {extra}
          {exit && <ExitButton />}
        </div>
      </header>
      <div className={fill ? 'm-page-body fill' : 'm-page-body'}>{children}</div>
    </section>
  );
}

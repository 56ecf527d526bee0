// How an Office editor is left, the same on both interfaces and for every way out (its close
// button, Escape, the back arrow, the system back, a link or a share opened over it, the editor's
// own close request): the closing save is sent once. With nothing edited since the last save the
// service took, the editor goes at once, and a refused save is only told. With edits, it goes once
// the save is taken; a refused save keeps it open with the reason and two choices, to save again
// or to close without saving, so that neither a service that refuses saves traps the user nor is
// anything typed dropped without their word. The shell quitting and the view going by a road of
// its own send the save without asking anyone.

import { messageOf, UNKNOWN_ERROR_MESSAGE } from '../http';

export const OFFICE_RETRY_SAVE = '重试保存';
export const OFFICE_CLOSE_UNSAVED = '不保存，直接关闭';

/** open: editing; saving: a save with edits is awaited; refused: the choice is shown; left: gone. */
export type LeaveState = 'open' | 'saving' | 'refused' | 'left';

export interface LeaveHooks {
  /** Sends the closing save; `leaving` when the page itself is going. */
  save: (leaving: boolean) => Promise<unknown>;
  /** Takes the editor away. */
  leave: () => void;
  /** The state moved on; `failure` is the refusal's text while the choice is shown. */
  changed: (state: LeaveState, failure: string | null) => void;
  /** A save refused after the editor went (told, since nothing is left to ask about). */
  told: (text: string) => void;
}

/** What a refused save tells the user: the service's reason, or what went wrong on the way. */
export function officeSaveFailureText(error: unknown): string {
  return `保存失败：${messageOf(error) || UNKNOWN_ERROR_MESSAGE}`;
}

const settled = Promise.resolve();

export class OfficeLeaving {
  private state: LeaveState = 'open';
  private edits = 0;
  private savedEdits = 0;
  private pending: Promise<unknown> | null = null;

  constructor(private readonly hooks: LeaveHooks) {}

  get current(): LeaveState {
    return this.state;
  }

  /** Whether something was typed that no save the service took holds yet. */
  get edited(): boolean {
    return this.edits > this.savedEdits;
  }

  /** The editor reports a change of the document. */
  noteEdit(): void {
    if (this.state !== 'left') this.edits += 1;
  }

  /** A way out: while a save with edits is awaited it changes nothing; after a refusal it saves again. */
  request(): void {
    if (this.state !== 'open' && this.state !== 'refused') return;
    const withEdits = this.edited;
    const save = this.send(false);
    if (!withEdits) {
      this.move('left');
      this.hooks.leave();
      save.catch((error: unknown) => this.hooks.told(officeSaveFailureText(error)));
      return;
    }
    this.move('saving');
    save.then(
      () => {
        if (this.state !== 'saving') return;
        this.move('left');
        this.hooks.leave();
      },
      (error: unknown) => {
        const text = officeSaveFailureText(error);
        if (this.state === 'saving') this.move('refused', text);
        else this.hooks.told(text);
      },
    );
  }

  /** 不保存，直接关闭: the user's word that the refused edits may go. */
  closeUnsaved(): void {
    if (this.state !== 'refused') return;
    this.move('left');
    this.hooks.leave();
  }

  /** The shell quits: the way out of the close button, whose save the quit waits for. */
  quit(): Promise<void> {
    this.request();
    return this.whenSettled();
  }

  /**
   * The view was taken away without a way out of its own: the save is sent unless one is under
   * way (whose refusal is then told) or the user gave up the edits. Settles with the save.
   */
  finish(): Promise<void> {
    const state = this.state;
    this.state = 'left';
    if (state === 'open' || state === 'refused') this.send(false).catch((error: unknown) => this.hooks.told(officeSaveFailureText(error)));
    return this.whenSettled();
  }

  /** The page itself is going (a reload, the browser's Back): the save goes with it, unheard. */
  pageGone(): void {
    if (this.state === 'left' || this.pending) return;
    this.send(true).catch(() => undefined);
  }

  /** Settles once no save is under way. */
  whenSettled(): Promise<void> {
    const pending = this.pending;
    if (!pending) return settled;
    return pending.then(
      () => undefined,
      () => undefined,
    );
  }

  private send(leaving: boolean): Promise<unknown> {
    if (this.pending) return this.pending;
    const covered = this.edits;
    const save = this.hooks.save(leaving).then((value) => {
      this.savedEdits = Math.max(this.savedEdits, covered);
      return value;
    });
    this.pending = save;
    const clear = () => {
      if (this.pending === save) this.pending = null;
    };
    save.then(clear, clear);
    return save;
  }

  private move(state: LeaveState, failure: string | null = null): void {
    this.state = state;
    this.hooks.changed(state, failure);
  }
}
